#ifndef BLOG_VIEW_COMMENT_DRAWING_CACHE_H
#define BLOG_VIEW_COMMENT_DRAWING_CACHE_H

#include "CommentDrawing.h"

#include <cstddef>
#include <memory>
#include <string>

/// The drawings of posts and comment threads that the sessions of this process share, each under
/// a key (what was drawn, for which language) and the stamp of the database it was drawn from. A
/// drawing is found only under the stamp it was kept with: whoever asks reads the stamp from
/// the database first (in the transaction it would draw in), so a change committed by any
/// session or process is never hidden by an older drawing.
///
/// Holds at most `capacity()` bytes of drawings (and 512 of them); the least recently asked for
/// go first.
/// Thread safe.
namespace CommentDrawingCache {

/// The drawing kept under `key` and `stamp`; null when there is none, or only one of another
/// stamp (which is dropped then).
std::shared_ptr<const CommentDrawing> find(const std::string& key, const std::string& stamp);

/// Keeps `drawing` under `key` and `stamp`, in place of what `key` held. A drawing larger than
/// the capacity is not kept.
void keep(const std::string& key, const std::string& stamp,
          std::shared_ptr<const CommentDrawing> drawing);

/// The bytes of drawings kept at most (8 MB).
std::size_t capacity();

/// The bytes of the drawings kept now.
std::size_t size();

/// Drops every drawing.
void clear();

} // namespace CommentDrawingCache

#endif
