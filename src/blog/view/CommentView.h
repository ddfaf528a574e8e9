#ifndef BLOG_VIEW_COMMENT_VIEW_H
#define BLOG_VIEW_COMMENT_VIEW_H

#include <Wt/Dbo/ptr.h>
#include <Wt/WTemplate.h>

class BlogSession;
class Comment;
class CommentThreads;

namespace Wt {
class WTextArea;
}

/// One comment with all its replies (recursively), or the editor of a comment.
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
  /// Shows the stored `comment` and its replies.
  CommentView(BlogSession& session, Wt::Dbo::ptr<Comment> comment);
  /// The same, with the replies taken from `threads` (which must hold the comment's post).
  CommentView(BlogSession& session, Wt::Dbo::ptr<Comment> comment, const CommentThreads& threads);
  /// The editor of a new reply to the comment with id `parentId` (loaded now; the toolkit's
  /// `ObjectNotFoundException` when there is none). The reply is stored when saved.
  CommentView(BlogSession& session, long long parentId);
  ~CommentView() override;

  /// Shows the comment, reading its replies again (call inside a transaction).
  void renderView();
  /// Shows the editor with the comment's text.
  void editView();

protected:
  void resolveString(const std::string& varName, const std::vector<Wt::WString>& args,
                     std::ostream& result) override;
  void renderTemplate(std::ostream& result) override;

private:
  BlogSession& session_;
  Wt::Dbo::ptr<Comment> comment_;
  Wt::WTextArea* editArea_ = nullptr;

  void renderView(const CommentThreads& threads);
  void reply();
  /// Stores the editor's text. When that fails (the post was deleted meanwhile, or the
  /// comment changed), the editor stays with its text and says why.
  void save();
  void showSaveFailure();
  void cancel();
  void removeComment();
};

#endif
