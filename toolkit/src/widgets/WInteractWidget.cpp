#include <Wt/WInteractWidget.h>

#include <Wt/WJavaScriptSlot.h>

namespace Wt {

WInteractWidget::WInteractWidget() = default;

EventSignal<WMouseEvent>& WInteractWidget::clicked()
{
  return eventSignalOf<WMouseEvent>("click");
}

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

EventSignal<NoClass>& WInteractWidget::enterPressed()
{
  return eventSignalOf<NoClass>("enter");
}

EventSignal<NoClass>& WInteractWidget::escapePressed()
{
  return eventSignalOf<NoClass>("escape");
}

EventSignal<WKeyEvent>& WInteractWidget::keyWentDown()
{
  return eventSignalOf<WKeyEvent>("keydown");
}

EventSignal<WKeyEvent>& WInteractWidget::keyWentUp()
{
  return eventSignalOf<WKeyEvent>("keyup");
}

EventSignal<WKeyEvent>& WInteractWidget::keyPressed()
{
  return eventSignalOf<WKeyEvent>("keypress");
}

void WInteractWidget::setPressableByKeyboard()
{
  // One script for every such widget, alive as long as the process (signals keep a pointer).
  // Keys typed in an element inside the widget are that element's own.
  static JSlot pressOnEnterOrSpace("function(o, e) { if (e.target === o && (e.keyCode === 13 || "
                                   "e.keyCode === 32)) { e.preventDefault(); o.click(); } }");
  setAttributeValue("role", "button");
  setAttributeValue("tabindex", "0");
  keyWentDown().connect(pressOnEnterOrSpace);
}

} // namespace Wt
