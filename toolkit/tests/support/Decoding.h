#pragma once

#include <string>

namespace Wt::test {

/// The body of an answer decoded as its `Content-Encoding` says ("", "gzip" or "br"); throws
/// `std::runtime_error` when it does not decode.
std::string decoded(const std::string& body, const std::string& contentEncoding);

} // namespace Wt::test
