#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace Wt::detail::websocket {

/// Frame kinds (the opcode of a frame's first byte).
enum class Opcode : std::uint8_t {
  Continuation = 0x0,
  Text = 0x1,
  Binary = 0x2,
  Close = 0x8,
  Ping = 0x9,
  Pong = 0xA,
};

/// Status codes of a close frame that this server sends.
enum class CloseCode : std::uint16_t {
  Normal = 1000,
  ProtocolError = 1002,
  InvalidText = 1007,
  TooBig = 1009,
};

/// Longest header: two bytes, a 64-bit length, a 32-bit mask key.
inline constexpr std::size_t kMaxHeaderSize = 14;

/// Control frames carry at most this many payload bytes.
inline constexpr std::size_t kMaxControlPayload = 125;

inline bool isControl(Opcode opcode)
{
  return static_cast<std::uint8_t>(opcode) & 0x8;
}

/// A client frame's header, read in two steps so that an idle socket waits on two bytes only:
/// `start` takes the first two bytes and tells how many follow, `finish` takes those.
struct FrameHeader {
  bool fin = false;
  Opcode opcode = Opcode::Continuation;
  std::uint64_t length = 0;
  std::array<std::uint8_t, 4> mask{};

  /// Checks the first two bytes and returns the number of header bytes after them, or nothing
  /// when the frame breaks the protocol: reserved bits set (no extension is agreed), an unknown
  /// opcode, a frame without mask (every client frame is masked), a fragmented or long control
  /// frame.
  std::optional<std::size_t> start(const std::uint8_t* bytes);

  /// Reads the extended length and the mask key from `bytes` (the count `start` returned);
  /// false when the length is not in its shortest form or does not fit 63 bits.
  bool finish(const std::uint8_t* bytes);

private:
  std::uint8_t shortLength_ = 0;
};

/// Undoes the client's masking in place; `offset` is the position of `data` in the payload.
void unmask(char* data, std::size_t size, const std::array<std::uint8_t, 4>& mask,
            std::size_t offset = 0);

/// The header of an unmasked server frame with the FIN bit set; returns its size in `out`.
std::size_t writeHeader(Opcode opcode, std::uint64_t length, std::array<std::uint8_t, 10>& out);

/// Checks the payload of a peer's close frame: empty, or a status code a peer may send followed
/// by a UTF-8 reason. Returns the code to fail the connection with, or nothing when it is valid.
std::optional<CloseCode> closePayloadError(std::string_view payload);

} // namespace Wt::detail::websocket
