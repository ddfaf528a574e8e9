#pragma once

// The live sessions by id. The table is split into shards, each with its own lock, so that
// finding, adding, re-keying and sweeping sessions never walks or locks all of them at once.

#include "app/SessionEntry.h"

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Wt::detail {

/// Thread-safe; every call locks at most one shard at a time.
class SessionTable {
public:
  /// The session under `id`, or null.
  std::shared_ptr<SessionEntry> find(const std::string& id) const;

  /// Adds `entry` under a new random 128-bit id (hexadecimal), which becomes its `id()`, and
  /// returns that id.
  std::string add(std::shared_ptr<SessionEntry> entry);

  /// Moves `entry` from its id to a new random one and returns the new id; the old one no
  /// longer finds it. An entry that has ended or is no longer here is not added again.
  std::string rekey(const std::shared_ptr<SessionEntry>& entry);

  /// Drops `entry` (found under its `id()`). Does nothing when it is not here.
  void remove(const std::shared_ptr<SessionEntry>& entry);

  /// Takes out every entry for which `expired` answers true, one shard at a time, and returns
  /// them. `expired` runs under the shard's lock: it must be quick and must not call back.
  std::vector<std::shared_ptr<SessionEntry>>
  takeIf(const std::function<bool(const SessionEntry&)>& expired);

  /// Takes out every entry.
  std::vector<std::shared_ptr<SessionEntry>> takeAll();

private:
  static constexpr std::size_t kShards = 64;

  struct Shard {
    mutable std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<SessionEntry>> entries;
  };
  std::array<Shard, kShards> shards_;

  Shard& shardOf(const std::string& id);
  const Shard& shardOf(const std::string& id) const;
};

} // namespace Wt::detail
