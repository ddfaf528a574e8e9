#include "widgets/RenderContext.h"

#include <Wt/WWidget.h>

#include "core/Escaping.h"
#include "widgets/InternedText.h"

#include <functional>
#include <map>
#include <sstream>
#include <string_view>

namespace Wt::detail {

// Passes what a widget writes straight on to the page and keeps its start tag on the way, so
// that no widget writes into a buffer of its own that its parent then copies (each level of
// nesting copied the page's text again, and each buffer cost a stream).
class StartTagCapture : public std::streambuf {
public:
  explicit StartTagCapture(std::streambuf* page) : page_(page) {}

  std::streambuf* page() const { return page_; }
  /// What came up to the first ">" (attribute values are escaped, so that ends the start
  /// tag); empty when no ">" came.
  std::string_view startTag() const
  {
    return complete_ ? std::string_view(tag_) : std::string_view();
  }

protected:
  int_type overflow(int_type c) override
  {
    if (traits_type::eq_int_type(c, traits_type::eof()))
      return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    keep(&ch, 1);
    return page_->sputc(ch);
  }

  std::streamsize xsputn(const char* s, std::streamsize n) override
  {
    keep(s, n);
    return page_->sputn(s, n);
  }

private:
  std::streambuf* page_;
  std::string tag_;
  bool complete_ = false;

  void keep(const char* s, std::streamsize n)
  {
    if (complete_)
      return;
    const std::string_view text(s, static_cast<std::size_t>(n));
    const std::size_t end = text.find('>');
    complete_ = end != std::string_view::npos;
    tag_.append(text.substr(0, complete_ ? end + 1 : text.size()));
  }
};

void RenderContext::write(WWidget& widget, std::ostream& out)
{
  if (widget.topLevel_ && !writingTopLevel_)
    return;
  writingTopLevel_ = false;
  if (widget.hidden_) {
    // A placeholder keeps the element's place, so that showing the widget later replaces it.
    const char* tag = widget.inline_ ? "span" : "div";
    out << '<' << tag << " id=\"" << widget.id() << "\" style=\"display:none\"></" << tag << '>';
    widget.renderState_ = WWidget::RenderState::Stub;
    widget.needsRepaint_ = false;
    widget.visibilityChanged_ = false;
    return;
  }
  if (!widget.loaded_) {
    widget.loaded_ = true;
    widget.load();
  }
  widget.render(RenderFlag::Full);
  {
    // The children of the widget write to the page itself: its own start tag comes first.
    std::streambuf* const written = out.rdbuf();
    StartTagCapture* const outer = capture_;
    StartTagCapture capture(outer && written == outer ? outer->page() : written);
    out.rdbuf(&capture);
    capture_ = &capture;
    struct Restore {
      std::ostream& out;
      std::streambuf* written;
      StartTagCapture*& capture;
      StartTagCapture* outer;
      ~Restore()
      {
        out.rdbuf(written);
        capture = outer;
      }
    } restore{out, written, capture_, outer};
    widget.writeHtml(*this, out);
    widget.rememberStartTag(capture.startTag());
  }
  widget.renderState_ = WWidget::RenderState::Full;
  widget.needsRepaint_ = false;
  widget.visibilityChanged_ = false;
  for (auto& script : widget.takePendingScripts())
    addScript(std::move(script));
}

void RenderContext::writeTopLevel(WWidget& widget, std::ostream& out)
{
  writingTopLevel_ = true;
  write(widget, out);
  writingTopLevel_ = false;
}

namespace {

// Appends what is written to a string that the writer then takes whole, without the copy of
// a string stream's `str()`.
class StringSink : public std::streambuf {
public:
  std::string text;

protected:
  int_type overflow(int_type c) override
  {
    if (!traits_type::eq_int_type(c, traits_type::eof()))
      text += traits_type::to_char_type(c);
    return traits_type::not_eof(c);
  }

  std::streamsize xsputn(const char* s, std::streamsize n) override
  {
    text.append(s, static_cast<std::size_t>(n));
    return n;
  }
};

// One stream per thread, made once: making a stream (with its locale) cost more than writing
// a chat line into it, and an update writes one for every appended line. A widget may write
// another through `html` while it is being written: the inner call makes a stream of its own.
struct ThreadStream {
  StringSink sink;
  std::ostream out{&sink};
  bool inUse = false;
};

thread_local ThreadStream threadStream;

} // namespace

std::string RenderContext::html(WWidget& widget)
{
  if (threadStream.inUse) {
    std::ostringstream out;
    write(widget, out);
    return out.str();
  }
  struct Release {
    ~Release()
    {
      threadStream.out.clear();
      threadStream.inUse = false;
    }
  } release;
  threadStream.inUse = true;
  threadStream.sink.text.clear();
  write(widget, threadStream.out);
  return std::move(threadStream.sink.text);
}

namespace {

struct SavedState {
  int renderState;
  bool needsRepaint;
  bool visibilityChanged;
  std::vector<std::string> scripts;
  InternedText startTag;
  bool startTagWithoutId;
};

} // namespace

std::string RenderContext::preview(WWidget& widget, RenderContext& context)
{
  std::map<WWidget*, SavedState> saved;
  std::function<void(WWidget&)> save = [&](WWidget& w) {
    saved[&w] = {static_cast<int>(w.renderState_),
                 w.needsRepaint_,
                 w.visibilityChanged_,
                 w.pendingScripts(),
                 InternedText::share(w.renderedStartTag_),
                 w.startTagWithoutId_};
    for (WWidget* child : w.children())
      save(*child);
  };
  save(widget);
  const std::string result = context.html(widget);
  std::function<void(WWidget&)> restore = [&](WWidget& w) {
    auto i = saved.find(&w);
    if (i == saved.end()) {
      w.renderState_ = WWidget::RenderState::None;
    } else {
      w.renderState_ = static_cast<WWidget::RenderState>(i->second.renderState);
      w.needsRepaint_ = i->second.needsRepaint;
      w.visibilityChanged_ = i->second.visibilityChanged;
      w.setPendingScripts(std::move(i->second.scripts));
      w.keepStartTag(std::move(i->second.startTag), i->second.startTagWithoutId);
    }
    for (WWidget* child : w.children())
      restore(*child);
  };
  restore(widget);
  return result;
}

void RenderContext::forget(WWidget& widget)
{
  widget.renderState_ = WWidget::RenderState::None;
}

std::string RenderContext::attribute(const std::string& text)
{
  return '"' + escapeText(text) + '"';
}

} // namespace Wt::detail
