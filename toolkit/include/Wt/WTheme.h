#pragma once

#include <string>
#include <vector>

namespace Wt {

class WWidget;

/// What a widget is, for the theme to style it.
enum class ThemeRole {
  Button,
  LineEdit,
  TextArea,
  CheckBox,
  Menu,
  MenuItem,
  DialogCover,
  Dialog,
  DialogTitleBar,
  DialogBody,
  DialogFooter,
  InPlaceEdit
};

/// Decides the CSS classes and style sheets that give widgets their looks. Shared between the
/// sessions that use it (read-only once installed).
class WTheme {
public:
  virtual ~WTheme() = default;

  /// The theme's name ("bootstrap3", ...).
  virtual std::string name() const = 0;

  /// Style sheets the theme needs in the page, before the application's own.
  virtual std::vector<std::string> styleSheets() const = 0;

  /// Classes to add to the element of a widget in `role`.
  virtual std::string styleClasses(ThemeRole role) const = 0;

  /// The class of the active (selected) item of a menu.
  virtual std::string activeClass() const { return "active"; }
};

} // namespace Wt
