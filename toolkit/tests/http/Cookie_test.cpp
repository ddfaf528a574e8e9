/*
 * Checks the Set-Cookie text that a Cookie renders and the input it refuses. Two tables drive it:
 * the first sets attributes on a fresh cookie and compares the whole string, so the order of the
 * attributes counts too; the second expects an exception.
 */
#include <Wt/Http/Cookie.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace Wt::Http {
namespace {

TEST(Cookie, RendersSafeDefaultsAndWhatIsAsked)
{
  const struct {
    const char* what;
    std::function<void(Cookie&)> set;
    // Passed to headerValue, where true adds Secure; SameSite=None brings Secure along even when
    // this is false.
    bool overTls;
    const char* expected;
  } cases[] = {
      {"defaults", [](Cookie&) {}, false, "id=abc; Path=/; HttpOnly; SameSite=Lax"},
      {"over TLS", [](Cookie&) {}, true, "id=abc; Path=/; HttpOnly; Secure; SameSite=Lax"},
      {"remember me",
       [](Cookie& c) {
         // Max-Age is written in seconds: 14 days are 336 hours, and 336 * 3600 gives 1209600. A
         // negative age, as in the "deleted" row, comes out as 0.
         c.setMaxAge(std::chrono::hours(24 * 14));
         c.setPath("/blog");
       },
       false, "id=abc; Max-Age=1209600; Path=/blog; HttpOnly; SameSite=Lax"},
      {"deleted", [](Cookie& c) { c.setMaxAge(std::chrono::seconds(-1)); }, false,
       "id=abc; Max-Age=0; Path=/; HttpOnly; SameSite=Lax"},
      {"script readable, strict",
       [](Cookie& c) {
         c.setHttpOnly(false);
         c.setSameSite(Cookie::SameSite::Strict);
       },
       false, "id=abc; Path=/; SameSite=Strict"},
      {"cross-site needs Secure", [](Cookie& c) { c.setSameSite(Cookie::SameSite::None); }, false,
       "id=abc; Path=/; HttpOnly; Secure; SameSite=None"},
      {"domain", [](Cookie& c) { c.setDomain("example.com"); }, false,
       "id=abc; Path=/; Domain=example.com; HttpOnly; SameSite=Lax"},
  };
  for (const auto& c : cases) {
    Cookie cookie("id", "abc");
    c.set(cookie);
    EXPECT_EQ(cookie.headerValue(c.overTls), c.expected) << c.what;
  }
}

TEST(Cookie, RefusesTextThatCouldInjectAttributes)
{
  const struct {
    const char* name;
    const char* value;
    const char* path;
  } cases[] = {
      {"id", "a; Domain=evil.example", "/"},
      {"id", "a\r\nSet-Cookie: x=1", "/"},
      {"i d", "a", "/"},
      {"", "a", "/"},
      {"id", "a", "/; Secure=no"},
  };
  for (const auto& c : cases) {
    // The constructor and setPath stand outside EXPECT_THROW, so they have to accept bad text
    // without throwing; the refusal is expected from headerValue.
    Cookie cookie(c.name, c.value);
    cookie.setPath(c.path);
    EXPECT_THROW(cookie.headerValue(false), std::invalid_argument) << c.name << "=" << c.value;
  }
}

} // namespace
} // namespace Wt::Http
