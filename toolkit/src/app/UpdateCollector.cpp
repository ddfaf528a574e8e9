#include "app/UpdateCollector.h"

#include <Wt/WApplication.h>
#include <Wt/WContainerWidget.h>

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

void UpdateCollector::replace(WWidget& widget)
{
  boost::json::object o = op("replace", widget.id());
  o["html"] = context_.html(widget);
  ops_.push_back(std::move(o));
}

void UpdateCollector::flushScripts(WWidget& widget)
{
  for (auto& script : widget.pendingScripts_)
    context_.addScript(std::move(script));
  widget.pendingScripts_.clear();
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
    for (const auto& id : container->removed_)
      ops_.push_back(op("remove", id));
    container->removed_.clear();
    for (WWidget* added : container->appended_) {
      if (added->topLevel_)
        continue;
      boost::json::object o = op("append", widget.id());
      o["html"] = context_.html(*added);
      ops_.push_back(std::move(o));
    }
    container->appended_.clear();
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
  if (widget.needsRepaint_ || widget.visibilityChanged_ || !widget.pendingScripts_.empty())
    return true;
  if (auto* container = dynamic_cast<const WContainerWidget*>(&widget))
    if (!container->appended_.empty() || !container->removed_.empty())
      return true;
  for (WWidget* child : widget.children())
    if (hasChanges(*child))
      return true;
  return false;
}

} // namespace Wt::detail
