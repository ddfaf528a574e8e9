/*
 * Tunes glibc's allocator; with another C library both functions do nothing.
 */
#include "http/MallocArenas.h"

#include <algorithm>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Wt::detail {

void setMallocArenas(int arenas)
{
#if defined(__GLIBC__)
  if (std::getenv("MALLOC_ARENA_MAX") || std::getenv("GLIBC_TUNABLES"))
    return;
  // Zero would mean no fixed limit to glibc.
  mallopt(M_ARENA_MAX, std::max(arenas, 1));
#else
  (void)arenas;
#endif
}

void returnFreeMemory()
{
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

} // namespace Wt::detail
