#pragma once

namespace Wt::detail {

/// Caps the C library's malloc arenas for a server process, unless the operator chose a number
/// (`MALLOC_ARENA_MAX` or `GLIBC_TUNABLES` in the environment). Must run before the server's
/// threads start.
///
/// Why: by default every thread that meets contention gets an arena of its own, up to eight per
/// core. A session's widgets are made and destroyed on whichever pool thread runs its work, so
/// with thirty threads each arena keeps free memory that only its threads reuse, and resident
/// memory per open session grows by about a fifth. A few shared arenas keep it down;
/// per-thread caches still serve most small allocations without a lock.
void limitMallocArenas();

} // namespace Wt::detail
