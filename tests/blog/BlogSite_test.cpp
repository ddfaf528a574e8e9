// A small site for the browser test of the blog (tests/browser/blog.test.mjs): the blog view on
// the base path /blog/ of an application at "/", on a fresh database with its first-run
// content. It is a disabled test, run only when the browser test asks for it:
//
//   blog_tests --gtest_also_run_disabled_tests --gtest_filter=BlogSite.DISABLED_Serve
//
// with BLOG_SITE_FOLDER (an empty folder: application root and database), BLOG_SITE_PORT (a
// loopback port) and BLOG_SITE_ADMIN_PASSWORD in the environment. It serves until SIGTERM.
#include "blog/view/BlogView.h"

#include "blog/model/BlogSession.h"

#include <Wt/WApplication.h>
#include <Wt/WContainerWidget.h>
#include <Wt/WEnvironment.h>
#include <Wt/WMessageResourceBundle.h>
#include <Wt/WServer.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

class BlogApplication : public Wt::WApplication {
public:
  BlogApplication(const Wt::WEnvironment& env, Wt::Dbo::SqlConnectionPool& pool)
      : Wt::WApplication(env)
  {
    messageResourceBundle().use(ORVANTA_SOURCE_DIR "/approot/blog");
    setTitle("Blog");
    root()->addNew<BlogView>("/blog/", pool, "/wt/blog/feed/");
  }
};

std::string environmentValue(const char* name)
{
  const char* value = std::getenv(name);
  if (!value)
    throw std::runtime_error(std::string("set ") + name);
  return value;
}

} // namespace

TEST(BlogSite, DISABLED_Serve)
{
  const std::string folder = environmentValue("BLOG_SITE_FOLDER");
  const std::string config = folder + "/wt_config.xml";
  std::ofstream(config) << "<server><application-settings location=\"*\"><session-management>"
                           "<max-new-sessions-per-minute>1000</max-new-sessions-per-minute>"
                           "</session-management><log-level>error</log-level><properties>"
                           "<property name=\"blog-admin-password\">"
                        << environmentValue("BLOG_SITE_ADMIN_PASSWORD")
                        << "</property></properties></application-settings></server>";
  std::vector<std::string> arguments = {"blog-site",
                                        "--docroot",
                                        ORVANTA_SOURCE_DIR "/docroot",
                                        "--approot",
                                        folder,
                                        "-c",
                                        config,
                                        "--http-address",
                                        "127.0.0.1",
                                        "--http-port",
                                        environmentValue("BLOG_SITE_PORT")};
  std::vector<char*> argv;
  for (auto& a : arguments)
    argv.push_back(a.data());
  Wt::WServer server(static_cast<int>(argv.size()), argv.data());
  BlogSession::configureAuthServices();
  auto pool = BlogSession::openConnectionPool(folder + "/blog.db");
  server.addEntryPoint(Wt::EntryPointType::Application, [&](const Wt::WEnvironment& env) {
    return std::make_unique<BlogApplication>(env, *pool);
  });
  server.run();
}
