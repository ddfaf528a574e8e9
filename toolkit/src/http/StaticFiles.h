#pragma once

#include <sys/types.h>

#include <array>
#include <ctime>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>

namespace Wt::detail {

/// The files of the document root, confined to it.
///
/// A file is served only when its real path (symbolic links resolved) lies inside the document
/// root and outside the application root, and it is a regular file: no directories, nothing
/// that a link leads to outside; and no name of the path marks a backup, an editor's file or a
/// hidden one (see `isHiddenName`). Paths given here are already decoded and free of "." and ".."
/// segments (see `decodeSafePath`).
///
/// Small files are kept in memory and checked against the file system (size, modification time,
/// inode) on every request, so a changed file is served fresh; of larger files only their
/// details are kept, checked the same way, and the contents are sent from the page cache. Kept
/// files of a text type are also kept compressed (gzip and Brotli, each when it saves at least a
/// tenth), made once when the file is read. Thread safe.
class StaticFiles {
public:
  struct File {
    std::string realPath;
    const std::string* mimeType;
    std::string etag;
    std::string lastModified;
    std::time_t modified;
    std::size_t size;
    dev_t device;
    ino_t inode;
    long long modifiedNanoseconds;
    /// The contents when cached; otherwise the file is streamed from `realPath`.
    std::shared_ptr<const std::string> contents;
    /// The contents compressed, when cached and worth it; null otherwise. Each variant has its
    /// own entity tag (`etag` with "-gz" or "-br" inside the quotes).
    std::shared_ptr<const std::string> gzip;
    std::shared_ptr<const std::string> brotli;
    std::string gzipEtag;
    std::string brotliEtag;
    /// Names the contents (a hash of them, or of size and time for streamed files): pages
    /// link to "path?v=<version>", which may be cached for good.
    std::string version;
    /// True when the type compresses well, so that answers vary by `Accept-Encoding`.
    bool compressible;
    /// The header lines of a full answer in each form, made once so that a request only adds
    /// its length and date: indexed by `Http::ContentEncoding` (a form the file lacks holds
    /// nothing), then by whether the link named `version` (see `kCacheForGood`).
    std::array<std::array<std::string, 2>, 3> headerLines;
  };

  /// `Cache-Control` of a link that names the file's version, and of any other link.
  static constexpr const char* kCacheForGood = "public, max-age=31536000, immutable";
  static constexpr const char* kCacheBriefly = "public, max-age=300";

  StaticFiles(const std::string& docRoot, const std::string& appRoot);

  /// The file for `path`, or null when there is none that may be served.
  std::shared_ptr<const File> find(const std::string& path);

  /// True when `path` belongs to the static files: its first segment names a folder of the
  /// document root, or it names a file at the top of the document root.
  bool isStaticPath(const std::string& path) const;

  /// True when a segment of `path` starts with "." or ends with "~", ".bak" or ".swp": such
  /// files (".git", "index.html~", "config.php.bak", ".home.css.swp") are never served.
  static bool isHiddenName(std::string_view path);

  /// The version of the file at `path` (see `File::version`), or empty when there is none that
  /// may be served.
  std::string version(const std::string& path);

  /// True when a conditional request with these header values can get 304 for the variant
  /// of `file` whose entity tag is `etag`.
  static bool notModified(const File& file, const std::string& etag, const std::string& ifNoneMatch,
                          const std::string& ifModifiedSince);

private:
  std::string docRoot_;
  std::string realDocRoot_;
  std::string realAppRoot_;
  bool docRootInsideAppRoot_;

  std::shared_mutex mutex_;
  std::map<std::string, std::shared_ptr<const File>, std::less<>> cache_;
  std::size_t cachedBytes_ = 0;

  std::shared_ptr<const File> load(const std::string& path);
  bool isServable(const std::string& realPath) const;
};

} // namespace Wt::detail
