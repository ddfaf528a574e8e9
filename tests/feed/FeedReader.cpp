/*
 * Hands a feed document to a Python script and turns the JSON it prints into a `ParsedFeed`. The
 * document goes through a temporary file because `popen` gives a pipe in one direction only, used
 * here for the output. A document that is not well formed is reported in the result, whereas a
 * parser that gives no output throws.
 */
#include "FeedReader.h"

#include <boost/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace {

// Debian's interpreter, which has Debian's feedparser; a python3 earlier on the PATH may not.
constexpr const char* python = "/usr/bin/python3";

// Throws when the key is missing or its value is not a string, so a change in the script's output
// shows up at once.
std::string text(const boost::json::object& object, const char* key)
{
  return std::string(object.at(key).as_string());
}

// A file holding the document for the parser's standard input, removed afterwards.
class DocumentFile {
public:
  explicit DocumentFile(const std::string& document)
  {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "feed-document-XXXXXX").string();
    // `mkstemp` creates the file and overwrites the Xs in place, so `pattern` holds the real name
    // only after the call.
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
      throw std::runtime_error("cannot create a temporary file for the feed document");
    ::close(fd);
    path_ = pattern;
    std::ofstream(path_, std::ios::binary) << document;
  }
  ~DocumentFile()
  {
    // The overload with an error code does not throw on a failed removal, as a destructor must
    // not.
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  DocumentFile(const DocumentFile&) = delete;
  DocumentFile& operator=(const DocumentFile&) = delete;

  const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
};

std::string runParser(const std::filesystem::path& input)
{
  const std::string command = std::string(python) +
                              " '" ORVANTA_SOURCE_DIR "/tests/feed/parse_feed.py' < '" +
                              input.string() + "'";
  // `pclose` runs on every way out and waits for the child. Its exit status is not looked at, so
  // empty output is the sign of failure.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe)
    throw std::runtime_error("cannot run " + command);
  std::string output;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;)
    output.append(buffer, n);
  if (output.empty())
    throw std::runtime_error("no result from " + command + " (is python3-feedparser installed?)");
  return output;
}

} // namespace

ParsedFeed readFeed(const std::string& document)
{
  // Named so that it lives until the parser has read it; its destructor deletes the file.
  const DocumentFile file(document);
  const boost::json::object result = boost::json::parse(runParser(file.path())).as_object();

  ParsedFeed feed;
  feed.wellFormed = result.at("wellFormed").as_bool();
  feed.error = text(result, "error");
  feed.version = text(result, "version");
  feed.title = text(result, "title");
  feed.link = text(result, "link");
  feed.description = text(result, "description");
  for (const auto& value : result.at("entries").as_array()) {
    const auto& entry = value.as_object();
    // Filled by position, in the order of the fields of `ParsedEntry`.
    feed.entries.push_back({text(entry, "title"), text(entry, "link"), text(entry, "guid"),
                            entry.at("guidIsLink").as_bool(), text(entry, "published"),
                            text(entry, "publishedUtc"), text(entry, "summary")});
  }
  return feed;
}
