/*
 * Runs the blog's page: a status bar, a panel for administration and warnings, and the items of
 * the current internal path. A path change clears the items and chooses by the first path part
 * what to show, inside one transaction. A login or logout drops the panel's widgets, routes the
 * same path again for the new viewer and sets the links of the status bar. Posts are shown either
 * from a stamp, as drawings shared by viewers, or as widgets built for this viewer. Methods that
 * open administration widgets check the rights again when they are called.
 */
#include "BlogImpl.h"

#include "AuthorPanel.h"
#include "BlogLoginWidget.h"
#include "BlogRights.h"
#include "BlogView.h"
#include "EditUser.h"
#include "EditUsers.h"

#include "CommentThreads.h"
#include "DrawingStamps.h"
#include "IdNumber.h"
#include "Post.h"
#include "User.h"

#include <Wt/Dbo/Exception.h>
#include <Wt/Dbo/Transaction.h>
#include <Wt/Utils.h>
#include <Wt/WAnchor.h>
#include <Wt/WApplication.h>
#include <Wt/WDate.h>
#include <Wt/WDateTime.h>
#include <Wt/WLink.h>
#include <Wt/WMessageResourceBundle.h>
#include <Wt/WStackedWidget.h>
#include <Wt/WTemplate.h>
#include <Wt/WText.h>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

constexpr int kFrontPagePosts = 10;
constexpr int kAuthorPagePosts = 10;

std::unique_ptr<Wt::WText> linkText(const Wt::WString& text)
{
  auto link = std::make_unique<Wt::WText>(text);
  link->setStyleClass("link");
  return link;
}

// One part of a date path as a whole decimal number, leading white space allowed.
int parseDatePart(const std::string& text)
{
  // stoi stops at the first character that is no digit, so `end` must have reached the end of the
  // text: "07" gives 7, while "7a" and an empty part throw. The exceptions are thrown anew with
  // fixed texts, and both types derive from std::logic_error, which showPostsByDateTopic catches.
  std::size_t end = 0;
  int value = 0;
  try {
    value = std::stoi(text, &end);
  } catch (const std::invalid_argument&) {
    throw std::invalid_argument("invalid stoi argument");
  } catch (const std::out_of_range&) {
    throw std::out_of_range("stoi argument out of range");
  }
  if (end != text.size())
    throw std::invalid_argument("stoi() of " + text + " failed");
  return value;
}

// An id taken from a path; a text that is no id at all names nobody, like one with trailing
// characters.
long long pathIdNumber(const std::string& text)
{
  // Both exceptions of parseIdNumber derive from std::logic_error. With -1 the load in editUser
  // finds no account, which ends in the warning about an invalid user instead of an error.
  try {
    return parseIdNumber(text);
  } catch (const std::logic_error&) {
    return -1;
  }
}

} // namespace

BlogImpl::BlogImpl(const std::string& basePath, Wt::Dbo::SqlConnectionPool& pool,
                   const std::string& rssFeedUrl, BlogView* blogView)
    : basePath_(basePath), rssFeedUrl_(rssFeedUrl), session_(pool), view_(blogView)
{
  Wt::WApplication* app = Wt::WApplication::instance();
  app->messageResourceBundle().use(Wt::WApplication::appRoot() + "blog", true);
  app->useStyleSheet("/css/blog.css", "all");
  app->useStyleSheet("/css/asciidoc.css", "all");

  // This reports later changes only; the path the page starts with is routed by showLoggedIn or
  // showLoggedOut below.
  app->internalPathChanged().connect(this, &BlogImpl::handlePathChange);

  statusBar_ = addNew<Wt::WTemplate>(tr("blog-login-status"));
  panel_ = addNew<Wt::WStackedWidget>();
  items_ = addNew<Wt::WContainerWidget>();

  // Two slots share the signal: onUserChanged rebuilds the page, and the second one tells the
  // outside the new name, which is empty after a logout.
  session_.loginState().changed().connect(this, &BlogImpl::onUserChanged);
  session_.loginState().changed().connect(this, [this, blogView] {
    Wt::Dbo::Transaction transaction(session_);
    const Wt::Dbo::ptr<User> user = session_.currentUser();
    // The name is copied inside the transaction and emitted after its commit, so listeners need no
    // database object.
    const Wt::WString name = user ? user->name : Wt::WString();
    transaction.commit();
    blogView->userChanged().emit(name);
  });

  auto loginWidget = std::make_unique<BlogLoginWidget>(session_, basePath_);
  // A plain pointer is kept because ownership moves to the status bar below; the click handlers
  // and showLoggedIn reach the widget through it.
  loginWidget_ = loginWidget.get();
  loginWidget_->hide();

  auto loginLink = linkText(tr("login"));
  Wt::WText* loginLinkPtr = loginLink.get();
  loginLink->clicked().connect([this, loginLinkPtr] {
    loginWidget_->show();
    loginLinkPtr->hide();
  });

  auto registerLink = linkText(tr("Wt.Auth.register"));
  registerLink->clicked().connect([this] { loginWidget_->registerNewUser(); });

  auto archiveLink = std::make_unique<Wt::WAnchor>(archiveTarget(), tr("archive"));

  statusBar_->bindWidget("login", std::move(loginWidget));
  statusBar_->bindWidget("login-link", std::move(loginLink));
  statusBar_->bindWidget("register-link", std::move(registerLink));
  statusBar_->bindString("feed-url", rssFeedUrl_);
  statusBar_->bindWidget("archive-link", std::move(archiveLink));

  if (session_.loginState().loggedIn())
    showLoggedIn();
  else
    showLoggedOut();

  // This comes last: when it logs somebody in, onUserChanged runs at once and resolves the widgets
  // bound above.
  loginWidget_->processEnvironment();
}

BlogImpl::~BlogImpl()
{
  // The widgets hold database pointers of session_, which goes after this body.
  clear();
}

void BlogImpl::setBasePath(const std::string& basePath)
{
  // Only the archive link is set anew; the page is not routed here, so the items stay as they are
  // until the next routing.
  basePath_ = basePath;
  if (auto* archiveLink = dynamic_cast<Wt::WAnchor*>(statusBar_->resolveWidget("archive-link")))
    archiveLink->setLink(archiveTarget());
}

Wt::WLink BlogImpl::archiveTarget() const
{
  return Wt::WLink(Wt::LinkType::InternalPath, basePath_ + "all");
}

void BlogImpl::refresh()
{
  // Routing the unchanged path again reads the page from the database anew, for whoever is logged
  // in now.
  handlePathChange();
}

void BlogImpl::handlePathChange()
{
  Wt::WApplication* app = Wt::WApplication::instance();
  // A path outside the blog's base leaves the page as it is.
  if (!app->internalPathMatches(basePath_))
    return;

  // Covers the whole page: the posts and the archive are read without a transaction of their own,
  // and the one editUser opens is nested in this one, so the database commit happens at the end.
  Wt::Dbo::Transaction transaction(session_);
  const std::string first = app->internalPathNextPart(basePath_);

  items_->clear();
  userListEditor_ = nullptr;
  // Cleared first, so that the signal at the end carries an empty title unless
  // showPostsByDateTopic finds a single post.
  view_->shownPostTitle_ = Wt::WString();

  if (first.empty()) {
    showNewestPosts();
  } else if (first == "author") {
    // With the base path "/blog/", the path "/blog/author/ann" has "author" as its first part and
    // "ann" as the name.
    const std::string name = app->internalPathNextPart(basePath_ + "author/");
    if (const Wt::Dbo::ptr<User> user = findUser(name))
      showPosts(user->recentPublishedPosts(kAuthorPagePosts), items_);
    else
      // The message is XHTML: the name from the link must not bring markup of its own.
      showNotFound(tr("blog-no-author").arg(Wt::Utils::htmlEncode(name)));
  } else if (first == "edituser") {
    editUser(app->internalPathNextPart(basePath_ + "edituser/"));
  } else if (first == "all") {
    showArchive(items_);
  } else {
    // Passes on what follows the base path: "/blog/2024/03/05/my_post" becomes
    // "2024/03/05/my_post". The first part is not empty here, so the path is longer than the base.
    showPostsByDateTopic(app->internalPath().substr(basePath_.length()), items_);
  }

  transaction.commit();
  // Emitted after the commit, when the page is complete.
  view_->shownPostChanged_.emit(view_->shownPostTitle_);
}

void BlogImpl::onUserChanged()
{
  // Whoever was logged in before, the page now belongs to somebody else: a new session id,
  // so that the previous one cannot reach this session any more, and none of the widgets
  // that were made for the previous user (the author panel, the user list and the role
  // editor) stays in the page where a kept element could still send them events.
  Wt::WApplication::instance()->changeSessionId();
  // Must come before the routing in showLoggedIn or showLoggedOut, which may put a role editor or
  // a warning for the new user into the panel.
  clearPanel();
  if (session_.loginState().loggedIn())
    showLoggedIn();
  else
    showLoggedOut();
}

void BlogImpl::clearPanel()
{
  panel_->hide();
  // Destroys the children of the panel, so the pointers to them must be reset along with it. The
  // methods that show them take null as the sign to build a new one.
  panel_->clear();
  authorPanel_ = nullptr;
  userListEditor_ = nullptr;
  userEditor_ = nullptr;
  mustLoginWarning_ = nullptr;
  mustBeAdministratorWarning_ = nullptr;
  invalidUserWarning_ = nullptr;
}

void BlogImpl::showLoggedIn()
{
  // The items depend on the viewer, who sees his own unpublished posts and may change some posts,
  // so they are made again.
  refresh();

  statusBar_->resolveWidget("login")->show();
  statusBar_->resolveWidget("login-link")->hide();
  statusBar_->resolveWidget("register-link")->hide();

  auto profileLink = linkText(tr("profile"));
  profileLink->clicked().connect(
      [this] { loginWidget_->letUpdatePassword(session_.loginState().user(), true); });

  Wt::Dbo::Transaction transaction(session_);
  // This decides only which links appear; showUserList and showAuthorPanel ask for the rights of
  // the acting user again at the click. Binding a name replaces what an earlier login left there,
  // so a regular user does not keep an administrator's links.
  if (BlogRights::ofViewer(session_).mayManageUsers()) {
    auto userListLink = linkText(tr("edit-users"));
    userListLink->clicked().connect(this, &BlogImpl::showUserList);
    statusBar_->bindWidget("userlist-link", std::move(userListLink));

    auto authorPanelLink = linkText(tr("author-post"));
    authorPanelLink->clicked().connect(this, &BlogImpl::showAuthorPanel);
    statusBar_->bindWidget("author-panel-link", std::move(authorPanelLink));
  } else {
    statusBar_->bindEmpty("userlist-link");
    statusBar_->bindEmpty("author-panel-link");
  }
  transaction.commit();

  statusBar_->bindWidget("profile-link", std::move(profileLink));
}

void BlogImpl::showLoggedOut()
{
  statusBar_->bindEmpty("profile-link");
  statusBar_->bindEmpty("author-panel-link");
  statusBar_->bindEmpty("userlist-link");
  statusBar_->resolveWidget("login")->hide();
  statusBar_->resolveWidget("login-link")->show();
  statusBar_->resolveWidget("register-link")->show();
  // Hidden before the page is routed again, which shows the panel when the page is a
  // warning (the role editor's path asks to log in).
  panel_->hide();
  refresh();
}

void BlogImpl::showAuthorPanel()
{
  Wt::Dbo::Transaction transaction(session_);
  // Checked before the panel is shown, so a refused click changes nothing on the page.
  if (!BlogRights::ofActingUser(session_).mayWritePosts()) {
    transaction.commit();
    return;
  }
  panel_->show();
  // Built at the first opening and reused afterwards, until clearPanel drops it at a login change.
  if (!authorPanel_)
    authorPanel_ = panel_->addNew<AuthorPanel>(session_, basePath_);
  panel_->setCurrentWidget(authorPanel_);
  transaction.commit();
}

void BlogImpl::showUserList()
{
  Wt::Dbo::Transaction transaction(session_);
  if (!BlogRights::ofActingUser(session_).mayManageUsers()) {
    transaction.commit();
    return;
  }
  panel_->show();
  if (!userListEditor_)
    userListEditor_ = panel_->addNew<EditUsers>(session_, basePath_);
  panel_->setCurrentWidget(userListEditor_);
  transaction.commit();
}

// The member pointer comes by reference, so the warning created here is remembered and the next
// call with the same member only brings it to the front.
void BlogImpl::showPanelWarning(Wt::WTemplate*& warning, const char* key)
{
  if (!warning)
    warning = panel_->addNew<Wt::WTemplate>(tr(key));
  panel_->setCurrentWidget(warning);
}

void BlogImpl::editUser(const std::string& idText)
{
  // Shown before the rights are known, because a refusal appears in the panel too, as a warning.
  panel_->show();
  Wt::Dbo::Transaction transaction(session_);
  const BlogRights rights = BlogRights::ofActingUser(session_);
  if (!rights.user()) {
    showPanelWarning(mustLoginWarning_, "blog-mustlogin");
  } else if (!rights.mayManageUsers()) {
    showPanelWarning(mustBeAdministratorWarning_, "blog-mustbeadministrator");
  } else {
    try {
      // Loading comes before the editor is created, so an unknown id leaves no empty editor
      // behind. For "12x" pathIdNumber gives -1 and the warning appears.
      Wt::Dbo::ptr<User> user = session_.load<User>(pathIdNumber(idText));
      if (!userEditor_)
        userEditor_ = panel_->addNew<EditUser>(session_);
      userEditor_->switchUser(user);
      panel_->setCurrentWidget(userEditor_);
    } catch (const Wt::Dbo::ObjectNotFoundException&) {
      showPanelWarning(invalidUserWarning_, "blog-invaliduser");
    }
  }
  transaction.commit();
}

void BlogImpl::showNewestPosts()
{
  // One statement for the page when nothing of it is the viewer's: the drawn posts need their
  // ids and stamps only.
  const BlogRights viewer = BlogRights::ofViewer(session_);
  std::vector<Wt::Dbo::ptr<Post>> shown;
  std::unordered_map<long long, std::string> stamps;
  for (DrawingStamps::PostStamp& post :
       DrawingStamps::ofNewest(session_, Post::Published, kFrontPagePosts)) {
    // A post the viewer may change is loaded and gets no stamp, which makes showPosts build a
    // widget for it. For another post loadLazy gives a pointer without reading the row, and the
    // stamp goes along.
    if (viewer.mayChangePostOf(post.authorId)) {
      shown.push_back(session_.load<Post>(post.postId));
    } else {
      shown.push_back(session_.loadLazy<Post>(post.postId));
      stamps.emplace(post.postId, std::move(post.stamp));
    }
  }
  showPosts(shown, std::move(stamps), items_);
}

void BlogImpl::showPosts(const Wt::Dbo::collection<Wt::Dbo::ptr<Post>>& posts,
                         Wt::WContainerWidget* parent)
{
  const std::vector<Wt::Dbo::ptr<Post>> shown(posts.begin(), posts.end());
  std::vector<long long> drawn;
  // Stamps are read only for posts that can be shown as drawings to this viewer; if there are
  // none, ofPosts runs no statement.
  for (const Wt::Dbo::ptr<Post>& post : shown)
    if (PostView::drawsFor(session_, post, PostView::Detail))
      drawn.push_back(post.id());
  showPosts(shown, DrawingStamps::ofPosts(session_, drawn), parent);
}

void BlogImpl::showPosts(const std::vector<Wt::Dbo::ptr<Post>>& shown,
                         std::unordered_map<long long, std::string> stamps,
                         Wt::WContainerWidget* parent)
{
  // The posts with a stamp are drawn; the others are widgets, whose root comments and counts
  // are read at once.
  std::vector<Wt::Dbo::ptr<Post>> built;
  // A post without a stamp is built as a widget, whatever the reason the stamp is missing.
  for (const Wt::Dbo::ptr<Post>& post : shown)
    if (!stamps.contains(post.id()))
      built.push_back(post);
  const CommentThreads threads(session_, built, CommentThreads::Reading::RootsAndCounts);
  // Walking `shown` rather than the two groups keeps the order of the page when drawn and built
  // posts alternate. The stamp is moved out of the map, so it serves one view.
  for (const Wt::Dbo::ptr<Post>& post : shown) {
    if (const auto stamp = stamps.find(post.id()); stamp != stamps.end())
      parent->addNew<PostView>(session_, basePath_, post, std::move(stamp->second));
    else
      parent->addNew<PostView>(session_, basePath_, post, PostView::Detail, threads);
  }
}

void BlogImpl::showPost(const Wt::Dbo::ptr<Post>& post, PostView::RenderType mode,
                        Wt::WContainerWidget* parent)
{
  parent->addNew<PostView>(session_, basePath_, post, mode);
}

void BlogImpl::showNotFound(const Wt::WString& message)
{
  // A first page at an address that names nothing says so to crawlers and link checkers too.
  Wt::WApplication::instance()->setPageStatus(404);
  items_->addNew<Wt::WText>(message);
}

// The condition on the empty name keeps the path "author/" with nothing after it from finding an
// account that has no name. Without a match the result is null, which handlePathChange answers
// with a message.
Wt::Dbo::ptr<User> BlogImpl::findUser(const std::string& name)
{
  // The oldest account of a name that an old database holds twice, as logins find.
  return session_.find<User>("where name = ? and name <> '' order by id limit 1")
      .bind(name)
      .resultValue();
}

void BlogImpl::showArchive(Wt::WContainerWidget* parent)
{
  parent->addNew<Wt::WText>(tr("archive-title"));

  const Wt::Dbo::collection<Wt::Dbo::ptr<Post>> posts =
      session_.find<Post>("order by date desc").resultList();
  // Holds the date of the published post before, null at the start. As posts come newest first, a
  // title is needed only where the month changes: posts of 9 May, 2 May and 30 April give two
  // titles. The year is compared too, or May of two years could run together.
  Wt::WDate last;
  for (const Wt::Dbo::ptr<Post>& post : posts) {
    // Skipped before the month is compared, so a month with only unpublished posts gets no title.
    if (post->state != Post::Published)
      continue;
    const Wt::WDate date = post->date.date();
    if (last.isNull() || date.year() != last.year() || date.month() != last.month()) {
      auto* header =
          parent->addNew<Wt::WText>(post->date.toString("MMMM yyyy"), Wt::TextFormat::Plain);
      header->setStyleClass("archive-month-title");
    }
    auto* title = parent->addNew<Wt::WAnchor>(
        Wt::WLink(Wt::LinkType::InternalPath, basePath_ + post->permalinkPath()), post->title);
    title->setInline(false);
    last = date;
  }
}

void BlogImpl::showPostsByDateTopic(const std::string& path, Wt::WContainerWidget* parent)
{
  std::vector<std::string> parts;
  // Empty parts are kept, so "2024/" splits into "2024" and an empty month, which parseDatePart
  // refuses. Even an empty path gives one part, so parts[0] exists.
  boost::split(parts, path, boost::is_any_of("/"));

  // The period runs from `lower` up to but not including `upper`: "2024" ends before 1 January
  // 2025, and "2024/02" before 1 March 2024, whatever the length of the month.
  Wt::WDate lower;
  Wt::WDate upper;
  try {
    const int year = parseDatePart(parts[0]);
    if (parts.size() == 1) {
      lower = Wt::WDate(year, 1, 1);
      upper = lower.addYears(1);
    } else {
      const int month = parseDatePart(parts[1]);
      if (parts.size() == 2) {
        lower = Wt::WDate(year, month, 1);
        upper = lower.addMonths(1);
      } else {
        lower = Wt::WDate(year, month, parseDatePart(parts[2]));
        upper = lower.addDays(1);
      }
    }
  } catch (const std::logic_error&) {
    // Not a number, trailing characters, or too large for a date part.
    showNotFound(tr("blog-no-post"));
    return;
  }
  // Numbers that make no date (month 13, day 32) name no period either.
  if (!lower.isValid()) {
    showNotFound(tr("blog-no-post"));
    return;
  }

  const Wt::Dbo::ptr<User> viewer = session_.currentUser();
  // No author has the id -1, so a visitor who is not logged in gets published posts only, while an
  // author also finds his own drafts.
  const long long viewerId = viewer ? viewer.id() : -1;
  const Wt::Dbo::collection<Wt::Dbo::ptr<Post>> posts =
      session_.find<Post>("where date >= ? and date < ? and (state = ? or author_id = ?)")
          .bind(Wt::WDateTime(lower))
          .bind(Wt::WDateTime(upper))
          .bind(Post::Published)
          .bind(viewerId)
          .resultList();

  // A year, month or day lists its posts; a fourth part names one post by its slug.
  if (parts.size() < 4) {
    showPosts(posts, parent);
    return;
  }
  for (const Wt::Dbo::ptr<Post>& post : posts) {
    // Slugs are compared, as the link holds no title. Different titles can share one: "A b" and
    // "a-b" both give "a_b", and then the first post of the result is shown.
    if (post->titleSlug() == parts[3]) {
      // Kept for handlePathChange, which announces it after the commit.
      view_->shownPostTitle_ = post->title;
      showPost(post, PostView::Detail, parent);
      return;
    }
  }
  showNotFound(tr("blog-no-post"));
}
