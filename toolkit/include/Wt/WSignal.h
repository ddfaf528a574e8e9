#pragma once

#include <Wt/Core/observing_ptr.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

namespace Wt {

namespace Signals {

namespace detail {

// What a connection handle sees of its connection.
struct ConnectionState {
  bool connected = true;
  bool tracked = false;
  std::weak_ptr<const void> target; // the observed object of a tracked connection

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
  [&]<std::size_t... I>(std::index_sequence<I...>)
  {
    std::invoke(function, std::get<I>(all)...);
  }
  (std::make_index_sequence<N>{});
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

namespace detail {

// One connection: its state and its callable in one block. The list of its signal owns it
// (and links it to the next connection); connection handles observe it weakly.
template <class... A> class Slot : public ConnectionState {
public:
  virtual void call(A&... args) = 0;

  std::shared_ptr<Slot> next;

protected:
  ~Slot() = default;
};

template <std::size_t Arity, class F, class... A> class SlotFor final : public Slot<A...> {
public:
  explicit SlotFor(F function) : function_(std::move(function)) {}

  void call(A&... args) override { invokePrefix<Arity>(function_, args...); }

private:
  F function_;
};

// The connections of a signal, in connection order, as a singly linked list: a signal
// without connections holds one null pointer, each connection is one allocation.
//
// Changes made by slots during an emission: an emission holds the slot it calls and the slot
// that was last when it began, and pruning leaves held slots in place. So the emission always
// finds its way from the one to the other, and stops there: slots connected meanwhile wait
// for the next emission. When the list itself is destroyed, every slot is disconnected and the
// running emission finds no further slot.
template <class... A> class SlotList {
public:
  SlotList() = default;
  SlotList(const SlotList&) = delete;
  SlotList& operator=(const SlotList&) = delete;
  ~SlotList()
  {
    // One slot after the other rather than recursively, whatever the length of the list.
    for (std::shared_ptr<Slot<A...>> slot = std::move(head_); slot; slot = std::move(slot->next))
      slot->connected = false;
  }

  /// Connects a callable taking the arguments or a leading part of them; `tracked` ties it to
  /// the object of `target`.
  template <class F> connection add(F&& function, std::weak_ptr<const void> target, bool tracked)
  {
    using Function = std::decay_t<F>;
    constexpr std::size_t arity =
        largestInvocablePrefix<Function, std::tuple<A&...>, sizeof...(A)>();
    static_assert(arity != notInvocable,
                  "the slot cannot be called with the signal's arguments, nor with a leading part "
                  "of them");
    auto slot =
        std::make_shared<SlotFor<arity, Function, A...>>(Function(std::forward<F>(function)));
    slot->tracked = tracked;
    slot->target = std::move(target);
    *prune() = slot;
    return connection(std::move(slot));
  }

  void emit(A&... args) const
  {
    if (!head_)
      return;
    const std::shared_ptr<Slot<A...>>* end = &head_;
    while ((*end)->next)
      end = &(*end)->next;
    const std::shared_ptr<Slot<A...>> last = *end;
    for (std::shared_ptr<Slot<A...>> slot = head_; slot; slot = slot->next) {
      if (slot->live())
        slot->call(args...);
      if (slot == last)
        break;
    }
  }

  bool isConnected() const
  {
    for (const Slot<A...>* slot = head_.get(); slot; slot = slot->next.get())
      if (slot->live())
        return true;
    return false;
  }

  void disconnectAll()
  {
    for (Slot<A...>* slot = head_.get(); slot; slot = slot->next.get())
      slot->connected = false;
    prune();
  }

private:
  std::shared_ptr<Slot<A...>> head_;

  // Unlinks the dead slots that no emission holds; returns the empty link at the end.
  std::shared_ptr<Slot<A...>>* prune()
  {
    std::shared_ptr<Slot<A...>>* link = &head_;
    while (*link) {
      Slot<A...>& slot = **link;
      if (!slot.live() && link->use_count() == 1)
        *link = std::move(slot.next);
      else
        link = &slot.next;
    }
    return link;
  }
};

} // namespace detail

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
/// from the next emission on), disconnect any slot, emit the signal again, or destroy the
/// object that owns the signal (the emission then stops calling slots and returns normally).
/// An exception thrown by a slot propagates to the caller of `emit`; later slots are not
/// called.
///
/// Memory: a signal without connections holds one pointer; each connection (state and
/// callable) is one allocation. A dead connection (disconnected, or its target destroyed) is
/// dropped by the next `connect` or `disconnectAll`, or with the signal; its memory goes when
/// no handle refers to it any more.
///
/// Not synchronised: a signal is used by its session's thread only.
template <class... A> class Signal : public SignalBase {
public:
  Signal() = default;

  /// Connects a callable (not tracked: it must stay valid while connected).
  template <class F> Signals::connection connect(F&& function)
  {
    return slots_.add(std::forward<F>(function), std::weak_ptr<const void>(), false);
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
  requires(!std::is_member_function_pointer_v<std::decay_t<F>>) Signals::connection
      connect(T* target, F&& function)
  {
    static_assert(std::is_base_of_v<Core::observable, std::remove_cv_t<T>>,
                  "connect(target, slot) tracks target: it must derive from Wt::Core::observable "
                  "(e.g. WObject); otherwise connect the callable alone");
    return slots_.add(std::forward<F>(function), target->observerToken(), true);
  }

  /// Calls the live slots with `args`.
  void emit(A... args) const { slots_.emit(args...); }

  void operator()(A... args) const { emit(args...); }

  bool isConnected() const override { return slots_.isConnected(); }

  /// Disconnects every slot.
  void disconnectAll() { slots_.disconnectAll(); }

private:
  Signals::detail::SlotList<A...> slots_;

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
      [&]<std::size_t... I>(std::index_sequence<I...>)
      {
        (target->*method)(std::get<I>(all)...);
      }
      (std::make_index_sequence<sizeof...(B)>{});
    };
    return slots_.add(std::move(call), target->observerToken(), true);
  }
};

} // namespace Wt
