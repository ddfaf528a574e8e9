#ifndef BLOG_MODEL_BLOG_SCHEMA_H
#define BLOG_MODEL_BLOG_SCHEMA_H

#include <Wt/Dbo/Session.h>

#include <string>
#include <vector>

/// The blog's schema beyond what the mapping of its classes makes: the indexes that keep pages
/// as cheap on a large blog as on a small one (comments by post and by parent, posts by state
/// and date, remember-me tokens by hash and by account), and the unique indexes that let no two
/// accounts share a login name or an OAuth identity (a provider and its id; accounts without a name
/// or identity are not counted).
///
/// Each function runs in its own (possibly nested) transaction of `session`, whose blog
/// classes must be mapped; database errors propagate as the toolkit's exceptions.
namespace BlogSchema {

/// On PostgreSQL, the notification channel that a trigger on the posts notifies with every
/// committed change to them, so that other processes can drop what they built from posts.
constexpr const char* kPostChannel = "blog_posts";

/// Whether the database has the blog's tables.
bool exists(Wt::Dbo::Session& session);

/// Creates the tables and every index on a new database (on PostgreSQL also the trigger of
/// `kPostChannel`). Throws `Wt::Dbo::Exception` naming
/// the first table that exists already.
void create(Wt::Dbo::Session& session);

/// Gives a database made by an older version what it lacks: the token table's column for the
/// expiry of replaced tokens, the trigger of `kPostChannel` on PostgreSQL, the lookup indexes,
/// and each
/// unique index when no two accounts hold what it makes unique. Returns one line for each
/// unique index that could not be made, naming the names (or identities) held more than once;
/// lookups by them find the oldest of those accounts. Empty when all is in place.
std::vector<std::string> update(Wt::Dbo::Session& session);

} // namespace BlogSchema

#endif
