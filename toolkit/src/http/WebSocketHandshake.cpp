/*
 * Decides how to answer a WebSocket upgrade request: with the finished 101 head as text, or with
 * an error answer. The key is checked before the protocol version, so a request wrong in both gets
 * 400.
 */
#include "http/WebSocketHandshake.h"

#include <Wt/Utils.h>

#include <cctype>

namespace Wt::detail {

namespace http = boost::beast::http;

namespace {

constexpr std::string_view kGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

// A key is 16 random bytes in base64: 24 characters ending in "==".
bool isClientKey(std::string_view key)
{
  // 16 bytes fill five groups of three with one byte over: 20 + 2 characters, then two of padding.
  if (key.size() != 24 || key.substr(22) != "==")
    return false;
  for (const char c : key.substr(0, 22))
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '/')
      return false;
  return true;
}

} // namespace

std::string WebSocketHandshake::acceptKey(std::string_view clientKey)
{
  // The key is hashed as the text the client sent, not as its decoded bytes.
  return Utils::base64Encode(Utils::sha1(std::string(clientKey).append(kGuid)), false);
}

std::variant<std::string, Answer> WebSocketHandshake::answer(const BeastRequest& upgrade)
{
  const auto key = upgrade[http::field::sec_websocket_key];
  // A missing key header reads as an empty string, which fails the length check. Version 11 is
  // HTTP/1.1.
  if (upgrade.version() != 11 || !isClientKey(std::string_view(key.data(), key.size())))
    return Answer::error(400, true);
  if (upgrade[http::field::sec_websocket_version] != "13") {
    Answer refusal = Answer::error(426, true);
    refusal.headers.push_back({"Sec-WebSocket-Version", "13"});
    return refusal;
  }
  std::string head = "HTTP/1.1 101 Switching Protocols\r\n"
                     "Upgrade: websocket\r\n"
                     "Connection: Upgrade\r\n"
                     "Sec-WebSocket-Accept: ";
  head += acceptKey(std::string_view(key.data(), key.size()));
  head += "\r\nX-Content-Type-Options: nosniff\r\n\r\n";
  return head;
}

} // namespace Wt::detail
