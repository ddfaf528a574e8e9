/*
 * Splits form text into parameters, and turns a raw request path into a decoded one or nothing.
 * Both look for separators in the still encoded text, so an encoded "&", "=" or "/" never passes
 * for a real one.
 */
#include "http/UrlCoding.h"

namespace Wt::detail {

void parseFormParameters(std::string_view text, Http::ParameterMap& parameters)
{
  while (!text.empty()) {
    const auto end = text.find('&');
    const std::string_view pair = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (pair.empty())
      continue;
    // Only the first "=" splits. "a=1&b&a=3" gives a the values "1" and "3" in that order, and b
    // one empty value.
    const auto equals = pair.find('=');
    const auto name = percentDecode(pair.substr(0, equals), true);
    const auto value = equals == std::string_view::npos
                           ? std::string()
                           : percentDecode(pair.substr(equals + 1), true);
    parameters[name].push_back(value);
  }
}

std::optional<std::string> decodeSafePath(std::string_view rawPath)
{
  if (rawPath.empty() || rawPath.front() != '/')
    return std::nullopt;
  for (std::size_t i = 0; i + 2 < rawPath.size(); ++i) {
    if (rawPath[i] != '%')
      continue;
    const int high = hexDigitValue(rawPath[i + 1]);
    const int low = hexDigitValue(rawPath[i + 2]);
    const int byte = high * 16 + low;
    // "%2F" gives 2 * 16 + 15 = 47, a "/". After decoding it would look like a real separator, so
    // it has to be caught here.
    if (high >= 0 && low >= 0 && (byte == '/' || byte == '\\' || byte == 0))
      return std::nullopt;
  }
  std::string path = percentDecode(rawPath, false);
  if (path.find('\0') != std::string::npos || path.find('\\') != std::string::npos)
    return std::nullopt;
  // This walks the decoded text, so "/a/%2e%2e/b" is refused for its ".." segment.
  std::size_t start = 1;
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string::npos)
      end = path.size();
    const std::string_view segment(path.data() + start, end - start);
    if (segment == "." || segment == "..")
      return std::nullopt;
    start = end + 1;
  }
  return path;
}

} // namespace Wt::detail
