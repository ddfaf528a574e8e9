/*
 * Reads and writes WebSocket frame headers, removes client masking and checks close payloads, all
 * on plain bytes without any I/O. A reader calls start, waits for the number of bytes it returns,
 * then calls finish; only then are length and mask valid.
 */
#include "http/WebSocketFrame.h"

#include "core/Utf8.h"

namespace Wt::detail::websocket {

std::optional<std::size_t> FrameHeader::start(const std::uint8_t* bytes)
{
  fin = bytes[0] & 0x80;
  const bool reserved = bytes[0] & 0x70;
  const auto code = static_cast<std::uint8_t>(bytes[0] & 0x0F);
  const bool masked = bytes[1] & 0x80;
  shortLength_ = bytes[1] & 0x7F;
  const bool known = code <= 0x2 || (code >= 0x8 && code <= 0xA);
  if (reserved || !known || !masked)
    return std::nullopt;
  opcode = static_cast<Opcode>(code);
  if (isControl(opcode) && (!fin || shortLength_ > kMaxControlPayload))
    return std::nullopt;
  // Second byte 0xFE means masked with short length 126: two length bytes and four mask bytes, so
  // 6 more are needed.
  const std::size_t lengthBytes = shortLength_ == 126 ? 2 : shortLength_ == 127 ? 8 : 0;
  return lengthBytes + mask.size();
}

bool FrameHeader::finish(const std::uint8_t* bytes)
{
  std::size_t lengthBytes = 0;
  length = shortLength_;
  if (shortLength_ >= 126) {
    lengthBytes = shortLength_ == 126 ? 2 : 8;
    length = 0;
    // The length is big-endian: bytes 01 00 give 1 << 8 | 0 = 256.
    for (std::size_t i = 0; i < lengthBytes; ++i)
      length = length << 8 | bytes[i];
    // A length of 100 sent in the two-byte form is refused, as it would have fitted the seven
    // bits.
    const bool shortest = shortLength_ == 126 ? length >= 126 : length > 0xFFFF;
    if (!shortest || length >> 63)
      return false;
  }
  for (std::size_t i = 0; i < mask.size(); ++i)
    mask[i] = bytes[lengthBytes + i];
  return true;
}

void unmask(char* data, std::size_t size, const std::array<std::uint8_t, 4>& mask,
            std::size_t offset)
{
  // The mask repeats every four bytes, so with offset 5 the first byte uses mask[1].
  for (std::size_t i = 0; i < size; ++i)
    data[i] = static_cast<char>(data[i] ^ mask[(offset + i) & 3]);
}

std::size_t writeHeader(Opcode opcode, std::uint64_t length, std::array<std::uint8_t, 10>& out)
{
  out[0] = static_cast<std::uint8_t>(0x80 | static_cast<std::uint8_t>(opcode));
  if (length < 126) {
    out[1] = static_cast<std::uint8_t>(length);
    return 2;
  }
  const std::size_t lengthBytes = length <= 0xFFFF ? 2 : 8;
  out[1] = lengthBytes == 2 ? 126 : 127;
  // The low byte goes last: 300 is 0x012C, so out[3] gets 0x2C and then out[2] gets 0x01.
  for (std::size_t i = 0; i < lengthBytes; ++i)
    out[1 + lengthBytes - i] = static_cast<std::uint8_t>(length >> (8 * i));
  return 2 + lengthBytes;
}

std::optional<CloseCode> closePayloadError(std::string_view payload)
{
  if (payload.empty())
    return std::nullopt;
  if (payload.size() < 2)
    return CloseCode::ProtocolError;
  // Bytes 03 E8 give 0x03E8 = 1000. The casts to unsigned keep bytes above 0x7F from
  // sign-extending into the code.
  const auto code = static_cast<std::uint16_t>(static_cast<std::uint8_t>(payload[0]) << 8 |
                                               static_cast<std::uint8_t>(payload[1]));
  // 1004 to 1006 and 1015 only ever describe a closure locally; 3000 to 4999 belong to
  // libraries and applications.
  const bool allowed = (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) ||
                       (code >= 3000 && code <= 4999);
  if (!allowed)
    return CloseCode::ProtocolError;
  if (!utf8::isValid(payload.substr(2)))
    return CloseCode::InvalidText;
  return std::nullopt;
}

} // namespace Wt::detail::websocket
