#include "http/UrlCoding.h"

namespace Wt::detail {

namespace {

int hexValue(char c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

} // namespace

std::string percentDecode(std::string_view text, bool plusIsSpace)
{
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%' && i + 2 < text.size()) {
      const int high = hexValue(text[i + 1]);
      const int low = hexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        result += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    result += (plusIsSpace && c == '+') ? ' ' : c;
  }
  return result;
}

void parseFormParameters(std::string_view text, Http::ParameterMap& parameters)
{
  while (!text.empty()) {
    const auto end = text.find('&');
    const std::string_view pair = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (pair.empty())
      continue;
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
    const int high = hexValue(rawPath[i + 1]);
    const int low = hexValue(rawPath[i + 2]);
    const int byte = high * 16 + low;
    if (high >= 0 && low >= 0 && (byte == '/' || byte == '\\' || byte == 0))
      return std::nullopt;
  }
  std::string path = percentDecode(rawPath, false);
  if (path.find('\0') != std::string::npos || path.find('\\') != std::string::npos)
    return std::nullopt;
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
