/*
 * Keeps what a signal does in the browser: scripts, connected slots and whether the default action
 * is suppressed. That state is allocated on first need, so a signal without it pays for one
 * pointer. Connecting a slot or changing the default action repaints the owning widget, if there
 * is one.
 */
#include <Wt/WEventSignal.h>

#include <Wt/WJavaScriptSlot.h>
#include <Wt/WWidget.h>

namespace Wt {

struct EventSignalBase::BrowserSide {
  std::vector<std::string> javaScript; // prelearned scripts, as functions
  // Not owned: `javaScriptFunctions` reads each slot anew, so a slot must still exist then, and a
  // script set after connecting is picked up.
  std::vector<const JSlot*> jslots;
  bool preventDefault = false;
};

EventSignalBase::EventSignalBase(const char* name, WWidget* owner) : name_(name), owner_(owner) {}

EventSignalBase::~EventSignalBase() = default;

EventSignalBase::BrowserSide& EventSignalBase::browserSide()
{
  if (!browserSide_)
    browserSide_ = std::make_unique<BrowserSide>();
  return *browserSide_;
}

void EventSignalBase::preventDefaultAction(bool prevent)
{
  // Switching off what was never switched on needs neither the allocation nor a repaint.
  if (!prevent && !browserSide_)
    return;
  browserSide().preventDefault = prevent;
  ownerChanged();
}

bool EventSignalBase::defaultActionPrevented() const
{
  return browserSide_ && browserSide_->preventDefault;
}

void EventSignalBase::connect(JSlot& slot)
{
  browserSide().jslots.push_back(&slot);
  ownerChanged();
}

std::vector<std::string> EventSignalBase::javaScriptFunctions() const
{
  if (!browserSide_)
    return {};
  std::vector<std::string> result = browserSide_->javaScript;
  for (const JSlot* slot : browserSide_->jslots)
    if (!slot->javaScript().empty())
      result.push_back(slot->javaScript());
  return result;
}

void EventSignalBase::addJavaScript(const std::string& function)
{
  browserSide().javaScript.push_back(function);
}

void EventSignalBase::ownerChanged()
{
  if (owner_)
    owner_->repaint();
}

JSlot::JSlot(WWidget*) {}

JSlot::JSlot(const std::string& javaScript, WWidget*) : javaScript_(javaScript) {}

void JSlot::setJavaScript(const std::string& javaScript, int)
{
  javaScript_ = javaScript;
}

std::string JSlot::execJs(const std::string& object, const std::string& event) const
{
  // The parentheses make the stored function an expression that can be called at once: `f` with
  // `o` and `e` gives `(f)(o,e);`.
  return "(" + javaScript_ + ")(" + object + "," + event + ");";
}

} // namespace Wt
