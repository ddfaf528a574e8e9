/*
 * Turns the JSON of one browser event into typed C++ values and emits signals from them. The
 * constructor checks the outer shape and copies both parts, so the posted object need not outlive
 * it. DOM fields are optional and fall back to a default, whereas signal arguments must be
 * present; either kind throws `std::invalid_argument` when its type is wrong. The
 * `emitFromBrowser` specialisations build the event object from the fields and pass it to `emit`.
 */
#include "widgets/EventData.h"

#include <Wt/WEvent.h>
#include <Wt/WEventSignal.h>
#include <Wt/WJavaScript.h>
#include <Wt/WString.h>

#include <boost/json.hpp>

#include <stdexcept>

namespace Wt::detail {

EventData::EventData(const boost::json::object& event)
{
  // Absent "args" is accepted and leaves the array empty; an error arises only when a slot's
  // argument is then asked for.
  if (auto* args = event.if_contains("args")) {
    if (!args->is_array())
      throw std::invalid_argument("\"args\" must be an array");
    args_ = args->as_array();
  }
  if (auto* details = event.if_contains("e")) {
    if (!details->is_object())
      throw std::invalid_argument("\"e\" must be an object");
    details_ = details->as_object();
  }
}

const boost::json::value& EventData::argument(std::size_t index) const
{
  // `index` counts from 0 but the message gives a count: index 1 with one argument sent reads
  // "needs 2 arguments, the event has 1".
  if (index >= args_.size())
    throw std::invalid_argument("the signal needs " + std::to_string(index + 1) +
                                " arguments, the event has " + std::to_string(args_.size()));
  return args_[index];
}

int EventData::intField(const char* name) const
{
  auto* v = details_.if_contains(name);
  if (!v)
    return 0;
  if (v->is_int64())
    return static_cast<int>(v->as_int64());
  // Browsers may report fractional positions; the cast cuts towards zero, so 10.7 becomes 10 and
  // -3.5 becomes -3.
  if (v->is_double())
    return static_cast<int>(v->as_double());
  throw std::invalid_argument(std::string("event field \"") + name + "\" must be a number");
}

bool EventData::boolField(const char* name) const
{
  auto* v = details_.if_contains(name);
  if (!v)
    return false;
  if (!v->is_bool())
    throw std::invalid_argument(std::string("event field \"") + name + "\" must be true or false");
  return v->as_bool();
}

std::string EventData::stringField(const char* name) const
{
  auto* v = details_.if_contains(name);
  if (!v)
    return "";
  if (!v->is_string())
    throw std::invalid_argument(std::string("event field \"") + name + "\" must be a string");
  return std::string(v->as_string());
}

namespace {

// A modifier the event does not mention counts as not pressed, since `boolField` answers false for
// it.
WFlags<KeyboardModifier> modifiersOf(const EventData& data)
{
  WFlags<KeyboardModifier> result;
  result.set(KeyboardModifier::Shift, data.boolField("shift"));
  result.set(KeyboardModifier::Control, data.boolField("ctrl"));
  result.set(KeyboardModifier::Alt, data.boolField("alt"));
  result.set(KeyboardModifier::Meta, data.boolField("meta"));
  return result;
}

// Throws unless the caller's type test `ok` held. Callers fetch the value first, so a missing
// argument is reported as missing before its type is looked at. The message counts from 1: index 0
// is "argument 1".
const boost::json::value& typed(const EventData& data, std::size_t index, bool ok,
                                const char* what)
{
  (void)data;
  if (!ok)
    throw std::invalid_argument("argument " + std::to_string(index + 1) + " must be " + what);
  return data.argument(index);
}

} // namespace

template <> WString eventArgument<WString>(const EventData& data, std::size_t index)
{
  const auto& v = data.argument(index);
  typed(data, index, v.is_string(), "a string");
  return WString::fromUTF8(std::string(v.as_string()), true);
}

template <> std::string eventArgument<std::string>(const EventData& data, std::size_t index)
{
  const auto& v = data.argument(index);
  typed(data, index, v.is_string(), "a string");
  return std::string(v.as_string());
}

template <> long long eventArgument<long long>(const EventData& data, std::size_t index)
{
  const auto& v = data.argument(index);
  // Boost.JSON holds an integer as signed or unsigned, and the accessor must match the kind held.
  // A number written as 5.0 is a double and is refused.
  typed(data, index, v.is_int64() || v.is_uint64(), "a whole number");
  return v.is_int64() ? v.as_int64() : static_cast<long long>(v.as_uint64());
}

template <> int eventArgument<int>(const EventData& data, std::size_t index)
{
  return static_cast<int>(eventArgument<long long>(data, index));
}

template <> double eventArgument<double>(const EventData& data, std::size_t index)
{
  const auto& v = data.argument(index);
  typed(data, index, v.is_number(), "a number");
  // Takes integers as well as doubles: an argument of 3 arrives as 3.0.
  return v.to_number<double>();
}

template <> bool eventArgument<bool>(const EventData& data, std::size_t index)
{
  const auto& v = data.argument(index);
  typed(data, index, v.is_bool(), "true or false");
  return v.as_bool();
}

} // namespace Wt::detail

namespace Wt {

void WMouseEvent::setFromBrowser(MouseButton button, WFlags<KeyboardModifier> modifiers,
                                 Coordinates client, Coordinates document, Coordinates widget)
{
  button_ = button;
  modifiers_ = modifiers;
  client_ = client;
  document_ = document;
  widget_ = widget;
}

void WKeyEvent::setFromBrowser(int keyCode, WFlags<KeyboardModifier> modifiers, std::string text)
{
  keyCode_ = keyCode;
  // The same number is kept raw and as a `Key`; the cast does not check that `Key` has a name for
  // it.
  key_ = static_cast<Key>(keyCode);
  modifiers_ = modifiers;
  text_ = std::move(text);
}

template <> void EventSignal<WMouseEvent>::emitFromBrowser(const detail::EventData& data)
{
  WMouseEvent event;
  const int button = data.intField("button");
  // 1 is the middle button and 2 the right one; any other number, and an absent field read as 0,
  // counts as left.
  event.setFromBrowser(button == 1   ? MouseButton::Middle
                       : button == 2 ? MouseButton::Right
                                     : MouseButton::Left,
                       detail::modifiersOf(data), {data.intField("cx"), data.intField("cy")},
                       {data.intField("dx"), data.intField("dy")},
                       {data.intField("wx"), data.intField("wy")});
  emit(event);
}

template <> void EventSignal<WKeyEvent>::emitFromBrowser(const detail::EventData& data)
{
  WKeyEvent event;
  // Missing details do not stop the event: without "key" the code is 0, without "text" the text is
  // empty.
  event.setFromBrowser(data.intField("key"), detail::modifiersOf(data), data.stringField("text"));
  emit(event);
}

// Carries no details, so whatever the browser sent is ignored.
template <> void EventSignal<NoClass>::emitFromBrowser(const detail::EventData&)
{
  emit(NoClass());
}

} // namespace Wt
