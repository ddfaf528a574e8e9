#include <Wt/WEventSignal.h>

#include <Wt/WJavaScriptSlot.h>
#include <Wt/WWidget.h>

namespace Wt {

EventSignalBase::EventSignalBase(std::string name, WWidget* owner)
    : name_(std::move(name)), owner_(owner)
{
}

EventSignalBase::~EventSignalBase() = default;

void EventSignalBase::preventDefaultAction(bool prevent)
{
  preventDefault_ = prevent;
  ownerChanged();
}

void EventSignalBase::connect(JSlot& slot)
{
  jslots_.push_back(&slot);
  ownerChanged();
}

std::vector<std::string> EventSignalBase::javaScriptFunctions() const
{
  std::vector<std::string> result = javaScript_;
  for (const JSlot* slot : jslots_)
    if (!slot->javaScript().empty())
      result.push_back(slot->javaScript());
  return result;
}

void EventSignalBase::addJavaScript(const std::string& function) { javaScript_.push_back(function); }

void EventSignalBase::ownerChanged()
{
  if (owner_)
    owner_->repaint();
}

JSlot::JSlot(WWidget*) {}

JSlot::JSlot(const std::string& javaScript, WWidget*) : javaScript_(javaScript) {}

void JSlot::setJavaScript(const std::string& javaScript, int) { javaScript_ = javaScript; }

std::string JSlot::execJs(const std::string& object, const std::string& event) const
{
  return "(" + javaScript_ + ")(" + object + "," + event + ");";
}

} // namespace Wt
