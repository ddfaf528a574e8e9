/*
 * Runs the Google login from configuration to identity against a FakeProvider on the loopback
 * interface. Each test writes the provider's endpoints into a configuration file, constructs a
 * server on it, and then builds a GoogleService, which picks up those properties without being
 * handed the server. From there an OAuthProcess gives out an authorization URL, the test takes the
 * state from it, and processRedirect() trades state and code for an Identity. The provider's
 * request counters show how far a refused attempt got. The server therefore has to exist before
 * the service, and the provider before the server, since its port is part of the properties.
 */
#include "Wt/Auth/GoogleService.h"

#include "FakeProvider.h"
#include "TestCertificate.h"
#include "Wt/Auth/AuthService.h"
#include "Wt/Auth/OAuthProcess.h"
#include "Wt/WServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <stdlib.h>
#include <vector>

namespace {

using namespace Wt::Auth;
using Properties = std::map<std::string, std::string>;

// A server (constructed, not started) whose configuration file holds `properties`.
class ConfiguredServer {
public:
  // The random number in the folder name keeps test processes that run at the same time apart.
  // Property values go into the XML unescaped, so they must not contain characters such as & or <.
  explicit ConfiguredServer(const Properties& properties)
      : folder_(std::filesystem::temp_directory_path() /
                ("wt-auth-test-" + std::to_string(std::random_device()())))
  {
    std::filesystem::create_directories(folder_ / "docroot");
    std::filesystem::create_directories(folder_ / "approot");
    std::ofstream config(folder_ / "approot" / "wt_config.xml");
    config << "<server><application-settings location=\"*\"><properties>";
    for (const auto& [name, value] : properties)
      config << "<property name=\"" << name << "\">" << value << "</property>";
    config << "</properties></application-settings></server>";
    // Closing flushes the buffered text, so the file is complete on disk before the server is
    // given its path.
    config.close();

    std::vector<std::string> args = {"test",
                                     "--docroot",
                                     (folder_ / "docroot").string(),
                                     "--approot",
                                     (folder_ / "approot").string(),
                                     "-c",
                                     (folder_ / "approot" / "wt_config.xml").string()};
    // The pointers refer to the characters inside args, so args must stay unchanged and alive
    // until the server has been constructed.
    std::vector<char*> argv;
    for (std::string& arg : args)
      argv.push_back(arg.data());
    server_ = std::make_unique<Wt::WServer>(static_cast<int>(argv.size()), argv.data());
  }

  ~ConfiguredServer()
  {
    // The server goes first, so that it no longer exists when its configuration and document
    // folders are deleted.
    server_.reset();
    std::filesystem::remove_all(folder_);
  }

private:
  std::filesystem::path folder_;
  std::unique_ptr<Wt::WServer> server_;
};

// The three properties that GoogleService cannot do without; the endpoints are optional and have
// defaults.
const Properties kGoogleCredentials = {
    {"google-oauth2-redirect-endpoint", test::FakeProvider::kRedirect},
    {"google-oauth2-client-id", test::FakeProvider::kClientId},
    {"google-oauth2-client-secret", test::FakeProvider::kClientSecret}};

// The credentials, and every endpoint at `provider` (with its host written as `host`).
Properties providerProperties(const test::FakeProvider& provider,
                              const std::string& host = "127.0.0.1")
{
  Properties result = kGoogleCredentials;
  const std::pair<const char*, const char*> endpoints[] = {
      {"google-oauth2-auth-endpoint", "/auth"},
      {"google-oauth2-token-endpoint", "/token"},
      {"google-oauth2-userinfo-endpoint", "/userinfo"}};
  for (const auto& [property, path] : endpoints) {
    std::string url = provider.url(path);
    // The 9 is the length of the loopback address being replaced. Scheme, port and path stay as
    // they are, so with "localhost" the URL still names the port the provider listens on.
    url.replace(url.find("127.0.0.1"), 9, host);
    result[property] = url;
  }
  return result;
}

// Works on its own copy, so the shared credentials stay complete for the next case.
Properties without(Properties properties, const std::string& name)
{
  properties.erase(name);
  return properties;
}

// Leaves out one required property at a time and checks that configured() and the constructor
// agree: where the first says false, the second throws std::runtime_error.
TEST(GoogleService, ConfiguredOnlyWithRedirectClientIdAndSecret)
{
  EXPECT_FALSE(GoogleService::configured()); // no server at all

  const std::pair<Properties, bool> cases[] = {
      {{}, false},
      {without(kGoogleCredentials, "google-oauth2-redirect-endpoint"), false},
      {without(kGoogleCredentials, "google-oauth2-client-id"), false},
      {without(kGoogleCredentials, "google-oauth2-client-secret"), false},
      {kGoogleCredentials, true},
  };
  for (const auto& [properties, configured] : cases) {
    // Lives for one iteration only, so each case sees its own configuration and none left over
    // from the case before.
    ConfiguredServer server(properties);
    EXPECT_EQ(GoogleService::configured(), configured) << properties.size() << " properties";
    AuthService auth;
    if (configured)
      EXPECT_NO_THROW(GoogleService{auth});
    else
      EXPECT_THROW(GoogleService{auth}, std::runtime_error);
  }
}

TEST(GoogleService, DefaultsToGooglesEndpoints)
{
  ConfiguredServer server(kGoogleCredentials);
  AuthService auth;
  const GoogleService google(auth);
  EXPECT_EQ(google.name(), "google");
  EXPECT_EQ(google.authorizationEndpoint(), GoogleService::kDefaultAuthorizationEndpoint);
  EXPECT_EQ(google.tokenEndpoint(), GoogleService::kDefaultTokenEndpoint);
  EXPECT_EQ(google.userInfoEndpoint(), GoogleService::kDefaultUserInfoEndpoint);
  EXPECT_EQ(google.redirectEndpoint(), test::FakeProvider::kRedirect);
  EXPECT_EQ(google.clientId(), test::FakeProvider::kClientId);
}

// Splits the query of a URL into names and percent-decoded values, so "a=1&b=x%20y" gives a = "1"
// and b = "x y". Names are not decoded, a plus sign stays a plus sign, and a repeated name keeps
// its last value. A part without an equals sign maps to itself, because npos + 1 wraps round to 0.
std::map<std::string, std::string> queryOf(const std::string& url)
{
  std::map<std::string, std::string> result;
  std::string query = url.substr(url.find('?') + 1);
  std::size_t start = 0;
  while (start < query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string::npos)
      end = query.size();
    const std::string pair = query.substr(start, end - start);
    std::string value;
    const std::string raw = pair.substr(pair.find('=') + 1);
    for (std::size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '%') {
        // The two characters after the percent sign are read as hexadecimal: "%2F" gives 47, a
        // slash. Adding 2 here and 1 in the loop header steps over all three characters.
        value += static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        value += raw[i];
      }
    }
    result[pair.substr(0, pair.find('='))] = value;
    start = end + 1;
  }
  return result;
}

// Gives each test a provider, a server configured for it, and one process that is ready to start
// an attempt.
class OAuthFlowTest : public ::testing::Test {
protected:
  OAuthFlowTest()
      : server_(providerProperties(provider_)), google_(auth_),
        process_(google_.createProcess(google_.authenticationScope()))
  {
  }

  // Starts an attempt and returns the state the provider would send back.
  std::string start()
  {
    // Each call begins a new attempt with a new state, which makes the state from the previous
    // call worthless. The rfind() from position 0 is a prefix test: the URL must begin with the
    // configured endpoint.
    const std::string url = process_->authorizationUrl("session-1");
    EXPECT_EQ(url.rfind(provider_.url("/auth?"), 0), 0u) << url;
    return queryOf(url)["state"];
  }

  // The order of these members matters, as they are constructed from top to bottom: server_ needs
  // the provider's port, google_ needs the configuration and auth_, and process_ comes from
  // google_. Destruction runs the other way, so the process goes before the service that made it.
  test::FakeProvider provider_;
  ConfiguredServer server_;
  AuthService auth_;
  GoogleService google_;
  std::unique_ptr<OAuthProcess> process_;
};

TEST_F(OAuthFlowTest, AuthorizationUrlCarriesClientScopeAndFreshState)
{
  const auto query = queryOf(process_->authorizationUrl("session-1"));
  EXPECT_EQ(query.at("client_id"), test::FakeProvider::kClientId);
  EXPECT_EQ(query.at("redirect_uri"), test::FakeProvider::kRedirect);
  EXPECT_EQ(query.at("response_type"), "code");
  EXPECT_EQ(query.at("scope"), "openid email profile");
  // The authorization URL passes through the user's browser, so the client secret must not be in
  // it.
  EXPECT_EQ(query.count("client_secret"), 0u);
  EXPECT_GE(query.at("state").size(), 43u);
  // Asking again for the same session must still give another state, so a state cannot be worked
  // out from the session id.
  EXPECT_NE(queryOf(process_->authorizationUrl("session-1")).at("state"), query.at("state"));
}

// One successful redirect costs exactly one token request and one user-info request. The name
// holds Thai letters, which shows that UTF-8 survives the way from the provider's answer to the
// Identity.
TEST_F(OAuthFlowTest, CodeYieldsTheGoogleIdentity)
{
  const Identity identity = process_->processRedirect(start(), test::FakeProvider::kCode);
  EXPECT_EQ(identity.provider(), "google");
  EXPECT_EQ(identity.id(), "110169484474386276334");
  EXPECT_EQ(identity.name().toUTF8(), "Somchai ใจดี");
  EXPECT_EQ(identity.email(), "somchai@example.com");
  EXPECT_TRUE(identity.emailVerified());
  EXPECT_EQ(process_->token().accessToken(), test::FakeProvider::kAccessToken);
  EXPECT_FALSE(process_->token().expires().isNull());
  EXPECT_EQ(provider_.tokenRequests(), 1);
  EXPECT_EQ(provider_.userInfoRequests(), 1);
}

TEST_F(OAuthFlowTest, RefusedRedirectsNeverReachTheTokenEndpoint)
{
  // Pairs a description for the failure message with a redirect that has to be refused. The state
  // is passed in because each case starts its own attempt.
  struct Case {
    const char* what;
    std::function<void(const std::string& state)> redirect;
  };
  const Case cases[] = {
      {"state mismatch",
       [&](const std::string& state) {
         process_->processRedirect(state + "x", test::FakeProvider::kCode);
       }},
      {"no state",
       [&](const std::string&) { process_->processRedirect("", test::FakeProvider::kCode); }},
      {"provider error",
       [&](const std::string& state) { process_->processRedirect(state, "", "access_denied"); }},
      {"no code", [&](const std::string& state) { process_->processRedirect(state, ""); }},
  };
  for (const Case& c : cases) {
    const std::string state = start();
    EXPECT_THROW(c.redirect(state), OAuthProcess::Error) << c.what;
    // The attempt is used up: not even the right state works now.
    EXPECT_THROW(process_->processRedirect(state, test::FakeProvider::kCode), OAuthProcess::Error)
        << c.what;
  }
  // Four cases with two redirects each, and none of them may have sent the code on: the state and
  // the error are judged before any request goes out.
  EXPECT_EQ(provider_.tokenRequests(), 0);
}

// The error parameter comes from the redirect URL, so anyone can choose its text. Markup, line
// breaks and colons must not pass into the message, where they could end up in a page or a log.
TEST_F(OAuthFlowTest, ErrorCodesFromOutsideAreKeptPlain)
{
  try {
    process_->processRedirect(start(), "", "<b>access_denied</b>\nSet-Cookie: x");
    FAIL() << "an error redirect logged in";
  } catch (const OAuthProcess::Error& e) {
    const std::string message = e.what();
    // The search begins at the first parenthesis, so punctuation in the wording before it is not
    // judged.
    EXPECT_EQ(message.find_first_of("<>\n:", message.find('(')), std::string::npos) << message;
  }
}

// sessionOfState() takes the entry out as it answers, so the same state gives the session once and
// an empty string after that. States of different processes are kept side by side in the service.
TEST_F(OAuthFlowTest, RedirectFindsTheSessionThatStartedTheAttempt)
{
  auto other = google_.createProcess(google_.authenticationScope());
  const std::string otherState = queryOf(other->authorizationUrl("session-2"))["state"];
  const std::string state = start();

  EXPECT_EQ(google_.sessionOfState(otherState), "session-2");
  EXPECT_EQ(google_.sessionOfState(state), "session-1");
  EXPECT_EQ(google_.sessionOfState(state), ""); // used up
  EXPECT_EQ(google_.sessionOfState("made-up"), "");

  // A new attempt, a finished attempt and a destroyed process leave nothing to find.
  const std::string replaced = start();
  // Starting again drops the earlier state of the same process, so `replaced` is gone while
  // `current` still counts.
  const std::string current = start();
  EXPECT_EQ(google_.sessionOfState(replaced), "");
  // The redirect works without an earlier sessionOfState() call, and it removes the entry as well.
  process_->processRedirect(current, test::FakeProvider::kCode);
  EXPECT_EQ(google_.sessionOfState(current), "");
  const std::string abandoned = queryOf(other->authorizationUrl("session-2"))["state"];
  // Destroying the process with its attempt still open has to clear the entry too, or the state
  // would go on naming a session that can no longer use it.
  other.reset();
  EXPECT_EQ(google_.sessionOfState(abandoned), "");
}

// Replaying a redirect that succeeded fails before the network is used, so the token count stays
// at 1.
TEST_F(OAuthFlowTest, StateIsGoodForOneRedirectOnly)
{
  const std::string state = start();
  process_->processRedirect(state, test::FakeProvider::kCode);
  EXPECT_THROW(process_->processRedirect(state, test::FakeProvider::kCode), OAuthProcess::Error);
  EXPECT_EQ(provider_.tokenRequests(), 1);
}

// The state is right here, so the code does reach the token endpoint. The provider's own error
// code has to show up in the message, and without a token the user-info endpoint is not asked.
TEST_F(OAuthFlowTest, WrongCodeIsRefusedByTheProvider)
{
  try {
    process_->processRedirect(start(), "stolen-code");
    FAIL() << "a wrong code logged in";
  } catch (const OAuthProcess::Error& e) {
    EXPECT_NE(std::string(e.what()).find("invalid_grant"), std::string::npos) << e.what();
  }
  EXPECT_EQ(provider_.userInfoRequests(), 0);
}

// Points one endpoint at a time to plain HTTP on a public host and leaves the other two on the
// provider, so each endpoint is shown to be checked by itself.
TEST(OAuthEndpoints, PlainHttpOnlyOnLoopback)
{
  test::FakeProvider provider;
  const std::string insecure = "http://www.example.com/oauth";
  struct Case {
    const char* property;
    std::string value;
  };
  const Case cases[] = {{"google-oauth2-auth-endpoint", insecure},
                        {"google-oauth2-token-endpoint", insecure},
                        {"google-oauth2-userinfo-endpoint", insecure}};
  for (const Case& c : cases) {
    Properties properties = providerProperties(provider);
    properties[c.property] = c.value;
    ConfiguredServer server(properties);
    AuthService auth;
    const GoogleService google(auth);
    const auto process = google.createProcess(google.authenticationScope());
    // Both calls stand inside the try block because the refusal may come from either one,
    // depending on which endpoint is insecure. The word "loopback" in the message tells this
    // refusal from a failed connection.
    try {
      const std::string state = queryOf(process->authorizationUrl("session-1"))["state"];
      process->processRedirect(state, test::FakeProvider::kCode);
      // Records the failure without leaving the test, so the remaining endpoints are still tried.
      ADD_FAILURE() << c.property << ": an insecure endpoint was used";
    } catch (const OAuthProcess::Error& e) {
      EXPECT_NE(std::string(e.what()).find("loopback"), std::string::npos) << e.what();
    }
  }
}

TEST(OAuthEndpoints, LocalhostIsReachedOnlyOnItsLoopbackAddresses)
{
  test::FakeProvider provider;
  ConfiguredServer server(providerProperties(provider, "localhost"));
  AuthService auth;
  const GoogleService google(auth);
  const auto process = google.createProcess(google.authenticationScope());
  const std::string state = queryOf(process->authorizationUrl("session-1"))["state"];
  EXPECT_EQ(process->processRedirect(state, test::FakeProvider::kCode).provider(), "google");
}

// Makes OpenSSL trust exactly `certificate` (besides the system's store) while it lives.
class ScopedTrust {
public:
  // The temporary stream closes at the end of its statement, so the file is complete before the
  // variable names it. OpenSSL looks at SSL_CERT_FILE when default certificate paths are loaded,
  // so this object has to exist before the client sets up its TLS connection.
  explicit ScopedTrust(const std::string& certificatePem)
      : file_(std::filesystem::temp_directory_path() /
              ("wt-auth-trust-" + std::to_string(std::random_device()()) + ".pem"))
  {
    std::ofstream(file_) << certificatePem;
    setenv("SSL_CERT_FILE", file_.c_str(), 1);
  }
  ~ScopedTrust()
  {
    unsetenv("SSL_CERT_FILE");
    std::filesystem::remove(file_);
  }

private:
  std::filesystem::path file_;
};

// Serves one certificate and trusts one, in three pairings: matching, unknown to the client, and
// trusted but issued for another host. The last one shows that trust alone is not enough and that
// the host is compared as well.
TEST(OAuthEndpoints, HttpsCertificatesAreVerified)
{
  const auto loopback = test::TestCertificate::selfSigned("IP:127.0.0.1");
  // Carries the same address as `loopback` but is a certificate of its own, so the second case can
  // fail for lack of trust alone and not because of the host.
  const auto stranger = test::TestCertificate::selfSigned("IP:127.0.0.1");
  const auto otherHost = test::TestCertificate::selfSigned("DNS:other.example");
  struct Case {
    const char* what;
    // References, so the three certificates above must outlive the table.
    const test::TestCertificate& served;
    const test::TestCertificate& trusted;
    bool works;
  };
  const Case cases[] = {{"trusted certificate of 127.0.0.1", loopback, loopback, true},
                        {"certificate nobody vouches for", loopback, stranger, false},
                        {"trusted certificate of another host", otherHost, otherHost, false}};
  for (const Case& c : cases) {
    test::FakeProvider provider(&c.served);
    const ScopedTrust trust(c.trusted.certificatePem);
    ConfiguredServer server(providerProperties(provider));
    AuthService auth;
    const GoogleService google(auth);
    const auto process = google.createProcess(google.authenticationScope());
    const std::string state = queryOf(process->authorizationUrl("session-1"))["state"];
    if (c.works) {
      EXPECT_EQ(process->processRedirect(state, test::FakeProvider::kCode).id(),
                "110169484474386276334");
    } else {
      EXPECT_THROW(process->processRedirect(state, test::FakeProvider::kCode), OAuthProcess::Error)
          << c.what;
      // The connection fails during the TLS handshake, before the request with the code and the
      // client secret is sent.
      EXPECT_EQ(provider.tokenRequests(), 0) << c.what;
    }
  }
}

} // namespace
