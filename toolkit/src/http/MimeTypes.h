#pragma once

#include <string>
#include <string_view>

namespace Wt::detail {

/// The MIME type of a file by its extension (case-insensitive); "application/octet-stream"
/// for an unknown one. Text types carry "; charset=utf-8".
const std::string& mimeTypeForFile(std::string_view fileName);

} // namespace Wt::detail
