/*
 * Keeps drawn comments as fixed HTML plus a list of open places whose content depends on the
 * viewer, the time or the owning widget. The builder records each place at the current end of its
 * text, `finish` moves both into a drawing, and `write` merges them again for one viewer without
 * changing the drawing.
 */
#include "CommentDrawing.h"

#include "FormattedText.h"

#include <Wt/WLink.h>
#include <Wt/WString.h>

#include <chrono>
#include <utility>

void CommentDrawing::Builder::leave(Place place, long long commentId, const Wt::WDateTime& date,
                                    const BlogRights::CommentFacts& facts)
{
  // The offset is the number of bytes written so far, so places are recorded in ascending order,
  // which `write` relies on.
  places_.push_back({static_cast<std::size_t>(html_.tellp()), place, commentId, date, facts});
}

void CommentDrawing::Builder::leaveInternalLink(const std::string& internalPath)
{
  // `write` fills this place with attributes only, so it must be left inside a start tag that is
  // still open.
  places_.push_back(
      {static_cast<std::size_t>(html_.tellp()), Place::InternalLink, -1, {}, {}, internalPath});
}

CommentDrawing CommentDrawing::Builder::finish() &&
{
  CommentDrawing drawing;
  drawing.html_ = std::move(html_).str();
  drawing.html_.shrink_to_fit();
  drawing.places_ = std::move(places_);
  drawing.places_.shrink_to_fit();
  return drawing;
}

void CommentDrawing::write(std::ostream& out, const BlogRights& viewer, const Wt::WDateTime& now,
                           const std::string& ownerId) const
{
  std::size_t written = 0;
  // Numbers the links of one output, so that an owner "o1a" gets the ids "o1a_0", "o1a_1" and so
  // on.
  std::size_t links = 0;
  for (const OpenPlace& open : places_) {
    // Copies the fixed text up to the place: with offsets 10 and 25, bytes 0 to 9 come first, then
    // 10 to 24, and the rest after the loop.
    out.write(html_.data() + written, static_cast<std::streamsize>(open.offset - written));
    written = open.offset;
    switch (open.place) {
    case Place::Age:
      FormattedText::write(out, open.date.timeTo(now, std::chrono::seconds(1)) + " ago",
                           Wt::TextFormat::Plain);
      break;
    case Place::Edit:
      // Without the right nothing is written, and the surrounding text closes up.
      if (viewer.mayEdit(open.facts))
        writeLink(out, open.commentId, "edit", "comment-edit");
      break;
    case Place::Delete:
      if (viewer.mayDelete(open.facts))
        writeLink(out, open.commentId, "delete", "comment-delete");
      break;
    case Place::InternalLink:
      // Generated ids are base-62 after their "o": with an underscore the key is no widget's.
      out << " id=\"" << ownerId << '_' << links++ << "\" href=\"";
      FormattedText::writeAttribute(
          out, Wt::WLink(Wt::LinkType::InternalPath, open.internalPath).resolveUrl());
      out << "\" data-wt-path=\"";
      FormattedText::writeAttribute(out, open.internalPath);
      out << '"';
      break;
    }
  }
  out.write(html_.data() + written, static_cast<std::streamsize>(html_.size() - written));
}

std::size_t CommentDrawing::bytes() const
{
  // Counts capacities, not lengths, because the reserved memory is what the drawing occupies.
  std::size_t bytes = sizeof(*this) + html_.capacity() + places_.capacity() * sizeof(OpenPlace);
  for (const OpenPlace& open : places_)
    bytes += open.internalPath.capacity();
  return bytes;
}

void CommentDrawing::writeLink(std::ostream& out, long long commentId, const char* action,
                               const char* key)
{
  // The two data attributes are what the click script and its handler go by; the "#" target is
  // only a placeholder.
  out << "<a href=\"#\" class=\"link\" role=\"button\" data-comment=\"" << commentId
      << "\" data-comment-action=\"" << action << "\">";
  FormattedText::write(out, Wt::WString::tr(key), Wt::TextFormat::Plain);
  out << "</a>";
}

// `call` runs with `a` as the clicked link, `o` as the widget's element and `e` as the event. The
// default action is cancelled so that "#" does not change the page's address.
std::string CommentDrawing::clickScript(const std::string& call)
{
  // Only the elements drawn inside this widget count: the comment's id and the action, as
  // written.
  return "function(o,e){var a=e.target.closest&&e.target.closest('[data-comment]');"
         "if(!a||!o.contains(a))return;e.preventDefault();" +
         call + "}";
}
