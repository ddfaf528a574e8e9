/*
 * Judges a request's head by its Transfer-Encoding and Host fields alone. refusalOfHead first
 * counts the fields, then passes the single Host to isValidHostHeader, which splits off the port
 * and tests both parts by character. The character tests compare ASCII ranges, so the locale has
 * no say in them.
 */
#include "http/RequestHeaders.h"

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/field.hpp>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>

namespace Wt::detail {

namespace http = boost::beast::http;

namespace {

// A DNS name is at most 253 characters; the limit keeps every later use of the name small.
constexpr std::size_t kMaxHostLength = 255;

bool isNameChar(unsigned char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

bool isAddressChar(unsigned char c)
{
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
         c == '.';
}

bool isValidPort(std::string_view port)
{
  // At most five digits reach stoul, so it cannot throw; 99999 still converts and is then refused
  // by the range.
  if (port.empty() || port.size() > 5 ||
      !std::all_of(port.begin(), port.end(), [](unsigned char c) { return c >= '0' && c <= '9'; }))
    return false;
  const unsigned long value = std::stoul(std::string(port));
  return value >= 1 && value <= 65535;
}

} // namespace

bool isValidHostHeader(std::string_view host)
{
  if (host.empty() || host.size() > kMaxHostLength)
    return false;
  std::string_view name = host;
  std::string_view rest;
  if (host.front() == '[') {
    const auto close = host.find(']');
    // The shortest address is "::", which puts the closing bracket of "[::]" at index 3.
    if (close == std::string_view::npos || close < 3)
      return false;
    const auto address = host.substr(1, close - 1);
    if (!std::all_of(address.begin(), address.end(),
                     [](unsigned char c) { return isAddressChar(c); }))
      return false;
    rest = host.substr(close + 1);
  } else {
    const auto colon = host.find(':');
    name = host.substr(0, colon);
    // `rest` keeps its colon, so that "example:" (rest ":", empty port) is refused while "example"
    // (empty rest) passes.
    rest = colon == std::string_view::npos ? std::string_view() : host.substr(colon);
    if (name.empty() ||
        !std::all_of(name.begin(), name.end(), [](unsigned char c) { return isNameChar(c); }))
      return false;
  }
  if (rest.empty())
    return true;
  return rest.front() == ':' && isValidPort(rest.substr(1));
}

unsigned refusalOfHead(const BeastHeader& head)
{
  const auto encodings = head.equal_range(http::field::transfer_encoding);
  // A second field of the same name is enough to refuse, even when both say "chunked". std::next
  // is evaluated only when there is a first one.
  if (encodings.first != encodings.second &&
      (std::next(encodings.first) != encodings.second ||
       !boost::beast::iequals(encodings.first->value(), "chunked")))
    return 400;
  const auto hosts = head.equal_range(http::field::host);
  // Version 11 is HTTP/1.1, where Host is required; HTTP/1.0 may leave it out.
  if (hosts.first == hosts.second)
    return head.version() >= 11 ? 400 : 0;
  if (std::next(hosts.first) != hosts.second || !isValidHostHeader(hosts.first->value()))
    return 400;
  return 0;
}

} // namespace Wt::detail
