/*
 * Speaks the client side of a WebSocket over a plain TCP socket: a blocking handshake, then an
 * asynchronous loop that hands text messages to a handler. Both append to `inbox_`, whose first
 * `received_` bytes are valid; `deliver` takes the complete frames out and moves the rest to the
 * front. `connect` must come before `read`. Writes block, including the pongs sent from inside the
 * loop.
 */
#include "PushSocket.h"

#include "LoopbackHttp.h"

#include <boost/asio/error.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/system/errc.hpp>

#include <cstring>
#include <stdexcept>

namespace asio = boost::asio;

namespace {

// Frame opcodes, found in the low four bits of a frame's first byte.
constexpr std::uint8_t kText = 0x1;
constexpr std::uint8_t kClose = 0x8;
constexpr std::uint8_t kPing = 0x9;
constexpr std::uint8_t kPong = 0xA;

constexpr std::size_t kReadSize = 4096;

boost::system::error_code protocolError()
{
  return boost::system::errc::make_error_code(boost::system::errc::protocol_error);
}

} // namespace

// Seeding with the object's address lets sockets that live at the same time draw different keys
// and masks without asking the system for randomness.
PushSocket::PushSocket(asio::io_context& io)
    : socket_(io), inbox_(kReadSize),
      masks_(static_cast<std::uint_fast32_t>(reinterpret_cast<std::uintptr_t>(this)))
{
}

void PushSocket::connect(const asio::ip::tcp::endpoint& server, const asio::ip::address& from,
                         const std::string& host, const std::string& path,
                         const std::string& origin)
{
  connectFrom(socket_, server, from);
  // Sixteen random bytes in base64: 21 free characters, one that ends on zero bits, "==".
  static constexpr char kBase64[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string key;
  for (int i = 0; i < 21; ++i)
    key += kBase64[masks_() % 64];
  // The 21 characters carry 126 of the 128 bits; "A" supplies the last two as zeros.
  key += "A==";
  const std::string request = "GET " + path + " HTTP/1.1\r\nHost: " + host +
                              "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                              "Sec-WebSocket-Key: " +
                              key + "\r\nSec-WebSocket-Version: 13\r\nOrigin: " + origin +
                              "\r\n\r\n";
  asio::write(socket_, asio::buffer(request));

  // A view into `inbox_`, which therefore must not be resized before the head has been cut off
  // below.
  std::string_view head;
  while (head.empty()) {
    if (received_ == inbox_.size())
      throw std::runtime_error("the WebSocket handshake's answer is too long");
    received_ +=
        socket_.read_some(asio::buffer(inbox_.data() + received_, inbox_.size() - received_));
    const std::string_view text(inbox_.data(), received_);
    if (const auto end = text.find("\r\n\r\n"); end != std::string_view::npos)
      head = text.substr(0, end + 4);
  }
  if (!head.starts_with("HTTP/1.1 101 "))
    throw std::runtime_error("the WebSocket handshake was answered " +
                             std::string(head.substr(0, head.find("\r\n"))));
  // Frames that came with the answer stay for the first read.
  std::memmove(inbox_.data(), inbox_.data() + head.size(), received_ - head.size());
  received_ -= head.size();
}

bool PushSocket::write(std::string_view text)
{
  return writeFrame(kText, text);
}

void PushSocket::read(MessageHandler handler)
{
  handler_ = std::move(handler);
  // Frames already in the inbox go first, so the handler may run inside this call. Waiting for the
  // socket before that could leave them lying until the next push.
  if (deliver())
    readMore();
}

void PushSocket::readMore()
{
  // Keeps at least 2048 bytes free for each read: with 2100 of 4096 bytes used only 1996 are left,
  // so the inbox doubles to 8192. No payload view is alive here, so the buffer may move.
  if (inbox_.size() - received_ < kReadSize / 2)
    inbox_.resize(inbox_.size() * 2);
  // The callback holds `this`, so the socket object must stay in place while a read is pending.
  // The next read starts only from here, which keeps it to one at a time.
  socket_.async_read_some(asio::buffer(inbox_.data() + received_, inbox_.size() - received_),
                          [this](const boost::system::error_code& error, std::size_t size) {
                            if (error)
                              return void(fail(error));
                            received_ += size;
                            if (deliver())
                              readMore();
                          });
}

bool PushSocket::deliver()
{
  std::size_t at = 0;
  bool reading = true;
  while (reading) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(inbox_.data() + at);
    const std::size_t available = received_ - at;
    // Leaving the loop on an incomplete frame keeps `reading` true, which makes the caller read
    // more.
    if (available < 2)
      break;
    if (bytes[1] & 0x80)
      return fail(protocolError()); // a server never masks its frames
    std::size_t head = 2;
    std::uint64_t size = bytes[1] & 0x7F;
    // Sizes below 126 stand in the byte itself; 126 announces two more bytes and 127 eight,
    // highest first. The bytes 126, 1, 44 give 1 * 256 + 44 = 300 and a head of 4 bytes.
    if (size >= 126) {
      const std::size_t extra = size == 126 ? 2 : 8;
      if (available < head + extra)
        break;
      size = 0;
      for (std::size_t i = 0; i < extra; ++i)
        size = size << 8 | bytes[head + i];
      head += extra;
    }
    // Nothing is consumed until the frame is whole. The inbox grows at once to hold all of it, as
    // the part received so far moves to the front below.
    if (available < head + size) {
      if (head + size > inbox_.size())
        inbox_.resize(head + size + kReadSize);
      break;
    }
    const std::string_view payload(inbox_.data() + at + head, size);
    // Advancing before the handler runs means that a frame is consumed even when the handler stops
    // the reading.
    at += head + size;
    switch (bytes[0] & 0x0F) {
    case kText:
      if (!(bytes[0] & 0x80))
        return fail(protocolError()); // the server sends every update in one frame
      reading = handler_({}, payload);
      break;
    // A pong has to return the ping's payload. `writeFrame` builds it in `frame_`, so the view
    // into the inbox stays valid.
    case kPing:
      if (!writeFrame(kPong, payload))
        return fail(asio::error::broken_pipe);
      break;
    case kPong:
      break;
    case kClose:
      return fail(asio::error::eof);
    default:
      return fail(protocolError());
    }
  }
  std::memmove(inbox_.data(), inbox_.data() + at, received_ - at);
  received_ -= at;
  return reading;
}

bool PushSocket::writeFrame(std::uint8_t opcode, std::string_view payload)
{
  frame_.clear();
  frame_ += static_cast<char>(0x80 | opcode);
  const std::size_t size = payload.size();
  if (size < 126) {
    frame_ += static_cast<char>(0x80 | size);
  } else {
    // A payload of 300 bytes is announced as 126 followed by the bytes 1 and 44.
    const int extra = size <= 0xFFFF ? 2 : 8;
    frame_ += static_cast<char>(0x80 | (extra == 2 ? 126 : 127));
    for (int i = extra - 1; i >= 0; --i)
      frame_ += static_cast<char>(static_cast<std::uint64_t>(size) >> (8 * i) & 0xFF);
  }
  // The protocol requires a client to mask each frame: the four key bytes travel ahead of the
  // payload and are XORed over it in turn.
  const std::uint32_t mask = static_cast<std::uint32_t>(masks_());
  const char key[4] = {static_cast<char>(mask >> 24), static_cast<char>(mask >> 16),
                       static_cast<char>(mask >> 8), static_cast<char>(mask)};
  frame_.append(key, 4);
  for (std::size_t i = 0; i < size; ++i)
    frame_ += static_cast<char>(payload[i] ^ key[i % 4]);
  // A failed write is reported by the return value alone; the handler does not hear of it from
  // here.
  boost::system::error_code error;
  asio::write(socket_, asio::buffer(frame_), error);
  return !error;
}

// Returns false so that `deliver` can pass it straight on, which ends the read loop.
bool PushSocket::fail(boost::system::error_code error)
{
  handler_(error, {});
  return false;
}
