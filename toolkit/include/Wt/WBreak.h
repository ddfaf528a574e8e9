#pragma once

#include <Wt/WWebWidget.h>

namespace Wt {

/// A line break (`<br />`).
class WBreak : public WWebWidget {
public:
  WBreak();

protected:
  void writeHtml(detail::RenderContext& context, std::ostream& out) override;
};

} // namespace Wt
