#ifndef FEED_TESTS_FEED_READER_H
#define FEED_TESTS_FEED_READER_H

#include <string>
#include <vector>

// What a real feed reader (the Universal Feed Parser, run through parse_feed.py) makes of an
// RSS document: texts with entities and CDATA resolved, dates as UTC "yyyy-MM-ddTHH:mm:ss".
struct ParsedEntry {
  std::string title;
  std::string link;
  std::string guid;
  bool guidIsLink = false;
  std::string published;
  std::string publishedUtc;
  std::string summary;
};

struct ParsedFeed {
  bool wellFormed = false;
  std::string error; // the parser's complaint when not well formed
  std::string version;
  std::string title;
  std::string link;
  std::string description;
  std::vector<ParsedEntry> entries;
};

// Parses `document`. Throws std::runtime_error when the parser cannot be run (Debian's
// python3-feedparser missing) or prints no result.
ParsedFeed readFeed(const std::string& document);

#endif
