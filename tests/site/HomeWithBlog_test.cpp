/*
 * Runs the site's application with a real blog database and chat server behind it, inside a
 * simulated browser session. The costly objects are built once for the whole suite and shared,
 * while each test gets its own environment and application. A test opens a path, follows further
 * paths, and then inspects the widget tree, the first page's HTML or the latest update. Rows
 * written by one test would be visible to the next, because the database file is shared.
 */
#include "site/Home.h"

#include "BlogSession.h"
#include "BlogView.h"
#include "SimpleChatServer.h"

#include <Wt/Dbo/SqlConnectionPool.h>
#include <Wt/Test/WTestEnvironment.h>
#include <Wt/WMenu.h>
#include <Wt/WServer.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

namespace {

const std::string kAppRoot = ORVANTA_SOURCE_DIR "/approot/";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The shared objects of the process: a server (never started; the chat server posts through
// it), the chat server, and a pool on a fresh database file.
class SharedObjects {
public:
  SharedObjects()
  {
    std::string pattern = (std::filesystem::temp_directory_path() / "home-blog-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so the folder name can be taken from the string
    // only after this call.
    if (!mkdtemp(pattern.data()))
      throw std::runtime_error("cannot create a temporary folder");
    folder_ = pattern;
    // The first session creates the administrator, which needs a password: a fresh random one.
    std::random_device random;
    const std::string password = "p" + std::to_string(random()) + std::to_string(random());
    const std::string config = (folder_ / "wt_config.xml").string();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the server is given its path.
    std::ofstream(config) << "<server><application-settings location=\"*\"><properties>"
                          << "<property name=\"blog-admin-password\">" << password
                          << "</property></properties></application-settings></server>";
    std::vector<std::string> args = {"home-test", "--docroot", ORVANTA_SOURCE_DIR "/docroot", "--approot",
                                     folder_.string(), "-c", config, "--http-address", "127.0.0.1",
                                     "--http-port", "0"};
    // These pointers refer to the strings in args, which must not be changed or destroyed while
    // argv is in use.
    std::vector<char*> argv;
    for (auto& a : args)
      argv.push_back(a.data());
    server_ = std::make_unique<Wt::WServer>(static_cast<int>(argv.size()), argv.data());
    BlogSession::configureAuthServices();
    chat_ = std::make_unique<SimpleChatServer>(*server_);
    pool_ = BlogSession::openConnectionPool((folder_ / "blog.db").string());
    BlogSession::prepareDatabase(*pool_);
  }

  ~SharedObjects()
  {
    // The chat server holds on to the server, so it goes first. The pool is released before the
    // folder holding its database file is removed.
    pool_.reset();
    chat_.reset();
    server_.reset();
    // Taking an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  Wt::Dbo::SqlConnectionPool& pool() { return *pool_; }
  SimpleChatServer& chat() { return *chat_; }

private:
  std::filesystem::path folder_;
  std::unique_ptr<Wt::WServer> server_;
  std::unique_ptr<SimpleChatServer> chat_;
  std::unique_ptr<Wt::Dbo::SqlConnectionPool> pool_;
};

// Members are destroyed in reverse order, so the application goes before the environment it was
// built on.
class HomeWithBlog : public ::testing::Test {
protected:
  static void SetUpTestSuite() { shared_ = new SharedObjects(); }
  static void TearDownTestSuite()
  {
    delete shared_;
    shared_ = nullptr;
  }

  void open(const std::string& path)
  {
    // The root and path must be set before the application is constructed from the environment.
    env_.setAppRoot(kAppRoot);
    env_.setInternalPath(path);
    home_ = std::make_unique<Home>(env_, shared_->pool(), shared_->chat());
    page_ = env_.renderPage();
  }

  // Null when no widget has that name, and also when the one found is of another type.
  BlogView* blog() { return dynamic_cast<BlogView*>(home_->findWidget("blog")); }

  static SharedObjects* shared_;
  Wt::Test::WTestEnvironment env_;
  std::unique_ptr<Home> home_;
  std::string page_;
};

SharedObjects* HomeWithBlog::shared_ = nullptr;

TEST_F(HomeWithBlog, BlogExistsOnlyOnceItsPageWasOpened)
{
  open("/");
  EXPECT_EQ(blog(), nullptr);
  env_.followPath("/blog");
  BlogView* first = blog();
  ASSERT_NE(first, nullptr);
  env_.followPath("/contact");
  env_.followPath("/blog");
  // Comparing addresses shows that leaving and returning kept the same widget, not an equal new
  // one.
  EXPECT_EQ(blog(), first) << "the page is built once";
}

TEST_F(HomeWithBlog, ThaiBlogLinksStayUnderTheLanguagePrefix)
{
  open("/th/blog");
  ASSERT_NE(blog(), nullptr);
  EXPECT_EQ(home_->locale().name(), "th");
  EXPECT_TRUE(contains(page_, "href=\"/th/blog/")) << "the blog's own links live below /th/blog/";

  env_.followPath("/blog");
  EXPECT_EQ(home_->locale().name(), "en");
  EXPECT_EQ(home_->mainMenu()->internalBasePath(), "/");
  // An update is JavaScript that carries HTML inside a string, so its quotes are preceded by
  // backslashes, unlike those in the first page.
  const std::string update = env_.updates().back();
  EXPECT_TRUE(contains(update, "href=\\\"/blog/")) << update;
}

TEST_F(HomeWithBlog, LoggedOutVisitorsGetAGuestNameInTheChat)
{
  open("/blog");
  home_->loginChat(Wt::WString());
  env_.followPath("/blog");
  const auto scripts = env_.scripts();
  // An empty name is replaced by a guest name. The match stops after "guest " because what follows
  // is not fixed here.
  EXPECT_TRUE(contains(scripts.back(), "window.chat.emit(window.chat, 'login', 'guest ")) << scripts.back();
}

} // namespace
