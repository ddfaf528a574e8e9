/*
 * Checks how command-line options and XML files become a `Configuration`, and how bad input is
 * refused. Each test that builds a server writes a temporary folder tree, hands an argument list
 * to `makeServer`, and then looks at the resulting settings or at the text of the exception. A
 * table drives the refusals; the single tests cover accepted options, the local override file,
 * deep nesting, the defaults and the configuration file kept with the sources. None of them starts
 * the server or sends a request.
 */
#include "http/Configuration.h"

#include "TestServer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace Wt::detail {
namespace {

using test::makeServer;
using test::TempFolder;

struct OptionCase {
  std::vector<std::string> args; // after argv[0]; "{doc}", "{app}", "{cfg}" are replaced
  std::string message;           // expected start of what()
};

// Adds nothing to the fixture; it only carries the parameter, so each row of the table runs as a
// test of its own with a fresh folder.
class ConfigurationOptions : public ::testing::TestWithParam<OptionCase> {};

TEST_P(ConfigurationOptions, RefusesWithOneLineNamingTheProblem)
{
  // Every case gets the same files, so cases differ in their arguments alone. `broken.xml` leaves
  // its elements open, `unknown.xml` holds an element that is not a setting, and `badsize.xml`
  // gives a word where a size belongs.
  TempFolder folder;
  folder.write("doc/index.html", "x");
  folder.write("app/wt_config.xml", "<server/>");
  folder.write("broken.xml", "<server><application-settings>");
  folder.write(
      "unknown.xml",
      "<server><application-settings location=\"*\"><colour/></application-settings></server>");
  folder.write(
      "badsize.xml",
      "<server><application-settings location=\"*\"><max-request-size>lots</max-request-size>"
      "</application-settings></server>");
  std::vector<std::string> args{"server"};
  // Copied, because the parameter is const and the placeholder is replaced in place.
  for (std::string arg : GetParam().args) {
    // `{dir}` is the one placeholder replaced, at its first place in each argument: with the
    // folder /tmp/x, `--docroot={dir}/doc` becomes `--docroot=/tmp/x/doc`. A new placeholder needs
    // a pair in this list.
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"{dir}", folder.path().string()}})
      if (auto at = arg.find(key); at != std::string::npos)
        arg.replace(at, key.size(), value);
    args.push_back(arg);
  }
  try {
    makeServer(args);
    // Records the failure and returns from the test; it throws nothing, so the handler below does
    // not see it.
    FAIL() << "no exception for " << ::testing::PrintToString(GetParam().args);
  } catch (const WServer::Exception& e) {
    const std::string what = e.what();
    // Searching backwards from position 0 can match only at the start, so this yields 0 when the
    // message begins with the expected text and `npos` otherwise.
    EXPECT_EQ(what.rfind(GetParam().message, 0), 0u) << what;
    EXPECT_EQ(what.find('\n'), std::string::npos) << what;
  }
  // A refused server must not stay registered as the process's instance.
  EXPECT_EQ(WServer::instance(), nullptr);
}

// Cases about other options mostly pass a valid `--docroot`, so that a missing document root
// cannot be the error reported. `--foo` and `stray` come without one, which shows that the
// arguments themselves are checked first. 70000 lies above 65535, the highest port, and `-c` is
// reported by its long name. The "refusing to serve" rows cover a document root that is the
// application root or contains it.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigurationOptions,
    ::testing::Values(
        OptionCase{{"--foo"}, "unknown option --foo"},
        OptionCase{{"--docroot={dir}/doc", "--bar=1"}, "unknown option --bar"},
        OptionCase{{"stray"}, "unexpected argument \"stray\""},
        OptionCase{{"--docroot"}, "option --docroot needs a value"},
        OptionCase{{"--docroot", "{dir}/doc", "-c"}, "option --config needs a value"},
        OptionCase{{"--docroot", "{dir}/doc", "--http-port", "http"},
                   "--http-port must be a number"},
        OptionCase{{"--docroot", "{dir}/doc", "--http-port=70000"}, "--http-port must be a number"},
        OptionCase{{"--docroot", "{dir}/doc", "--threads", "0"}, "--threads must be a number"},
        OptionCase{{"--help=yes"}, "option --help takes no value"},
        OptionCase{{"--docroot", "{dir}/doc", "--deploy-path", "app"},
                   "--deploy-path must start with"},
        // It goes into a header and the load balancer's cookie: a line break never does.
        OptionCase{{"--docroot", "{dir}/doc", "--server-id", "s1\r\nSet-Cookie: a=b"},
                   "--server-id takes 1 to 64 letters"},
        OptionCase{{"--docroot", "{dir}/doc", "--server-id="}, "--server-id takes 1 to 64 letters"},
        OptionCase{{"--docroot", "{dir}/doc", "-c", "{dir}/missing.xml"},
                   "cannot read configuration file"},
        OptionCase{{"--docroot", "{dir}/doc", "-c", "{dir}/broken.xml"},
                   "cannot read configuration file"},
        OptionCase{{"--docroot", "{dir}/doc", "-c", "{dir}/unknown.xml"}, "configuration file"},
        OptionCase{{"--docroot", "{dir}/doc", "-c", "{dir}/badsize.xml"}, "configuration file"},
        OptionCase{{"--approot", "{dir}/app"}, "no document root"},
        OptionCase{{"--docroot", "{dir}/nothing", "--approot", "{dir}/app"}, "document root"},
        OptionCase{{"--docroot", "{dir}/app", "--approot", "{dir}/app"}, "refusing to serve"},
        OptionCase{{"--docroot", "{dir}", "--approot", "{dir}/app"}, "refusing to serve"},
        OptionCase{{"--docroot", "{dir}/doc", "--accesslog", "{dir}/no/such/folder/log"},
                   "cannot open access log"}));

// Compares the whole message, where the table checks only its beginning, so both the path and the
// system's reason must be there.
TEST(Configuration, MissingFileMessageNamesTheFile)
{
  TempFolder folder;
  folder.write("doc/a.txt", "a");
  try {
    makeServer({"s", "--docroot", (folder.path() / "doc").string(), "-c", "/x/y.xml"});
    FAIL();
  } catch (const WServer::Exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "cannot read configuration file /x/y.xml: No such file or directory");
  }
}

TEST(Configuration, ReadsOptionsInBothFormsAndFoldersEndAsDocumented)
{
  TempFolder folder;
  folder.write("doc/a.txt", "a");
  folder.write("app/wt_config.xml", "<server/>");
  // Mixes `--name=value` with `--name value` in one call. No `-c` is given, so the configuration
  // file has to be found in the application root.
  const auto server =
      makeServer({"s", "--docroot=" + (folder.path() / "doc/").string(), "--approot",
                  (folder.path() / "app").string(), "--threads", "3", "--http-port=0",
                  "--deploy-path", "/site", "--server-id", "web-2_b"});
  // The application root gains a slash at its end while the document root loses the one it was
  // given. The deploy path gains one too: `/site` becomes `/site/`. Code that joins paths to these
  // values depends on that difference.
  EXPECT_EQ(server->appRoot(), (folder.path() / "app").string() + "/");
  EXPECT_EQ(server->docRoot(), (folder.path() / "doc").string());
  EXPECT_EQ(server->configuration().threads(), 3);
  EXPECT_EQ(server->configuration().deployPath(), "/site/");
  EXPECT_EQ(server->configuration().serverId(), "web-2_b");
  EXPECT_EQ(server->configuration().configFile(),
            (folder.path() / "app").string() + "/wt_config.xml");
  EXPECT_EQ(WServer::instance(), server.get());
}

TEST(Configuration, ReadsSettingsAndLetsTheLocalFileOverrideProperties)
{
  TempFolder folder;
  folder.write("doc/a.txt", "a");
  // The section for `*` applies. The one for `/elsewhere` does not match this server, so its value
  // for `shared` must not replace the first.
  folder.write("conf/site.xml", R"(<server>
  <application-settings location="*">
    <session-management>
      <timeout>90</timeout>
      <max-sessions>7</max-sessions>
      <max-new-sessions-per-minute>3</max-new-sessions-per-minute>
    </session-management>
    <max-request-size>2 kB</max-request-size>
    <log-level>error</log-level>
    <trusted-proxies><proxy>10.0.0.0/8</proxy><proxy>::1</proxy></trusted-proxies>
    <allowed-origins><origin>https://partner.example/</origin></allowed-origins>
    <properties>
      <property name="shared">committed</property>
      <property name="overridden">committed</property>
    </properties>
  </application-settings>
  <application-settings location="/elsewhere">
    <properties><property name="shared">ignored</property></properties>
  </application-settings>
</server>)");
  // The local file is found by its name beside the main one: `site.xml` leads to `site.local.xml`.
  // It replaces `overridden`, adds `secret`, and leaves `shared` as it was.
  folder.write("conf/site.local.xml", R"(<server><application-settings location="*"><properties>
      <property name="overridden">local</property>
      <property name="secret"> s3cret </property>
    </properties></application-settings></server>)");
  ::chmod((folder.path() / "conf/site.local.xml").c_str(), 0600);

  const auto server = makeServer({"s", "--docroot", (folder.path() / "doc").string(), "--approot",
                                  folder.path().string() + "/conf", "--config",
                                  (folder.path() / "conf/site.xml").string()});
  const Configuration& c = server->configuration();
  EXPECT_EQ(c.sessionTimeout(), std::chrono::seconds(90));
  EXPECT_EQ(c.maxSessions(), 7u);
  EXPECT_EQ(c.maxNewSessionsPerMinute(), 3u);
  // A kB counts 1024 bytes here, so 2 kB is 2 * 1024 = 2048.
  EXPECT_EQ(c.maxRequestSize(), 2048u);
  EXPECT_EQ(c.logLevel(), LogLevel::Error);
  EXPECT_TRUE(c.isTrustedProxy("10.1.2.3"));
  EXPECT_TRUE(c.isTrustedProxy("::1"));
  EXPECT_FALSE(c.isTrustedProxy("11.0.0.1"));
  EXPECT_FALSE(c.isTrustedProxy("not an address"));
  // The file writes this origin with a slash at the end, yet it must match the form without one.
  EXPECT_TRUE(c.isAllowedOrigin("https://partner.example"));
  EXPECT_FALSE(c.isAllowedOrigin("https://other.example"));

  // `value` is what the caller's variable holds after the call. The spaces around the text of
  // `secret` are trimmed.
  const struct {
    const char* name;
    bool found;
    const char* value;
  } properties[] = {{"shared", true, "committed"},
                    {"overridden", true, "local"},
                    {"secret", true, "s3cret"},
                    {"absent", false, "unchanged"}};
  for (const auto& property : properties) {
    // Preset so that the `absent` row can show that a failed lookup leaves the caller's variable
    // alone.
    std::string value = "unchanged";
    EXPECT_EQ(server->readConfigurationProperty(property.name, value), property.found)
        << property.name;
    EXPECT_EQ(value, property.value) << property.name;
  }
}

// The file is read without recursion: deep markup inside a property is its text, deep markup
// elsewhere an unknown element.
TEST(Configuration, DeeplyNestedMarkupIsReadWithoutRecursion)
{
  // A reader that called itself once per level would need 100,000 nested calls at the last depth,
  // enough to exhaust a usual stack; the smaller depths show that the result does not change with
  // size.
  for (const std::size_t depth : {std::size_t{100}, std::size_t{10'000}, std::size_t{100'000}}) {
    // All opening tags come before all closing ones, so the elements nest rather than follow each
    // other: depth 2 gives `<x><x></x></x>`.
    std::string open, close;
    for (std::size_t i = 0; i < depth; ++i) {
      open += "<x>";
      close += "</x>";
    }
    TempFolder folder;
    folder.write("doc/a.txt", "a");
    folder.write("conf/property.xml",
                 "<server><application-settings location=\"*\"><properties>"
                 "<property name=\"p\">v" +
                     open + close + "</property></properties></application-settings></server>");
    folder.write("conf/element.xml", "<server><application-settings location=\"*\">" + open +
                                         close + "</application-settings></server>");
    const auto server = makeServer({"s", "--docroot", (folder.path() / "doc").string(), "--approot",
                                    folder.path().string() + "/conf", "--config",
                                    (folder.path() / "conf/property.xml").string()});
    std::string value;
    EXPECT_TRUE(server->readConfigurationProperty("p", value)) << depth;
    // The nested elements hold no text and their tags are not kept, so only the `v` before them
    // remains.
    EXPECT_EQ(value, "v") << depth;
    try {
      makeServer({"s", "--docroot", (folder.path() / "doc").string(), "--approot",
                  folder.path().string() + "/conf", "--config",
                  (folder.path() / "conf/element.xml").string()});
      // Unlike `FAIL`, this does not return, so the remaining depths are still tried.
      ADD_FAILURE() << "an unknown element was accepted, " << depth << " deep";
    } catch (const Wt::WServer::Exception& e) {
      EXPECT_NE(std::string(e.what()).find("unknown element <x>"), std::string::npos) << e.what();
    }
  }
}

TEST(Configuration, DefaultsAreProductionValues)
{
  // Built without options or a file, so these are the values that apply when nothing is
  // configured.
  const Configuration c;
  EXPECT_EQ(c.maxRequestSize(), 128u * 1024u);
  EXPECT_EQ(c.deployPath(), "/");
  EXPECT_TRUE(c.trustedProxies().empty());
  // With an empty proxy list not even the loopback address is trusted; a proxy on the same machine
  // has to be listed.
  EXPECT_FALSE(c.isTrustedProxy("127.0.0.1"));
  // `.local` goes before the extension, and the folder stays the same.
  EXPECT_EQ(Configuration::localFileName("/a/wt_config.xml"), "/a/wt_config.local.xml");
}

TEST(Configuration, CommittedDefaultFileIsValid)
{
  TempFolder folder;
  folder.write("doc/a.txt", "a");
  // Built from the source folder, so the test reads the file in the source tree itself and not a
  // copy. Moving either folder breaks this relative path.
  const std::string committed = std::string(WT_TEST_SOURCE_DIR) + "/../../../approot/wt_config.xml";
  // Since unknown elements and bad values are refused, getting a server at all shows that the file
  // holds only valid settings. The document root lies inside the application root here, which is
  // accepted; only the same folder or the opposite nesting is refused.
  const auto server = makeServer({"s", "--docroot", (folder.path() / "doc").string(), "--approot",
                                  folder.path().string(), "-c", committed});
  // Equal to the built-in default checked above, so a change to that limit in the file has to be
  // made here as well.
  EXPECT_EQ(server->configuration().maxRequestSize(), 128u * 1024u);
}

} // namespace
} // namespace Wt::detail
