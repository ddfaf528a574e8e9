#pragma once

// JSON text written straight into a string, for the updates a session sends the browser.

#include <cstddef>
#include <string>
#include <string_view>

namespace Wt::detail {

/// Appends one JSON value to a string as it is described: objects and arrays opened and
/// closed, members named, values given. Separators are the writer's; the caller keeps the
/// nesting balanced and names every member of an object. Strings are written as
/// `boost::json::serialize` writes them (quotes, backslashes and control characters escaped,
/// everything else as it is), so a reader cannot tell the two apart.
///
/// An update pushed to thousands of sessions was first built as a tree of JSON values and
/// then serialized; writing its text at once costs a fraction of that.
class JsonWriter {
public:
  /// Writes at the end of `out`, which must outlive the writer.
  explicit JsonWriter(std::string& out) : out_(out) {}

  void openObject() { open('{'); }
  void closeObject() { close('}'); }
  void openArray() { open('['); }
  void closeArray() { close(']'); }

  /// Names the next value of the object being written.
  void key(std::string_view name);

  void value(std::string_view text);
  void value(const char* text) { value(std::string_view(text)); }
  void value(long long number);
  void value(bool flag);

  /// `key(name)` then `value(v)`.
  template <class V> void member(std::string_view name, const V& v)
  {
    key(name);
    value(v);
  }

  /// Where the text stands now; `undo` takes back everything written after it.
  struct Mark {
    std::size_t size;
    bool first;
  };
  Mark mark() const { return {out_.size(), first_}; }
  void undo(Mark mark);

  /// Appends `text` to `out` as a JSON string, with its quotes.
  static void appendString(std::string& out, std::string_view text);

private:
  std::string& out_;
  // The next value is the first of its array, or follows its member's name: no comma.
  bool first_ = true;

  void separate();
  void open(char bracket);
  void close(char bracket);
};

} // namespace Wt::detail
