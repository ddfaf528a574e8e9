#pragma once

namespace Wt {
namespace Dbo {
namespace detail {

// Gives back the bucket array of a hash table that was once much larger than it is now (a
// session that read a page of comments and let them go), so that an idle session is not sized
// for its biggest page. Shrinking only past a factor of eight keeps erasing amortized O(1).
template <class HashTable> void shrinkToFitAfterErase(HashTable& table)
{
  if (table.bucket_count() > 8 * table.size() + 64)
    table.rehash(0);
}

} // namespace detail
} // namespace Dbo
} // namespace Wt
