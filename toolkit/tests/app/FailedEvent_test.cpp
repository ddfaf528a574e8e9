#include <Wt/Test/WTestEnvironment.h>

#include <Wt/Dbo/Dbo.h>
#include <Wt/Dbo/backend/Sqlite3.h>
#include <Wt/WApplication.h>
#include <Wt/WContainerWidget.h>
#include <Wt/WPushButton.h>
#include <Wt/WText.h>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>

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

class Note {
public:
  std::string text;

  template <class Action> void persist(Action& a) { Wt::Dbo::field(a, text, "text"); }
};

// A database file in a fresh temporary folder, removed with it.
struct TemporaryFolder {
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("failed-event-" + std::to_string(::getpid()) + "-" +
                                std::to_string(reinterpret_cast<std::uintptr_t>(this)));
  TemporaryFolder() { std::filesystem::create_directories(path); }
  ~TemporaryFolder() { std::filesystem::remove_all(path); }
};

// What a failing handler leaves in a database session of the application outside the
// transactions that its exception unwound (a change made outside a transaction) is discarded
// with the event, so that the next event's commit does not write it.
TEST(FailedEvent, WhatAFailedEventLeftUncommittedInTheApplicationsDatabaseSessionGoes)
{
  TemporaryFolder folder;
  Wt::Test::WTestEnvironment env;
  Wt::WApplication app(env);
  Wt::Dbo::Session db;
  db.setConnection(std::make_unique<Wt::Dbo::backend::Sqlite3>((folder.path / "n.db").string()));
  db.mapClass<Note>("note");
  db.createTables();
  Wt::Dbo::ptr<Note> note;
  {
    Wt::Dbo::Transaction t(db);
    note = db.addNew<Note>();
    note.modify()->text = "kept";
  }

  auto* failing = app.root()->addNew<Wt::WPushButton>("fail");
  failing->clicked().connect([&] {
    note.modify()->text = "stray";
    db.addNew<Note>().modify()->text = "stray too";
    throw std::runtime_error("the handler failed half-way");
  });
  auto* working = app.root()->addNew<Wt::WPushButton>("work");
  working->clicked().connect([&] {
    Wt::Dbo::Transaction t(db);
    db.addNew<Note>().modify()->text = "added";
  });
  env.renderPage();

  testing::internal::CaptureStderr();
  env.click(failing);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(note->text, "kept");
  EXPECT_FALSE(note.isDirty());
  env.click(working);

  Wt::Dbo::Transaction t(db);
  std::vector<std::string> stored;
  for (const auto& n : db.find<Note>().orderBy("id").resultList())
    stored.push_back(n->text);
  EXPECT_EQ(stored, (std::vector<std::string>{"kept", "added"}));
}

} // namespace
