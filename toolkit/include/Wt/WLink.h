#pragma once

#include <string>

namespace Wt {

/// What a link points to.
enum class LinkType {
  /// An ordinary URL (absolute, or relative to the deployment root).
  Url = 0,
  /// A resource (not used by anchors of this toolkit; kept for completeness of the values).
  Resource = 1,
  /// An internal path of the application: a real `href` that the browser's runtime turns into
  /// an internal-path change without loading a page.
  InternalPath = 2
};

/// The target of an anchor or image: a URL or an internal path. A plain value.
class WLink {
public:
  /// An empty URL link.
  WLink() = default;
  WLink(const std::string& url) : type_(LinkType::Url), value_(url) {}
  WLink(const char* url) : type_(LinkType::Url), value_(url) {}
  /// `type` Url or InternalPath; an internal path always starts with "/" (added if missing).
  WLink(LinkType type, const std::string& value);

  LinkType type() const { return type_; }
  bool isNull() const { return value_.empty(); }

  const std::string& url() const { return value_; }
  const std::string& internalPath() const { return value_; }

  void setUrl(const std::string& url);
  void setInternalPath(const std::string& path);

  /// The `href` the browser gets: an internal path or a relative URL resolved against the
  /// running application's deployment root. Needs `WApplication::instance()` for those.
  std::string resolveUrl() const;

  bool operator==(const WLink& other) const = default;

private:
  LinkType type_ = LinkType::Url;
  std::string value_;
};

} // namespace Wt
