/*
 * Spreads session entries over shards by the hash of their id, each shard under its own mutex.
 * `add` draws the id and stores it in the entry, and `remove` and `rekey` read it back from there,
 * so callers pass only the entry.
 */
#include "app/SessionTable.h"

#include <Wt/Utils.h>

namespace Wt::detail {

SessionTable::Shard& SessionTable::shardOf(const std::string& id)
{
  return shards_[std::hash<std::string>()(id) % kShards];
}

const SessionTable::Shard& SessionTable::shardOf(const std::string& id) const
{
  return shards_[std::hash<std::string>()(id) % kShards];
}

std::shared_ptr<SessionEntry> SessionTable::find(const std::string& id) const
{
  const Shard& shard = shardOf(id);
  std::lock_guard lock(shard.mutex);
  auto i = shard.entries.find(id);
  // The pointer is copied under the lock, so the entry stays alive for the caller even if it is
  // removed right after.
  return i == shard.entries.end() ? nullptr : i->second;
}

std::string SessionTable::add(std::shared_ptr<SessionEntry> entry)
{
  // 128 random bits never collide in practice; the check under the shard's lock makes it exact.
  for (;;) {
    std::string id = Utils::hexEncode(Utils::randomBytes(16));
    Shard& shard = shardOf(id);
    std::lock_guard lock(shard.mutex);
    // A taken id changes nothing and the loop draws another.
    if (shard.entries.try_emplace(id, entry).second) {
      entry->setId(id);
      return id;
    }
  }
}

std::string SessionTable::rekey(const std::shared_ptr<SessionEntry>& entry)
{
  // Must come before `add`, which overwrites the id that `remove` looks up.
  remove(entry);
  if (entry->ended())
    return Utils::hexEncode(Utils::randomBytes(16));
  return add(entry);
}

void SessionTable::remove(const std::shared_ptr<SessionEntry>& entry)
{
  const std::string id = entry->id();
  Shard& shard = shardOf(id);
  std::lock_guard lock(shard.mutex);
  auto i = shard.entries.find(id);
  // Compares the entry too, so a different one under the same id stays.
  if (i != shard.entries.end() && i->second == entry)
    shard.entries.erase(i);
}

std::vector<std::shared_ptr<SessionEntry>>
SessionTable::takeIf(const std::function<bool(const SessionEntry&)>& expired)
{
  std::vector<std::shared_ptr<SessionEntry>> taken;
  for (Shard& shard : shards_) {
    std::lock_guard lock(shard.mutex);
    for (auto i = shard.entries.begin(); i != shard.entries.end();) {
      if (expired(*i->second)) {
        taken.push_back(std::move(i->second));
        // `erase` returns the next position; the old iterator is invalid afterwards.
        i = shard.entries.erase(i);
      } else {
        ++i;
      }
    }
  }
  return taken;
}

std::vector<std::shared_ptr<SessionEntry>> SessionTable::takeAll()
{
  return takeIf([](const SessionEntry&) { return true; });
}

} // namespace Wt::detail
