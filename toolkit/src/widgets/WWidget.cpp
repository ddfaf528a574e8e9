#include <Wt/WWidget.h>

#include <Wt/WApplication.h>
#include <Wt/WCssDecorationStyle.h>
#include <Wt/WEventSignal.h>

#include "core/Escaping.h"
#include "widgets/RenderContext.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <stdexcept>

namespace Wt {

namespace {

std::vector<std::string> splitClasses(const std::string& classes)
{
  std::vector<std::string> result;
  std::istringstream in(classes);
  std::string name;
  while (in >> name)
    result.push_back(name);
  return result;
}

const char* overflowCss(Overflow overflow)
{
  switch (overflow) {
  case Overflow::Visible: return "visible";
  case Overflow::Auto: return "auto";
  case Overflow::Hidden: return "hidden";
  case Overflow::Scroll: return "scroll";
  }
  return "visible";
}

const char* positionCss(PositionScheme scheme)
{
  switch (scheme) {
  case PositionScheme::Static: return "static";
  case PositionScheme::Relative: return "relative";
  case PositionScheme::Absolute: return "absolute";
  case PositionScheme::Fixed: return "fixed";
  }
  return "static";
}

void addLength(std::string& css, const char* property, const WLength& length)
{
  if (!length.isAuto())
    css += std::string(property) + ':' + length.cssText() + ';';
}

// Indexes into the side arrays: top, right, bottom, left.
constexpr Side kSides[4] = {Side::Top, Side::Right, Side::Bottom, Side::Left};
constexpr const char* kSideNames[4] = {"top", "right", "bottom", "left"};

} // namespace

WWidget::WWidget() = default;

WWidget::~WWidget() = default;

const std::string WWidget::id() const { return id_.empty() ? WObject::id() : id_; }

void WWidget::setId(const std::string& id)
{
  // Ids go into attributes and scripts unquoted by anything else; an id from outside input
  // (a query parameter, say) must not be able to break out of them.
  const bool valid = !id.empty() && std::all_of(id.begin(), id.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '-' || c == ':' || c == '.';
  });
  if (!valid)
    throw std::invalid_argument("setId: \"" + id + "\" is not a valid element id (letters, digits, _ - : .)");
  id_ = id;
  repaint();
}

void WWidget::setInline(bool isInline)
{
  if (inline_ == isInline)
    return;
  inline_ = isInline;
  repaint();
}

void WWidget::setHidden(bool hidden)
{
  if (hidden_ == hidden)
    return;
  hidden_ = hidden;
  visibilityChanged_ = true;
}

bool WWidget::isVisible() const
{
  for (const WWidget* w = this; w; w = w->parent_)
    if (w->hidden_)
      return false;
  return true;
}

void WWidget::setStyleClass(const WString& styleClass)
{
  styleClasses_ = splitClasses(styleClass.toUTF8());
  repaint();
}

void WWidget::addStyleClass(const WString& styleClass, bool)
{
  bool changed = false;
  for (auto& name : splitClasses(styleClass.toUTF8())) {
    if (std::find(styleClasses_.begin(), styleClasses_.end(), name) == styleClasses_.end()) {
      styleClasses_.push_back(name);
      changed = true;
    }
  }
  if (changed)
    repaint();
}

void WWidget::removeStyleClass(const WString& styleClass, bool)
{
  bool changed = false;
  for (auto& name : splitClasses(styleClass.toUTF8())) {
    auto i = std::find(styleClasses_.begin(), styleClasses_.end(), name);
    if (i != styleClasses_.end()) {
      styleClasses_.erase(i);
      changed = true;
    }
  }
  if (changed)
    repaint();
}

void WWidget::toggleStyleClass(const WString& styleClass, bool add, bool force)
{
  if (add)
    addStyleClass(styleClass, force);
  else
    removeStyleClass(styleClass, force);
}

bool WWidget::hasStyleClass(const WString& styleClass) const
{
  const auto names = splitClasses(styleClass.toUTF8());
  return !names.empty() && std::all_of(names.begin(), names.end(), [&](const std::string& n) {
    return std::find(styleClasses_.begin(), styleClasses_.end(), n) != styleClasses_.end();
  });
}

WString WWidget::styleClass() const
{
  std::string result;
  for (const auto& name : styleClasses_)
    result += (result.empty() ? "" : " ") + name;
  return WString::fromUTF8(result);
}

void WWidget::setToolTip(const WString& text, TextFormat)
{
  toolTip_ = text;
  repaint();
}

void WWidget::setAttributeValue(const std::string& name, const WString& value)
{
  if (name == "id" || name == "class" || name == "style")
    throw std::invalid_argument("use setId, setStyleClass or the geometry setters for \"" + name +
                                "\"");
  if (name.size() >= 2 && (name[0] == 'o' || name[0] == 'O') && (name[1] == 'n' || name[1] == 'N'))
    throw std::invalid_argument("event handler attribute \"" + name +
                                "\" refused: connect to the widget's signals instead");
  for (auto& [n, v] : attributes_) {
    if (n == name) {
      v = value;
      repaint();
      return;
    }
  }
  attributes_.emplace_back(name, value);
  repaint();
}

WString WWidget::attributeValue(const std::string& name) const
{
  for (const auto& [n, v] : attributes_)
    if (n == name)
      return v;
  return WString();
}

void WWidget::resize(const WLength& width, const WLength& height)
{
  width_ = width;
  height_ = height;
  repaint();
}

void WWidget::setMinimumSize(const WLength& width, const WLength& height)
{
  minimumWidth_ = width;
  minimumHeight_ = height;
  repaint();
}

void WWidget::setMaximumSize(const WLength& width, const WLength& height)
{
  maximumWidth_ = width;
  maximumHeight_ = height;
  repaint();
}

void WWidget::setMargin(const WLength& margin, WFlags<Side> sides)
{
  for (int i = 0; i < 4; ++i)
    if (sides.test(kSides[i]))
      margins_[i] = margin;
  repaint();
}

WLength WWidget::margin(Side side) const
{
  for (int i = 0; i < 4; ++i)
    if (side == kSides[i])
      return margins_[i];
  return WLength::Auto;
}

void WWidget::setPositionScheme(PositionScheme scheme)
{
  positionScheme_ = scheme;
  repaint();
}

void WWidget::setOffsets(const WLength& offset, WFlags<Side> sides)
{
  for (int i = 0; i < 4; ++i)
    if (sides.test(kSides[i]))
      offsets_[i] = offset;
  repaint();
}

void WWidget::setOverflow(Overflow overflow, WFlags<Orientation> orientation)
{
  if (orientation.test(Orientation::Horizontal))
    overflowX_ = overflow;
  if (orientation.test(Orientation::Vertical))
    overflowY_ = overflow;
  repaint();
}

void WWidget::setVerticalAlignment(AlignmentFlag alignment, const WLength& length)
{
  switch (alignment) {
  case AlignmentFlag::Top: verticalAlign_ = "top"; break;
  case AlignmentFlag::Middle: verticalAlign_ = "middle"; break;
  case AlignmentFlag::Bottom: verticalAlign_ = "bottom"; break;
  case AlignmentFlag::Baseline: verticalAlign_ = "baseline"; break;
  case AlignmentFlag::Sub: verticalAlign_ = "sub"; break;
  case AlignmentFlag::Super: verticalAlign_ = "super"; break;
  case AlignmentFlag::TextTop: verticalAlign_ = "text-top"; break;
  case AlignmentFlag::TextBottom: verticalAlign_ = "text-bottom"; break;
  default: verticalAlign_ = length.isAuto() ? "" : length.cssText(); break;
  }
  repaint();
}

WCssDecorationStyle& WWidget::decorationStyle()
{
  if (!decorationStyle_) {
    decorationStyle_ = std::make_unique<WCssDecorationStyle>();
    decorationStyle_->setChangeHandler([this] { repaint(); });
  }
  return *decorationStyle_;
}

std::string WWidget::jsRef() const { return "document.getElementById('" + id() + "')"; }

void WWidget::doJavaScript(const std::string& javascript) { pendingScripts_.push_back(javascript); }

void WWidget::setFocus(bool focus)
{
  if (focus)
    doJavaScript("Wt.focus('" + id() + "');");
}

void WWidget::refresh()
{
  repaint();
  for (WWidget* child : children())
    child->refresh();
}

WString WWidget::tr(const char* key) { return WString::tr(key); }
WString WWidget::tr(const std::string& key) { return WString::tr(key); }

void WWidget::repaint() { needsRepaint_ = true; }

std::vector<WWidget*> WWidget::children() const { return {}; }

EventSignalBase* WWidget::eventSignal(const std::string& name) { return findEventSignal(name); }

void WWidget::setLayoutStyle(const std::string& css)
{
  if (layoutStyle_ == css)
    return;
  layoutStyle_ = css;
  repaint();
}

void WWidget::setParentWidget(WWidget* parent) { parent_ = parent; }

void WWidget::load() {}

void WWidget::render(WFlags<RenderFlag>) {}

std::string WWidget::cssStyle() const
{
  std::string css;
  addLength(css, "width", width_);
  addLength(css, "height", height_);
  addLength(css, "min-width", minimumWidth_);
  addLength(css, "min-height", minimumHeight_);
  addLength(css, "max-width", maximumWidth_);
  addLength(css, "max-height", maximumHeight_);
  for (int i = 0; i < 4; ++i)
    addLength(css, (std::string("margin-") + kSideNames[i]).c_str(), margins_[i]);
  if (positionScheme_ != PositionScheme::Static) {
    css += std::string("position:") + positionCss(positionScheme_) + ';';
    for (int i = 0; i < 4; ++i)
      addLength(css, kSideNames[i], offsets_[i]);
  }
  if (overflowX_ == overflowY_) {
    if (overflowX_ != Overflow::Visible)
      css += std::string("overflow:") + overflowCss(overflowX_) + ';';
  } else {
    css += std::string("overflow-x:") + overflowCss(overflowX_) + ";overflow-y:" +
           overflowCss(overflowY_) + ';';
  }
  if (!verticalAlign_.empty())
    css += "vertical-align:" + verticalAlign_ + ';';
  if (decorationStyle_)
    css += decorationStyle_->cssText();
  return css;
}

void WWidget::writeCommonAttributes(detail::RenderContext& context, std::ostream& out,
                                    const std::string& extraClasses,
                                    const std::string& extraStyle) const
{
  const std::string elementId = id();
  out << " id=\"" << elementId << '"';
  std::vector<std::string> names = splitClasses(extraClasses);
  for (const auto& name : styleClasses_)
    if (std::find(names.begin(), names.end(), name) == names.end())
      names.push_back(name);
  std::string classes;
  for (const auto& name : names)
    classes += (classes.empty() ? "" : " ") + name;
  if (!classes.empty())
    out << " class=" << detail::RenderContext::attribute(classes);
  const std::string style = extraStyle + cssStyle() + layoutStyle_;
  if (!style.empty())
    out << " style=" << detail::RenderContext::attribute(style);
  if (!toolTip_.empty())
    out << " title=" << detail::RenderContext::attribute(toolTip_.toUTF8());
  for (const auto& [name, value] : attributes_)
    out << ' ' << name << '=' << detail::RenderContext::attribute(value.toUTF8());

  std::string serverEvents, prevented;
  for (const auto& signal : eventSignals_) {
    if (signal->hasServerSlots())
      serverEvents += (serverEvents.empty() ? "" : " ") + signal->name();
    if (signal->defaultActionPrevented())
      prevented += (prevented.empty() ? "" : " ") + signal->name();
    const auto functions = signal->javaScriptFunctions();
    if (!functions.empty()) {
      std::string list;
      for (const auto& f : functions)
        list += (list.empty() ? "" : ",") + f;
      context.addScript("Wt.on('" + elementId + "','" + signal->name() + "',[" + list + "]);");
    }
  }
  if (!serverEvents.empty())
    out << " data-wt-s=\"" << serverEvents << '"';
  if (!prevented.empty())
    out << " data-wt-p=\"" << prevented << '"';
}

EventSignalBase& WWidget::registerEventSignal(std::unique_ptr<EventSignalBase> signal)
{
  eventSignals_.push_back(std::move(signal));
  return *eventSignals_.back();
}

EventSignalBase* WWidget::findEventSignal(const std::string& name) const
{
  for (const auto& signal : eventSignals_)
    if (signal->name() == name)
      return signal.get();
  return nullptr;
}

} // namespace Wt
