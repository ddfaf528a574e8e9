#ifndef BLOG_VIEW_COMMENT_VIEW_H
#define BLOG_VIEW_COMMENT_VIEW_H

#include "CommentReplies.h"

#include <Wt/Dbo/ptr.h>
#include <Wt/WTemplate.h>

class BlogSession;
class Comment;

namespace Wt {
class WTextArea;
}

/// One comment with all its replies (recursively), or the editor of a comment. The replies are
/// drawn by a `CommentReplies`, which makes a view of this class for each one acted on.
///
/// Shown: the comment's author ("anonymous" without one), its age, its HTML and the links to
/// reply (everybody), to edit (its author and administrators) and to delete (its author and
/// the author of its post; deleting asks first). A deleted comment can be neither edited nor
/// deleted again. The root comment of a post shows only the link to add a comment and the
/// replies. Replies are listed newest first. Replies nest 16 levels deep at most: the last
/// level offers no reply link and lists whatever lies deeper (older data) one after another,
/// each followed by its own replies.
///
/// Editing, saving an edit and deleting check the logged-in user's rights when they run
/// (`BlogRights`); refused, they change nothing and the comment is drawn again for the user
/// logged in now.
///
/// The session must outlive the view; the constructors run inside a transaction of the
/// caller. Database errors propagate as the toolkit's exceptions.
class CommentView : public Wt::WTemplate {
public:
  /// Replies nest this many levels below the root comment at most; replies deeper than that
  /// (which older data may hold) are listed one after another at the last level. Visitors
  /// write the threads, and every rendering walks the widget tree recursively: its depth must
  /// not be theirs to choose.
  static constexpr int maxReplyLevel = 16;

  /// Shows the stored `comment` and its replies.
  CommentView(BlogSession& session, Wt::Dbo::ptr<Comment> comment);
  /// The editor of a new reply to the comment with id `parentId` (loaded now; the toolkit's
  /// `ObjectNotFoundException` when there is none). The reply is stored when saved.
  CommentView(BlogSession& session, long long parentId);
  ~CommentView() override;

  /// Shows the comment (call inside a transaction); its replies are read when drawn.
  void renderView();
  /// Shows the editor with the comment's text.
  void editView();

  /// Runs `action` as its link would: opens a reply editor (where replies may nest), the
  /// editor (for those who may edit), or the question whether to delete (for those who may
  /// delete).
  void run(CommentReplies::Action action);

  /// The comment shown or edited (not stored for a new reply).
  const Wt::Dbo::ptr<Comment>& comment() const { return comment_; }

  /// The widget that draws the replies of the comment shown; null while the editor is.
  CommentReplies* replies() const { return replies_; }

protected:
  void resolveString(const std::string& varName, const std::vector<Wt::WString>& args,
                     std::ostream& result) override;
  void renderTemplate(std::ostream& result) override;

private:
  BlogSession& session_;
  Wt::Dbo::ptr<Comment> comment_;
  Wt::WTextArea* editArea_ = nullptr;
  CommentReplies* replies_ = nullptr;

  void reply();
  /// Stores the editor's text. When that fails (the post was deleted meanwhile, or the
  /// comment changed), the editor stays with its text and says why.
  void save();
  void showSaveFailure();
  void cancel();
  void removeComment();
};

#endif
