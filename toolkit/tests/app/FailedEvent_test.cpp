#include <Wt/Test/WTestEnvironment.h>

#include <Wt/WApplication.h>
#include <Wt/WContainerWidget.h>
#include <Wt/WPushButton.h>
#include <Wt/WText.h>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// The "notice" of the last update, or "" when it has none.
std::string lastNotice(const Wt::Test::WTestEnvironment& env)
{
  if (env.updates().empty())
    return "";
  const boost::json::object update = boost::json::parse(env.updates().back()).as_object();
  const auto* notice = update.if_contains("notice");
  return notice ? std::string(notice->as_string()) : "";
}

// A handler that throws after changing a text: the visitor is told, in the page's language,
// the change made before the failure reaches the page, and the next click is handled as usual.
TEST(FailedEvent, AThrowingHandlerAnswersWithANoticeAndTheNextClickWorks)
{
  struct Case {
    const char* locale;
    const char* notice;
  };
  const Case cases[] = {
      {"en", "Something went wrong, and your last action may not have been completed. Please "
             "try again."},
      {"th", "เกิดข้อผิดพลาด การกระทำล่าสุดของคุณอาจยังไม่สำเร็จ กรุณาลองอีกครั้ง"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    Wt::Test::WTestEnvironment env;
    env.setLocale(Wt::WLocale(c.locale));
    Wt::WApplication app(env);
    auto* status = app.root()->addNew<Wt::WText>("ready");
    auto* failing = app.root()->addNew<Wt::WPushButton>("fail");
    failing->clicked().connect([status] {
      status->setText("half done");
      throw std::runtime_error("Dbo: FOREIGN KEY constraint failed");
    });
    auto* working = app.root()->addNew<Wt::WPushButton>("work");
    working->clicked().connect([status] { status->setText("done"); });
    env.renderPage();

    testing::internal::CaptureStderr();
    env.click(failing);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("FOREIGN KEY constraint failed"), std::string::npos) << "logged: " << log;
    EXPECT_EQ(lastNotice(env), c.notice);
    EXPECT_NE(env.updates().back().find("half done"), std::string::npos)
        << "the page stays in step with the session";

    env.click(working);
    EXPECT_EQ(lastNotice(env), "") << "a notice is shown once";
    EXPECT_NE(env.updates().back().find("done"), std::string::npos);
    EXPECT_EQ(status->text().toUTF8(), "done");
  }
}

} // namespace
