/*
 * Finds a push's update number while Boost.JSON's streaming parser checks the text. The parser
 * reports each piece to `NumberHandler`, which tracks the nesting depth and whether the next value
 * belongs to a top-level "n". `pushNumber` then accepts the result only if the whole text was one
 * complete object.
 */
#include "PushNumber.h"

#include <boost/json/basic_parser_impl.hpp>

#include <string>

namespace {

// Follows only the top level of the document: which key the next value belongs to.
class NumberHandler {
public:
  // Converted to size_t, -1 is the largest value, so these limits stop no push for its length.
  static constexpr std::size_t max_array_size = -1;
  static constexpr std::size_t max_object_size = -1;
  static constexpr std::size_t max_string_size = -1;
  static constexpr std::size_t max_key_size = -1;

  std::optional<std::int64_t> number;
  // Needed because the depth is 1 inside a top-level array too.
  bool isObject = false;

  bool on_document_begin(boost::system::error_code&) { return true; }
  bool on_document_end(boost::system::error_code&) { return true; }
  bool on_array_begin(boost::system::error_code&) { return enter(); }
  bool on_array_end(std::size_t, boost::system::error_code&) { return leave(); }
  bool on_object_begin(boost::system::error_code&)
  {
    if (depth_ == 0)
      isObject = true;
    return enter();
  }
  bool on_object_end(std::size_t, boost::system::error_code&) { return leave(); }
  bool on_string_part(boost::json::string_view, std::size_t, boost::system::error_code&)
  {
    return true;
  }
  bool on_string(boost::json::string_view, std::size_t, boost::system::error_code&)
  {
    return value();
  }
  bool on_key_part(boost::json::string_view part, std::size_t, boost::system::error_code&)
  {
    // A key may arrive in pieces, the last one through `on_key`. Deeper keys are skipped, so they
    // never mix into `key_`.
    if (depth_ == 1)
      key_.append(part.data(), part.size());
    return true;
  }
  bool on_key(boost::json::string_view part, std::size_t, boost::system::error_code&)
  {
    if (depth_ == 1) {
      key_.append(part.data(), part.size());
      // In `{"a":{"n":3},"n":17}` the inner key comes at depth 2 and is ignored; the outer one
      // sets the flag, and 17 is taken at depth 1.
      numberNext_ = key_ == "n";
      key_.clear();
    }
    return true;
  }
  bool on_number_part(boost::json::string_view, boost::system::error_code&) { return true; }
  bool on_int64(std::int64_t i, boost::json::string_view, boost::system::error_code&)
  {
    if (depth_ == 1 && numberNext_)
      number = i;
    return value();
  }
  // The parser reports an integer here only when it is too large for int64, so such an "n" gives
  // no number.
  bool on_uint64(std::uint64_t, boost::json::string_view, boost::system::error_code&)
  {
    return value();
  }
  bool on_double(double, boost::json::string_view, boost::system::error_code&) { return value(); }
  bool on_bool(bool, boost::system::error_code&) { return value(); }
  bool on_null(boost::system::error_code&) { return value(); }
  bool on_comment_part(boost::json::string_view, boost::system::error_code&) { return true; }
  bool on_comment(boost::json::string_view, boost::system::error_code&) { return true; }

private:
  int depth_ = 0;
  std::string key_;
  bool numberNext_ = false;

  bool enter()
  {
    // An object or array is itself the value of the key before it, so it uses up the flag as a
    // plain value does.
    if (depth_ == 1)
      numberNext_ = false;
    ++depth_;
    return true;
  }
  bool leave()
  {
    --depth_;
    return true;
  }
  bool value()
  {
    if (depth_ == 1)
      numberNext_ = false;
    return true;
  }
};

} // namespace

std::optional<std::int64_t> pushNumber(std::string_view push)
{
  boost::json::basic_parser<NumberHandler> parser({});
  boost::system::error_code error;
  // `false` says that no more text follows, which makes a cut-off document an error. Parsing stops
  // where the document ends, so comparing the sizes refuses anything left behind it.
  const std::size_t read = parser.write_some(false, push.data(), push.size(), error);
  if (error || read != push.size() || !parser.done() || !parser.handler().isObject)
    return std::nullopt;
  return parser.handler().number;
}
