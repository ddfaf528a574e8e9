/*
 * Checks how the HTTP client takes a URL apart, which endpoints it accepts for secrets, and how it
 * encodes form fields. Url::parse() rejects malformed text, and requireSecure() then judges the
 * parsed parts: HTTPS passes for any host, plain HTTP for loopback hosts.
 */
#include "auth/HttpClient.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using Wt::Auth::detail::Url;

// Besides the split itself, the table shows the normalising: the scheme becomes lower case, a
// missing port becomes 443 or 80, a missing path becomes "/", the fragment is dropped and IPv6
// brackets are removed.
TEST(HttpClientUrl, ParsesAndJudgesEndpoints)
{
  struct Case {
    const char* text;
    const char* scheme;
    const char* host;
    const char* port;
    const char* target;
    bool loopback;
    bool secure;
  };
  // The last rows are near misses: a host name that merely begins like a loopback address, a
  // private address, and a public IPv4 address in IPv6 form. None of them may count as loopback.
  const Case cases[] = {
      {"https://oauth2.googleapis.com/token", "https", "oauth2.googleapis.com", "443", "/token",
       false, true},
      {"HTTPS://example.com", "https", "example.com", "443", "/", false, true},
      {"http://127.0.0.1:8080/token?a=1#part", "http", "127.0.0.1", "8080", "/token?a=1", true,
       true},
      {"http://127.1.2.3/t", "http", "127.1.2.3", "80", "/t", true, true},
      {"http://[::1]:9/t", "http", "::1", "9", "/t", true, true},
      {"http://localhost/t", "http", "localhost", "80", "/t", true, true},
      {"http://example.com/t", "http", "example.com", "80", "/t", false, false},
      {"http://127.0.0.1.example.com/", "http", "127.0.0.1.example.com", "80", "/", false, false},
      {"http://10.0.0.1/", "http", "10.0.0.1", "80", "/", false, false},
      {"http://[::ffff:8.8.8.8]/", "http", "::ffff:8.8.8.8", "80", "/", false, false},
  };
  for (const Case& c : cases) {
    const Url url = Url::parse(c.text);
    EXPECT_EQ(url.scheme, c.scheme) << c.text;
    EXPECT_EQ(url.host, c.host) << c.text;
    EXPECT_EQ(url.port, c.port) << c.text;
    EXPECT_EQ(url.target, c.target) << c.text;
    EXPECT_EQ(url.loopbackHost(), c.loopback) << c.text;
    if (c.secure)
      EXPECT_NO_THROW(url.requireSecure()) << c.text;
    else
      EXPECT_THROW(url.requireSecure(), std::invalid_argument) << c.text;
  }
}

// In order: no scheme, a foreign scheme, user data before the host, an empty host, a port that is
// not a number, and an unclosed bracket.
TEST(HttpClientUrl, RefusesWhatIsNotAPlainWebAddress)
{
  for (const char* text :
       {"example.com/token", "ftp://example.com/", "https://user:pw@example.com/", "https:///token",
        "http://host:80a/", "http://[::1/"})
    EXPECT_THROW(Url::parse(text), std::invalid_argument) << text;
}

// Names are encoded as well as values, and the fields keep their order. A space becomes %20 and
// not a plus sign, and é becomes %C3%A9, one escape for each of its UTF-8 bytes.
TEST(HttpClientUrl, FormEncodingLeavesOnlyUnreservedCharacters)
{
  EXPECT_EQ(Wt::Auth::detail::formEncode({{"redirect uri", "https://a.example/cb?x=1&y=é"},
                                          {"scope", "openid email"},
                                          {"safe", "A-z_0.9~"}}),
            "redirect%20uri=https%3A%2F%2Fa.example%2Fcb%3Fx%3D1%26y%3D%C3%A9&"
            "scope=openid%20email&safe=A-z_0.9~");
}

} // namespace
