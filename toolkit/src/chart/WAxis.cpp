/*
 * Stores the axis title without repainting; the chart's non-const axis() asks for that.
 */
#include <Wt/Chart/WAxis.h>

namespace Wt::Chart {

void WAxis::setTitle(const WString& title)
{
  title_ = title;
}

} // namespace Wt::Chart
