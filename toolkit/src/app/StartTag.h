#pragma once

// The start tag of an element as the toolkit writes it: `<tag name="value" ...>`.

#include <map>
#include <string>

namespace Wt::detail {

struct StartTag {
  std::string name;
  std::map<std::string, std::string> attributes;  // values as written (escaped)

  /// Reads a start tag written by the toolkit (every attribute quoted with ").
  static StartTag parse(const std::string& tag);
};

} // namespace Wt::detail
