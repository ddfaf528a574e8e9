#include "http/MallocArenas.h"

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Wt::detail {

namespace {

constexpr int kArenas = 4;

} // namespace

void limitMallocArenas()
{
#if defined(__GLIBC__)
  if (std::getenv("MALLOC_ARENA_MAX") || std::getenv("GLIBC_TUNABLES"))
    return;
  mallopt(M_ARENA_MAX, kArenas);
#endif
}

} // namespace Wt::detail
