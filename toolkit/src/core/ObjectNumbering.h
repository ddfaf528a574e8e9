#pragma once

#include <cstdint>
#include <string>

namespace Wt::detail {

/// Where new `WObject`s take their numbers, and so their ids: one numbering per session, so
/// that no session can guess the ids of another.
///
/// A number is a random tag of 32 bits, drawn once per numbering from the secure generator,
/// followed by a count of 32 bits. Its id is "o", the tag in six base-62 digits (the session's
/// id prefix) and the count in as few base-62 digits as it needs: short, valid in HTML, CSS
/// selectors and scripts, unique within a session and, with all but certainty, across the
/// applications that share one page.
///
/// A numbering is used by one thread at a time (its session's); objects made while none is
/// current on the thread take theirs from a process-wide numbering, which is thread-safe.
class ObjectNumbering {
public:
  /// Draws the tag. Throws `std::runtime_error` when the secure generator fails.
  ObjectNumbering();

  ObjectNumbering(const ObjectNumbering&) = delete;
  ObjectNumbering& operator=(const ObjectNumbering&) = delete;

  /// The prefix that every id of this numbering starts with.
  std::string idPrefix() const;

  /// The number for a new object: of the numbering current on this thread, else of the
  /// process-wide one.
  static std::uint64_t next();

  /// The id of `number`.
  static std::string idOf(std::uint64_t number);

private:
  friend class ScopedObjectNumbering;

  std::uint64_t tag_;
  std::uint32_t count_ = 0;
};

/// Makes a numbering current on this thread for its lifetime (nests; restores the previous
/// one).
class ScopedObjectNumbering {
public:
  explicit ScopedObjectNumbering(ObjectNumbering* numbering) noexcept;
  ~ScopedObjectNumbering();

  ScopedObjectNumbering(const ScopedObjectNumbering&) = delete;
  ScopedObjectNumbering& operator=(const ScopedObjectNumbering&) = delete;

private:
  ObjectNumbering* previous_;
};

} // namespace Wt::detail
