// The site's own static files under docroot/: the logo and the icons are real images of the
// sizes the pages use, the chat sound is a short MPEG audio file, and the style sheets style
// every class that the code and the page scripts set.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const std::filesystem::path docroot = std::filesystem::path(ORVANTA_SOURCE_DIR) / "docroot";
// The string holds no zero byte, so building it from a literal keeps all eight bytes.
const std::string pngSignature = "\x89PNG\r\n\x1a\n";

// Binary mode matters because the image and audio checks work with byte offsets, which newline
// translation would shift on some platforms.
std::string readFile(const std::filesystem::path& path)
{
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Goes through unsigned char because plain char may be signed: 0x89 would otherwise widen to
// 0xFFFFFF89 and spoil the shifts in the callers. Reading past the end throws, so a truncated file
// fails instead of giving stray values.
std::uint32_t byteAt(const std::string& data, std::size_t pos)
{
  if (pos >= data.size())
    throw std::out_of_range("file ends at byte " + std::to_string(data.size()));
  return static_cast<unsigned char>(data[pos]);
}

std::uint32_t bigEndian32(const std::string& data, std::size_t pos)
{
  return byteAt(data, pos) << 24 | byteAt(data, pos + 1) << 16 | byteAt(data, pos + 2) << 8 |
         byteAt(data, pos + 3);
}

// Starts at the last byte, the most significant one: the bytes 0x20 0x01 give 1, then 1 * 256 + 32
// = 288. The result holds at most four bytes.
std::uint32_t littleEndian(const std::string& data, std::size_t pos, int bytes)
{
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i)
    value = value << 8 | byteAt(data, pos + i);
  return value;
}

struct PngSize {
  std::uint32_t width;
  std::uint32_t height;
};

// After the eight signature bytes come the chunk's length at 8 and its type at 12. IHDR has to be
// the first chunk, which puts the width at 16 and the height at 20.
PngSize pngSize(const std::string& png)
{
  if (png.compare(0, pngSignature.size(), pngSignature) != 0 || png.compare(12, 4, "IHDR") != 0)
    throw std::runtime_error("not a PNG image");
  return {bigEndian32(png, 16), bigEndian32(png, 20)};
}

TEST(StaticFiles, LogoIsALargeSquareImage)
{
  const PngSize size = pngSize(readFile(docroot / "icons/brelvinlogo.png"));
  EXPECT_EQ(size.width, size.height);
  EXPECT_GE(size.width, 160u); // shown at 80 px, sharp on screens of double density
}

TEST(StaticFiles, IconsHoldTheThreeFaviconSizes)
{
  for (const char* name : {"icons/brelvinlogo.ico", "favicon.ico"}) {
    SCOPED_TRACE(name);
    const std::string ico = readFile(docroot / name);
    // The file starts with six bytes, three little-endian 16-bit numbers: a zero, the type and the
    // number of images. Directory entries of 16 bytes follow, so the second one starts at byte 22.
    ASSERT_EQ(littleEndian(ico, 0, 2), 0u);
    ASSERT_EQ(littleEndian(ico, 2, 2), 1u); // an icon, not a cursor
    const std::uint32_t count = littleEndian(ico, 4, 2);
    std::set<std::uint32_t> sizes;
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::size_t entry = 6 + 16 * i;
      // One byte cannot hold 256, so the format writes that width as 0.
      const std::uint32_t width = byteAt(ico, entry) == 0 ? 256 : byteAt(ico, entry);
      const std::uint32_t length = littleEndian(ico, entry + 8, 4);
      const std::uint32_t offset = littleEndian(ico, entry + 12, 4);
      // Added in 64 bits so that large values cannot wrap round and pass. The check must come
      // before substr, which would silently shorten an image that runs past the end.
      ASSERT_LE(std::uint64_t{offset} + length, ico.size());
      // Each entry must hold a complete PNG; an image stored as a bitmap makes pngSize throw and
      // fails the test.
      const PngSize image = pngSize(ico.substr(offset, length));
      EXPECT_EQ(image.width, width);
      EXPECT_EQ(image.height, width);
      sizes.insert(width);
    }
    EXPECT_EQ(sizes, (std::set<std::uint32_t>{16, 32, 48}));
  }
}

// Seconds of audio in an MPEG-1 Layer III file, counted frame by frame after its ID3v2 tag.
double mp3Duration(const std::string& mp3)
{
  // The tag's header has ten bytes, and its size counts seven bits per byte: 0, 0, 2, 1 means 2 *
  // 128 + 1 = 257, so the audio starts at byte 267.
  std::size_t pos = 0;
  if (mp3.compare(0, 3, "ID3") == 0)
    pos = 10 + (byteAt(mp3, 6) << 21 | byteAt(mp3, 7) << 14 | byteAt(mp3, 8) << 7 |
                byteAt(mp3, 9));
  static const int kilobitsPerSecond[] = {0,   32,  40,  48,  56,  64,  80, 96,
                                          112, 128, 160, 192, 224, 256, 320};
  static const int samplesPerSecond[] = {44100, 48000, 32000};
  double seconds = 0;
  // Frames must follow one another without a gap up to the end; other data of four bytes or more,
  // such as a closing tag, throws.
  while (pos + 4 <= mp3.size()) {
    const std::uint32_t header = bigEndian32(mp3, pos);
    // The mask covers the sync bits, version and layer but leaves out the lowest bit of the second
    // byte, the checksum flag, so frames with and without a checksum pass.
    const bool mpeg1Layer3 = (header & 0xFFFE0000u) == 0xFFFA0000u;
    const std::uint32_t bitrate = header >> 12 & 0xF;
    const std::uint32_t rate = header >> 10 & 0x3;
    // Also guards the tables below: bitrate 15 and rate 3 lie past their ends, and bitrate 0 gives
    // no frame length to step by.
    if (!mpeg1Layer3 || bitrate == 0 || bitrate == 15 || rate == 3)
      throw std::runtime_error("no MPEG-1 Layer III frame at byte " + std::to_string(pos));
    const std::uint32_t padding = header >> 9 & 0x1;
    // At 128 kbit/s and 44100 Hz this is 18432000 / 44100, cut to 417 bytes, or 418 with padding.
    // The division has to stay an integer one, or the next header would be missed.
    pos += 144 * kilobitsPerSecond[bitrate] * 1000 / samplesPerSecond[rate] + padding;
    seconds += 1152.0 / samplesPerSecond[rate];
  }
  return seconds;
}

TEST(StaticFiles, ChatSoundIsAShortMp3)
{
  const double seconds = mp3Duration(readFile(docroot / "sounds/message_received.mp3"));
  EXPECT_GT(seconds, 0.2);
  EXPECT_LT(seconds, 0.6);
}

struct StyleSheet {
  std::string path;
  std::vector<std::string> classes;
};

// Classes that the code sets (or Bootstrap's affix plug-in, for "affix"), by style sheet.
const std::vector<StyleSheet> styledClasses = {
    {"css/home.css", {"affix", "site-navbar", "carousel", "carousel-caption", "site-footer"}},
    {"css/blog.css",
     {"link", "vspace", "archive-month-title", "user-editor", "blog-status", "blog-post",
      "blog-comment", "blog-author-panel"}},
    {"css/asciidoc.css", {"asciidoc"}},
    {"chatwidget.css",
     {"chat-widget", "chat-minimized", "chat-maximized", "chat-bar", "chat-minmax", "alert",
      "self", "online", "chat-msg", "chat-info", "chat-self", "chat-user", "chat-highlight",
      "chat-msgs", "chat-users", "chat-noedit", "name-edit"}},
    {"chatwidget_ie6.css", {"chat-widget", "chat-minimized", "chat-maximized", "chat-bar"}},
};

TEST(StaticFiles, StyleSheetsStyleTheClassesTheCodeSets)
{
  // The dot does not match line breaks here, hence [\s\S], and the lazy repeat stops at the first
  // comment end. Comments are removed so that a class named only in one does not count as styled.
  static const std::regex comment(R"(/\*[\s\S]*?\*/)");
  for (const StyleSheet& sheet : styledClasses) {
    SCOPED_TRACE(sheet.path);
    const std::string css = std::regex_replace(readFile(docroot / sheet.path), comment, "");
    // The lookahead rejects longer names, so "chat-msg" is not satisfied by a rule for
    // "chat-msgs". Names enter the expression unescaped and must hold no special characters.
    for (const std::string& name : sheet.classes)
      EXPECT_TRUE(std::regex_search(css, std::regex("\\." + name + "(?![A-Za-z0-9_-])")))
          << "no rule for ." << name;
  }
}

} // namespace
