#pragma once

namespace Wt::detail {

/// Sets the C library's malloc arenas for a server process to `arenas` (one per two
/// application threads), unless the operator chose a number (`MALLOC_ARENA_MAX` or `GLIBC_TUNABLES` in the
/// environment). Must run before the server's threads start.
///
/// Why: by default every thread that meets contention gets an arena of its own, up to eight per
/// core, and each arena keeps free memory that only its threads reuse. Fewer arenas than threads
/// make the threads queue on the arenas' locks instead: with four arenas for thirty threads a
/// new session's first page spends most of its time waking and switching threads on those
/// locks. One arena per two application threads (where sessions are built, rendered and
/// destroyed) removes most of the queue; more are faster still, but cost every chat session
/// more than the 32 kB it may hold (bench/README.md has the figures).
void setMallocArenas(int arenas);

/// Gives the free pages inside malloc's arenas back to the system (they stay mapped, and come
/// back zeroed when used again). Thread-safe; takes each arena's lock in turn, so it is for a
/// housekeeping timer, not for the path of a request.
///
/// Why: with an arena per thread, the memory a session frees on one thread stays in that
/// thread's arena, in pages that no other thread reuses; resident memory then grows with the
/// number of arenas, not with what the sessions hold.
void returnFreeMemory();

} // namespace Wt::detail
