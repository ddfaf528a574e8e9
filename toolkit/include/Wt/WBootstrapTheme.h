#pragma once

#include <Wt/WTheme.h>

namespace Wt {

enum class BootstrapVersion { v2 = 2, v3 = 3 };

/// Bootstrap's looks: `btn btn-default` buttons, `form-control` inputs, `nav` menus,
/// `modal-*` dialogs. The style sheets themselves are added by the application (this theme
/// adds none).
class WBootstrapTheme : public WTheme {
public:
  WBootstrapTheme() = default;

  void setVersion(BootstrapVersion version) { version_ = version; }
  BootstrapVersion version() const { return version_; }

  /// Enables the responsive navigation classes (accepted; Bootstrap 3 is always responsive).
  void setResponsive(bool responsive) { responsive_ = responsive; }
  bool responsive() const { return responsive_; }

  std::string name() const override;
  std::vector<std::string> styleSheets() const override;
  std::string styleClasses(ThemeRole role) const override;

private:
  BootstrapVersion version_ = BootstrapVersion::v3;
  bool responsive_ = true;
};

} // namespace Wt
