/*
 * Shows one comment as a template widget that switches between a display and an editor by clearing
 * itself and binding the placeholders anew. A reply being written is the same widget around a
 * comment not yet stored, which saving adds to the session. The author, date and contents are read
 * from the row at each rendering, while links and replies are bound as child widgets. Editing,
 * saving and deleting check the acting user's rights again when they run, since the links on the
 * page may date from earlier.
 */
#include "CommentView.h"

#include "BlogRights.h"
#include "DeleteConfirmation.h"
#include "FormattedText.h"

#include "BlogSession.h"
#include "Comment.h"
#include "Post.h"
#include "User.h"

#include <Wt/Dbo/Exception.h>
#include <Wt/Dbo/Transaction.h>
#include <Wt/WContainerWidget.h>
#include <Wt/WPushButton.h>
#include <Wt/WText.h>
#include <Wt/WTextArea.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <vector>

namespace {

// The level of `comment` below its post's root comment (0), counted up to one past the last.
int levelOf(Wt::Dbo::ptr<Comment> comment)
{
  // The count stops one past the last level, which is all the callers need to know and also ends a
  // loop in the parent links. If the last level were 5, a comment at depth 9 would give 6.
  int level = 0;
  while (comment->parent && level <= CommentView::maxReplyLevel) {
    comment = comment->parent;
    ++level;
  }
  return level;
}

std::unique_ptr<Wt::WText> linkText(const char* key)
{
  auto link = std::make_unique<Wt::WText>(Wt::WString::tr(key));
  link->setStyleClass("link");
  return link;
}

} // namespace

CommentView::CommentView(BlogSession& session, Wt::Dbo::ptr<Comment> comment)
    : session_(session), comment_(std::move(comment))
{
  renderView();
}

// Starts a reply to the comment with this id. The new comment exists only in memory until it is
// saved, but its parent and post are set at once because saving and the failure message rely on
// them. Loading the parent needs a transaction held by the caller.
CommentView::CommentView(BlogSession& session, long long parentId) : session_(session)
{
  Wt::Dbo::ptr<Comment> parent = session_.load<Comment>(parentId);
  comment_ = Wt::Dbo::make_ptr<Comment>();
  comment_.modify()->parent = parent;
  comment_.modify()->post = parent->post;
  editView();
}

CommentView::~CommentView() = default;

// Reads rows without opening a transaction, so the caller must hold one. Clearing destroys the
// child widgets, hence the pointer to the replies is reset with it.
void CommentView::renderView()
{
  clear();
  replies_ = nullptr;
  const bool isRoot = !comment_->parent;
  setTemplateText(tr(isRoot ? "blog-root-comment" : "blog-comment"));
  bindEmpty("collapse-expand");

  const int level = levelOf(comment_);
  // A comment at the last level still shows the replies below it, but offers no link to add
  // another.
  if (level < maxReplyLevel) {
    auto* replyLink = bindWidget("reply", linkText(isRoot ? "comment-add" : "comment-reply"));
    replyLink->clicked().connect(this, &CommentView::reply);
  } else {
    bindEmpty("reply");
  }

  const BlogRights rights = BlogRights::ofViewer(session_);
  if (rights.mayEdit(comment_)) {
    auto* edit = bindWidget("edit", linkText("comment-edit"));
    edit->clicked().connect(this, &CommentView::editView);
  } else {
    bindEmpty("edit");
  }
  if (rights.mayDelete(comment_)) {
    bindNew<DeleteConfirmation>("delete", DeleteConfirmation::Trigger::Link, tr("comment-delete"),
                                tr("delete-comment-question"))
        ->confirmed()
        .connect(this, &CommentView::removeComment);
  } else {
    bindEmpty("delete");
  }

  // The replies are drawn as HTML until the visitor acts on one of them.
  auto children = std::make_unique<Wt::WContainerWidget>();
  // A comment past the last level gets an empty container: its replies already stand beside it in
  // the list of the last level's comment.
  if (level <= maxReplyLevel)
    replies_ = children->addNew<CommentReplies>(session_, comment_, level);
  bindWidget("children", std::move(children));
}

// Does what a click on the view's own link would do. An action whose link is not bound, because of
// the level or the viewer's rights, has no effect for replying and deleting; editing makes its own
// check.
void CommentView::run(CommentReplies::Action action)
{
  switch (action) {
  case CommentReplies::Action::Reply:
    if (resolveWidget("reply"))
      reply();
    break;
  case CommentReplies::Action::Edit:
    editView();
    break;
  case CommentReplies::Action::Delete:
    // Only asks the question; the comment is deleted when the visitor confirms.
    if (auto* confirmation = dynamic_cast<DeleteConfirmation*>(resolveWidget("delete")))
      confirmation->ask();
    break;
  }
}

void CommentView::editView()
{
  Wt::Dbo::Transaction transaction(session_);
  // A new reply is anybody's to write; a stored comment only its editors'.
  if (!comment_.isTransient() && !BlogRights::ofActingUser(session_).mayEdit(comment_)) {
    renderView();
    transaction.commit();
    return;
  }
  // Destroys the display with its replies widget, so the pointer to it must not survive this step.
  clear();
  replies_ = nullptr;
  setTemplateText(tr("blog-edit-comment"));
  // The editor gets the source text, while the display writes the HTML kept beside it.
  editArea_ = bindNew<Wt::WTextArea>("area", comment_->textSource);
  editArea_->setFocus(true);
  bindNew<Wt::WPushButton>("save", tr("save"))->clicked().connect(this, &CommentView::save);
  bindNew<Wt::WPushButton>("cancel", tr("cancel"))->clicked().connect(this, &CommentView::cancel);
  bindEmpty("failure");
  transaction.commit();
}

void CommentView::resolveString(const std::string& varName, const std::vector<Wt::WString>& args,
                                std::ostream& result)
{
  // These values are resolved while the template renders, so they need no widgets and the age is
  // computed afresh each time.
  if (varName == "author") {
    const Wt::WString name =
        comment_->author ? comment_->author->name : Wt::WString::fromUTF8("anonymous");
    FormattedText::write(result, name, Wt::TextFormat::Plain);
  } else if (varName == "date") {
    const Wt::WString age =
        comment_->date.timeTo(Wt::WDateTime::currentDateTime(), std::chrono::seconds(1)) + " ago";
    FormattedText::write(result, age, Wt::TextFormat::Plain);
  } else if (varName == "contents") {
    FormattedText::write(result, comment_->textHtml, Wt::TextFormat::XHTML);
  } else {
    WTemplate::resolveString(varName, args, result);
  }
}

void CommentView::renderTemplate(std::ostream& result)
{
  // Resolving the placeholders may load the comment and its author, so the transaction has to span
  // the whole rendering. The purge comes last, or the row would be loaded again.
  Wt::Dbo::Transaction transaction(session_);
  WTemplate::renderTemplate(result);
  // Idle sessions keep no comment texts in memory; the row is read again when needed.
  comment_.purge();
  transaction.commit();
}

void CommentView::reply()
{
  Wt::Dbo::Transaction transaction(session_);
  // The cast relies on the display being bound, which holds when the reply link exists. The editor
  // goes in front of the existing replies, where the newest one belongs.
  auto* children = static_cast<Wt::WContainerWidget*>(resolveWidget("children"));
  children->insertWidget(0, std::make_unique<CommentView>(session_, comment_ ? comment_.id() : -1));
  transaction.commit();
}

void CommentView::save()
{
  // Must be read before the comment is added to the session, because it no longer counts as
  // transient afterwards.
  const bool isNew = comment_.isTransient();
  try {
    Wt::Dbo::Transaction transaction(session_);
    // A refused edit shows the comment as it is.
    if (isNew || BlogRights::ofActingUser(session_).mayEdit(comment_)) {
      // The text, date and author are written in one transaction, so a new comment is never stored
      // without its date.
      comment_.modify()->updateText(editArea_->text());
      if (isNew) {
        session_.add(comment_);
        comment_.modify()->date = Wt::WDateTime::currentDateTime();
        comment_.modify()->author = session_.currentUser();
      }
    }
    transaction.commit();
  } catch (const Wt::Dbo::Exception&) {
    // The failed transaction left nothing behind: the editor keeps the text for another try.
    showSaveFailure();
    // Returning here leaves the editor and its text area in place.
    return;
  }
  // Listeners are told only after the comment is committed, and an error from them or from the
  // display is not reported as a failed save. Edits emit no signal.
  Wt::Dbo::Transaction transaction(session_);
  if (isNew)
    session_.commentsChanged().emit(comment_);
  renderView();
  transaction.commit();
}

// Another visitor deleted the post (or the comment, or changed it) while this one wrote.
void CommentView::showSaveFailure()
{
  Wt::Dbo::Transaction transaction(session_);
  const long long postId = comment_->post.id();
  const bool postExists = session_.query<long long>("select count(1) from post")
                              .where("id = ?")
                              .bind(postId)
                              .resultValue() != 0;
  // Fetches the current row, so that the next attempt starts from its present version and not from
  // the one that just failed. The visitor's text is not lost, as it lives in the text area.
  if (!comment_.isTransient())
    comment_.reread();
  transaction.commit();
  // Binding to the same name replaces the message of an earlier attempt.
  auto* failure =
      bindNew<Wt::WText>("failure", tr(postExists ? "comment-try-again" : "comment-post-gone"));
  failure->setStyleClass("help-block text-danger");
  failure->setAttributeValue("role", "alert");
}

// For a stored comment the typed text is dropped and the display returns. For a new one the
// removal destroys this widget, so it must stay the last statement.
void CommentView::cancel()
{
  if (!comment_.isTransient()) {
    Wt::Dbo::Transaction transaction(session_);
    renderView();
    transaction.commit();
    return;
  }
  // The new reply was never stored: the editor goes away (and with it this object).
  static_cast<Wt::WContainerWidget*>(parent())->removeWidget(this);
}

void CommentView::removeComment()
{
  Wt::Dbo::Transaction transaction(session_);
  // Rights may have changed between showing the question and confirming it; a refusal only redraws
  // the comment.
  if (!BlogRights::ofActingUser(session_).mayDelete(comment_)) {
    renderView();
    transaction.commit();
    return;
  }
  // The row is modified and not removed, so the replies keep their parent.
  comment_.modify()->markDeleted();
  renderView();
  transaction.commit();
}
