#pragma once

namespace Wt::detail {

/// Sets up the memory allocator for a server process. Must run before the server's threads
/// start.
///
/// The toolkit is linked with tcmalloc (gperftools), whose threads allocate and free through
/// caches of their own. glibc's malloc was the bottleneck of a new session's first page: a
/// session is built on one thread and destroyed on another, so its frees overflowed glibc's
/// small per-thread caches and queued on the arenas' locks (about half of all samples of the
/// blog's front page under load). The caches of all threads together are capped at 16 MB
/// (tcmalloc's default is 32 MB), unless the operator sets
/// `TCMALLOC_MAX_TOTAL_THREAD_CACHE_BYTES`: with 32 MB a chat session at 5,000 sessions holds
/// more than the 32 kB it may cost, and the front page is hardly faster (bench/README.md has the
/// figures).
void setUpAllocator();

/// Gives the free memory the allocator keeps back to the system (it stays mapped, and comes
/// back zeroed when used again). Thread-safe; takes the allocator's central lock, so it is for
/// a housekeeping timer, not for the path of a request.
///
/// Why: memory that sessions free stays in the allocator's free lists until released, and the
/// allocator releases it only slowly on its own; a server whose sessions came and went would
/// otherwise keep its peak.
void returnFreeMemory();

} // namespace Wt::detail
