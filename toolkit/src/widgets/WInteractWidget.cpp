#include <Wt/WInteractWidget.h>

namespace Wt {

WInteractWidget::WInteractWidget() = default;

EventSignal<WMouseEvent>& WInteractWidget::clicked() { return eventSignalOf<WMouseEvent>("click"); }

EventSignal<WMouseEvent>& WInteractWidget::doubleClicked()
{
  return eventSignalOf<WMouseEvent>("dblclick");
}

EventSignal<WMouseEvent>& WInteractWidget::mouseWentOver()
{
  return eventSignalOf<WMouseEvent>("mouseover");
}

EventSignal<WMouseEvent>& WInteractWidget::mouseWentOut()
{
  return eventSignalOf<WMouseEvent>("mouseout");
}

EventSignal<NoClass>& WInteractWidget::enterPressed() { return eventSignalOf<NoClass>("enter"); }

EventSignal<NoClass>& WInteractWidget::escapePressed() { return eventSignalOf<NoClass>("escape"); }

EventSignal<WKeyEvent>& WInteractWidget::keyWentDown() { return eventSignalOf<WKeyEvent>("keydown"); }

EventSignal<WKeyEvent>& WInteractWidget::keyWentUp() { return eventSignalOf<WKeyEvent>("keyup"); }

EventSignal<WKeyEvent>& WInteractWidget::keyPressed() { return eventSignalOf<WKeyEvent>("keypress"); }

} // namespace Wt
