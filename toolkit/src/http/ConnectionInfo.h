#pragma once

#include <string>

namespace Wt::detail {

/// What a request's connection knows about itself: the TCP peer and the listening side.
struct ConnectionInfo {
  std::string peerAddress;
  unsigned short listeningPort = 0;
  bool tls = false;
};

} // namespace Wt::detail
