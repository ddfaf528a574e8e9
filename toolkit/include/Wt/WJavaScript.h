#pragma once

#include <Wt/WSignal.h>
#include <Wt/WString.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace Wt {

class WObject;

namespace detail {
class EventData;
std::string jsSignalCall(const WObject* sender, const std::string& name,
                         const std::vector<std::string>& argumentLiterals);
}

/// The non-template part of `JSignal`: registration with the application under
/// (sender id, name), so that the browser's `emit(object, name, args...)` finds it.
class JSignalBase {
public:
  /// Registers with the running application (`WApplication::instance()` must exist).
  JSignalBase(WObject* sender, const std::string& name);
  virtual ~JSignalBase();

  JSignalBase(const JSignalBase&) = delete;
  JSignalBase& operator=(const JSignalBase&) = delete;

  const std::string& name() const { return name_; }
  WObject* sender() const { return sender_; }

  /// Toolkit-internal: emits with the arguments the browser sent. Throws
  /// `std::invalid_argument` when their number or types do not fit.
  virtual void emitFromBrowser(const detail::EventData& data) = 0;

private:
  WObject* sender_;
  std::string name_;
};

namespace detail {
// Reads argument `index` of an event as a `T` (WString, std::string, int, long long, double,
// bool); throws std::invalid_argument for a missing argument or another JSON type.
template <class T> T eventArgument(const EventData& data, std::size_t index);
template <> WString eventArgument<WString>(const EventData& data, std::size_t index);
template <> std::string eventArgument<std::string>(const EventData& data, std::size_t index);
template <> int eventArgument<int>(const EventData& data, std::size_t index);
template <> long long eventArgument<long long>(const EventData& data, std::size_t index);
template <> double eventArgument<double>(const EventData& data, std::size_t index);
template <> bool eventArgument<bool>(const EventData& data, std::size_t index);
} // namespace detail

/// A signal the browser emits: `window[javaScriptClass].emit(object, name, args...)` (or
/// `createCall(...)`) sends the arguments to the server, where the connected slots run with
/// them converted to `A...` (`WString`, `std::string`, `int`, `long long`, `double`, `bool`).
///
/// Owned by its sender's owner (as a member, typically); it must live in the session whose
/// application was running when it was made.
template <class... A> class JSignal : public JSignalBase, public Signal<A...> {
public:
  JSignal(WObject* sender, const std::string& name, bool collectSlotJavaScript = false)
      : JSignalBase(sender, name)
  {
    (void)collectSlotJavaScript;
  }

  /// A JavaScript statement that emits the signal with the given argument expressions.
  template <class... Js> std::string createCall(const Js&... argumentExpressions) const
  {
    return detail::jsSignalCall(sender(), name(), {std::string(argumentExpressions)...});
  }

  void emitFromBrowser(const detail::EventData& data) override
  {
    emitWith(data, std::index_sequence_for<A...>{});
  }

private:
  template <std::size_t... I>
  void emitWith(const detail::EventData& data, std::index_sequence<I...>)
  {
    this->emit(detail::eventArgument<std::decay_t<A>>(data, I)...);
  }
};

} // namespace Wt
