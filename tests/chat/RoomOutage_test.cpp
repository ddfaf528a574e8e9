// The chat box while the room's database is away: opening it tells the visitor that the chat
// cannot be reached (instead of trying name after name for as long as the database is gone),
// and opening it again once the database is back logs the visitor in as usual.
#include "PopupChatWidget.h"

#include "DatabaseFaults.h"
#include "LoopbackSessions.h"
#include "support/TestPostgresServer.h"

#include <Wt/WApplication.h>
#include <Wt/WContainerWidget.h>
#include <Wt/WMessageResourceBundle.h>
#include <Wt/WText.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <string>

namespace {

Wt::WContainerWidget* barOf(PopupChatWidget* box)
{
  for (Wt::WWidget* child : box->children())
    if (auto* bar = dynamic_cast<Wt::WContainerWidget*>(child);
        bar && bar->hasStyleClass("chat-bar"))
      return bar;
  // Online, the bar is the first item of the box's layout.
  for (Wt::WWidget* child : box->children())
    for (Wt::WWidget* item : child->children())
      if (auto* bar = dynamic_cast<Wt::WContainerWidget*>(item);
          bar && bar->hasStyleClass("chat-bar"))
        return bar;
  return nullptr;
}

// What the visitor reads in the bar, and whether the box is open.
struct BoxView {
  std::string title;
  std::string expanded;
};

} // namespace

class RoomOutageTest : public testing::Test {
protected:
  void SetUp() override
  {
    if (!TestPostgresServer::available())
      GTEST_SKIP() << TestPostgresServer::missingMessage();
    database_ = TestPostgresServer::shared().createDatabase();
    sessions_ = std::make_unique<LoopbackSessions>(
        std::map<std::string, std::string>{{"chat-database", database_}});
    chat_ = std::make_unique<SimpleChatServer>(sessions_->server());
  }

  // The box leaves the room before the room goes.
  void TearDown() override { closeBox(); }

  void closeBox()
  {
    if (!box_)
      return;
    sessions_->runIn(session_,
                     [this] { Wt::WApplication::instance()->root()->removeWidget(box_); });
    box_ = nullptr;
  }

  // In a page of its own: a session that no page confirms ends after a while.
  void openBox(const std::string& hostName)
  {
    session_ = sessions_->openSession();
    sessions_->runIn(session_, [&] {
      Wt::WApplication* app = Wt::WApplication::instance();
      app->messageResourceBundle().use(ORVANTA_SOURCE_DIR "/approot/simplechat");
      box_ = app->root()->addNew<PopupChatWidget>(*chat_, "chat");
      box_->hostLogin(Wt::WString::fromUTF8(hostName));
    });
  }

  // Clicks the bar as the visitor does, and reads the box once the click has been handled.
  std::future<BoxView> click()
  {
    return std::async(std::launch::async, [this] {
      BoxView view;
      sessions_->runIn(session_, [&] {
        Wt::WContainerWidget* bar = barOf(box_);
        bar->clicked().emit();
        bar = barOf(box_);
        view.title = dynamic_cast<Wt::WText&>(*bar->widget(1)).text().toUTF8();
        view.expanded = bar->attributeValue("aria-expanded").toUTF8();
      });
      return view;
    });
  }

  std::string text(const char* key)
  {
    std::string resolved;
    sessions_->runIn(session_, [&] { resolved = Wt::WString::tr(key).toUTF8(); });
    return resolved;
  }

  std::string database_;
  std::unique_ptr<LoopbackSessions> sessions_;
  std::unique_ptr<SimpleChatServer> chat_;
  std::string session_;
  PopupChatWidget* box_ = nullptr;
};

TEST_F(RoomOutageTest, TheBoxSaysTheChatCannotBeReachedAndLogsInOnceTheDatabaseIsBack)
{
  struct Case {
    const char* hostName; // empty: a guest
    const char* title;    // online, once the database is back
  };
  const Case cases[] = {
      {"", "Chat: <span class=\"self\">guest 1</span> <span class=\"online\">(1 user)</span>"},
      {"ann", "Chat: <span class=\"self\">ann</span> <span class=\"online\">(1 user)</span>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hostName);
    closeBox();
    openBox(c.hostName);

    DatabaseOutage outage(database_);
    std::future<BoxView> refused = click();
    // A generous bound, only so that a box that keeps trying ends (the database comes back).
    const bool answered = refused.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!answered)
      outage.end();
    const BoxView whileAway = refused.get();
    EXPECT_TRUE(answered) << "the click was still being handled after 20 s";
    EXPECT_EQ(whileAway.title, text("chat-unreachable"));
    EXPECT_EQ(whileAway.expanded, "false") << "the box closes again";
    EXPECT_TRUE(chat_->userNames().empty());

    outage.end();
    const BoxView back = click().get();
    EXPECT_EQ(back.title, c.title);
    EXPECT_EQ(back.expanded, "true");
  }
}
