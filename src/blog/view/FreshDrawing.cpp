/*
 * Serves a drawing from the cache when one is kept under the current stamp, and otherwise makes
 * one in a separate session and keeps it. `writeCurrentDrawing` tries the cache first and falls
 * back to `freshDrawing`; writing always happens in a transaction of the viewer's session.
 */
#include "FreshDrawing.h"

#include "CommentDrawingCache.h"

#include "BlogSession.h"

#include <Wt/Dbo/Transaction.h>

std::shared_ptr<const CommentDrawing>
freshDrawing(Wt::Dbo::SqlConnectionPool& pool, const std::string& key,
             const std::function<std::string(BlogSession&)>& stampOf,
             const std::function<CommentDrawing(BlogSession&)>& draw)
{
  BlogSession reader(pool);
  Wt::Dbo::Transaction transaction(reader);
  // Read first: the drawing made next in this transaction is of this state.
  const std::string stamp = stampOf(reader);
  auto drawing = std::make_shared<const CommentDrawing>(draw(reader));
  transaction.commit();
  // Kept once committed: a drawing of changes that were rolled back would show what never was.
  if (!key.empty())
    CommentDrawingCache::keep(key, stamp, drawing);
  return drawing;
}

void writeCurrentDrawing(BlogSession& session, const std::string& key,
                         const std::string& knownStamp,
                         const std::function<std::string(BlogSession&)>& stampOf,
                         const std::function<CommentDrawing(BlogSession&)>& draw,
                         const std::function<void(const CommentDrawing&)>& write)
{
  if (!key.empty()) {
    Wt::Dbo::Transaction transaction(session);
    // A stamp the caller already knows saves the query; an empty one means it is not known.
    const std::string stamp = knownStamp.empty() ? stampOf(session) : knownStamp;
    if (const auto kept = CommentDrawingCache::find(key, stamp)) {
      write(*kept);
      transaction.commit();
      return;
    }
    // Ends the transaction before the fallback, so that this session gives its connection back
    // before `freshDrawing` takes one from the same pool.
    transaction.commit();
  }
  const std::shared_ptr<const CommentDrawing> drawing =
      freshDrawing(session.connectionPool(), key, stampOf, draw);
  // The drawing was made in another session; `write` still needs a transaction of the viewer's
  // own.
  Wt::Dbo::Transaction transaction(session);
  write(*drawing);
  transaction.commit();
}
