/*
 * Maps widget roles to Bootstrap class names, which widgets fetch through themeClasses. The
 * version decides the theme's name; the classes do not depend on it.
 */
#include <Wt/WBootstrapTheme.h>

namespace Wt {

std::string WBootstrapTheme::name() const
{
  return version_ == BootstrapVersion::v3 ? "bootstrap3" : "bootstrap2";
}

// Empty: the theme itself names no style sheets to load.
std::vector<std::string> WBootstrapTheme::styleSheets() const { return {}; }

std::string WBootstrapTheme::styleClasses(ThemeRole role) const
{
  switch (role) {
  case ThemeRole::Button: return "btn btn-default";
  case ThemeRole::LineEdit:
  case ThemeRole::TextArea: return "form-control";
  case ThemeRole::CheckBox: return "checkbox";
  case ThemeRole::Menu: return "nav";
  case ThemeRole::MenuItem: return "";
  case ThemeRole::DialogCover: return "modal-backdrop in";
  case ThemeRole::Dialog: return "modal-dialog";
  case ThemeRole::DialogTitleBar: return "modal-header";
  case ThemeRole::DialogBody: return "modal-body";
  case ThemeRole::DialogFooter: return "modal-footer";
  case ThemeRole::InPlaceEdit: return "input-group";
  }
  // Reached only for a value outside the cases above.
  return "";
}

} // namespace Wt
