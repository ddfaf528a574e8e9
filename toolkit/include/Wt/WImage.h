#pragma once

#include <Wt/WInteractWidget.h>
#include <Wt/WLink.h>

namespace Wt {

/// An image (`<img>`). A relative URL resolves against the deployment root.
class WImage : public WInteractWidget {
public:
  WImage();
  explicit WImage(const WLink& link, const WString& alternateText = WString());

  void setImageLink(const WLink& link);
  const WLink& imageLink() const { return link_; }
  void setAlternateText(const WString& text);
  const WString& alternateText() const { return alternateText_; }

protected:
  void writeHtml(detail::RenderContext& context, std::ostream& out) override;

private:
  WLink link_;
  WString alternateText_;
};

} // namespace Wt
