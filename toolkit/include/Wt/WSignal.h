#pragma once

#include <Wt/Core/observing_ptr.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace Wt {

namespace Signals {

namespace detail {

struct ConnectionState {
  bool connected = true;
  bool tracked = false;
  std::weak_ptr<const void> target;  // the observed object of a tracked connection

  bool live() const noexcept { return connected && (!tracked || !target.expired()); }
};

inline constexpr std::size_t notInvocable = static_cast<std::size_t>(-1);

template <class F, class Tuple, std::size_t... I>
constexpr bool invocableWith(std::index_sequence<I...>)
{
  return std::is_invocable_v<F&, std::tuple_element_t<I, Tuple>...>;
}

// The largest N <= sizeof...(args) such that F can be called with the first N arguments.
template <class F, class Tuple, std::size_t N> constexpr std::size_t largestInvocablePrefix()
{
  if constexpr (invocableWith<F, Tuple>(std::make_index_sequence<N>{}))
    return N;
  else if constexpr (N == 0)
    return notInvocable;
  else
    return largestInvocablePrefix<F, Tuple, N - 1>();
}

template <std::size_t N, class F, class... A> void invokePrefix(F& function, A&... args)
{
  auto all = std::forward_as_tuple(args...);
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    std::invoke(function, std::get<I>(all)...);
  }(std::make_index_sequence<N>{});
}

} // namespace detail

/// A handle on one connection of a signal. Copies refer to the same connection; the handle
/// does not keep the connection alive and may outlive the signal.
class connection {
public:
  connection() noexcept = default;
  explicit connection(std::weak_ptr<detail::ConnectionState> state) noexcept
      : state_(std::move(state))
  {
  }

  /// Stops the slot from being called again (also when called from inside that slot).
  void disconnect() noexcept
  {
    if (auto state = state_.lock())
      state->connected = false;
  }

  /// Whether the slot will still be called: not disconnected, its signal still exists, and a
  /// tracked target object still exists.
  bool isConnected() const noexcept
  {
    auto state = state_.lock();
    return state && state->live();
  }

private:
  std::weak_ptr<detail::ConnectionState> state_;
};

} // namespace Signals

/// The non-template base of signals.
class SignalBase {
public:
  SignalBase() = default;
  SignalBase(const SignalBase&) = delete;
  SignalBase& operator=(const SignalBase&) = delete;
  virtual ~SignalBase() = default;

  /// Whether at least one connection would be called by an emission now.
  virtual bool isConnected() const = 0;
};

/// A signal that calls its connected slots, in connection order, with arguments of types
/// `A...`.
///
/// Slots: any callable that accepts the signal's arguments or a leading part of them (a slot
/// without parameters can be connected to any signal); or a member function of an object
/// derived from `Core::observable` (every `WObject`), or a callable tied to such an object: such
/// a connection never fires once the object has been destroyed, also when it is destroyed by an
/// earlier slot of the same emission.
///
/// Emission is safe against changes made by slots: a slot may connect (the new slot is called
/// from the next emission on), disconnect any slot, or destroy the object that owns the signal
/// (the emission then stops calling slots and returns normally). An exception thrown by a slot
/// propagates to the caller of `emit`; later slots are not called.
///
/// Not synchronised: a signal is used by its session's thread only.
template <class... A> class Signal : public SignalBase {
public:
  Signal() = default;
  ~Signal() override
  {
    if (!impl_)
      return;
    impl_->destroyed = true;
    for (auto& slot : impl_->slots)
      slot->state->connected = false;
  }

  /// Connects a callable (not tracked: it must stay valid while connected).
  template <class F> Signals::connection connect(F&& function)
  {
    return add(std::forward<F>(function), std::weak_ptr<const void>(), false);
  }

  /// Connects a member function of `target`; it never fires once `target` is destroyed.
  template <class T, class V, class R, class... B>
  Signals::connection connect(T* target, R (V::*method)(B...))
  {
    return connectMethod<T, V, B...>(target, method);
  }
  template <class T, class V, class R, class... B>
  Signals::connection connect(T* target, R (V::*method)(B...) const)
  {
    return connectMethod<T, V, B...>(target, method);
  }

  /// Connects a callable that belongs to `target`; it never fires once `target` is destroyed.
  template <class T, class F>
    requires(!std::is_member_function_pointer_v<std::decay_t<F>>)
  Signals::connection connect(T* target, F&& function)
  {
    static_assert(std::is_base_of_v<Core::observable, std::remove_cv_t<T>>,
                  "connect(target, slot) tracks target: it must derive from Wt::Core::observable "
                  "(e.g. WObject); otherwise connect the callable alone");
    return add(std::forward<F>(function), target->observerToken(), true);
  }

  /// Calls the live slots with `args`.
  void emit(A... args) const
  {
    std::shared_ptr<Impl> impl = impl_;  // outlives this signal if a slot destroys it
    if (!impl)
      return;
    ++impl->emitting;
    struct EmittingGuard {
      Impl& impl;
      ~EmittingGuard() { --impl.emitting; }
    } guard{*impl};
    const std::size_t count = impl->slots.size();
    for (std::size_t i = 0; i < count && !impl->destroyed; ++i) {
      std::shared_ptr<Slot> slot = impl->slots[i];  // keeps the callable alive while it runs
      if (slot->state->live())
        slot->call(args...);
    }
  }

  void operator()(A... args) const { emit(args...); }

  bool isConnected() const override
  {
    if (!impl_)
      return false;
    for (const auto& slot : impl_->slots)
      if (slot->state->live())
        return true;
    return false;
  }

  /// Disconnects every slot.
  void disconnectAll()
  {
    if (!impl_)
      return;
    for (auto& slot : impl_->slots)
      slot->state->connected = false;
    prune();
  }

private:
  struct Slot {
    std::shared_ptr<Signals::detail::ConnectionState> state;
    std::function<void(A&...)> call;
  };
  struct Impl {
    std::vector<std::shared_ptr<Slot>> slots;
    int emitting = 0;
    bool destroyed = false;
  };

  std::shared_ptr<Impl> impl_;

  template <class T, class V, class... B, class M>
  Signals::connection connectMethod(T* target, M method)
  {
    static_assert(std::is_base_of_v<Core::observable, std::remove_cv_t<T>>,
                  "connect(object, &Class::method) needs an object derived from "
                  "Wt::Core::observable (e.g. WObject); otherwise connect a callable");
    static_assert(sizeof...(B) <= sizeof...(A),
                  "the slot takes more parameters than the signal passes");
    auto call = [target, method](A&... args) {
      auto all = std::forward_as_tuple(args...);
      [&]<std::size_t... I>(std::index_sequence<I...>) {
        (target->*method)(std::get<I>(all)...);
      }(std::make_index_sequence<sizeof...(B)>{});
    };
    return add(std::move(call), target->observerToken(), true);
  }

  template <class F>
  Signals::connection add(F&& function, std::weak_ptr<const void> target, bool tracked)
  {
    using Function = std::decay_t<F>;
    constexpr std::size_t arity =
        Signals::detail::largestInvocablePrefix<Function, std::tuple<A&...>, sizeof...(A)>();
    static_assert(arity != Signals::detail::notInvocable,
                  "the slot cannot be called with the signal's arguments, nor with a leading "
                  "part of them");
    auto slot = std::make_shared<Slot>();
    slot->state = std::make_shared<Signals::detail::ConnectionState>();
    slot->state->tracked = tracked;
    slot->state->target = std::move(target);
    slot->call = [function = Function(std::forward<F>(function))](A&... args) mutable {
      Signals::detail::invokePrefix<arity>(function, args...);
    };
    if (!impl_)
      impl_ = std::make_shared<Impl>();
    prune();
    impl_->slots.push_back(slot);
    return Signals::connection(slot->state);
  }

  // Drops dead connections, but never while an emission walks the list.
  void prune()
  {
    if (impl_->emitting > 0)
      return;
    std::erase_if(impl_->slots, [](const auto& slot) { return !slot->state->live(); });
  }
};

} // namespace Wt
