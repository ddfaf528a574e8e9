#ifndef BLOG_VIEW_COMMENT_DRAWING_H
#define BLOG_VIEW_COMMENT_DRAWING_H

#include "BlogRights.h"

#include <Wt/WDateTime.h>

#include <cstddef>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

/// The HTML of a post or of some comments as every viewer sees it, with the places left open
/// where it differs: each comment's age (it changes with the clock), its edit and delete links
/// (they follow the viewer's rights) and the start tags of links to internal paths (their
/// address follows the viewer's entry point, and the page's runtime takes a click on one as a
/// path change only from an element with a key of the viewer's session). Drawn once from the
/// database, written for each viewer without reading it again, so that sessions can share it
/// (see `CommentDrawingCache`).
///
/// A finished drawing is immutable and may be written from several threads at once.
class CommentDrawing {
public:
  /// A place left open.
  enum class Place { Age, Edit, Delete, InternalLink };

private:
  struct OpenPlace {
    std::size_t offset; // in the HTML
    Place place;
    long long commentId;
    Wt::WDateTime date;
    BlogRights::CommentFacts facts;
    std::string internalPath;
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
    /// Leaves the attributes of a link to `internalPath` open here, inside an `<a` start tag.
    void leaveInternalLink(const std::string& internalPath);
    /// The drawing made of what was collected; the builder is spent.
    CommentDrawing finish() &&;

  private:
    std::ostringstream html_;
    std::vector<OpenPlace> places_;
  };

  /// Writes the drawing for `viewer` at the moment `now`: every age as "<time> ago", the links
  /// that the viewer's rights allow, and each link to an internal path with its address and a
  /// key made from `ownerId` (the id of the widget that writes the drawing, unique in the page;
  /// only drawings with such links need it). Call it while the viewer's session runs.
  void write(std::ostream& out, const BlogRights& viewer, const Wt::WDateTime& now,
             const std::string& ownerId = std::string()) const;

  /// The memory the drawing holds, about.
  std::size_t bytes() const;

  /// A link that the page turns into an action on the comment: an anchor that carries the
  /// comment's id and `action`, with the message `key` as its text.
  static void writeLink(std::ostream& out, long long commentId, const char* action,
                        const char* key);

  /// The script of a click slot (`function(o,e){...}`) that takes a click on such a link (or
  /// on any element with `data-comment`) inside the widget and runs `call`, in which `a` is the
  /// element clicked.
  static std::string clickScript(const std::string& call);

private:
  std::string html_;
  std::vector<OpenPlace> places_;
};

#endif
