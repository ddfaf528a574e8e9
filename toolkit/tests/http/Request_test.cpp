/*
 * Checks how a Request built by hand, without a server, gives out its parameters, headers and
 * cookies. The tests fill it through setters and addHeader and then read it back, which fixes the
 * order of repeated values, the decoding, and the difference between an empty and an absent value.
 */
#include <Wt/Http/Request.h>

#include <gtest/gtest.h>

namespace Wt::Http {
namespace {

TEST(Request, ParsesParametersFromTheQueryThenTheFormBody)
{
  Request request;
  request.setMethod("POST");
  request.addHeader("content-type", "application/x-www-form-urlencoded; charset=UTF-8");
  // Holds the edge cases: a repeated name, a name without "=", an empty name, and the malformed
  // escape %zz, which has to stay as written.
  request.setQueryString("a=1&b=x%20y&a=2&flag&=empty&c=%zz");
  request.setBody("a=3&d=caf%C3%A9+au+lait");

  const struct {
    const char* name;
    std::vector<std::string> values;
  } cases[] = {
      {"a", {"1", "2", "3"}}, {"b", {"x y"}},          {"flag", {""}},  {"", {"empty"}},
      {"c", {"%zz"}},         {"d", {"café au lait"}}, {"missing", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(request.getParameterValues(c.name), c.values) << c.name;
    // Null means that the name is absent; "flag" is present and gives a pointer to an empty
    // string. For "a" it is "1", the first value of the query, ahead of the "3" from the body.
    const std::string* first = request.getParameter(c.name);
    if (c.values.empty())
      EXPECT_EQ(first, nullptr) << c.name;
    else
      EXPECT_EQ(*first, c.values.front()) << c.name;
  }
  // The length counts the body as sent, before decoding: %C3%A9 takes six of the 23 bytes.
  EXPECT_EQ(request.contentLength(), 23);
}

TEST(Request, ReadsHeadersAndCookiesWithoutRegardToCase)
{
  Request request;
  request.addHeader("Cookie", "bloglogin=token1; theme=\"dark\"; broken; bloglogin=second");
  request.addHeader("Accept", "text/html");
  request.addHeader("accept", "*/*");
  request.addHeader("Upgrade", "websocket");
  request.addHeader("Connection", "keep-alive, Upgrade");

  // Repeated headers are joined with a comma in the order they were added, and an absent one reads
  // as an empty string.
  EXPECT_EQ(request.headerValue("ACCEPT"), "text/html, */*");
  EXPECT_EQ(request.headerValue("X-None"), "");
  ASSERT_NE(request.getCookieValue("bloglogin"), nullptr);
  // The first of two cookies with one name wins. Quotes around a value are dropped, and a piece
  // without "=" is no cookie.
  EXPECT_EQ(*request.getCookieValue("bloglogin"), "token1");
  EXPECT_EQ(*request.getCookieValue("theme"), "dark");
  EXPECT_EQ(request.getCookieValue("broken"), nullptr);
  EXPECT_TRUE(request.isWebSocketUpgrade());
}

TEST(Request, IgnoresBodiesThatAreNotForms)
{
  Request request;
  request.addHeader("Content-Type", "application/json");
  request.setBody("a=1");
  // The Content-Type decides whether the body is parsed for parameters; the raw text stays
  // available through body().
  EXPECT_EQ(request.getParameter("a"), nullptr);
  EXPECT_EQ(request.body(), "a=1");
}

} // namespace
} // namespace Wt::Http
