/*
 * Draws the replies to one comment as plain HTML and turns a single reply into a live view once a
 * visitor acts on it. Rendering walks the thread with an explicit stack over the parts of the
 * comment template, and the result is then completed for the viewer. A click travels from the
 * browser signal to an action, which searches the thread for the comment and opens it level by
 * level, splitting the widget around each new view. Drawing and opening take the replies of this
 * level from the same function, so a change to its order or filter affects both.
 */
#include "CommentReplies.h"

#include "BlogRights.h"
#include "CommentDrawing.h"
#include "CommentView.h"
#include "FormattedText.h"
#include "FreshDrawing.h"
#include "TemplateParts.h"

#include "BlogSession.h"
#include "Comment.h"
#include "CommentThreads.h"
#include "DrawingStamps.h"
#include "IdNumber.h"
#include "Post.h"
#include "User.h"

#include <Wt/Dbo/Transaction.h>
#include <Wt/WContainerWidget.h>
#include <Wt/WLocale.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace {

// The key of the drawing of all the replies to the comment `commentId` of the database of
// `session`, in the viewer's language.
std::string drawingKey(BlogSession& session, long long commentId)
{
  // The pool's address keeps two databases in one process apart, while sessions on the same pool
  // get the same key. The locale is part of it because the link texts are localized messages: for
  // comment 12 in the locale "en" the key ends in "/12/en".
  std::ostringstream key;
  key << &session.connectionPool() << '/' << commentId << '/'
      << Wt::WLocale::currentLocale().name();
  return key.str();
}

// The replies below `comment` as the last level lists them: newest first, each followed by its
// own; at most `limit` of them (which also ends a loop in the rows).
std::vector<Wt::Dbo::ptr<Comment>>
listedBelow(const CommentThreads& threads, const Wt::Dbo::ptr<Comment>& comment, std::size_t limit)
{
  // The pending replies form a stack. They come oldest first, so taking from the back yields the
  // newest: with replies 1 and 2, and 3 a reply to 2, the list becomes 2, 3, 1.
  std::vector<Wt::Dbo::ptr<Comment>> listed;
  const std::vector<Wt::Dbo::ptr<Comment>>& replies = threads.replies(comment);
  std::vector<Wt::Dbo::ptr<Comment>> pending(replies.begin(), replies.end());
  while (!pending.empty() && listed.size() < limit) {
    listed.push_back(pending.back());
    pending.pop_back();
    const std::vector<Wt::Dbo::ptr<Comment>>& below = threads.replies(listed.back());
    pending.insert(pending.end(), below.begin(), below.end());
  }
  return listed;
}

} // namespace

CommentReplies::CommentReplies(BlogSession& session, const Wt::Dbo::ptr<Comment>& parent,
                               int parentLevel)
    : session_(session), post_(parent->post), parent_(parent), parentLevel_(parentLevel),
      acted_(this, "act")
{
  listen();
}

// Makes the widget for the later part of a split: the list of ids is set from the start, so it
// never shows all the replies.
CommentReplies::CommentReplies(BlogSession& session, Wt::Dbo::ptr<Post> post,
                               Wt::Dbo::ptr<Comment> parent, int parentLevel,
                               std::vector<long long> only)
    : session_(session), post_(std::move(post)), parent_(std::move(parent)),
      parentLevel_(parentLevel), only_(std::move(only)), acted_(this, "act")
{
  listen();
}

CommentReplies::~CommentReplies() = default;

void CommentReplies::listen()
{
  // The handler runs in the browser and reads the comment's id and the action from the clicked
  // element, so one signal serves the links of all the comments drawn here.
  click_.setJavaScript(CommentDrawing::clickScript(acted_.createCall(
      "a.getAttribute('data-comment')", "a.getAttribute('data-comment-action')")));
  clicked().connect(click_);
  acted_.connect(this, &CommentReplies::actFromBrowser);
}

std::vector<Wt::Dbo::ptr<Comment>> CommentReplies::allReplies(const CommentThreads& threads,
                                                              const Wt::Dbo::ptr<Comment>& parent,
                                                              int parentLevel,
                                                              long long commentCount)
{
  // A comment at the last level has no deeper nesting below it, so its whole subtree is flattened
  // into one list. The post's comment count is a sufficient limit, since no subtree can hold more.
  if (parentLevel >= CommentView::maxReplyLevel)
    return listedBelow(threads, parent, static_cast<std::size_t>(commentCount));
  const std::vector<Wt::Dbo::ptr<Comment>>& oldestFirst = threads.replies(parent);
  return std::vector<Wt::Dbo::ptr<Comment>>(oldestFirst.rbegin(), oldestFirst.rend());
}

std::vector<Wt::Dbo::ptr<Comment>> CommentReplies::shownReplies(const CommentThreads& threads) const
{
  // The full list is computed first and filtered afterwards, so the order shown comes from the
  // thread and not from the stored ids. An id whose reply is no longer in the thread simply drops
  // out.
  std::vector<Wt::Dbo::ptr<Comment>> replies =
      allReplies(threads, parent_, parentLevel_, threads.count(post_));
  // This tests whether a list was set, not whether it has entries: after a split at the first
  // reply the list is set but empty, and the widget shows nothing.
  if (!only_)
    return replies;
  std::vector<Wt::Dbo::ptr<Comment>> shown;
  for (const Wt::Dbo::ptr<Comment>& reply : replies)
    if (std::find(only_->begin(), only_->end(), reply.id()) != only_->end())
      shown.push_back(reply);
  return shown;
}

std::vector<long long> CommentReplies::shownReplies()
{
  Wt::Dbo::Transaction transaction(session_);
  std::vector<long long> ids;
  for (const Wt::Dbo::ptr<Comment>& reply : shownReplies(CommentThreads(session_, {post_})))
    ids.push_back(reply.id());
  transaction.commit();
  return ids;
}

void CommentReplies::renderTemplate(std::ostream& result)
{
  // Only the whole replies of a comment are the same for every viewer.
  writeCurrentDrawing(
      session_, only_ ? std::string() : drawingKey(session_, parent_.id()), std::string(),
      [&](BlogSession& reader) { return DrawingStamps::ofThread(reader, post_.id()); },
      [&](BlogSession& reader) { return draw(reader); },
      [&](const CommentDrawing& drawing) { writeDrawing(result, drawing); });
}

void CommentReplies::writeDrawing(std::ostream& result, const CommentDrawing& drawing)
{
  // The viewer's rights and the clock are read at each rendering, so a drawing made earlier still
  // gets current links and ages.
  drawing.write(result, BlogRights::ofViewer(session_), Wt::WDateTime::currentDateTime());
  // Idle sessions keep no comment or post texts in memory; the rows are read again when needed.
  parent_.purge();
  post_.purge();
}

CommentDrawing CommentReplies::draw(BlogSession& reader) const
{
  CommentDrawing::Builder drawing;
  // The post is looked up again by id because a Dbo pointer belongs to the session that loaded it,
  // and this drawing is read through another one. If the post is gone, the drawing stays empty.
  const Wt::Dbo::ptr<Post> post =
      reader.find<Post>().where("id = ?").bind(post_.id()).resultValue();
  if (post) {
    const CommentThreads threads(reader, {post});
    drawShown(drawing, threads, shownReplies(threads), parentLevel_, threads.count(post_));
  }
  return std::move(drawing).finish();
}

void CommentReplies::drawAll(CommentDrawing::Builder& drawing, const CommentThreads& threads,
                             const Wt::Dbo::ptr<Comment>& parent, int parentLevel,
                             long long commentCount)
{
  drawShown(drawing, threads, allReplies(threads, parent, parentLevel, commentCount), parentLevel,
            commentCount);
}

void CommentReplies::drawShown(CommentDrawing::Builder& drawing, const CommentThreads& threads,
                               const std::vector<Wt::Dbo::ptr<Comment>>& shown, int parentLevel,
                               long long commentCount)
{
  // The parts alternate: even indexes hold literal HTML, odd ones the name of a placeholder. A
  // name not handled below writes nothing.
  const std::vector<std::string> parts = templateParts("blog-comment");
  std::ostream& html = drawing.html();

  // Depth first without recursion: a comment is written up to its replies, its replies follow
  // (newest first), then the rest of the comment. Each comment is met once. The levels are
  // those of the comment views: below the last one, replies are listed in it.
  constexpr int last = CommentView::maxReplyLevel;
  // A comment still to be written, or the rest of one: the part is the index in the template to
  // continue from, and zero means the comment has not been started.
  struct Step {
    Wt::Dbo::ptr<Comment> comment;
    std::size_t part;
    int level;
  };
  std::vector<Step> steps;
  // One past the last level marks comments that are listed flat. They get no reply link and an
  // empty children element, because the list they stand in already contains their own replies.
  const int shownLevel = parentLevel < last ? parentLevel + 1 : last + 1;
  // Pushed in reverse so that the first reply to show ends up on top of the stack.
  for (auto reply = shown.rbegin(); reply != shown.rend(); ++reply)
    steps.push_back({*reply, 0, shownLevel});
  // Counts down the nested replies that may still be pushed, so that a loop in the parent links
  // cannot keep the walk running forever.
  auto budget = static_cast<std::size_t>(commentCount);

  while (!steps.empty()) {
    // This must be a copy: the pop below destroys the element, and later pushes may move the
    // stack's storage.
    const Step step = steps.back();
    steps.pop_back();
    const Comment& comment = *step.comment;
    const long long id = step.comment.id();
    // A step resumed in the middle of the template comes back after its replies were written, so
    // the element opened for them is closed here.
    if (step.part > 0)
      html << "</div>";
    for (std::size_t i = step.part; i < parts.size(); ++i) {
      if (i % 2 == 0) {
        html << parts[i];
        continue;
      }
      const std::string& name = parts[i];
      if (name == "author") {
        FormattedText::write(
            html, comment.author ? comment.author->name : Wt::WString::fromUTF8("anonymous"),
            Wt::TextFormat::Plain);
      } else if (name == "date") {
        drawing.leave(CommentDrawing::Place::Age, id, comment.date, {});
      } else if (name == "contents") {
        FormattedText::write(html, comment.textHtml, Wt::TextFormat::XHTML);
      } else if (name == "reply") {
        if (step.level < last)
          CommentDrawing::writeLink(html, id, "reply", "comment-reply");
      } else if (name == "edit") {
        drawing.leave(CommentDrawing::Place::Edit, id, {}, BlogRights::factsOf(step.comment));
      } else if (name == "delete") {
        drawing.leave(CommentDrawing::Place::Delete, id, {}, BlogRights::factsOf(step.comment));
      } else if (name == "children") {
        // The rest of this comment is pushed before its replies, so it lies under them and is
        // resumed only when they are all written.
        html << "<div>";
        steps.push_back({step.comment, i + 1, step.level});
        if (step.level < last) {
          // Replies come oldest first and go on the stack in that order, which leaves the newest
          // on top to be written first.
          for (const Wt::Dbo::ptr<Comment>& reply : threads.replies(step.comment)) {
            if (budget == 0)
              break;
            --budget;
            steps.push_back({reply, 0, step.level + 1});
          }
        } else if (step.level == last) {
          const std::vector<Wt::Dbo::ptr<Comment>> listed =
              listedBelow(threads, step.comment, budget);
          // The list was limited to the budget, so this subtraction cannot wrap below zero.
          budget -= listed.size();
          for (auto reply = listed.rbegin(); reply != listed.rend(); ++reply)
            steps.push_back({*reply, 0, last + 1});
        }
        // Leaves the template here; the step pushed above continues with the part after the
        // placeholder.
        break;
      }
    }
  }
}

CommentView* CommentReplies::open(long long commentId)
{
  Wt::Dbo::Transaction transaction(session_);
  const CommentThreads threads(session_, {post_});
  // The comment among the replies below this widget's comment, each reply met noting its
  // parent; every comment of the post is met at most once.
  std::unordered_map<long long, Wt::Dbo::ptr<Comment>> parentOf;
  std::vector<Wt::Dbo::ptr<Comment>> pending{parent_};
  Wt::Dbo::ptr<Comment> found;
  while (!pending.empty() && !found) {
    const Wt::Dbo::ptr<Comment> comment = pending.back();
    pending.pop_back();
    for (const Wt::Dbo::ptr<Comment>& reply : threads.replies(comment)) {
      // A reply already met is skipped, which ends the search even when the rows contain a loop
      // and keeps the first parent noted for it.
      if (!parentOf.emplace(reply.id(), comment).second)
        continue;
      if (reply.id() == commentId) {
        found = reply;
        break;
      }
      pending.push_back(reply);
    }
  }
  // From the comment up to the reply at this level, then down again: each view made here
  // draws its replies with a widget of this class, which opens the next one.
  std::vector<Wt::Dbo::ptr<Comment>> chain;
  // The chain runs from the comment up to the reply shown in this widget, so its back is the first
  // to open. It stays empty when nothing was found.
  for (Wt::Dbo::ptr<Comment> c = found; c && c.id() != parent_.id(); c = parentOf[c.id()])
    chain.push_back(c);
  // Below the last level the comment is listed in the last level's comment.
  const auto nested =
      static_cast<std::size_t>(std::max(CommentView::maxReplyLevel - parentLevel_, 0));
  // Keeps only the ancestors that have a nested level, plus the comment itself. If two levels
  // remain and the path down is A, B, C, D, the chain D, C, B, A becomes D, B, A: A and B are
  // opened in turn, then D from the flat list in B.
  if (chain.size() > nested) {
    chain.erase(chain.begin(), chain.end() - static_cast<std::ptrdiff_t>(nested));
    chain.insert(chain.begin(), found);
  }
  CommentView* view = nullptr;
  // Each view opened supplies the widget that must show the next comment of the chain; the same
  // thread data serves every level.
  for (CommentReplies* level = this; level && !chain.empty(); chain.pop_back()) {
    view = level->openReply(chain.back(), threads);
    level = view ? view->replies() : nullptr;
  }
  // Something is left when a level could not be opened, and the view reached so far is not the
  // comment asked for.
  if (!chain.empty())
    view = nullptr;
  transaction.commit();
  return view;
}

CommentView* CommentReplies::openReply(const Wt::Dbo::ptr<Comment>& reply,
                                       const CommentThreads& threads)
{
  auto* container = dynamic_cast<Wt::WContainerWidget*>(parent());
  // Taken before the stored ids are replaced below, since they decide what is shown.
  const std::vector<Wt::Dbo::ptr<Comment>> shown = shownReplies(threads);
  const auto at = std::find(shown.begin(), shown.end(), reply);
  if (!container || at == shown.end())
    return nullptr;
  // This widget keeps the replies before the one opened, a new one takes those after it.
  only_.emplace();
  // With 9, 7 and 5 shown and 7 opened, this widget keeps 9, the new one gets 5 and the view
  // stands between them.
  for (auto before = shown.begin(); before != at; ++before)
    only_->push_back(before->id());
  std::vector<long long> after;
  for (auto rest = at + 1; rest != shown.end(); ++rest)
    after.push_back(rest->id());
  // The ids are plain data that the toolkit does not watch, so the new rendering has to be
  // requested.
  repaint();
  const int index = container->indexOf(this);
  if (!after.empty())
    container->insertWidget(index + 1,
                            std::unique_ptr<CommentReplies>(new CommentReplies(
                                session_, post_, parent_, parentLevel_, std::move(after))));
  // Inserted at the same index as the widget for the later replies, which moves that one behind
  // the view.
  return container->insertWidget(index + 1, std::make_unique<CommentView>(session_, reply));
}

void CommentReplies::act(long long commentId, Action action)
{
  if (CommentView* view = open(commentId))
    view->run(action);
}

void CommentReplies::actFromBrowser(const std::string& commentId, const std::string& action)
{
  // The arguments come from the browser and can be any text: an id that does not parse ends the
  // call, and an unknown action does nothing.
  long long id = -1;
  try {
    id = parseIdNumber(commentId);
  } catch (const std::exception&) {
    return;
  }
  if (action == "reply")
    act(id, Action::Reply);
  else if (action == "edit")
    act(id, Action::Edit);
  else if (action == "delete")
    act(id, Action::Delete);
}
