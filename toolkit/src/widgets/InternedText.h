#pragma once

// Texts that many widgets keep alike, kept once per process however many widgets keep them.

#include <cstddef>
#include <string>
#include <string_view>

namespace Wt::detail {

/// An entry of the pool: one text and the number of handles to it.
class InternedTextEntry;

/// A handle to an immutable text in a process-wide pool: every handle to equal texts points to
/// one entry, which lives as long as some handle does. Widgets keep their style classes
/// (`chat-msg`) and the start tag they last sent (`<div class="chat-msg">`) this way: most
/// repeat across widgets and sessions, and a handle costs a widget one pointer. A widget keeps
/// its handles as bare entry pointers (its public header cannot hold this class): `release`
/// and `adopt` pass them over.
///
/// Threads: sessions render on several threads at once. Making a handle from a text and
/// dropping an entry's last handle take the mutex of one of the pool's shards (picked by the
/// text's hash, so that threads seldom share one); copying a handle and dropping one
/// that is not the last only count atomically. One handle object is used by one thread at a
/// time, like the widget that holds it.
class InternedText {
public:
  InternedText() noexcept = default;
  /// The pool's entry for `text`, made when there is none; an empty `text` makes an empty
  /// handle (no entry).
  explicit InternedText(std::string_view text);
  /// Like the above; when the pool has no entry yet, `text` itself becomes it (no copy).
  explicit InternedText(std::string&& text);

  InternedText(const InternedText& other) noexcept;
  InternedText(InternedText&& other) noexcept : entry_(other.entry_) { other.entry_ = nullptr; }
  InternedText& operator=(InternedText other) noexcept;
  /// Drops this handle; the last handle to an entry removes it from the pool.
  ~InternedText();

  /// Takes over a handle given up with `release` (null: an empty handle).
  static InternedText adopt(const InternedTextEntry* entry) noexcept;
  /// A new handle to `entry`, which a released handle still holds (null: an empty handle).
  static InternedText share(const InternedTextEntry* entry) noexcept;
  /// Gives up this handle without dropping its entry, which the caller must `adopt` later.
  const InternedTextEntry* release() noexcept;

  /// The text ("" for an empty handle); valid while this handle holds it.
  std::string_view view() const noexcept { return text(entry_); }
  bool empty() const noexcept { return entry_ == nullptr; }

  /// The text of an entry some handle holds ("" for null).
  static std::string_view text(const InternedTextEntry* entry) noexcept;

  /// The number of distinct texts held (for tests: dropped handles leave nothing behind).
  static std::size_t poolSize();

private:
  const InternedTextEntry* entry_ = nullptr;
};

} // namespace Wt::detail
