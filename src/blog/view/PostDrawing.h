#ifndef BLOG_VIEW_POST_DRAWING_H
#define BLOG_VIEW_POST_DRAWING_H

#include "CommentDrawing.h"

#include <string>

class BlogSession;

/// A post shown in full (title, author, date, texts, comment count, the link to add a comment
/// and all the replies) as every viewer sees it who may not change the post: a
/// `CommentDrawing` whose open places are the comments' ages, their edit and delete links and
/// the link to the author's posts. `PostView` writes it instead of keeping widgets for a post
/// until its viewer acts on it; the sessions of the process share it through
/// `CommentDrawingCache`, found under the key made here and the post's stamp
/// (`DrawingStamps::ofPost`).
///
/// The HTML is the one the widgets of a `PostView` write, without the ids of the elements that
/// need none; the link to add a comment and the links of the replies carry the comment's id
/// and action (`CommentDrawing::writeLink`).
namespace PostDrawing {

/// The key of the drawing of the post `postId` of the database of `session`, shown below
/// `basePath`, in the language of the session that runs.
std::string key(BlogSession& session, long long postId, const std::string& basePath);

/// Draws the post `postId` as stored, read through `reader` (inside its transaction), with its
/// links below `basePath`. Empty when there is no such post. Call it while a session runs (the
/// templates come from its bundles, in its language).
CommentDrawing draw(BlogSession& reader, long long postId, const std::string& basePath);

} // namespace PostDrawing

#endif
