#pragma once

#include "http/Answer.h"
#include "http/RequestRouter.h"

#include <string>
#include <string_view>
#include <variant>

namespace Wt::detail {

/// The server's side of the opening handshake, for an upgrade request already parsed as HTTP.
class WebSocketHandshake {
public:
  /// The `101 Switching Protocols` head to write, or the refusal to answer instead: 400 when
  /// the request lacks a usable key or is not HTTP/1.1, 426 (naming version 13) for another
  /// protocol version.
  static std::variant<std::string, Answer> answer(const BeastRequest& upgrade);

  /// The `Sec-WebSocket-Accept` value for a client's `Sec-WebSocket-Key`: base64 of the
  /// SHA-1 of the key followed by the protocol's fixed GUID.
  static std::string acceptKey(std::string_view clientKey);
};

} // namespace Wt::detail
