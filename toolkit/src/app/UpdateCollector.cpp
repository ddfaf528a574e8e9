#include "app/UpdateCollector.h"

#include <Wt/WApplication.h>
#include <Wt/WContainerWidget.h>

#include "app/StartTag.h"
#include "app/WebSession.h"

#include <boost/json.hpp>

#include <sstream>

namespace Wt::detail {

namespace {

boost::json::object op(const char* kind, const std::string& id)
{
  boost::json::object o;
  o["op"] = kind;
  o["id"] = id;
  return o;
}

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

boost::json::array UpdateCollector::collect()
{
  WApplication* app = session_.application();
  if (!app)
    return {};
  if (app->root_)
    visit(*app->root_);
  for (auto& bound : app->boundWidgets_) {
    if (bound.widget->renderState_ == WWidget::RenderState::None) {
      boost::json::object o = op("bind", bound.domId);
      o["html"] = context_.html(*bound.widget);
      ops_.push_back(std::move(o));
    } else {
      visit(*bound.widget);
    }
  }
  for (WWidget* top : session_.topLevelWidgets()) {
    if (top->renderState_ == WWidget::RenderState::None) {
      if (top->hidden_)
        continue;
      std::ostringstream html;
      context_.writeTopLevel(*top, html);
      boost::json::object o = op("append", "wt-dialogs-" + app->WObject::id());
      o["html"] = html.str();
      ops_.push_back(std::move(o));
    } else {
      top->topLevel_ = false;
      visit(*top);
      top->topLevel_ = true;
    }
  }
  return std::move(ops_);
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
  const StartTag before = StartTag::parse(widget.renderedStartTag());
  const std::string oldId = wasShown ? before.attributes.count("id") ? before.attributes.at("id") : widget.id()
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
      boost::json::object content = op("content", oldId);
      content["html"] = html.substr(tagEnd, close - tagEnd);
      ops_.push_back(std::move(content));
      boost::json::object set;
      boost::json::array removed;
      for (const auto& [name, value] : after.attributes) {
        auto old = before.attributes.find(name);
        if (old == before.attributes.end() || old->second != value)
          set[name] = unescapeAttribute(value);
      }
      for (const auto& [name, value] : before.attributes)
        if (!after.attributes.count(name))
          removed.push_back(boost::json::value(name));
      if (!set.empty() || !removed.empty()) {
        boost::json::object attrs = op("attrs", oldId);
        attrs["set"] = std::move(set);
        attrs["remove"] = std::move(removed);
        ops_.push_back(std::move(attrs));
      }
      return;
    }
  }
  boost::json::object o = op("replace", oldId);
  o["html"] = std::move(html);
  ops_.push_back(std::move(o));
}

void UpdateCollector::flushScripts(WWidget& widget)
{
  for (auto& script : widget.takePendingScripts())
    context_.addScript(std::move(script));
}

void UpdateCollector::visit(WWidget& widget)
{
  if (widget.topLevel_)
    return;
  switch (widget.renderState_) {
  case WWidget::RenderState::None: return;
  case WWidget::RenderState::Stub:
    if (!widget.hidden_)
      replace(widget);
    return;
  case WWidget::RenderState::Full: break;
  }
  if (widget.needsRepaint_) {
    replace(widget);
    return;
  }
  if (widget.visibilityChanged_) {
    widget.visibilityChanged_ = false;
    ops_.push_back(op(widget.hidden_ ? "hide" : "show", widget.id()));
  }
  if (auto* container = dynamic_cast<WContainerWidget*>(&widget)) {
    if (auto changes = std::move(container->changes_)) {
      for (const auto& id : changes->removed)
        ops_.push_back(op("remove", id));
      for (WWidget* added : changes->appended) {
        if (added->topLevel_)
          continue;
        boost::json::object o = op("append", widget.id());
        o["html"] = context_.html(*added);
        ops_.push_back(std::move(o));
      }
    }
  }
  flushScripts(widget);
  for (WWidget* child : widget.children())
    visit(*child);
}

bool UpdateCollector::hasChanges(const WWidget& widget)
{
  switch (widget.renderState_) {
  case WWidget::RenderState::None: return false;
  case WWidget::RenderState::Stub: return !widget.hidden_;
  case WWidget::RenderState::Full: break;
  }
  if (widget.needsRepaint_ || widget.visibilityChanged_ || widget.hasPendingScripts())
    return true;
  if (auto* container = dynamic_cast<const WContainerWidget*>(&widget))
    if (container->changes_ && (!container->changes_->appended.empty() || !container->changes_->removed.empty()))
      return true;
  for (WWidget* child : widget.children())
    if (hasChanges(*child))
      return true;
  return false;
}

} // namespace Wt::detail
