#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Wt {

class WLocale;

/// Message texts looked up by key and locale, from XML files:
///
///     <?xml version="1.0" encoding="UTF-8"?>
///     <messages>
///       <message id="greeting">Hello, <b>{1}</b>!</message>
///     </messages>
///
/// A message's text is the inner XML of its element, exactly as written (templates keep their
/// markup and white space); it is trusted and inserted into pages as it is.
///
/// `use("/path/base")` adds the files `/path/base_<locale>.xml` and `/path/base.xml`. A key is
/// resolved in the bundles in the order they were added; within one, from the most specific
/// locale file to the default file: for "th-TH", `base_th-TH.xml`, `base_th.xml`, `base.xml`.
///
/// Files are parsed once per process and shared read-only by every bundle that uses them (the
/// cache is thread-safe). A missing file holds no messages; a file that is not well-formed XML
/// makes the lookup that first reads it throw `std::runtime_error` naming the file and the
/// problem. A bundle object itself is used by one thread at a time (its session's).
class WMessageResourceBundle {
public:
  WMessageResourceBundle();
  ~WMessageResourceBundle();

  /// Adds the files of `path` (base name without ".xml"). `loadInMemory` is accepted for
  /// compatibility: files are always parsed once and kept in the shared cache, which costs one
  /// copy per process rather than one per session.
  void use(const std::string& path, bool loadInMemory = true);

  /// The message for `key` in `locale`, or nothing when no file has it.
  std::optional<std::string> resolveKey(const WLocale& locale, const std::string& key) const;

  /// The base paths given to `use`, in order.
  const std::vector<std::string>& paths() const noexcept { return paths_; }

private:
  using Messages = std::unordered_map<std::string, std::string>;

  std::vector<std::string> paths_;
  // For each locale asked for, the files to consult in lookup order: after the first lookup
  // in a locale, later ones need neither the shared cache nor its lock.
  mutable std::map<std::string, std::vector<std::shared_ptr<const Messages>>> files_;

  const std::vector<std::shared_ptr<const Messages>>& filesFor(const WLocale& locale) const;
};

} // namespace Wt
