#include "http/MallocArenas.h"

#include <algorithm>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Wt::detail {

void setMallocArenas(int serverThreads)
{
#if defined(__GLIBC__)
  if (std::getenv("MALLOC_ARENA_MAX") || std::getenv("GLIBC_TUNABLES"))
    return;
  mallopt(M_ARENA_MAX, std::max(serverThreads, 1));
#else
  (void)serverThreads;
#endif
}

void returnFreeMemory()
{
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

} // namespace Wt::detail
