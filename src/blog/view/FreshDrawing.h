#ifndef BLOG_VIEW_FRESH_DRAWING_H
#define BLOG_VIEW_FRESH_DRAWING_H

#include "CommentDrawing.h"

#include <Wt/Dbo/SqlConnectionPool.h>

#include <functional>
#include <memory>
#include <string>

class BlogSession;

/// Draws from the rows as they are stored now, in a session of its own on a connection of
/// `pool` (which has nothing loaded: what the caller's session holds may be older than the
/// rows, and a drawing must be of the rows at its stamp). In one transaction, `stampOf` reads the
/// stamp first and `draw` draws; once committed, the drawing is kept in `CommentDrawingCache`
/// under `key` and that stamp (not kept for an empty key). Call it while the caller's session
/// holds no connection of its own (outside its transactions). Database errors propagate as the
/// toolkit's exceptions, and nothing is kept then.
std::shared_ptr<const CommentDrawing>
freshDrawing(Wt::Dbo::SqlConnectionPool& pool, const std::string& key,
             const std::function<std::string(BlogSession&)>& stampOf,
             const std::function<CommentDrawing(BlogSession&)>& draw);

/// Writes, for the viewer of `session`, the drawing under `key` as the rows are now: the one kept
/// under the stamp `stampOf` reads in a transaction of `session` (or `knownStamp`, when the
/// caller read it just now), written by `write` in that same transaction; otherwise one drawn
/// by `freshDrawing`, written in a new transaction of `session`. An empty key is never kept:
/// its drawing is always made afresh. Call it outside the transactions of `session`.
void writeCurrentDrawing(BlogSession& session, const std::string& key,
                         const std::string& knownStamp,
                         const std::function<std::string(BlogSession&)>& stampOf,
                         const std::function<CommentDrawing(BlogSession&)>& draw,
                         const std::function<void(const CommentDrawing&)>& write);

#endif
