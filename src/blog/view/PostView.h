#ifndef BLOG_VIEW_POST_VIEW_H
#define BLOG_VIEW_POST_VIEW_H

#include <Wt/Dbo/ptr.h>
#include <Wt/WJavaScript.h>
#include <Wt/WJavaScriptSlot.h>
#include <Wt/WSignal.h>
#include <Wt/WTemplate.h>

#include <memory>
#include <string>

class BlogSession;
class Comment;
class CommentThreads;
class Post;

namespace Wt {
namespace Dbo {
class Transaction;
}
class WLineEdit;
class WText;
class WTextArea;
} // namespace Wt

/// One blog post, in one of three modes: the short form with links to the full post, the
/// full form with its comments, or the editor. The post's author (and only he, whatever the
/// roles) gets the buttons to publish or retract, edit and delete it (deleting asks first).
/// After editing the view returns to the last mode it showed other than the editor (the short
/// form for a view made as the editor of a new post).
///
/// Every action checks, when it runs, that the logged-in user is the post's author (for a new
/// post: an administrator and the author it was made for); otherwise it changes nothing and
/// the view is drawn again for the current user. Every change that is stored is announced
/// through the session's `postsChanged()`, after which the view may be gone.
///
/// The full form, for a viewer who may not change the post, is drawn (`PostDrawing`, shared by
/// the sessions of the process and drawn again when the post's stamp moved) and keeps no
/// widgets until the viewer acts on it: a click on a link of a comment (to add, reply, edit or
/// delete) turns it into the widgets of the full form, where the action runs as from its own
/// link, with the same checks of rights.
///
/// The session must outlive the view; the constructor runs inside a transaction of the
/// caller. Database errors propagate as the toolkit's exceptions.
class PostView : public Wt::WTemplate {
public:
  enum RenderType { Brief = 0, Detail = 1, Edit = 2 };

  /// Shows `post` (which may be a new post, not stored yet) below `basePath` (e.g. "/blog/")
  /// in `mode`.
  PostView(BlogSession& session, const std::string& basePath, Wt::Dbo::ptr<Post> post,
           RenderType mode);
  /// The same, with the post's comments taken from `threads`, which a page that shows several
  /// posts reads for all of them at once (they must hold this post's).
  PostView(BlogSession& session, const std::string& basePath, Wt::Dbo::ptr<Post> post,
           RenderType mode, const CommentThreads& threads);
  /// The full form of the stored `post`, drawn, for a viewer who may not change it (whose
  /// rights the caller checked): `stamp` is the post's stamp (`DrawingStamps`) read just now.
  /// The post need not be loaded.
  PostView(BlogSession& session, const std::string& basePath, Wt::Dbo::ptr<Post> post,
           std::string stamp);
  ~PostView() override;

  /// Whether the view is drawn: no widgets until the viewer acts on it.
  bool isDrawn() const { return drawn_; }

  /// Turns a drawn view into the widgets of its full form, as the post is stored now (what a
  /// visitor's action on it does first); nothing for a view that is not drawn. The view of a
  /// post deleted meanwhile stays drawn, and is drawn again (empty).
  void open();

  /// Whether `mode` for the post `post` is drawn for the viewer of `session`.
  static bool drawsFor(BlogSession& session, const Wt::Dbo::ptr<Post>& post, RenderType mode);

  /// Rebuilds the view in `mode`, reading the post's comments again.
  void render(RenderType mode);

  /// The post shown (not stored while a new post is edited, nor after it was deleted).
  const Wt::Dbo::ptr<Post>& post() const { return post_; }
  /// Whether the view edits a new post that was not saved yet.
  bool isNewPost() const { return newPost_; }

protected:
  void resolveString(const std::string& varName, const std::vector<Wt::WString>& args,
                     std::ostream& result) override;
  void renderTemplate(std::ostream& result) override;

private:
  BlogSession& session_;
  std::string basePath_;
  Wt::Dbo::ptr<Post> post_;
  RenderType viewType_;
  bool newPost_;
  bool drawn_ = false;
  // The stamp read with the post for its first rendering; later ones read it again.
  std::string firstStamp_;
  std::unique_ptr<Wt::JSignal<std::string, std::string>> acted_;
  std::unique_ptr<Wt::JSlot> click_;
  Wt::WText* commentCount_ = nullptr;
  Wt::WLineEdit* titleEdit_ = nullptr;
  Wt::WTextArea* briefEdit_ = nullptr;
  Wt::WTextArea* bodyEdit_ = nullptr;
  // Made by the first full-form rendering, so that re-renderings do not listen twice.
  Wt::Signals::connection commentsConnection_;

  void render(RenderType mode, const CommentThreads& threads);
  void showDrawn();
  void writeDrawing(std::ostream& result);
  void actFromBrowser(const std::string& commentId, const std::string& action);
  void publish();
  void retract();
  void showEdit();
  void saveEdit();
  void cancelEdit();
  void removePost();
  void updateCommentCount(Wt::Dbo::ptr<Comment> comment);
  void updateState(int state);
  bool mayChange();
  void refuse(Wt::Dbo::Transaction& transaction);
  void announceChange();
  void removeFromParent();
  std::string postPath() const;
};

#endif
