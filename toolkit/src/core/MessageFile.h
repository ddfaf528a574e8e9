#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Wt::detail {

/// One message bundle file: the messages of its root element, by id, each the verbatim inner
/// XML of its `message` element.
class MessageFile {
public:
  using Messages = std::unordered_map<std::string, std::string>;

  /// Parses the text of a bundle file. Throws `std::runtime_error` naming `source`, the line
  /// and the problem when the text is not well-formed XML. Of two messages with one id, the
  /// first counts.
  static Messages parse(std::string_view xml, const std::string& source);

  /// The messages of the file at `path`, parsed on first use and then shared by the whole
  /// process (thread-safe). A missing file has no messages. Throws like `parse`; a file that
  /// failed is read again next time.
  static std::shared_ptr<const Messages> load(const std::string& path);

  /// The file-name suffixes to try for a locale, most specific first: "th-TH" gives
  /// "_th-TH", "_th", "" ("_" also separates parts: "th_TH" gives "_th_TH", "_th", "").
  static std::vector<std::string> localeSuffixes(const std::string& localeName);
};

} // namespace Wt::detail
