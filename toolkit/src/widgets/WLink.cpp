/*
 * Holds a link target and turns it into a URL for the page, by way of the application when there
 * is one and as the plain value otherwise.
 */
#include <Wt/WLink.h>

#include <Wt/WApplication.h>

namespace Wt {

WLink::WLink(LinkType type, const std::string& value) : type_(type), value_(value)
{
  // Internal paths start with a slash: "home" becomes "/home" and an empty path "/".
  if (type_ == LinkType::InternalPath && (value_.empty() || value_[0] != '/'))
    value_ = "/" + value_;
}

void WLink::setUrl(const std::string& url)
{
  type_ = LinkType::Url;
  value_ = url;
}

void WLink::setInternalPath(const std::string& path) { *this = WLink(LinkType::InternalPath, path); }

std::string WLink::resolveUrl() const
{
  WApplication* app = WApplication::instance();
  if (type_ == LinkType::InternalPath)
    return app ? app->bookmarkUrl(value_) : value_;
  return app ? app->resolveRelativeUrl(value_) : value_;
}

} // namespace Wt
