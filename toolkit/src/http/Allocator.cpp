/*
 * Adjusts tcmalloc through its extension interface, for the whole process.
 */
#include "http/Allocator.h"

#include <gperftools/malloc_extension.h>

#include <cstddef>
#include <cstdlib>

namespace Wt::detail {

namespace {

constexpr std::size_t kThreadCacheBytes = 16u << 20;

} // namespace

void setUpAllocator()
{
  // tcmalloc reads this variable itself, so setting the property as well would override the
  // operator's value.
  if (!std::getenv("TCMALLOC_MAX_TOTAL_THREAD_CACHE_BYTES"))
    MallocExtension::instance()->SetNumericProperty("tcmalloc.max_total_thread_cache_bytes",
                                                    kThreadCacheBytes);
}

void returnFreeMemory()
{
  MallocExtension::instance()->ReleaseFreeMemory();
}

} // namespace Wt::detail
