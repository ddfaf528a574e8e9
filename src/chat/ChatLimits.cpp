/*
 * Builds the sending limits from text properties: a property that is set is parsed as a whole and
 * checked against its range, and the first bad one ends the reading with an exception. Where the
 * text comes from is a function passed in, so the parsing and checks do not depend on a running
 * server.
 */
#include "ChatLimits.h"

#include <Wt/WServer.h>

#include <charconv>
#include <stdexcept>

namespace {

[[noreturn]] void refuse(const std::string& name, const std::string& value, const char* what)
{
  throw std::invalid_argument("the property " + name + " must be " + what + ", not \"" + value +
                              "\"");
}

// The number `value` in [least, most]; `what` says so for the operator.
template <class Number>
Number inRange(const std::string& name, const std::string& value, Number least, Number most,
               const char* what)
{
  Number number{};
  const char* end = value.data() + value.size();
  // `from_chars` ignores the locale and skips no leading space. It stops at the first character
  // that does not fit, so "12x" gives 12 with `stop` short of `end` and is refused; an empty value
  // is refused through `error`.
  const auto [stop, error] = std::from_chars(value.data(), end, number);
  // Written so that a NaN fails too.
  if (error != std::errc() || stop != end || !(number >= least && number <= most))
    refuse(name, value, what);
  return number;
}

} // namespace

ChatLimits ChatLimits::fromProperties(
    const std::function<bool(const std::string& name, std::string& value)>& read)
{
  ChatLimits limits;
  std::string value;
  if (read("chat-max-message-length", value))
    limits.maxMessageLength = inRange<std::size_t>("chat-max-message-length", value, 1, 1000000,
                                                   "a whole number from 1 to 1000000");
  if (read("chat-messages-per-second", value))
    limits.messagesPerSecond = inRange<double>("chat-messages-per-second", value, 0.001, 1e6,
                                               "a number from 0.001 to 1000000");
  if (read("chat-message-burst", value))
    limits.messageBurst =
        inRange<int>("chat-message-burst", value, 1, 1000, "a whole number from 1 to 1000");
  return limits;
}

ChatLimits ChatLimits::fromConfiguration(const Wt::WServer& server)
{
  return fromProperties([&server](const std::string& name, std::string& value) {
    return server.readConfigurationProperty(name, value);
  });
}
