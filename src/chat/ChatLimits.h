#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace Wt {
class WServer;
}

/// How much one chat session may send: messages of at most `maxMessageLength` characters
/// (Unicode code points), `messagesPerSecond` on average with bursts of up to `messageBurst`.
/// A plain value; the defaults hold when the configuration says nothing.
struct ChatLimits {
  std::size_t maxMessageLength = 1000;
  double messagesPerSecond = 3;
  int messageBurst = 5;

  /// Reads the properties "chat-max-message-length", "chat-messages-per-second" and
  /// "chat-message-burst" through `read` (which stores a property's value and returns true,
  /// or returns false when it is not set). A missing property keeps its default. Throws
  /// `std::invalid_argument` naming the property and the range for a value outside it: the
  /// length a whole number from 1 to 1,000,000, the rate from 0.001 to 1,000,000, the burst a
  /// whole number from 1 to 1,000.
  static ChatLimits
  fromProperties(const std::function<bool(const std::string& name, std::string& value)>& read);

  /// `fromProperties` on the server's configuration properties.
  static ChatLimits fromConfiguration(const Wt::WServer& server);
};
