#ifndef BLOG_VIEW_COMMENT_DRAWING_H
#define BLOG_VIEW_COMMENT_DRAWING_H

#include "BlogRights.h"

#include <Wt/WDateTime.h>

#include <cstddef>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

/// The HTML of some comments as every viewer sees it, with the places left open where it
/// differs: each comment's age (it changes with the clock) and its edit and delete links (they
/// follow the viewer's rights). Drawn once from the database, written for each viewer without
/// reading it again, so that sessions can share it (see `CommentDrawingCache`).
///
/// A finished drawing is immutable and may be written from several threads at once.
class CommentDrawing {
public:
  /// A place left open.
  enum class Place { Age, Edit, Delete };

private:
  struct OpenPlace {
    std::size_t offset; // in the HTML
    Place place;
    long long commentId;
    Wt::WDateTime date;
    BlogRights::CommentFacts facts;
  };

public:
  /// Collects the HTML of a drawing and its open places, in order.
  class Builder {
  public:
    /// Where the HTML shared by every viewer goes.
    std::ostream& html() { return html_; }
    /// Leaves `place` open here, for the comment of id `commentId`, written on `date`, with
    /// the facts its rights are decided on.
    void leave(Place place, long long commentId, const Wt::WDateTime& date,
               const BlogRights::CommentFacts& facts);
    /// The drawing made of what was collected; the builder is spent.
    CommentDrawing finish() &&;

  private:
    std::ostringstream html_;
    std::vector<OpenPlace> places_;
  };

  /// Writes the drawing for `viewer` at the moment `now`: every age as "<time> ago", the links
  /// that the viewer's rights allow.
  void write(std::ostream& out, const BlogRights& viewer, const Wt::WDateTime& now) const;

  /// The memory the drawing holds, about.
  std::size_t bytes() const;

  /// A link that the page turns into an action on the comment: an anchor that carries the
  /// comment's id and `action`, with the message `key` as its text.
  static void writeLink(std::ostream& out, long long commentId, const char* action,
                        const char* key);

private:
  std::string html_;
  std::vector<OpenPlace> places_;
};

#endif
