#ifndef WT_DBO_COLLECTION_H
#define WT_DBO_COLLECTION_H

#include <Wt/Dbo/Field.h>

#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace Wt {
namespace Dbo {

class Session;
template <class Result> class Query;

namespace detail {
class MetaDboBase;
}

/// A collection of query results: the many side of a relation of a mapped object (see
/// `hasMany()`), or the result of `Query::resultList()`.
///
/// A collection is a live view, not a copy: every iteration runs its query (after flushing
/// the session), and `size()` runs a counting query. Both need an active transaction. A
/// relation collection of an object that is not stored or not in a session is empty.
///
/// `insert()` and `erase()` change the relation; they are only for the collection member of
/// an object held by a ptr (`post.modify()->comments.insert(comment)`).
template <class C> class collection {
public:
  using value_type = C;
  using size_type = std::size_t;

  /// An input iterator over one run of the query; the rows are read when iteration begins.
  class const_iterator {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = C;
    using difference_type = std::ptrdiff_t;
    using pointer = const C*;
    using reference = const C&;

    const_iterator() = default;

    reference operator*() const { return (*rows_)[index_]; }
    pointer operator->() const { return &(*rows_)[index_]; }
    const_iterator& operator++()
    {
      ++index_;
      return *this;
    }
    const_iterator operator++(int)
    {
      auto copy = *this;
      ++index_;
      return copy;
    }
    bool operator==(const const_iterator& other) const
    {
      return atEnd() == other.atEnd() && (atEnd() || index_ == other.index_);
    }
    bool operator!=(const const_iterator& other) const { return !(*this == other); }

  private:
    friend class collection;
    explicit const_iterator(std::shared_ptr<const std::vector<C>> rows) : rows_(std::move(rows)) {}
    bool atEnd() const { return !rows_ || index_ >= rows_->size(); }

    std::shared_ptr<const std::vector<C>> rows_;
    std::size_t index_ = 0;
  };
  using iterator = const_iterator;

  /// An empty collection.
  collection();
  ~collection();
  collection(const collection& other);
  collection& operator=(const collection& other);

  const_iterator begin() const;
  const_iterator end() const { return const_iterator(); }

  /// The number of rows (a counting query).
  size_type size() const;
  bool empty() const { return size() == 0; }

  /// The first row; a null value when there is none.
  C front() const;

  /// A query for the collection's rows, to which further conditions and an order can be
  /// added (`post->comments.find().where("parent_id is null")`).
  Query<C> find() const;

  /// Adds an object to the relation. Many-to-one: sets the object's `belongsTo()` to the
  /// owner (adding the object to the owner's session when it is in none). Many-to-many:
  /// inserts the join row (flushing both objects first; needs an active transaction).
  void insert(C value);

  /// Removes an object from the relation: clears its `belongsTo()`, or deletes the join row.
  void erase(C value);

  // For the mapping layer: turns this collection into a query result or a relation.
  void setQuery(const Query<C>& query);
  struct Relation {
    Session* session = nullptr;
    RelationType type = ManyToOne;
    std::string name;                     // belongsTo() name or join table
    detail::MetaDboBase* owner = nullptr; // observes the owning object's record
    std::string ownerTable;
    std::function<void(const C&, bool)> link; // many-to-one: set or clear the belongsTo()
  };
  void setRelation(Relation relation);

private:
  std::unique_ptr<Query<C>> query_;
  Relation relation_;
  bool isRelation_ = false;

  Query<C> relationQuery() const;
  bool relationIsEmpty() const;
};

} // namespace Dbo
} // namespace Wt

#endif

#include <Wt/Dbo/Dbo.h>
