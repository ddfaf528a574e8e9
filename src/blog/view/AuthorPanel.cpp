/*
 * Shows an author's post counts and drafts and keeps them in step with post changes announced in
 * the session. The constructor builds the panel once and then starts to listen; later changes
 * refresh the counts and add or remove single views, so the remaining ones keep their state.
 * Without a logged-in user at construction drafts_ stays null, and the later methods return early
 * on that.
 */
#include "AuthorPanel.h"

#include "BlogRights.h"
#include "PostView.h"

#include "BlogSession.h"
#include "CommentThreads.h"
#include "Post.h"
#include "User.h"

#include <Wt/Dbo/Transaction.h>
#include <Wt/WContainerWidget.h>
#include <Wt/WPushButton.h>

#include <algorithm>
#include <vector>

namespace {

// The view in `drafts` that shows the stored post with `id`, or null.
PostView* viewOf(Wt::WContainerWidget& drafts, long long id)
{
  // Children that are not post views are passed over.
  for (int i = 0; i < drafts.count(); ++i)
    if (auto* view = dynamic_cast<PostView*>(drafts.widget(i)); view && view->post().id() == id)
      return view;
  return nullptr;
}

} // namespace

AuthorPanel::AuthorPanel(BlogSession& session, const std::string& basePath)
    : Wt::WTemplate(tr("blog-author-panel")), session_(session), basePath_(basePath)
{
  rebuild();
  session_.postsChanged().connect(this, &AuthorPanel::followPosts);
}

AuthorPanel::~AuthorPanel() = default;

void AuthorPanel::rebuild()
{
  Wt::Dbo::Transaction transaction(session_);
  const Wt::Dbo::ptr<User> user = session_.currentUser();
  if (!user) {
    transaction.commit();
    return;
  }
  bindString("user", user->name, Wt::TextFormat::Plain);
  bindCounts(user);
  bindNew<Wt::WPushButton>("new-post", tr("new-post"))
      ->clicked()
      .connect(this, &AuthorPanel::newPost);
  drafts_ = bindNew<Wt::WContainerWidget>("unpublished-posts");
  const Wt::Dbo::collection<Wt::Dbo::ptr<Post>> unpublished = user->postsInState(Post::Unpublished);
  // The list serves twice: CommentThreads reads roots and counts for the drafts together, and then
  // a view is made for each.
  const std::vector<Wt::Dbo::ptr<Post>> drafts(unpublished.begin(), unpublished.end());
  const CommentThreads threads(session_, drafts, CommentThreads::Reading::RootsAndCounts);
  for (const Wt::Dbo::ptr<Post>& post : drafts)
    drafts_->addNew<PostView>(session_, basePath_, post, PostView::Detail, threads);
  transaction.commit();
}

void AuthorPanel::bindCounts(const Wt::Dbo::ptr<User>& user)
{
  bindInt("unpublished-count", static_cast<int>(user->postsInState(Post::Unpublished).size()));
  bindInt("published-count", static_cast<int>(user->postsInState(Post::Published).size()));
}

void AuthorPanel::newPost()
{
  Wt::Dbo::Transaction transaction(session_);
  // The right is asked for at the moment of the call, as it may have changed since the button was
  // built.
  const BlogRights rights = BlogRights::ofActingUser(session_);
  if (!drafts_ || !rights.mayWritePosts()) {
    transaction.commit();
    return;
  }
  // make_ptr puts the post in no session, so filling in these starting texts stores nothing yet.
  Wt::Dbo::ptr<Post> post = Wt::Dbo::make_ptr<Post>();
  Post* draft = post.modify();
  draft->state = Post::Unpublished;
  draft->author = rights.user();
  draft->title = Wt::WString::fromUTF8("Title");
  draft->briefSrc = Wt::WString::fromUTF8("Brief ...");
  draft->bodySrc = Wt::WString::fromUTF8("Body ...");
  drafts_->addNew<PostView>(session_, basePath_, post, PostView::Edit);
  transaction.commit();
}

void AuthorPanel::followPosts()
{
  Wt::Dbo::Transaction transaction(session_);
  const Wt::Dbo::ptr<User> user = session_.currentUser();
  if (!user || !drafts_) {
    transaction.commit();
    return;
  }
  bindCounts(user);

  // These ids, newest first, decide both which views stay and at which index a missing one goes
  // in.
  std::vector<long long> draftIds;
  for (const Wt::Dbo::ptr<Post>& post : user->postsInState(Post::Unpublished))
    draftIds.push_back(post.id());

  // A view whose post is neither a draft nor a new post being written (so published, or
  // deleted) leaves. The view that announced the change may be among them: it touches
  // nothing after announcing.
  for (int i = drafts_->count() - 1; i >= 0; --i) {
    // Counting down keeps the indexes still to be visited valid after a removal.
    auto* view = dynamic_cast<PostView*>(drafts_->widget(i));
    if (!view || view->isNewPost())
      continue;
    const long long id = view->post().id();
    if (std::find(draftIds.begin(), draftIds.end(), id) == draftIds.end())
      drafts_->removeWidget(view);
  }

  // A draft without a view joins at its place in the date order, before any new post.
  for (std::size_t place = 0; place < draftIds.size(); ++place) {
    // Filling places from the front makes each index fit: with drafts 8, 5, 3 and views for 8 and
    // 3, draft 5 goes in at index 1 and the view of 3 moves to 2.
    if (viewOf(*drafts_, draftIds[place]))
      continue;
    drafts_->insertWidget(static_cast<int>(place),
                          std::make_unique<PostView>(session_, basePath_,
                                                     session_.load<Post>(draftIds[place]),
                                                     PostView::Detail));
  }
  transaction.commit();
}
