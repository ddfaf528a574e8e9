#pragma once

// Enumerations shared by the whole toolkit.

#include <Wt/WFlags.h>

#include <cstddef>
#include <functional>

namespace Wt {

/// How a text is to be read: as XHTML that the toolkit filters of anything unsafe, as XHTML
/// inserted unchecked (trusted texts only), or as plain text that is shown escaped.
enum class TextFormat { XHTML = 0, UnsafeXHTML = 1, Plain = 2 };

/// Horizontal (Left .. Justify) and vertical (Baseline .. TextBottom) alignment.
enum class AlignmentFlag {
  Left = 0x1,
  Right = 0x2,
  Center = 0x4,
  Justify = 0x8,
  Baseline = 0x10,
  Sub = 0x20,
  Super = 0x40,
  Top = 0x80,
  TextTop = 0x100,
  Middle = 0x200,
  Bottom = 0x400,
  TextBottom = 0x800
};
W_DECLARE_OPERATORS_FOR_FLAGS(AlignmentFlag)

/// The horizontal alignment flags.
inline constexpr WFlags<AlignmentFlag> AlignHorizontalMask = AlignmentFlag::Left |
                                                             AlignmentFlag::Right |
                                                             AlignmentFlag::Center |
                                                             AlignmentFlag::Justify;
/// The vertical alignment flags.
inline constexpr WFlags<AlignmentFlag> AlignVerticalMask =
    AlignmentFlag::Baseline | AlignmentFlag::Sub | AlignmentFlag::Super | AlignmentFlag::Top |
    AlignmentFlag::TextTop | AlignmentFlag::Middle | AlignmentFlag::Bottom |
    AlignmentFlag::TextBottom;

enum class Orientation { Horizontal = 0x1, Vertical = 0x2 };
W_DECLARE_OPERATORS_FOR_FLAGS(Orientation)

/// The CSS `overflow` of a widget.
enum class Overflow { Visible = 0, Auto = 1, Hidden = 2, Scroll = 3 };

/// The CSS `position` of a widget.
enum class PositionScheme { Static = 0, Relative = 1, Absolute = 2, Fixed = 3 };

/// Sides of a box (margins, padding, borders, offsets).
enum class Side {
  None = 0x0,
  Top = 0x1,
  Bottom = 0x2,
  Left = 0x4,
  Right = 0x8,
  CenterX = 0x10,
  CenterY = 0x20
};
W_DECLARE_OPERATORS_FOR_FLAGS(Side)

inline constexpr WFlags<Side> AllSides = Side::Left | Side::Right | Side::Top | Side::Bottom;
inline constexpr WFlags<Side> Horizontals = Side::Left | Side::Right | Side::CenterX;
inline constexpr WFlags<Side> Verticals = Side::Top | Side::Bottom | Side::CenterY;

/// What `WWidget::render` is asked to do: the first, full rendering of the widget, or an update.
enum class RenderFlag { Full = 0x1, Update = 0x2 };
W_DECLARE_OPERATORS_FOR_FLAGS(RenderFlag)

/// How a layout asks to be implemented (the toolkit uses CSS flexbox for both).
enum class LayoutImplementation { Flex = 0, JavaScript = 1 };

/// Units of a `WLength`.
enum class LengthUnit {
  FontEm,
  FontEx,
  Pixel,
  Inch,
  Centimeter,
  Millimeter,
  Point,
  Pica,
  Percentage,
  ViewportWidth,
  ViewportHeight,
  ViewportMin,
  ViewportMax
};

/// Keys held down during a mouse or keyboard event.
enum class KeyboardModifier { None = 0x0, Shift = 0x1, Control = 0x2, Alt = 0x4, Meta = 0x8 };
W_DECLARE_OPERATORS_FOR_FLAGS(KeyboardModifier)

/// The role of a value held by an item of a model. An open set: the named roles below, and any
/// number from `User` upwards for an application's own data. Converts from `int`.
class ItemDataRole {
public:
  constexpr ItemDataRole(int role) noexcept : role_(role) {}

  constexpr int value() const noexcept { return role_; }

  constexpr bool operator==(const ItemDataRole&) const noexcept = default;
  constexpr bool operator<(const ItemDataRole& other) const noexcept { return role_ < other.role_; }

  static constexpr int Display = 0;
  static constexpr int Decoration = 1;
  static constexpr int Edit = 2;
  static constexpr int StyleClass = 3;
  static constexpr int Checked = 4;
  static constexpr int ToolTip = 5;
  static constexpr int Link = 6;
  static constexpr int MimeType = 7;
  static constexpr int Level = 8;
  static constexpr int MarkerPenColor = 16;
  static constexpr int MarkerBrushColor = 17;
  static constexpr int BarPenColor = 18;
  static constexpr int BarBrushColor = 19;
  static constexpr int MarkerScaleFactor = 20;
  static constexpr int MarkerType = 21;
  static constexpr int User = 32;

private:
  int role_;
};

} // namespace Wt

template <> struct std::hash<Wt::ItemDataRole> {
  std::size_t operator()(const Wt::ItemDataRole& role) const noexcept
  {
    return std::hash<int>()(role.value());
  }
};
