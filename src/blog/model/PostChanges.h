#ifndef BLOG_MODEL_POST_CHANGES_H
#define BLOG_MODEL_POST_CHANGES_H

#include <cstdint>

/// A process-wide count of committed changes to posts (created, edited, published,
/// retracted, deleted), from any session. What is built from posts for every reader (the
/// feed) remembers the count it was built at and is built again once the count moved.
///
/// Call `committed()` after the transaction that changed a post has committed, never before:
/// a reader that builds between the bump and the commit would keep the old posts under the
/// new count. Thread safe (one atomic).
namespace PostChanges {

std::uint64_t generation();
void committed();

} // namespace PostChanges

#endif
