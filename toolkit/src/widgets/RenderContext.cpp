#include "widgets/RenderContext.h"

#include <Wt/WWidget.h>

#include "core/Escaping.h"
#include "widgets/InternedText.h"

#include <functional>
#include <map>
#include <sstream>
#include <string_view>

namespace Wt::detail {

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
  std::ostringstream element;
  widget.writeHtml(*this, element);
  std::string html = element.str();
  // Attribute values are escaped, so the first ">" ends the start tag.
  widget.rememberStartTag(std::string_view(html).substr(0, html.find('>') + 1));
  out << html;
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

std::string RenderContext::html(WWidget& widget)
{
  std::ostringstream out;
  write(widget, out);
  return out.str();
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
    saved[&w] = {static_cast<int>(w.renderState_), w.needsRepaint_, w.visibilityChanged_, w.pendingScripts(),
                 InternedText::share(w.renderedStartTag_), w.startTagWithoutId_};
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

void RenderContext::forget(WWidget& widget) { widget.renderState_ = WWidget::RenderState::None; }

std::string RenderContext::attribute(const std::string& text)
{
  return '"' + escapeText(text) + '"';
}

} // namespace Wt::detail
