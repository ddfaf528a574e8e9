/*
 * Binds the blog's classes to a database session, makes the database ready at start, and holds the
 * authentication services that all sessions of the process share. `configureAuthServices()` comes
 * first: it installs the password hashing and reads the administrator's password, and
 * `prepareDatabase()` needs both on a new database. That function then either creates the schema
 * and first content in one transaction or updates the schema of an existing database. Visitors'
 * sessions draw connections from the same pool and resolve their login to an account row through
 * their own user database.
 */
#include "BlogSession.h"

#include "BlogSchema.h"
#include "Comment.h"
#include "Post.h"
#include "PostChanges.h"
#include "Tag.h"
#include "Token.h"
#include "User.h"

#include <Wt/Auth/AuthService.h>
#include <Wt/Auth/GoogleService.h>
#include <Wt/Auth/HashFunction.h>
#include <Wt/Auth/Identity.h>
#include <Wt/Auth/OAuthRedirectEndpoint.h>
#include <Wt/Auth/PasswordService.h>
#include <Wt/Auth/PasswordStrengthValidator.h>
#include <Wt/Auth/PasswordVerifier.h>
#include <Wt/Dbo/FixedSqlConnectionPool.h>
#include <Wt/Dbo/backend/Postgres.h>
#include <Wt/Dbo/backend/Sqlite3.h>
#include <Wt/WServer.h>

#include <exception>
#include <ostream>
#include <stdexcept>

namespace {

constexpr int kPoolSize = 10;
constexpr int kBcryptCost = 7;

// The process-wide services: built before main, configured once, then only read.
Wt::Auth::AuthService authService;
Wt::Auth::PasswordService passwordServiceInstance(authService);
// Owns the services; the list below holds plain pointers to them. Growth of this vector moves only
// the owning pointers, so those addresses stay valid.
std::vector<std::unique_ptr<Wt::Auth::OAuthService>> ownedOAuthServices;
std::vector<const Wt::Auth::OAuthService*> oauthServiceList;
std::vector<std::unique_ptr<Wt::Auth::OAuthRedirectEndpoint>> oauthEndpoints;
std::string adminPassword;

// A message about the first run with every occurrence of the administrator password taken
// out: whatever failed, the password must never reach standard error.
std::string withoutPassword(std::string message)
{
  // An empty text is found at every position, so without this return the loop would insert its
  // replacement without end.
  if (adminPassword.empty())
    return message;
  for (auto at = message.find(adminPassword); at != std::string::npos;
       at = message.find(adminPassword, at))
    message.replace(at, adminPassword.size(), "(hidden)");
  return message;
}

// The statements reach the log only at level debug; the property can silence them there.
std::string configuredShowQueries()
{
  // This value stands when there is no server or no such property. Only the exact text "false"
  // turns the statements off; "no", for example, still gives "true".
  std::string showQueries = "true";
  if (Wt::WServer* server = Wt::WServer::instance())
    server->readConfigurationProperty("show-queries", showQueries);
  return showQueries == "false" ? "false" : "true";
}

// The text names the property that holds the password, never the password itself, because it is
// stored in a published post.
Wt::WString welcomeText()
{
  return Wt::WString::fromUTF8(
      std::string("<p>We have created for you an ") + BlogSession::kAdminName +
      " user. Its password is the one set by the configuration property <code>" +
      BlogSession::kAdminPasswordProperty +
      "</code>; log in with it to write posts and to manage the blog's users.</p>");
}

} // namespace

BlogSession::BlogSession(Wt::Dbo::SqlConnectionPool& pool) : connectionPool_(pool), users_(*this)
{
  setConnectionPool(connectionPool_);
  // The index and trigger SQL in `BlogSchema` spells out the table names "comment", "post" and
  // "user", so a change here must be made there too.
  mapClass<Comment>("comment");
  mapClass<Post>("post");
  mapClass<Tag>("tag");
  mapClass<Token>("token");
  mapClass<User>("user");
}

// Defined here because the header only declares `Comment`, `Post` and `User`, while this file sees
// them whole.
BlogSession::~BlogSession() = default;

void BlogSession::prepareDatabase(Wt::Dbo::SqlConnectionPool& pool, std::ostream& log)
{
  BlogSession session(pool);
  try {
    // The first look takes no lock. If another process creates the blog between it and the locked
    // look in `createFirstRunContent()`, that returns false and this run goes on with the update
    // below.
    if (!BlogSchema::exists(session) && session.createFirstRunContent()) {
      PostChanges::committed();
      log << "Created database, and user " << kAdminName << std::endl;
      return;
    }
    log << "Using existing database" << std::endl;
    for (const std::string& problem : BlogSchema::update(session))
      log << problem << std::endl;
  } catch (const std::exception& e) {
    log << withoutPassword(e.what()) << std::endl;
  }
}

bool BlogSession::createFirstRunContent()
{
  // Checked before the transaction begins, so nothing has been touched when it throws;
  // `prepareDatabase()` writes the message to the log.
  if (adminPassword.empty())
    throw std::runtime_error(std::string("The blog's administrator has no password: set the "
                                         "configuration property ") +
                             kAdminPasswordProperty + " to create the blog's database.");
  // Holds everything up to the commit: an exception on the way rolls back tables, account and post
  // together, and the next start finds a new database again.
  Wt::Dbo::Transaction transaction(*this);
  // Several processes may start at once on a new database: one at a time looks and creates,
  // and those that waited find the blog made.
  connection().lockForSchemaChange();
  // Looks again now that the lock is held. Of two processes that both saw no tables, the second
  // gets here after the first has committed and leaves its content alone.
  if (BlogSchema::exists(*this))
    return false;
  BlogSchema::create(*this);

  auto admin = std::make_unique<User>();
  admin->name = Wt::WString::fromUTF8(kAdminName);
  admin->role = User::Admin;
  Wt::Dbo::ptr<User> adminRow = add(std::move(admin));
  // The password service works on the framework's account type, not on the row, so the row just
  // added is looked up again by its login name.
  const Wt::Auth::User account =
      users_.findWithIdentity(Wt::Auth::Identity::LoginName, adminRow->name);
  passwordService().updatePassword(account, Wt::WString::fromUTF8(adminPassword));

  auto post = std::make_unique<Post>();
  post->state = Post::Published;
  post->author = adminRow;
  post->title = Wt::WString::fromUTF8("Welcome!");
  post->briefSrc = Wt::WString::fromUTF8("Welcome to your own blog.");
  post->bodySrc = welcomeText();
  // The sources are copied to the HTML fields as they are; the body's text is already written as
  // HTML.
  post->briefHtml = post->briefSrc;
  post->bodyHtml = post->bodySrc;
  post->date = Wt::WDateTime::currentDateTime();
  Wt::Dbo::ptr<Post> postRow = add(std::move(post));

  // Its parent stays unset, which is what distinguishes a post's root comment from the others.
  auto root = std::make_unique<Comment>();
  root->post = postRow;
  add(std::move(root));

  transaction.commit();
  return true;
}

Wt::Dbo::ptr<User> BlogSession::currentUser()
{
  if (!login_.loggedIn())
    return Wt::Dbo::ptr<User>();
  return users_.dboUser(login_.user());
}

void BlogSession::configureAuthServices()
{
  authService.setAuthTokensEnabled(true, kAuthCookieName, "");
  // Visitors expect a login to last while the browser is open, also without remember-me.
  authService.setSessionTokensEnabled(true, kSessionCookieName);

  auto verifier = std::make_unique<Wt::Auth::PasswordVerifier>();
  // The order matters: the verifier hashes new passwords with the function added first and uses
  // the others only to check hashes already stored.
  verifier->addHashFunction(std::make_unique<Wt::Auth::BCryptHashFunction>(kBcryptCost));
  verifier->addHashFunction(std::make_unique<Wt::Auth::SHA1HashFunction>());
  passwordServiceInstance.setVerifier(std::move(verifier));
  passwordServiceInstance.setAttemptThrottlingEnabled(true);
  passwordServiceInstance.setStrengthValidator(
      std::make_unique<Wt::Auth::PasswordStrengthValidator>());

  // Services made by an earlier call stay alive (sessions may still point at them).
  oauthServiceList.clear();
  Wt::WServer* server = Wt::WServer::instance();
  if (Wt::Auth::GoogleService::configured()) {
    ownedOAuthServices.push_back(std::make_unique<Wt::Auth::GoogleService>(authService));
    oauthServiceList.push_back(ownedOAuthServices.back().get());
    oauthEndpoints.push_back(
        std::make_unique<Wt::Auth::OAuthRedirectEndpoint>(*ownedOAuthServices.back()));
    server->addResource(oauthEndpoints.back().get(), oauthEndpoints.back()->path());
  }

  // Cleared first, so that a repeated call does not keep an earlier password when the property is
  // no longer there.
  adminPassword.clear();
  if (server)
    server->readConfigurationProperty(kAdminPasswordProperty, adminPassword);
}

std::unique_ptr<Wt::Dbo::SqlConnectionPool>
BlogSession::openPostgresConnectionPool(const std::string& connectionString)
{
  auto connection = std::make_unique<Wt::Dbo::backend::Postgres>(connectionString);
  // Set before the connection moves into the pool, which clones it to reach its size, so that
  // every connection has the setting.
  connection->setProperty("show-queries", configuredShowQueries());
  return std::make_unique<Wt::Dbo::FixedSqlConnectionPool>(std::move(connection), kPoolSize);
}

std::unique_ptr<Wt::Dbo::backend::PostgresListener>
BlogSession::listenForPostChanges(const std::string& connectionString)
{
  // The callback ignores its arguments and captures no session: whatever the listener reports
  // counts as a change to the posts.
  return std::make_unique<Wt::Dbo::backend::PostgresListener>(
      connectionString, std::vector<std::string>{BlogSchema::kPostChannel},
      [](const std::string&, const std::string&, bool) { PostChanges::committed(); });
}

std::unique_ptr<Wt::Dbo::SqlConnectionPool>
BlogSession::openConnectionPool(const std::string& sqliteDb)
{
  auto connection = std::make_unique<Wt::Dbo::backend::Sqlite3>(sqliteDb);
  connection->setProperty("show-queries", configuredShowQueries());
  // Decides how date-times are written and read back, so changing it would misread the values a
  // file already holds.
  connection->setDateTimeStorage(Wt::Dbo::SqlDateTimeType::DateTime,
                                 Wt::Dbo::DateTimeStorage::JulianDaysAsReal);
  return std::make_unique<Wt::Dbo::FixedSqlConnectionPool>(std::move(connection), kPoolSize);
}

const Wt::Auth::AbstractPasswordService& BlogSession::passwordService()
{
  return passwordServiceInstance;
}

const std::vector<const Wt::Auth::OAuthService*>& BlogSession::oauthServices()
{
  return oauthServiceList;
}
