/*
 * Writes a line break as an inline br element with the common attributes.
 */
#include <Wt/WBreak.h>

#include "widgets/RenderContext.h"

namespace Wt {

WBreak::WBreak() { setInline(true); }

void WBreak::writeHtml(detail::RenderContext& context, std::ostream& out)
{
  out << "<br";
  writeCommonAttributes(context, out);
  out << " />";
}

} // namespace Wt
