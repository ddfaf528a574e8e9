/*
 * Writes test users, posts and comments to a blog database and finds the replies that a comment
 * view shows. Rows go through the seed session, and each helper commits its own transaction before
 * it returns an id, so another session on the same pool can read the row at once. A post needs the
 * id of a stored user and a comment that of a stored post, which sets the order of calls. The
 * reply lookup flattens both ways of showing a reply into one list, so that a test can address
 * replies by index.
 */
#include "BlogTestSite.h"

#include "blog/model/Comment.h"
#include "blog/view/CommentReplies.h"
#include "blog/view/CommentView.h"

#include <Wt/Dbo/Transaction.h>
#include <Wt/WContainerWidget.h>
#include <Wt/WMessageResourceBundle.h>

namespace {

const std::string kAppRoot = ORVANTA_SOURCE_DIR "/approot/";

} // namespace

// Without a server there is no administrator password, so the sessions create nothing: the
// tests make their own users and posts.
BlogTestSite::BlogTestSite(const std::string& internalPath)
    : seed_(std::make_unique<BlogSession>(blog_.pool())),
      session_(std::make_unique<BlogSession>(blog_.pool()))
{
  // The application is constructed from this environment, so its root folder and starting path are
  // set first.
  env_.setAppRoot(kAppRoot);
  env_.setInternalPath(internalPath);
  app_ = std::make_unique<Wt::WApplication>(env_);
  app_->messageResourceBundle().use(kAppRoot + "blog");
}

// The application goes first because its widgets may still use the session; the pool, a member of
// `blog_`, outlives both sessions.
BlogTestSite::~BlogTestSite()
{
  app_.reset();
  session_.reset();
  seed_.reset();
}

long long BlogTestSite::addUser(const std::string& name, User::Role role)
{
  Wt::Dbo::Transaction transaction(*seed_);
  auto user = std::make_unique<User>();
  user->name = Wt::WString::fromUTF8(name);
  user->role = role;
  Wt::Dbo::ptr<User> row = seed_->add(std::move(user));
  // The flush runs the insert, which gives the row the id returned below.
  seed_->flush();
  transaction.commit();
  return row.id();
}

long long BlogTestSite::addPost(long long authorId, const std::string& title,
                                const Wt::WDateTime& date, Post::State state,
                                const std::string& brief, const std::string& body)
{
  Wt::Dbo::Transaction transaction(*seed_);
  auto post = std::make_unique<Post>();
  post->author = seed_->load<User>(authorId);
  post->title = Wt::WString::fromUTF8(title);
  post->date = date;
  post->state = state;
  post->briefSrc = post->briefHtml = Wt::WString::fromUTF8(brief);
  post->bodySrc = post->bodyHtml = Wt::WString::fromUTF8(body);
  Wt::Dbo::ptr<Post> row = seed_->add(std::move(post));
  // The root comment has a post but no parent, author or text. The post's visible comments hang
  // below it.
  auto root = std::make_unique<Comment>();
  root->post = row;
  seed_->add(std::move(root));
  seed_->flush();
  transaction.commit();
  return row.id();
}

long long BlogTestSite::addComment(long long postId, long long parentId, long long authorId,
                                   const std::string& text, const Wt::WDateTime& date)
{
  // The root is looked up in a transaction of its own, which has ended before the next one begins.
  const long long parent = parentId < 0 ? rootCommentOf(postId) : parentId;
  Wt::Dbo::Transaction transaction(*seed_);
  auto comment = std::make_unique<Comment>();
  comment->post = seed_->load<Post>(postId);
  comment->parent = seed_->load<Comment>(parent);
  if (authorId >= 0)
    comment->author = seed_->load<User>(authorId);
  comment->date = date;
  comment->updateText(Wt::WString::fromUTF8(text));
  Wt::Dbo::ptr<Comment> row = seed_->add(std::move(comment));
  seed_->flush();
  transaction.commit();
  return row.id();
}

long long BlogTestSite::rootCommentOf(long long postId)
{
  Wt::Dbo::Transaction transaction(*seed_);
  const long long id = seed_->load<Post>(postId)->threadRoot().id();
  transaction.commit();
  return id;
}

void BlogTestSite::login(BlogSession& session, long long userId)
{
  if (userId < 0)
    session.loginState().logout();
  else
    session.loginState().login(session.userDatabase().findWithId(std::to_string(userId)));
}

bool contains(const std::string& text, const std::string& part)
{
  return text.find(part) != std::string::npos;
}

namespace {

// A reply shown below a comment view: a view of its own, or drawn as HTML by `drawn`.
struct ShownReply {
  CommentView* live = nullptr;
  CommentReplies* drawn = nullptr;
  long long id = -1;
};

// One drawn widget can stand for several replies, so an index here is not a widget index: a live
// view followed by a drawn widget with two replies gives three entries. When "children" is missing
// or is no container, the cast gives null and the list stays empty.
std::vector<ShownReply> shownReplies(CommentView* view)
{
  std::vector<ShownReply> shown;
  auto* list = dynamic_cast<Wt::WContainerWidget*>(view->resolveWidget("children"));
  for (int i = 0; list && i < list->count(); ++i) {
    if (auto* live = dynamic_cast<CommentView*>(list->widget(i)))
      shown.push_back({live});
    else if (auto* drawn = dynamic_cast<CommentReplies*>(list->widget(i)))
      for (long long id : drawn->shownReplies())
        shown.push_back({nullptr, drawn, id});
  }
  return shown;
}

} // namespace

CommentView* BlogTestSite::shownReply(CommentView* view, int index)
{
  const std::vector<ShownReply> shown = shownReplies(view);
  if (index < 0 || index >= static_cast<int>(shown.size()))
    return nullptr;
  const ShownReply& reply = shown[static_cast<std::size_t>(index)];
  if (reply.live)
    return reply.live;
  // Only a reply without a view of its own gets here, so `drawn` and `id` are set.
  CommentView* opened = reply.drawn->open(reply.id);
  // The answer to the next event brings the view into the page.
  env_.sendEvent(R"({"type":"ping"})");
  return opened;
}

int shownReplyCount(CommentView* view)
{
  return static_cast<int>(shownReplies(view).size());
}
