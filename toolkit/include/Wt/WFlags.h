#pragma once

#include <type_traits>

namespace Wt {

/// The empty flag set: `None` converts to any `WFlags<E>`, so `f(WFlags<E> flags = None)` reads
/// naturally.
struct NoFlags {};
inline constexpr NoFlags None{};

/// A set of values of the flag enumeration `E` (an enumeration whose values are distinct bits).
///
/// A plain value type: copy it freely. Enumerations declared with
/// `W_DECLARE_OPERATORS_FOR_FLAGS(E)` combine with `|` directly (`Side::Left | Side::Top`).
template <typename E> class WFlags {
  static_assert(std::is_enum_v<E>, "WFlags<E> needs an enumeration type E whose values are bits");

public:
  using EnumType = E;
  using Int = std::make_unsigned_t<std::underlying_type_t<E>>;

  constexpr WFlags() noexcept = default;
  constexpr WFlags(NoFlags) noexcept {}
  constexpr WFlags(E flag) noexcept : value_(static_cast<Int>(flag)) {}

  /// Whether every bit of `flag` is set (an enumeration value of 0 tests for the empty set).
  constexpr bool test(E flag) const noexcept
  {
    const Int bits = static_cast<Int>(flag);
    return bits == 0 ? value_ == 0 : (value_ & bits) == bits;
  }

  /// Whether any bit of `flags` is set.
  constexpr bool testAny(WFlags flags) const noexcept { return (value_ & flags.value_) != 0; }

  constexpr WFlags& set(E flag, bool on = true) noexcept
  {
    value_ = on ? (value_ | static_cast<Int>(flag)) : (value_ & ~static_cast<Int>(flag));
    return *this;
  }
  constexpr WFlags& clear(E flag) noexcept { return set(flag, false); }
  constexpr WFlags& clear() noexcept
  {
    value_ = 0;
    return *this;
  }

  constexpr Int value() const noexcept { return value_; }
  constexpr bool empty() const noexcept { return value_ == 0; }
  constexpr explicit operator bool() const noexcept { return value_ != 0; }
  constexpr bool operator!() const noexcept { return value_ == 0; }

  constexpr WFlags operator|(WFlags other) const noexcept { return fromInt(value_ | other.value_); }
  constexpr WFlags operator&(WFlags other) const noexcept { return fromInt(value_ & other.value_); }
  constexpr WFlags operator^(WFlags other) const noexcept { return fromInt(value_ ^ other.value_); }
  constexpr WFlags operator~() const noexcept { return fromInt(static_cast<Int>(~value_)); }
  constexpr WFlags& operator|=(WFlags other) noexcept { return *this = *this | other; }
  constexpr WFlags& operator&=(WFlags other) noexcept { return *this = *this & other; }
  constexpr WFlags& operator^=(WFlags other) noexcept { return *this = *this ^ other; }

  constexpr bool operator==(const WFlags&) const noexcept = default;

private:
  Int value_ = 0;

  static constexpr WFlags fromInt(Int value) noexcept
  {
    WFlags result;
    result.value_ = value;
    return result;
  }
};

} // namespace Wt

/// Lets values of the flag enumeration `E` combine into a `Wt::WFlags<E>` with `|`, `&` and `~`.
/// Use it in the namespace that declares `E` (the operators are found by argument lookup).
#define W_DECLARE_OPERATORS_FOR_FLAGS(E)                                                           \
  inline constexpr ::Wt::WFlags<E> operator|(E a, E b) noexcept                                    \
  {                                                                                                \
    return ::Wt::WFlags<E>(a) | b;                                                                 \
  }                                                                                                \
  inline constexpr ::Wt::WFlags<E> operator|(E a, ::Wt::WFlags<E> b) noexcept                      \
  {                                                                                                \
    return b | a;                                                                                  \
  }                                                                                                \
  inline constexpr ::Wt::WFlags<E> operator&(E a, ::Wt::WFlags<E> b) noexcept                      \
  {                                                                                                \
    return b & a;                                                                                  \
  }                                                                                                \
  inline constexpr ::Wt::WFlags<E> operator~(E a) noexcept                                         \
  {                                                                                                \
    return ~::Wt::WFlags<E>(a);                                                                    \
  }
