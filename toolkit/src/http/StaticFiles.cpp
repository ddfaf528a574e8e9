/*
 * Turns a request path into a servable file with its details, contents and ready header lines.
 * find() checks the file system each time and returns the cached entry if it still matches;
 * otherwise load() resolves, checks and reads the file and replaces the entry. Entries are shared
 * and constant, so a request keeps the one it got even after it is replaced. mutex_ guards cache_
 * and cachedBytes_, shared for lookups and exclusive for changes, and is not held while files are
 * read or compressed.
 */
#include "http/StaticFiles.h"

#include "http/HttpDate.h"
#include "http/Limits.h"
#include "http/MimeTypes.h"

#include <Wt/Http/Conditional.h>
#include <Wt/Http/ContentEncoding.h>
#include <Wt/Utils.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace Wt::detail {

using Utils::hexEncode;
using Utils::sha1;

namespace {

// Returns an empty string when the path does not resolve, which the callers take as "no such
// place".
std::string realPathOf(const std::string& path)
{
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved)
    return {};
  std::string result(resolved);
  std::free(resolved);
  return result;
}

// The slash test keeps siblings apart: "/srv/www/a" is inside "/srv/www", but "/srv/www2/a" is
// not, and neither is the folder itself.
bool isInside(const std::string& path, const std::string& folder)
{
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

long long nanoseconds(const struct stat& status)
{
  return static_cast<long long>(status.st_mtim.tv_sec) * 1'000'000'000LL + status.st_mtim.tv_nsec;
}

// The inode tells apart a file that was replaced by another of the same size and time.
bool sameFile(const StaticFiles::File& file, const struct stat& status)
{
  return file.device == status.st_dev && file.inode == status.st_ino &&
         file.size == static_cast<std::size_t>(status.st_size) &&
         file.modifiedNanoseconds == nanoseconds(status);
}

// Closes the descriptor on every way out of load(). It cannot be copied, since two owners would
// close the same number twice.
class FileDescriptor {
public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor()
  {
    if (fd_ >= 0)
      ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

private:
  int fd_;
};

bool readAll(int fd, std::string& contents)
{
  std::size_t done = 0;
  while (done < contents.size()) {
    // pread may deliver less than asked, hence the loop. Zero before the end means that the file
    // shrank after its size was taken, and counts as a failure like an error does.
    const auto got =
        ::pread(fd, contents.data() + done, contents.size() - done, static_cast<off_t>(done));
    if (got <= 0)
      return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

bool endsWith(std::string_view text, std::string_view end)
{
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

std::shared_ptr<const std::string> compressedIfWorthIt(const std::string& contents,
                                                       Http::ContentEncoding encoding)
{
  auto compressed = std::make_shared<std::string>(
      Http::compress(contents, encoding, Http::CompressionEffort::Kept));
  // For 1000 bytes the limit is 1000 - 100 = 900, so a result of 901 bytes is dropped.
  if (compressed->size() > contents.size() - contents.size() / 10)
    return nullptr;
  return compressed;
}

// What an entry counts against the cache's byte limit. A streamed file counts zero here but still
// takes up an entry.
std::size_t keptBytes(const StaticFiles::File& file)
{
  return (file.contents ? file.size : 0) + (file.gzip ? file.gzip->size() : 0) +
         (file.brotli ? file.brotli->size() : 0);
}

std::string headerLines(const StaticFiles::File& file, Http::ContentEncoding encoding,
                        const char* cacheControl)
{
  const bool identity = encoding == Http::ContentEncoding::Identity;
  const std::string& etag = identity                                  ? file.etag
                            : encoding == Http::ContentEncoding::Gzip ? file.gzipEtag
                                                                      : file.brotliEtag;
  std::string lines;
  lines.reserve(256);
  lines.append("ETag: ").append(etag).append("\r\n");
  lines.append("Last-Modified: ").append(file.lastModified).append("\r\n");
  lines.append("Cache-Control: ").append(cacheControl).append("\r\n");
  // Sent with the plain form too, because a shared cache must not give one client's form to
  // another.
  if (file.compressible)
    lines.append("Vary: Accept-Encoding\r\n");
  lines.append("Content-Type: ").append(*file.mimeType).append("\r\n");
  // Only the plain form offers ranges.
  if (identity)
    lines.append("Accept-Ranges: bytes\r\n");
  else
    lines.append("Content-Encoding: ").append(Http::contentEncodingName(encoding)).append("\r\n");
  return lines;
}

void prepareHeaderLines(StaticFiles::File& file)
{
  // Indexed by the value of Http::ContentEncoding, so the order here must follow that enumeration.
  const bool present[] = {true, file.gzip != nullptr, file.brotli != nullptr};
  for (const auto encoding : {Http::ContentEncoding::Identity, Http::ContentEncoding::Gzip,
                              Http::ContentEncoding::Brotli}) {
    const auto index = static_cast<std::size_t>(encoding);
    if (!present[index])
      continue;
    file.headerLines[index][0] = headerLines(file, encoding, StaticFiles::kCacheBriefly);
    file.headerLines[index][1] = headerLines(file, encoding, StaticFiles::kCacheForGood);
  }
}

} // namespace

std::string StaticFiles::version(const std::string& path)
{
  // Goes through find(), so the version follows a changed file at the next call.
  const auto file = find(path);
  return file ? file->version : std::string();
}

bool StaticFiles::isHiddenName(std::string_view path)
{
  std::size_t start = 0;
  while (start < path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos)
      end = path.size();
    const auto name = path.substr(start, end - start);
    // The empty test comes first because front() and back() need a character, which the middle
    // segment of "/css//x" lacks.
    if (!name.empty() && (name.front() == '.' || name.back() == '~' || endsWith(name, ".bak") ||
                          endsWith(name, ".swp")))
      return true;
    start = end + 1;
  }
  return false;
}

// docRootInsideAppRoot_ is computed from the two real paths and so must stay declared after them.
StaticFiles::StaticFiles(const std::string& docRoot, const std::string& appRoot)
    : docRoot_(docRoot), realDocRoot_(realPathOf(docRoot)), realAppRoot_(realPathOf(appRoot)),
      docRootInsideAppRoot_(isInside(realDocRoot_, realAppRoot_))
{
}

bool StaticFiles::isStaticPath(const std::string& path) const
{
  if (path.size() < 2)
    return false;
  const auto slash = path.find('/', 1);
  std::error_code ec;
  // For "/css/a.png" this looks at "/css", which must be a folder; whether the file exists does
  // not matter, so a missing one still counts as static. "/robots.txt" has no second slash and is
  // looked up whole.
  const auto status = std::filesystem::status(docRoot_ + path.substr(0, slash), ec);
  if (ec)
    return false;
  return slash == std::string::npos ? std::filesystem::exists(status)
                                    : std::filesystem::is_directory(status);
}

std::shared_ptr<const StaticFiles::File> StaticFiles::find(const std::string& path)
{
  struct stat status {};
  // The name is tested on every call, before the cache. stat follows links, so where a link leads
  // is left for load() to check.
  if (isHiddenName(path) || ::stat((docRoot_ + path).c_str(), &status) != 0 ||
      !S_ISREG(status.st_mode))
    return nullptr;
  {
    std::shared_lock lock(mutex_);
    const auto it = cache_.find(path);
    if (it != cache_.end() && sameFile(*it->second, status))
      return it->second;
  }
  return load(path);
}

bool StaticFiles::isServable(const std::string& realPath) const
{
  // A document root that did not resolve serves nothing.
  if (realDocRoot_.empty() || !isInside(realPath, realDocRoot_))
    return false;
  // With the document root "/srv/app/docs" inside the application root "/srv/app", every servable
  // file is in both, so the second test is skipped. With "/srv" and "/srv/app" it refuses what
  // lies below "/srv/app". If both are the same folder, nothing is served.
  return docRootInsideAppRoot_ || realAppRoot_.empty() ||
         (realPath != realAppRoot_ && !isInside(realPath, realAppRoot_));
}

std::shared_ptr<const StaticFiles::File> StaticFiles::load(const std::string& path)
{
  const std::string realPath = realPathOf(docRoot_ + path);
  if (realPath.empty() || !isServable(realPath))
    return nullptr;
  // Opens the resolved path and refuses it if its last part has become a link since. The details
  // below come from the open descriptor, so they describe the file that is actually read.
  const FileDescriptor fd(::open(realPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  struct stat status {};
  if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
    return nullptr;

  auto file = std::make_shared<File>();
  file->realPath = realPath;
  // The type follows the requested name, not the name of a link's target.
  file->mimeType = &mimeTypeForFile(path);
  file->size = static_cast<std::size_t>(status.st_size);
  file->modified = status.st_mtim.tv_sec;
  file->modifiedNanoseconds = nanoseconds(status);
  file->device = status.st_dev;
  file->inode = status.st_ino;
  char etag[64];
  // Both numbers are in hexadecimal: a file of 4096 bytes gets a tag that starts with "1000-.
  std::snprintf(etag, sizeof etag, "\"%zx-%llx\"", file->size,
                static_cast<unsigned long long>(file->modifiedNanoseconds));
  file->etag = etag;
  file->lastModified = formatHttpDate(file->modified);
  file->compressible = Http::isCompressibleType(*file->mimeType);
  if (file->size > limits::kStaticCacheFileLimit) {
    // Hashes the tag, so a large file need not be read to get a version.
    file->version = hexEncode(sha1(file->etag)).substr(0, 12);
  } else {
    auto contents = std::make_shared<std::string>(file->size, '\0');
    if (!readAll(fd.get(), *contents))
      return nullptr;
    file->version = hexEncode(sha1(*contents)).substr(0, 12);
    if (file->compressible) {
      file->gzip = compressedIfWorthIt(*contents, Http::ContentEncoding::Gzip);
      file->brotli = compressedIfWorthIt(*contents, Http::ContentEncoding::Brotli);
      // Cuts off the closing quote and puts it back after the suffix: "1000-5" becomes
      // "1000-5-gz".
      file->gzipEtag = file->etag.substr(0, file->etag.size() - 1) + "-gz\"";
      file->brotliEtag = file->etag.substr(0, file->etag.size() - 1) + "-br\"";
    }
    file->contents = std::move(contents);
  }
  // Comes after the tags and compressed forms are set, since the lines are built from them.
  prepareHeaderLines(*file);

  // Two requests may load the same file at the same time; the later one replaces the entry of the
  // earlier.
  std::unique_lock lock(mutex_);
  auto& slot = cache_[path];
  // The old entry's bytes leave the total first, so a replacement is not counted twice.
  if (slot)
    cachedBytes_ -= keptBytes(*slot);
  // The lookup above has already added the slot, so size() includes this file and the test is "at
  // most".
  if (cachedBytes_ + keptBytes(*file) <= limits::kStaticCacheBytes &&
      cache_.size() <= limits::kStaticCacheEntries) {
    slot = file;
    cachedBytes_ += keptBytes(*file);
  } else {
    // Also removes an outdated entry whose successor does not fit. The file is still returned, and
    // is loaded again at the next request.
    cache_.erase(path);
  }
  return file;
}

bool StaticFiles::notModified(const File& file, const std::string& etag,
                              const std::string& ifNoneMatch, const std::string& ifModifiedSince)
{
  // The tag is that of the form being sent, while the modification time is common to all forms.
  return Http::notModified(ifNoneMatch, ifModifiedSince, etag, file.modified);
}

} // namespace Wt::detail
