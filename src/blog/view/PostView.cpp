/*
 * Shows a post in one of two forms, told apart by `drawn_`: a shared drawing written as HTML
 * without child widgets, for viewers who may not change the post, or a template filled with
 * widgets. A click in the drawing reaches `actFromBrowser`, which has `open` switch to widgets and
 * then hands the action to them. The handlers that change the post share one order: open a
 * transaction, ask `mayChange`, change, draw again or remove the view, commit, and only then tell
 * the listeners, who may destroy the view.
 */
#include "PostView.h"

#include "BlogRights.h"
#include "CommentDrawing.h"
#include "CommentView.h"
#include "DeleteConfirmation.h"
#include "FormattedText.h"
#include "FreshDrawing.h"
#include "PostDrawing.h"

#include "BlogSession.h"
#include "Comment.h"
#include "CommentThreads.h"
#include "DrawingStamps.h"
#include "IdNumber.h"
#include "Post.h"
#include "PostChanges.h"
#include "User.h"

#include <Wt/Dbo/Transaction.h>
#include <Wt/WAnchor.h>
#include <Wt/WContainerWidget.h>
#include <Wt/WLineEdit.h>
#include <Wt/WLink.h>
#include <Wt/WPushButton.h>
#include <Wt/WText.h>
#include <Wt/WTextArea.h>

#include <exception>
#include <memory>
#include <ostream>
#include <utility>

namespace {

std::unique_ptr<Wt::WAnchor> internalLink(const std::string& path, const Wt::WString& text)
{
  return std::make_unique<Wt::WAnchor>(Wt::WLink(Wt::LinkType::InternalPath, path), text);
}

} // namespace

// `viewType_` starts as `Brief` and `render` does not set it for `Edit`, so a view made in `Edit`
// mode turns to the brief form once its post is saved.
PostView::PostView(BlogSession& session, const std::string& basePath, Wt::Dbo::ptr<Post> post,
                   RenderType mode)
    : session_(session), basePath_(basePath), post_(std::move(post)), viewType_(Brief),
      newPost_(post_.isTransient())
{
  if (drawsFor(session_, post_, mode))
    showDrawn();
  else
    render(mode);
}

// Makes widgets in every mode, without asking `drawsFor`, and takes roots and counts from the
// caller's `threads` instead of reading them again. The post must be stored: with `newPost_`
// false, `mayChange` refuses an unstored one.
PostView::PostView(BlogSession& session, const std::string& basePath, Wt::Dbo::ptr<Post> post,
                   RenderType mode, const CommentThreads& threads)
    : session_(session), basePath_(basePath), post_(std::move(post)), viewType_(Brief),
      newPost_(false)
{
  render(mode, threads);
}

// Shows the drawing without asking `drawsFor`, so that choice is the caller's. The stamp spares
// the first drawing the query for it.
PostView::PostView(BlogSession& session, const std::string& basePath, Wt::Dbo::ptr<Post> post,
                   std::string stamp)
    : session_(session), basePath_(basePath), post_(std::move(post)), viewType_(Detail),
      newPost_(false), firstStamp_(std::move(stamp))
{
  showDrawn();
}

PostView::~PostView() = default;

bool PostView::drawsFor(BlogSession& session, const Wt::Dbo::ptr<Post>& post, RenderType mode)
{
  return mode == Detail && !post.isTransient() && !BlogRights::ofViewer(session).mayChange(post);
}

void PostView::showDrawn()
{
  drawn_ = true;
  viewType_ = Detail;
  acted_ = std::make_unique<Wt::JSignal<std::string, std::string>>(this, "act");
  // One click handler on the whole view serves the links of all comments: the call sends the
  // comment id and the action held in the link's attributes to `actFromBrowser`.
  click_ = std::make_unique<Wt::JSlot>(CommentDrawing::clickScript(acted_->createCall(
      "a.getAttribute('data-comment')", "a.getAttribute('data-comment-action')")));
  clicked().connect(*click_);
  acted_->connect(this, &PostView::actFromBrowser);
  // A comment added to this post in this session shows at once.
  commentsConnection_ = session_.commentsChanged().connect(this, &PostView::updateCommentCount);
}

std::string PostView::postPath() const
{
  return basePath_ + post_->permalinkPath();
}

void PostView::render(RenderType mode)
{
  // The editor shows neither comments nor a count, so for `Edit` the list stays empty. A new post,
  // which has no comments stored yet, passes through here that way.
  std::vector<Wt::Dbo::ptr<Post>> shown;
  if (mode != Edit)
    shown.push_back(post_);
  render(mode, CommentThreads(session_, shown, CommentThreads::Reading::RootsAndCounts));
}

void PostView::render(RenderType mode, const CommentThreads& threads)
{
  // `Edit` is not remembered: `viewType_` is the form to return to after saving, cancelling or a
  // refusal.
  if (mode != Edit)
    viewType_ = mode;
  drawn_ = false;
  firstStamp_.clear();
  clear();
  // `clear` has deleted the bound widgets these pointers named. `updateCommentCount` relies on the
  // null to know that no count is shown.
  commentCount_ = nullptr;
  titleEdit_ = nullptr;
  briefEdit_ = nullptr;
  bodyEdit_ = nullptr;

  switch (mode) {
  case Brief: {
    setTemplateText(tr("blog-post-brief"));
    bindWidget("title", internalLink(postPath(), post_->title));
    // Without a brief text the brief form shows the whole body (see `resolveString`), so there is
    // nothing more to read.
    if (post_->briefSrc.empty())
      bindEmpty("read-more");
    else
      bindWidget("read-more", internalLink(postPath() + "/more", tr("blog-read-more")));
    auto* count =
        bindWidget("comment-count", internalLink(postPath() + "/comments", Wt::WString()));
    commentCount_ =
        count->addNew<Wt::WText>("(" + Post::commentCountText(threads.count(post_)) + ")");
    break;
  }
  case Detail: {
    setTemplateText(tr("blog-post"));
    // The signal belongs to the session and the connection outlives `clear`. Connecting at each
    // drawing would run the slot once more per comment every time.
    if (!commentsConnection_.isConnected())
      commentsConnection_ = session_.commentsChanged().connect(this, &PostView::updateCommentCount);
    commentCount_ =
        bindNew<Wt::WText>("comment-count", Post::commentCountText(threads.count(post_)));
    bindNew<CommentView>("comments", session_, threads.root(post_));
    bindString("anchor", postPath());
    break;
  }
  case Edit:
    setTemplateText(tr("blog-post-edit"));
    titleEdit_ = bindNew<Wt::WLineEdit>("title-edit", post_->title);
    briefEdit_ = bindNew<Wt::WTextArea>("brief-edit", post_->briefSrc);
    bodyEdit_ = bindNew<Wt::WTextArea>("body-edit", post_->bodySrc);
    bindNew<Wt::WPushButton>("save", tr("save"))->clicked().connect(this, &PostView::saveEdit);
    bindNew<Wt::WPushButton>("cancel", tr("cancel"))
        ->clicked()
        .connect(this, &PostView::cancelEdit);
    break;
  }

  if (mode != Edit && BlogRights::ofViewer(session_).mayChange(post_)) {
    if (post_->state == Post::Published)
      bindNew<Wt::WPushButton>("publish", tr("retract"))
          ->clicked()
          .connect(this, &PostView::retract);
    else
      bindNew<Wt::WPushButton>("publish", tr("publish"))
          ->clicked()
          .connect(this, &PostView::publish);
    bindNew<Wt::WPushButton>("edit", tr("edit"))->clicked().connect(this, &PostView::showEdit);
    bindNew<DeleteConfirmation>("delete", DeleteConfirmation::Trigger::Button, tr("delete"),
                                tr("delete-post-question"))
        ->confirmed()
        .connect(this, &PostView::removePost);
  } else {
    bindEmpty("publish");
    bindEmpty("edit");
    bindEmpty("delete");
  }

  // A post stored without an author (possible in databases of earlier versions) names none.
  if (post_->author) {
    const Wt::WString& authorName = post_->author->name;
    bindWidget("author", internalLink(basePath_ + "author/" + authorName.toUTF8(), authorName));
  } else {
    bindEmpty("author");
  }
}

// Answers the post's texts from `post_` at each rendering instead of binding them, so no copies
// stay behind in the template once the row is purged. The other names are those bound by `render`.
void PostView::resolveString(const std::string& varName, const std::vector<Wt::WString>& args,
                             std::ostream& result)
{
  if (varName == "title") {
    FormattedText::write(result, post_->title, Wt::TextFormat::Plain);
  } else if (varName == "date") {
    FormattedText::write(result, post_->date.toString("dddd, MMMM d, yyyy @ HH:mm"),
                         Wt::TextFormat::Plain);
  } else if (varName == "brief") {
    FormattedText::write(result, post_->briefSrc.empty() ? post_->bodyHtml : post_->briefHtml,
                         Wt::TextFormat::XHTML);
  } else if (varName == "brief+body") {
    // Posts are written by administrators: their HTML is shown as written.
    FormattedText::write(result,
                         "<div>" + post_->briefHtml + "</div><div id=\"" + postPath() +
                             "/more\"><div>" + post_->bodyHtml + "</div></div>",
                         Wt::TextFormat::UnsafeXHTML);
  } else {
    WTemplate::resolveString(varName, args, result);
  }
}

void PostView::renderTemplate(std::ostream& result)
{
  // Leaves before a transaction is opened here, because `writeCurrentDrawing` must be called
  // outside those of the session.
  if (drawn_) {
    writeDrawing(result);
    return;
  }
  // Needed even for an unchanged post: the purge below makes the next rendering read the row
  // again.
  Wt::Dbo::Transaction transaction(session_);
  WTemplate::renderTemplate(result);
  // Idle sessions keep no post texts in memory; the row is read again when needed.
  post_.purge();
  transaction.commit();
}

void PostView::writeDrawing(std::ostream& result)
{
  // The exchange uses up the constructor's stamp: the first rendering passes it on, later ones
  // pass an empty string and so have the stamp read anew. Were it kept, a repaint after a new
  // comment would find the old drawing again.
  writeCurrentDrawing(
      session_, PostDrawing::key(session_, post_.id(), basePath_),
      std::exchange(firstStamp_, std::string()),
      [&](BlogSession& reader) { return DrawingStamps::ofPost(reader, post_.id()); },
      [&](BlogSession& reader) { return PostDrawing::draw(reader, post_.id(), basePath_); },
      [&](const CommentDrawing& drawing) {
        // The drawing is shared between sessions, so what differs by viewer and moment, the rights
        // and the time, is passed in only here.
        drawing.write(result, BlogRights::ofViewer(session_), Wt::WDateTime::currentDateTime(),
                      id());
        // Idle sessions keep no post texts in memory; the row is read again when needed.
        post_.purge();
      });
}

void PostView::open()
{
  if (!drawn_)
    return;
  // Asks the database by a count, since `post_` may still hold a row that another session has
  // deleted.
  Wt::Dbo::Transaction transaction(session_);
  // A post deleted meanwhile has nothing to act on: drawn again, it shows that it is gone.
  if (session_.query<long long>("select count(1) from post")
          .where("id = ?")
          .bind(post_.id())
          .resultValue() == 0) {
    transaction.commit();
    repaint();
    return;
  }
  // Sets `drawn_` to false, so a further call of `open` does nothing.
  render(Detail);
  transaction.commit();
}

void PostView::actFromBrowser(const std::string& commentId, const std::string& action)
{
  // A second click sent before the browser received the widgets arrives here late and is dropped.
  if (!drawn_)
    return;
  long long id = -1;
  // Both strings come from the browser: an id that does not parse, like an action not listed
  // below, ends the call with nothing changed.
  try {
    id = parseIdNumber(commentId);
  } catch (const std::exception&) {
    return;
  }
  CommentReplies::Action act;
  if (action == "reply")
    act = CommentReplies::Action::Reply;
  else if (action == "edit")
    act = CommentReplies::Action::Edit;
  else if (action == "delete")
    act = CommentReplies::Action::Delete;
  else
    return;
  // The action runs in the widgets of the full form as from its own link, which checks the
  // rights.
  open();
  Wt::Dbo::Transaction transaction(session_);
  // When `open` found the post deleted, the view is still drawn and has no "comments" widget;
  // `root` is then null and the action is dropped.
  auto* root = dynamic_cast<CommentView*>(resolveWidget("comments"));
  const long long rootId = root && root->comment() ? root->comment().id() : -1;
  transaction.commit();
  if (!root)
    return;
  // The root comment is run by its own view, any other id by the widget that draws the replies.
  // With root 12, a reply to 12 goes to `root->run`, an edit of 15 to `replies->act`.
  if (id == rootId)
    root->run(act);
  else if (CommentReplies* replies = root->replies())
    replies->act(id, act);
}

void PostView::publish()
{
  updateState(Post::Published);
}

void PostView::retract()
{
  updateState(Post::Unpublished);
}

// Call inside a transaction. `newPost_` tells the two unstored cases apart: it holds from
// construction until `saveEdit` has stored the post. A post written here and later deleted by
// another session is therefore refused, not stored a second time.
bool PostView::mayChange()
{
  const BlogRights rights = BlogRights::ofActingUser(session_);
  if (!post_.isTransient())
    return rights.mayChange(post_);
  // Not stored: a new post, which the author panel made for an administrator, or a post
  // deleted meanwhile, which nothing brings back.
  return newPost_ && rights.mayWritePosts() && rights.mayChange(post_);
}

void PostView::updateState(int state)
{
  Wt::Dbo::Transaction transaction(session_);
  if (!mayChange()) {
    refuse(transaction);
    return;
  }
  post_.modify()->state = static_cast<Post::State>(state);
  // Publishing dates the post at this moment, also when it had been retracted before; retracting
  // leaves the date alone.
  if (state == Post::Published)
    post_.modify()->date = Wt::WDateTime::currentDateTime();
  render(viewType_);
  transaction.commit();
  // After the commit, so that listeners who read the post find the new state stored.
  announceChange();
}

void PostView::showEdit()
{
  Wt::Dbo::Transaction transaction(session_);
  if (!mayChange()) {
    refuse(transaction);
    return;
  }
  render(Edit);
  transaction.commit();
}

void PostView::saveEdit()
{
  Wt::Dbo::Transaction transaction(session_);
  if (!mayChange()) {
    refuse(transaction);
    return;
  }
  // Noted now, because the flush below stores the post and changes the answer.
  const bool isNew = post_.isTransient();
  Post* post = post_.modify();
  // The fields must be read before `render`, whose `clear` deletes them.
  post->title = titleEdit_->text();
  post->briefSrc = briefEdit_->text();
  post->bodySrc = bodyEdit_->text();
  // What is typed is HTML already, so source and HTML hold the same text: the editor loads the
  // one, the views show the other.
  post->briefHtml = post->briefSrc;
  post->bodyHtml = post->bodySrc;
  if (isNew) {
    session_.add(post_);
    post->date = Wt::WDateTime::currentDateTime();
    post->state = Post::Unpublished;
    post->author = session_.currentUser();
    // Every new post gets its root comment in the same transaction; `render` hands it to the
    // `CommentView` under which the replies hang.
    Wt::Dbo::ptr<Comment> root = session_.add(std::make_unique<Comment>());
    root.modify()->post = post_;
  }
  // Writes the rows first, so that the post has its id and `render` can find the root comment.
  session_.flush();
  newPost_ = false;
  render(viewType_);
  transaction.commit();
  announceChange();
}

void PostView::cancelEdit()
{
  // An unstored post has no other form to go back to, so cancelling removes the view.
  if (post_.isTransient()) {
    removeFromParent();
    return;
  }
  Wt::Dbo::Transaction transaction(session_);
  render(viewType_);
  transaction.commit();
}

void PostView::removePost()
{
  Wt::Dbo::Transaction transaction(session_);
  if (!mayChange()) {
    refuse(transaction);
    return;
  }
  post_.remove();
  transaction.commit();
  PostChanges::committed();
  // Copies what the signal needs: `removeFromParent` destroys this view and its members, and the
  // listeners are told only after that.
  BlogSession& session = session_;
  const Wt::Dbo::ptr<Post> removed = post_;
  removeFromParent();
  session.postsChanged().emit(removed);
}

// Ends the caller's transaction on both paths and may destroy the view, so the caller must return
// at once.
void PostView::refuse(Wt::Dbo::Transaction& transaction)
{
  // Nothing is changed; the view is drawn again for the user logged in now, which takes away
  // the controls he may not use. A post that is not stored (a new one, or one deleted
  // meanwhile) has nothing to show: its view goes.
  if (post_.isTransient()) {
    transaction.commit();
    removeFromParent();
    return;
  }
  render(viewType_);
  transaction.commit();
}

void PostView::announceChange()
{
  // Last in every handler: a listener (the author panel) may destroy this view, so the
  // signal gets a copy of the post, not the member.
  const Wt::Dbo::ptr<Post> post = post_;
  PostChanges::committed();
  session_.postsChanged().emit(post);
}

// The cast is unchecked: the view must sit directly in a container widget. The pointer
// `removeWidget` returns is dropped, which deletes the view.
void PostView::removeFromParent()
{
  // Destroys this view: nothing may touch it afterwards.
  static_cast<Wt::WContainerWidget*>(parent())->removeWidget(this);
}

// The signal reports comments on any post of the session, hence the comparison. The drawn form is
// repainted, which looks up the drawing under the current stamp; the widget form changes only its
// count here.
void PostView::updateCommentCount(Wt::Dbo::ptr<Comment> comment)
{
  if (drawn_) {
    Wt::Dbo::Transaction transaction(session_);
    if (comment->post == post_)
      repaint();
    transaction.commit();
    return;
  }
  if (!commentCount_)
    return;
  Wt::Dbo::Transaction transaction(session_);
  if (comment->post == post_)
    commentCount_->setText(post_->commentCountText());
  transaction.commit();
}
