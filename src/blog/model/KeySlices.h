#ifndef BLOG_MODEL_KEY_SLICES_H
#define BLOG_MODEL_KEY_SLICES_H

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

/// Statements that take a list of keys (`column in (?, ?, ...)`): the list cut into slices
/// that one statement binds, and placeholders in a few sizes only.
namespace KeySlices {

/// Keys bound in one statement: far below the smallest limit SQLite has had on parameters.
constexpr std::size_t kKeysPerStatement = 500;

/// "?, ?, ..." with `count` placeholders.
inline std::string placeholders(std::size_t count)
{
  std::string result;
  for (std::size_t i = 0; i < count; ++i)
    result += i ? ", ?" : "?";
  return result;
}

/// The number of placeholders for `count` keys: a few sizes only, the last key repeated to fill
/// them. Each connection keeps every statement it prepared, one per text; a list of each length
/// would make one for every number of keys a page ever had.
inline std::size_t placeholdersFor(std::size_t count)
{
  std::size_t size = 1;
  while (size < count)
    size *= 4;
  return std::min(size, kKeysPerStatement);
}

/// Runs `read(first, last)` for each slice of `keys` that one statement takes.
template <class Read> void inSlices(const std::vector<long long>& keys, Read read)
{
  for (std::size_t first = 0; first < keys.size(); first += kKeysPerStatement)
    read(keys.begin() + static_cast<std::ptrdiff_t>(first),
         keys.begin() +
             static_cast<std::ptrdiff_t>(std::min(keys.size(), first + kKeysPerStatement)));
}

} // namespace KeySlices

#endif
