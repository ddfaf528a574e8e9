/*
 * Checks that rights are decided when an action runs, not when its button is drawn. One table of
 * actions is crossed with a table of actors: the control is prepared as the administrator, the
 * login is switched, and the last click is sent as the actor. Effects are then looked up in a
 * separate session or in the page itself. Two further tests cover a role that is withdrawn in
 * another session while a button is on the screen, and the plain answers of BlogRights for each
 * kind of user.
 */
#include "blog/view/BlogRights.h"

#include "BlogTestSite.h"

#include "blog/model/Comment.h"
#include "blog/view/CommentView.h"
#include "blog/view/DeleteConfirmation.h"
#include "blog/view/EditUser.h"
#include "blog/view/EditUsers.h"
#include "blog/view/PostView.h"

#include <Wt/Dbo/Transaction.h>
#include <Wt/WContainerWidget.h>
#include <Wt/WLineEdit.h>
#include <Wt/WPushButton.h>
#include <Wt/WText.h>
#include <Wt/WTextArea.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

// Every action that needs a role or an owner, driven the way the browser sends it, while
// somebody else than the one it was shown to is logged in: each control is drawn for the
// administrator who may use it (the author of the posts), and its event arrives while the
// session's login is the actor's. Only the administrator's events may change anything; the
// others are answered normally (no error) and store nothing.
namespace {

const Wt::WDateTime kMarch5 = Wt::WDateTime(Wt::WDate(2018, 3, 5), Wt::WTime(10, 0, 30));

// A blog with an administrator who wrote a published post (with a comment by a visitor) and
// a draft, a second administrator and a regular user.
struct Blog {
  // Members are initialised in the order they are declared, and the later ones use the site and
  // the ids above them, so this order must be kept.
  BlogTestSite site;
  const long long admin = site.addUser("admin", User::Admin);
  const long long chief = site.addUser("chief", User::Admin);
  const long long reader = site.addUser("reader");
  const long long published = site.addPost(admin, "Published", kMarch5);
  const long long draft = site.addPost(admin, "Draft", kMarch5, Post::Unpublished);
  const long long comment = site.addComment(published, -1, -1, "A visitor's words", kMarch5);

  // Loads through the site's own session, because the views work on objects of that session. The
  // pointer is used after this transaction has ended, in transactions opened later.
  Wt::Dbo::ptr<Post> post(long long id)
  {
    Wt::Dbo::Transaction transaction(site.session());
    return site.session().load<Post>(id);
  }

  // Reads from a session of its own, which sees only what was committed.
  template <class F> auto read(F f)
  {
    // A new session has no objects loaded yet, so the answer comes from the database and not from
    // something the site's session changed in memory.
    auto session = site.freshSession();
    Wt::Dbo::Transaction transaction(*session);
    return f(*session);
  }

  // The root container owns the view, so the returned pointer is valid as long as the view stays
  // in the page. In the actions the view is the first widget there, which is why their checks can
  // find it again as widget(0).
  PostView* showPost(const Wt::Dbo::ptr<Post>& post, PostView::RenderType mode)
  {
    Wt::Dbo::Transaction transaction(site.session());
    auto* view = site.app().root()->addNew<PostView>(site.session(), "/blog/", post, mode);
    transaction.commit();
    return view;
  }

  CommentView* showComment()
  {
    Wt::Dbo::Transaction transaction(site.session());
    auto* view = site.app().root()->addNew<CommentView>(site.session(),
                                                        site.session().load<Comment>(comment));
    transaction.commit();
    return view;
  }

  // The editor is added empty, and switchUser() then gives it the account whose role its button
  // changes. That account is loaded in the site's session, inside the transaction.
  EditUser* showRoleEditor(long long userId)
  {
    auto* editor = site.app().root()->addNew<EditUser>(site.session());
    Wt::Dbo::Transaction transaction(site.session());
    editor->switchUser(site.session().load<User>(userId));
    transaction.commit();
    return editor;
  }

  User::Role roleOf(long long userId)
  {
    return read([&](BlogSession& s) { return s.load<User>(userId)->role; });
  }

  // Gives a null pointer when the row is gone, where load() would throw. The check for a deleted
  // post relies on that.
  Wt::Dbo::ptr<Post> storedPost(BlogSession& s, long long id)
  {
    return s.find<Post>().where("id = ?").bind(id).resultValue();
  }

  // Whether the last event was answered with updates, not with an error.
  bool answered()
  {
    const std::string& answer = site.env().lastAnswer();
    // rfind with position 0 matches only at the very start, so the text appearing later in an
    // error answer does not count.
    return answer.rfind("{\"updates\":", 0) == 0;
  }
};

// One action: `show` draws its control for the logged-in administrator (and takes the steps
// before the last one, such as opening an editor and typing); clicking the returned widget is
// the action; `happened` tells whether it stored (or showed) its effect.
struct Action {
  const char* name;
  std::function<Wt::WWidget*(Blog&)> show;
  std::function<bool(Blog&)> happened;
};

// Deleting takes two clicks. The first, on the trigger, is sent here while the administrator is
// logged in; the confirm button is returned so that the deciding click falls to the actor. The
// page must have been rendered before.
Wt::WWidget* deleteControl(Blog& blog, Wt::WTemplate* view)
{
  auto* control = boundWidget<DeleteConfirmation>(view, "delete");
  blog.site.env().click(control->trigger());
  return control->confirmButton();
}

const Action actions[] = {
    {"make a user administrator",
     [](Blog& b) -> Wt::WWidget* {
       return b.showRoleEditor(b.reader)->resolveWidget("role-button");
     },
     [](Blog& b) { return b.roleOf(b.reader) == User::Admin; }},
    {"take the rights of an administrator",
     [](Blog& b) -> Wt::WWidget* {
       // The button is the same as in the action above and works as a switch: the reader, a
       // regular user, is to become an administrator, and the chief, an administrator, a regular
       // user.
       return b.showRoleEditor(b.chief)->resolveWidget("role-button");
     },
     [](Blog& b) { return b.roleOf(b.chief) == User::Regular; }},
    {"search the users",
     [](Blog& b) -> Wt::WWidget* {
       auto* list = b.site.app().root()->addNew<EditUsers>(b.site.session(), "/blog/");
       b.site.env().renderPage();
       // Of the names admin, chief and reader, "rea" fits only the last, so a search that ran
       // leaves reader in the list and removes admin.
       b.site.env().setValue(boundWidget<Wt::WLineEdit>(list, "limit-edit"), "rea");
       return list->resolveWidget("limit-button");
     },
     [](Blog& b) {
       // The search's answer: the one matching name, no longer every name.
       const std::string html = b.site.html(b.site.app().root()->widget(0));
       return contains(html, ">reader<") && !contains(html, ">admin<");
     }},
    {"save a new post",
     [](Blog& b) -> Wt::WWidget* {
       Wt::Dbo::ptr<Post> fresh;
       {
         Wt::Dbo::Transaction transaction(b.site.session());
         // The post is made without being added to the session, so it has no row until the editor
         // saves it. The check can therefore look for its title in the database.
         fresh = Wt::Dbo::make_ptr<Post>();
         // The administrator is still logged in at this point and becomes the author; the actor
         // takes over later.
         fresh.modify()->author = b.site.session().currentUser();
         fresh.modify()->title = "Title";
         transaction.commit();
       }
       PostView* editor = b.showPost(fresh, PostView::Edit);
       b.site.env().renderPage();
       // The title typed here differs from the "Title" set above, so finding "Fresh" proves that
       // the form's value was stored, and a count of 1 that it was stored once.
       b.site.env().setValue(boundWidget<Wt::WLineEdit>(editor, "title-edit"), "Fresh");
       return editor->resolveWidget("save");
     },
     [](Blog& b) {
       return b.read([](BlogSession& s) {
         return s.find<Post>().where("title = ?").bind(std::string("Fresh")).resultList().size() ==
                1;
       });
     }},
    {"save an edited post",
     [](Blog& b) -> Wt::WWidget* {
       PostView* view = b.showPost(b.post(b.published), PostView::Detail);
       b.site.env().renderPage();
       // Opening the editor is done as the administrator. Saving is left to the actor, so having
       // an open editor must not be enough to store its text.
       b.site.env().click(view->resolveWidget("edit"));
       b.site.env().setValue(boundWidget<Wt::WLineEdit>(view, "title-edit"), "Changed");
       return view->resolveWidget("save");
     },
     [](Blog& b) {
       return b.read([&](BlogSession& s) { return s.load<Post>(b.published)->title == "Changed"; });
     }},
    {"open a post's editor",
     [](Blog& b) -> Wt::WWidget* {
       return b.showPost(b.post(b.published), PostView::Detail)->resolveWidget("edit");
     },
     [](Blog& b) {
       auto* view = static_cast<PostView*>(b.site.app().root()->widget(0));
       // The title field resolves only while the editor is shown, so its presence tells that the
       // editor was opened.
       return view->resolveWidget("title-edit") != nullptr;
     }},
    {"publish a draft",
     [](Blog& b) -> Wt::WWidget* {
       // The widget named "publish" serves both directions: on a draft it publishes, and on the
       // published post in the next action it retracts.
       return b.showPost(b.post(b.draft), PostView::Detail)->resolveWidget("publish");
     },
     [](Blog& b) {
       return b.read(
           [&](BlogSession& s) { return s.load<Post>(b.draft)->state == Post::Published; });
     }},
    {"retract a post",
     [](Blog& b) -> Wt::WWidget* {
       return b.showPost(b.post(b.published), PostView::Detail)->resolveWidget("publish");
     },
     [](Blog& b) {
       return b.read(
           [&](BlogSession& s) { return s.load<Post>(b.published)->state == Post::Unpublished; });
     }},
    {"delete a post",
     [](Blog& b) -> Wt::WWidget* {
       PostView* view = b.showPost(b.post(b.published), PostView::Detail);
       // The page is rendered first, so that the trigger clicked in deleteControl() is already
       // part of it.
       b.site.env().renderPage();
       return deleteControl(b, view);
     },
     [](Blog& b) { return b.read([&](BlogSession& s) { return !b.storedPost(s, b.published); }); }},
    {"edit a comment",
     [](Blog& b) -> Wt::WWidget* {
       CommentView* view = b.showComment();
       b.site.env().renderPage();
       b.site.env().click(view->resolveWidget("edit"));
       // The new text is typed before the login changes, so a refused save has something to lose
       // and "Edited" must not reach the database.
       b.site.env().setValue(boundWidget<Wt::WTextArea>(view, "area"), "Edited");
       return view->resolveWidget("save");
     },
     [](Blog& b) {
       return b.read(
           [&](BlogSession& s) { return s.load<Comment>(b.comment)->textSource == "Edited"; });
     }},
    {"open a comment's editor",
     [](Blog& b) -> Wt::WWidget* { return b.showComment()->resolveWidget("edit"); },
     [](Blog& b) {
       auto* view = static_cast<CommentView*>(b.site.app().root()->widget(0));
       return view->resolveWidget("area") != nullptr;
     }},
    {"delete a comment",
     [](Blog& b) -> Wt::WWidget* {
       CommentView* view = b.showComment();
       b.site.env().renderPage();
       return deleteControl(b, view);
     },
     [](Blog& b) {
       // Deleting a comment marks it and keeps its row, so load() still finds it. A deleted post,
       // in contrast, has no row left.
       return b.read([&](BlogSession& s) { return s.load<Comment>(b.comment)->isDeleted(); });
     }},
};

TEST(BlogRightsTest, EveryActionChecksWhoIsLoggedInWhenItRuns)
{
  struct Actor {
    const char* who;
    // A pointer to a member picks the id by field. The ids themselves are not known yet, since a
    // new Blog is made for each combination.
    const long long Blog::*user; // null: nobody is logged in
    bool allowed;
  };
  const Actor actors[] = {
      {"the administrator", &Blog::admin, true},
      {"a regular user", &Blog::reader, false},
      {"a visitor (nobody logged in)", nullptr, false},
  };
  for (const Action& action : actions) {
    for (const Actor& actor : actors) {
      SCOPED_TRACE(std::string(action.name) + ", " + actor.who);
      // Twelve actions with three actors give 36 blogs. A fresh one for each keeps an effect of
      // one run from passing for that of the next.
      Blog blog;
      BlogTestSite::login(blog.site.session(), blog.admin);
      Wt::WWidget* control = action.show(blog);
      ASSERT_NE(control, nullptr);
      blog.site.env().renderPage();
      // The effect must be absent before the click; otherwise the final check could pass without
      // the click having done anything.
      ASSERT_FALSE(action.happened(blog));

      // An id of -1 leaves nobody logged in. The control was drawn for the administrator and stays
      // the one that is clicked.
      BlogTestSite::login(blog.site.session(), actor.user ? blog.*actor.user : -1);
      blog.site.env().click(control);
      // A refused action must be answered like a permitted one. Without this check, an action that
      // ended in an error would also seem correctly refused.
      EXPECT_TRUE(blog.answered()) << blog.site.env().lastAnswer();
      EXPECT_EQ(action.happened(blog), actor.allowed);
    }
  }
}

TEST(BlogRightsTest, ARoleTakenByAnotherSessionCountsAtOnce)
{
  Blog blog;
  // The chief is logged in and gets the button while still an administrator, so the site's session
  // has known that role before it is taken away.
  BlogTestSite::login(blog.site.session(), blog.chief);
  Wt::WWidget* button = blog.showRoleEditor(blog.reader)->resolveWidget("role-button");
  blog.site.env().renderPage();
  {
    // The administrator takes the chief's rights meanwhile, in a session of his own.
    auto other = blog.site.freshSession();
    Wt::Dbo::Transaction transaction(*other);
    other->load<User>(blog.chief).modify()->role = User::Regular;
    // The commit comes before the click, so the stored role is already Regular when the button's
    // event arrives.
    transaction.commit();
  }
  blog.site.env().click(button);
  // The chief's own session did not make the change, so a role remembered there from before would
  // wrongly let this click through.
  EXPECT_EQ(blog.roleOf(blog.reader), User::Regular);
}

TEST(BlogRightsTest, WhoMayDoWhat)
{
  Blog blog;
  // Stays open for the whole test, because the rights are worked out from database objects whose
  // fields and relations may be loaded on first use.
  Wt::Dbo::Transaction transaction(blog.site.session());
  BlogSession& s = blog.site.session();
  const Wt::Dbo::ptr<Post> post = s.load<Post>(blog.published);
  const Wt::Dbo::ptr<Comment> comment = s.load<Comment>(blog.comment);
  // The root is the comment that holds the thread together. It has no author, and the loop below
  // expects it to be closed to everyone, the post's author included.
  const Wt::Dbo::ptr<Comment> root = post->threadRoot();
  struct Case {
    const char* who;
    Wt::Dbo::ptr<User> user;
    bool manage, write, change, edit, remove;
  };
  // The values follow the order manage, write, change, edit, remove. The second row shows where
  // role and ownership part: another administrator may edit a comment, but may neither change the
  // post nor delete a comment on it. A null user stands for a visitor and must be accepted without
  // a crash.
  const Case cases[] = {
      {"the post's author", s.load<User>(blog.admin), true, true, true, true, true},
      {"another administrator", s.load<User>(blog.chief), true, true, false, true, false},
      {"a regular user", s.load<User>(blog.reader), false, false, false, false, false},
      {"a visitor", nullptr, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    const BlogRights rights(c.user);
    EXPECT_EQ(rights.mayManageUsers(), c.manage);
    EXPECT_EQ(rights.mayWritePosts(), c.write);
    EXPECT_EQ(rights.mayChange(post), c.change);
    EXPECT_EQ(rights.mayEdit(comment), c.edit);
    EXPECT_EQ(rights.mayDelete(comment), c.remove);
    EXPECT_FALSE(rights.mayEdit(root));
    EXPECT_FALSE(rights.mayDelete(root));
  }
  // A deleted comment is closed even to the post's author, who was allowed both in the first case
  // above. The mark counts at once, before it is committed.
  comment.modify()->markDeleted();
  EXPECT_FALSE(BlogRights(s.load<User>(blog.admin)).mayEdit(comment));
  EXPECT_FALSE(BlogRights(s.load<User>(blog.admin)).mayDelete(comment));
}

} // namespace
