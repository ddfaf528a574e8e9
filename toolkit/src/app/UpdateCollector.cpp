#include "app/UpdateCollector.h"

#include <Wt/WApplication.h>
#include <Wt/WContainerWidget.h>

#include "app/StartTag.h"
#include "app/WebSession.h"

#include <sstream>
#include <utility>
#include <vector>

namespace Wt::detail {

namespace {

// The value of an attribute as written by the toolkit, for `setAttribute` in the browser.
std::string unescapeAttribute(const std::string& value)
{
  static const std::pair<const char*, char> entities[] = {
      {"&quot;", '"'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&#39;", '\''}, {"&amp;", '&'}};
  std::string result;
  result.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    bool matched = false;
    if (value[i] == '&') {
      for (const auto& [entity, c] : entities) {
        const std::size_t length = std::char_traits<char>::length(entity);
        if (value.compare(i, length, entity) == 0) {
          result += c;
          i += length - 1;
          matched = true;
          break;
        }
      }
    }
    if (!matched)
      result += value[i];
  }
  return result;
}

} // namespace

void UpdateCollector::open(const char* kind, const std::string& id)
{
  any_ = true;
  ops_.openObject();
  ops_.member("op", kind);
  ops_.member("id", id);
}

void UpdateCollector::write(const char* kind, const std::string& id, const std::string& html)
{
  open(kind, id);
  ops_.member("html", html);
  ops_.closeObject();
}

bool UpdateCollector::collect()
{
  WApplication* app = session_.application();
  if (!app)
    return false;
  if (app->root_)
    visit(*app->root_);
  for (auto& bound : app->boundWidgets_) {
    if (bound.widget->renderState_ == WWidget::RenderState::None)
      write("bind", bound.domId, context_.html(*bound.widget));
    else
      visit(*bound.widget);
  }
  for (WWidget* top : session_.topLevelWidgets()) {
    if (top->renderState_ == WWidget::RenderState::None) {
      if (top->hidden_)
        continue;
      std::ostringstream html;
      context_.writeTopLevel(*top, html);
      write("append", "wt-dialogs-" + app->WObject::id(), html.str());
    } else {
      top->topLevel_ = false;
      visit(*top);
      top->topLevel_ = true;
    }
  }
  return any_;
}

namespace {

// Elements whose contents can be set apart from their attributes. Form fields and void
// elements are always written whole (their value lives outside the markup).
bool keepsElement(const std::string& tag)
{
  static const char* const names[] = {"div", "span", "a", "ul", "li", "label", "button", "p"};
  for (const char* name : names)
    if (tag == name)
      return true;
  return false;
}

} // namespace

void UpdateCollector::replace(WWidget& widget)
{
  const bool wasShown = widget.renderState_ == WWidget::RenderState::Full;
  // A "hide" sent since the element was written is a style property the remembered start tag
  // does not hold: an element shown again must have its style attribute written anew, even
  // when the remembered one reads the same (writing it also restores a display of its own).
  const bool mayBeHiddenInPage = wasShown && widget.visibilityChanged_;
  const StartTag before = StartTag::parse(widget.renderedStartTag());
  const std::string oldId =
      wasShown ? before.attributes.count("id") ? before.attributes.at("id") : widget.id()
               : widget.id();
  std::string html = context_.html(widget);
  // An element that stays shown keeps its node: its contents are replaced, and only the
  // attributes that changed are set, so that what the browser changed on its own (classes
  // toggled by a client-side slot, scroll positions) survives.
  if (wasShown && !widget.hidden_ && keepsElement(before.name)) {
    // Attribute values are escaped, so the first ">" ends the start tag.
    const std::size_t tagEnd = html.find('>') + 1;
    const StartTag after = StartTag::parse(html.substr(0, tagEnd));
    const std::size_t close = html.rfind("</");
    if (after.name == before.name && close != std::string::npos && close >= tagEnd) {
      write("content", oldId, html.substr(tagEnd, close - tagEnd));
      std::vector<std::pair<const std::string*, std::string>> set;
      std::vector<const std::string*> removed;
      static const std::string style = "style";
      for (const auto& [name, value] : after.attributes) {
        auto old = before.attributes.find(name);
        if (old == before.attributes.end() || old->second != value ||
            (mayBeHiddenInPage && name == style))
          set.emplace_back(&name, unescapeAttribute(value));
      }
      for (const auto& [name, value] : before.attributes)
        if (!after.attributes.count(name))
          removed.push_back(&name);
      if (mayBeHiddenInPage && !after.attributes.count(style) && !before.attributes.count(style))
        removed.push_back(&style);
      if (!set.empty() || !removed.empty()) {
        open("attrs", oldId);
        ops_.key("set");
        ops_.openObject();
        for (const auto& [name, value] : set)
          ops_.member(*name, value);
        ops_.closeObject();
        ops_.key("remove");
        ops_.openArray();
        for (const std::string* name : removed)
          ops_.value(*name);
        ops_.closeArray();
        ops_.closeObject();
      }
      return;
    }
  }
  write("replace", oldId, html);
}

void UpdateCollector::flushScripts(WWidget& widget)
{
  for (auto& script : widget.takePendingScripts())
    context_.addScript(std::move(script));
}

bool UpdateCollector::visit(WWidget& widget)
{
  // A top-level widget below is walked on its own, and its mark belongs to that walk.
  if (widget.topLevel_ || !widget.updatePending_)
    return false;
  // Cleared first: whatever is marked while this subtree is walked (a widget loaded as it is
  // rendered, say) marks this widget again, and its ancestors.
  widget.updatePending_ = false;
  if (widget.renderState_ == WWidget::RenderState::None ||
      (widget.renderState_ == WWidget::RenderState::Stub && widget.hidden_)) {
    // Nothing below is in the page: it is sent whole once this widget is shown.
    clearBelow(widget);
    return false;
  }
  if (widget.renderState_ == WWidget::RenderState::Stub || widget.needsRepaint_) {
    replace(widget);
    if (widget.renderState_ != WWidget::RenderState::Full) {
      clearBelow(widget);
      return false;
    }
  } else {
    if (widget.visibilityChanged_) {
      widget.visibilityChanged_ = false;
      open(widget.hidden_ ? "hide" : "show", widget.id());
      ops_.closeObject();
    }
    if (WContainerWidget* container = widget.asContainer())
      sendStructureChanges(*container);
    flushScripts(widget);
  }
  // After a replace the children were written with it: the walk only clears their marks,
  // unless one of them changed while it was written. Children none of which was marked are
  // not walked at all (a long list that gained a line).
  if (!childrenMarked(widget))
    return widget.updatePending_;
  widget.childPending_ = false;
  bool pending = false;
  widget.forEachChild([this, &pending](WWidget& child) { pending = visit(child) || pending; });
  if (pending) {
    widget.updatePending_ = true;
    widget.childPending_ = true;
  }
  return widget.updatePending_;
}

bool UpdateCollector::childrenMarked(WWidget& widget)
{
  if (widget.childPending_)
    return true;
  // Appended children keep their marks out of their container's flag until an update takes
  // them; a container whose children its owner writes itself (a dialog's title bar) keeps
  // them listed.
  const WContainerWidget* container = widget.asContainer();
  return container && container->changes_ && !container->changes_->appended.empty();
}

void UpdateCollector::clearBelow(WWidget& widget)
{
  if (!childrenMarked(widget))
    return;
  widget.childPending_ = false;
  widget.forEachChild([](WWidget& child) {
    if (child.topLevel_ || !child.updatePending_)
      return;
    child.updatePending_ = false;
    clearBelow(child);
  });
}

void UpdateCollector::sendStructureChanges(WContainerWidget& container)
{
  auto changes = std::move(container.changes_);
  if (!changes)
    return;
  for (const auto& id : changes->removed) {
    open("remove", id);
    ops_.closeObject();
  }
  const std::string containerId = changes->appended.empty() ? std::string() : container.id();
  for (WWidget* added : changes->appended) {
    if (added->topLevel_)
      continue;
    write("append", containerId, context_.html(*added));
    // It was written whole: this clears its marks (the walk of the container's children does
    // not see it), unless something in it changed while it was written.
    if (visit(*added))
      container.childPending_ = true;
  }
}

} // namespace Wt::detail
