/*
 * Maps a file name to its MIME type through a constant table keyed by lower-case extension. The
 * table and the fallback are function statics, so the returned reference stays valid after the
 * call.
 */
#include "http/MimeTypes.h"

#include <algorithm>
#include <map>

namespace Wt::detail {

const std::string& mimeTypeForFile(std::string_view fileName)
{
  static const std::map<std::string, std::string, std::less<>> types{
      {"css", "text/css; charset=utf-8"},
      {"csv", "text/csv; charset=utf-8"},
      {"data", "application/octet-stream"},
      {"eot", "application/vnd.ms-fontobject"},
      {"gif", "image/gif"},
      {"htm", "text/html; charset=utf-8"},
      {"html", "text/html; charset=utf-8"},
      {"ico", "image/x-icon"},
      {"jpeg", "image/jpeg"},
      {"jpg", "image/jpeg"},
      {"js", "text/javascript; charset=utf-8"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"mp3", "audio/mpeg"},
      {"ogg", "audio/ogg"},
      {"otf", "font/otf"},
      {"pdf", "application/pdf"},
      {"png", "image/png"},
      {"svg", "image/svg+xml"},
      {"ttf", "font/ttf"},
      {"txt", "text/plain; charset=utf-8"},
      {"wasm", "application/wasm"},
      {"wav", "audio/wav"},
      {"webp", "image/webp"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"xml", "application/xml"},
  };
  static const std::string fallback = "application/octet-stream";

  const auto slash = fileName.find_last_of('/');
  // The directory goes first, so that a dot in it is not taken for an extension: "/img.v2/README"
  // has none and gets the fallback.
  const auto name = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
  const auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos)
    return fallback;
  // "/img.v2/Logo.PNG" becomes "PNG", then "png", and finds image/png. A name that ends in a dot
  // has an empty extension, which is not in the table.
  std::string extension(name.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto it = types.find(extension);
  return it == types.end() ? fallback : it->second;
}

} // namespace Wt::detail
