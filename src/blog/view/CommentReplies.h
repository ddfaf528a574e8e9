#ifndef BLOG_VIEW_COMMENT_REPLIES_H
#define BLOG_VIEW_COMMENT_REPLIES_H

#include "CommentDrawing.h"

#include <Wt/Dbo/ptr.h>
#include <Wt/WJavaScript.h>
#include <Wt/WJavaScriptSlot.h>
#include <Wt/WTemplate.h>

#include <optional>
#include <string>
#include <vector>

class BlogSession;
class Comment;
class CommentThreads;
class CommentView;
class Post;

/// The replies to one comment with all their replies, newest first, drawn as HTML at every
/// rendering instead of being kept as a widget per comment: a page that nobody acts on costs
/// the session this one widget per comment view, whatever the number of comments shown. The
/// HTML is the one a `CommentView` draws, from the same templates, with the same escaping and
/// the same links for the viewer.
///
/// All the replies of a comment look the same to every viewer but for their ages and the edit
/// and delete links: that drawing is shared by the sessions of the process
/// (`CommentDrawingCache`), stamped with the state of the post's comments and their authors'
/// accounts that one small query reads at each rendering, and drawn again from the database
/// when the stamp moved (a comment added, edited or deleted, by any session or process). The
/// ages and the links the viewer's rights allow are written into it for each rendering.
///
/// The links are anchors that carry the comment's id; a click on one reaches the server as one
/// event of this widget. The comment it names then becomes a `CommentView` (with the replies
/// of its own again drawn by a `CommentReplies`), placed among the replies where its HTML was,
/// and the action runs there, with the checks of rights the comment view makes. The replies
/// shown before it stay in this widget, those after it move to a new one placed after the view.
///
/// Lives in a `Wt::WContainerWidget` (the replies container of a comment view). The session
/// must outlive it; the constructor runs inside a transaction of the caller, the rendering
/// outside any (a drawing is read in a session of its own, on a connection of the same pool,
/// taken once this session has given its own back). Database errors propagate as the
/// toolkit's exceptions.
class CommentReplies : public Wt::WTemplate {
public:
  /// What a visitor can do on a comment shown here.
  enum class Action { Reply, Edit, Delete };

  /// All the replies to the stored comment `parent`, as they are when drawn. `parentLevel` is
  /// its level below the root comment: replies nest down to `CommentView::maxReplyLevel`, and
  /// below a comment of that level (without reply links) all deeper ones are listed.
  CommentReplies(BlogSession& session, const Wt::Dbo::ptr<Comment>& parent, int parentLevel);
  ~CommentReplies() override;

  /// The ids of the replies shown at this level, in the order shown.
  std::vector<long long> shownReplies();

  /// Turns the reply shown here with id `commentId`, or the one that holds it among its
  /// replies, into a comment view, down to the comment itself; returns its view, or null
  /// when the comment is not shown here.
  CommentView* open(long long commentId);

  /// Opens the comment with id `commentId` and runs `action` on its view; nothing when it is
  /// not shown here.
  void act(long long commentId, Action action);

  /// Draws all the replies to `parent` (of level `parentLevel`) from `threads` into `drawing`,
  /// as a widget of this class shows them; `commentCount` is the number of comments of the
  /// post (it bounds the walk).
  static void drawAll(CommentDrawing::Builder& drawing, const CommentThreads& threads,
                      const Wt::Dbo::ptr<Comment>& parent, int parentLevel, long long commentCount);

protected:
  void renderTemplate(std::ostream& result) override;

private:
  BlogSession& session_;
  Wt::Dbo::ptr<Post> post_;
  Wt::Dbo::ptr<Comment> parent_;
  int parentLevel_;
  // Set once this widget shows only some of the replies (the rest were opened or moved on).
  std::optional<std::vector<long long>> only_;
  Wt::JSignal<std::string, std::string> acted_;
  Wt::JSlot click_;

  CommentReplies(BlogSession& session, Wt::Dbo::ptr<Post> post, Wt::Dbo::ptr<Comment> parent,
                 int parentLevel, std::vector<long long> only);
  // Every reply at the level below `parent`, in the order shown.
  static std::vector<Wt::Dbo::ptr<Comment>> allReplies(const CommentThreads& threads,
                                                       const Wt::Dbo::ptr<Comment>& parent,
                                                       int parentLevel, long long commentCount);
  static void drawShown(CommentDrawing::Builder& drawing, const CommentThreads& threads,
                        const std::vector<Wt::Dbo::ptr<Comment>>& shown, int parentLevel,
                        long long commentCount);
  std::vector<Wt::Dbo::ptr<Comment>> shownReplies(const CommentThreads& threads) const;
  // The replies shown, for every viewer, read through `reader` (inside its transaction).
  CommentDrawing draw(BlogSession& reader) const;
  // Writes `drawing` for this session's viewer (inside a transaction of the session) and lets
  // the rows go.
  void writeDrawing(std::ostream& result, const CommentDrawing& drawing);
  // Splits this widget at `reply` (shown here), which becomes a view placed after it.
  CommentView* openReply(const Wt::Dbo::ptr<Comment>& reply, const CommentThreads& threads);
  void listen();
  void actFromBrowser(const std::string& commentId, const std::string& action);
};

#endif
