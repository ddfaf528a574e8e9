/*
 * Tests the list of users and the editor of one user's role in a simulated browser session. The
 * fixture seeds five users and logs an administrator in; a test then puts a widget under the
 * application's root, renders the page and sends it events. Results are read from the widgets and,
 * for roles, from the database.
 */
#include "blog/view/EditUsers.h"

#include "BlogTestSite.h"

#include "blog/view/EditUser.h"

#include <Wt/Dbo/Transaction.h>
#include <Wt/WContainerWidget.h>
#include <Wt/WLineEdit.h>
#include <Wt/WPushButton.h>
#include <Wt/WText.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

class UserAdministrationTest : public ::testing::Test {
protected:
  // Must stay ahead of the ids, whose initializers call it: members are initialized in the order
  // they are declared.
  BlogTestSite site;
  const long long admin = site.addUser("admin", User::Admin);
  const long long adam = site.addUser("adam");
  const long long bob = site.addUser("bob");
  const long long percent = site.addUser("a%b");
  const long long underscore = site.addUser("c_d");

  // The widgets act for an administrator only: the tests log one in unless they say otherwise.
  void SetUp() override { BlogTestSite::login(site.session(), admin); }

  EditUsers* showList()
  {
    auto* list = site.app().root()->addNew<EditUsers>(site.session(), "/blog/");
    site.env().renderPage();
    return list;
  }

  // The names listed, and whether the "nothing found" text is shown.
  static std::vector<std::string> listed(EditUsers* list, bool* nothingFound = nullptr)
  {
    // `nothingFound` is written only when a text without the "link" style turns up, so the caller
    // sets it to false first. Comparing the message's key keeps the check independent of its
    // wording.
    std::vector<std::string> names;
    auto* container = boundWidget<Wt::WContainerWidget>(list, "user-list");
    for (int i = 0; i < container->count(); ++i) {
      auto* text = dynamic_cast<Wt::WText*>(container->widget(i));
      if (text && text->hasStyleClass("link"))
        names.push_back(text->text().toUTF8());
      else if (text && nothingFound)
        *nothingFound = text->text().key() == "no-users-found";
    }
    return names;
  }

  EditUser* showEditor(long long userId)
  {
    auto* editor = site.app().root()->addNew<EditUser>(site.session());
    Wt::Dbo::Transaction transaction(site.session());
    editor->switchUser(site.session().load<User>(userId));
    transaction.commit();
    site.env().renderPage();
    return editor;
  }

  User::Role storedRole(long long id)
  {
    // A new session holds no copy of the user, so the role comes from the database and not from an
    // object the widget's session keeps in memory.
    auto session = site.freshSession();
    Wt::Dbo::Transaction transaction(*session);
    return session->load<User>(id)->role;
  }
};

TEST_F(UserAdministrationTest, SearchTextIsALikePattern)
{
  struct Case {
    const char* text;
    std::vector<std::string> names;
  };
  // The match may start anywhere: "_d" finds "c_d" from its second character on, and "adam" and
  // "admin" because "_" stands for any one character. "a_a" finds "adam" but not "admin", whose
  // third letter is "m".
  const Case cases[] = {
      {"", {"a%b", "adam", "admin", "bob", "c_d"}},
      {"ad", {"adam", "admin"}},
      {"a_a", {"adam"}},
      {"%", {"a%b", "adam", "admin", "bob", "c_d"}},
      {"_d", {"adam", "admin", "c_d"}},
      {"zzz", {}},
  };
  EditUsers* list = showList();
  // One list serves all the cases, so each search also has to replace the names left by the one
  // before.
  for (const auto& c : cases) {
    site.env().setValue(boundWidget<Wt::WLineEdit>(list, "limit-edit"), c.text);
    site.env().click(boundWidget<Wt::WPushButton>(list, "limit-button"));
    bool nothingFound = false;
    EXPECT_EQ(listed(list, &nothingFound), c.names) << c.text;
    EXPECT_EQ(nothingFound, c.names.empty()) << c.text;
  }
}

TEST_F(UserAdministrationTest, NamesAreShownAsTextAndLeadToTheEditorPath)
{
  site.addUser("<i>eve</i>");
  EditUsers* list = showList();
  EXPECT_TRUE(contains(site.html(list), "&lt;i&gt;eve&lt;/i&gt;"));
  auto* container = boundWidget<Wt::WContainerWidget>(list, "user-list");
  Wt::WText* bobLink = nullptr;
  for (int i = 0; i < container->count(); ++i)
    if (auto* text = dynamic_cast<Wt::WText*>(container->widget(i)); text && text->text() == "bob")
      bobLink = text;
  ASSERT_NE(bobLink, nullptr);
  std::string routed;
  site.app().internalPathChanged().connect([&](const std::string& path) { routed = path; });
  site.env().click(bobLink);
  const std::string expected = "/blog/edituser/" + std::to_string(bob);
  EXPECT_EQ(site.app().internalPath(), expected);
  EXPECT_EQ(routed, expected);
}

TEST_F(UserAdministrationTest, EnterInTheSearchFieldSearches)
{
  EditUsers* list = showList();
  auto* search = boundWidget<Wt::WLineEdit>(list, "limit-edit");
  site.env().setValue(search, "bo");
  site.env().fire(search, "enter");
  EXPECT_EQ(listed(list), std::vector<std::string>{"bob"});
}

TEST_F(UserAdministrationTest, RoleButtonSwitchesAndStoresTheRole)
{
  EditUser* editor = showEditor(adam);
  auto* button = boundWidget<Wt::WPushButton>(editor, "role-button");
  EXPECT_TRUE(contains(site.html(editor), ">adam<"));
  const struct {
    const char* before;
    User::Role after;
  } steps[] = {{"Make administrator", User::Admin}, {"Remove administrator rights", User::Regular}};
  // The label names what the next click will do, so it is compared before the click and the stored
  // role after it. The label left by the last click is checked below the loop.
  for (const auto& step : steps) {
    EXPECT_EQ(button->text().toUTF8(), step.before);
    site.env().click(button);
    EXPECT_EQ(storedRole(adam), step.after);
  }
  EXPECT_EQ(button->text().toUTF8(), "Make administrator");
}

TEST_F(UserAdministrationTest, AnAdministratorWhoDemotesHimselfCannotUndoIt)
{
  // The editor is opened with full rights, which the first click takes away. The second click
  // shows that the right is judged at each click and not once at opening, even though the button
  // still offers the change.
  EditUser* editor = showEditor(admin);
  auto* button = boundWidget<Wt::WPushButton>(editor, "role-button");
  site.env().click(button);
  EXPECT_EQ(storedRole(admin), User::Regular);
  EXPECT_EQ(button->text().toUTF8(), "Make administrator");
  site.env().click(button);
  EXPECT_EQ(storedRole(admin), User::Regular) << "no longer an administrator";
}

} // namespace
