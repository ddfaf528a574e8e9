#pragma once

// Every fixed limit of the HTTP layer, in one place. The body size limit, the session limits
// and the time-out of sessions come from the configuration (see Configuration.h).

#include <chrono>
#include <cstddef>

namespace Wt::detail::limits {

/// Request line and headers together; more is answered with 431.
inline constexpr std::size_t kMaxHeaderSize = 16 * 1024;

/// Time a connection has to deliver its next complete request, counted from its opening or
/// from the previous answer: idle keep-alive connections and slow senders are both closed.
inline constexpr std::chrono::seconds kRequestTimeout{30};

/// After an error answer the connection reads and drops what the client still sends, for at
/// most this long and this much, so that the client sees the answer instead of a reset.
inline constexpr std::chrono::seconds kLingerTimeout{2};
inline constexpr std::size_t kMaxLingerBytes = 1024 * 1024;

/// Time a client has to take our answer; a client that does not read is disconnected.
inline constexpr std::chrono::seconds kWriteTimeout{60};

/// Static files up to this size are kept in memory (validated by size, time and inode on
/// every request); the cache holds at most kStaticCacheBytes. Larger files go from the page
/// cache to the socket with sendfile (over TLS: read and written in chunks).
inline constexpr std::size_t kStaticCacheFileLimit = 256 * 1024;
inline constexpr std::size_t kStaticCacheBytes = 64 * 1024 * 1024;

/// Most bytes of a file sent in one step, so that one large file does not hold its thread. A
/// step never blocks: sendfile takes what the socket's buffer holds (a few megabytes at most,
/// as the kernel sizes it) and the rest waits for the client. Over TLS each step reads this
/// much into a buffer of the connection.
inline constexpr std::size_t kSendFileChunkSize = 4 * 1024 * 1024;
inline constexpr std::size_t kTlsFileChunkSize = 256 * 1024;

/// Entries of the static file cache (files sent from the page cache keep only their details),
/// so that a walk over many file names cannot grow it without end.
inline constexpr std::size_t kStaticCacheEntries = 16 * 1024;

/// Time a WebSocket has to finish its opening handshake, and its closing handshake once a close
/// frame is on its way.
inline constexpr std::chrono::seconds kWebSocketHandshakeTimeout{30};

/// A WebSocket that has sent nothing for half this time gets a ping; one that has still sent
/// nothing when it ends is dropped.
inline constexpr std::chrono::seconds kWebSocketIdleTimeout{300};

/// Messages queued for a WebSocket that does not read; past this the socket is closed.
inline constexpr std::size_t kMaxWebSocketQueue = 1024;

/// Lower bound of worker threads (one may be busy in a long request).
inline constexpr int kMinThreads = 2;

/// Pause before accepting again after a failed accept (out of file descriptors).
inline constexpr std::chrono::milliseconds kAcceptRetryDelay{100};

/// Maximum number of pending connections in the listen queue.
inline constexpr int kListenBacklog = 1024;

} // namespace Wt::detail::limits
