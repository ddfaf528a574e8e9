/*
 * Holds the state widgets have in common, such as id, classes, sizes, attributes, scripts and
 * event signals, and turns it into the attributes of an HTML start tag. A setter of something in
 * the tag stores it and calls repaint(), which marks the widget and its ancestors so that an
 * update can find its way down to it. Rarely set properties sit in blocks made on first use, and
 * getters answer with defaults while a block is absent. The class list and the last start tag are
 * raw handles into a pool of texts, so whoever replaces a handle must also drop the old one.
 */
#include <Wt/WWidget.h>

#include <Wt/WApplication.h>
#include <Wt/WCssDecorationStyle.h>
#include <Wt/WEventSignal.h>

#include "core/Escaping.h"
#include "widgets/InternedText.h"
#include "widgets/RenderContext.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace Wt {

// Sizes, margins, offsets and the layout's CSS: set on few widgets, but then several at once.
struct WWidget::Geometry {
  WLength width, height, minimumWidth, minimumHeight, maximumWidth, maximumHeight;
  std::array<WLength, 4> margins;  // top, right, bottom, left
  // Same order as the margins; written only while the position scheme is not Static.
  std::array<WLength, 4> offsets;
  PositionScheme positionScheme = PositionScheme::Static;
  std::string verticalAlign;
  // Ready-made CSS, written after the widget's own, so that it wins where both set a property.
  std::string layoutStyle;
};

struct WWidget::Details {
  WString toolTip;
  // A vector keeps the order in which names were first set, which is the order they are written
  // in.
  std::vector<std::pair<std::string, WString>> attributes;
  std::unique_ptr<WCssDecorationStyle> decorationStyle;
  std::map<std::string, std::string> prelearned;
};

// What a widget sets most of the rarely set properties (a focus script, an id, an overflow)
// costs only this block; the others are in blocks of their own, made on first use.
struct WWidget::RareProperties {
  // Empty while the widget has only its generated id; id() then falls back to WObject::id().
  std::string id;
  std::vector<std::string> pendingScripts;
  Overflow overflowX = Overflow::Visible;
  Overflow overflowY = Overflow::Visible;
  std::unique_ptr<Geometry> geometry;
  std::unique_ptr<Details> details;
};

// A singly linked list: each node owns its signal and the rest of the list, so a widget without
// signals pays for one pointer.
struct WWidget::EventSignalNode {
  std::unique_ptr<EventSignalBase> signal;
  std::unique_ptr<EventSignalNode> next;
};

namespace {

// The cast matters: bytes of UTF-8 text can be negative as char, and std::isspace is undefined for
// those.
bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Calls `f` with each name of the white-space separated list `classes`. Without streams:
// this runs for every element written.
template <class F> void forEachClass(std::string_view classes, F f)
{
  std::size_t at = 0;
  while (at < classes.size()) {
    while (at < classes.size() && isBlank(classes[at]))
      ++at;
    std::size_t end = at;
    while (end < classes.size() && !isBlank(classes[end]))
      ++end;
    // After trailing blanks nothing is left between at and end, so no empty name is passed on: "a
    // b " gives "a" and "b".
    if (end > at)
      f(classes.substr(at, end - at));
    at = end;
  }
}

// Where the class `name` starts in the blank-separated list `classes`, or npos.
std::size_t findClass(std::string_view classes, std::string_view name)
{
  // A hit counts only as a whole name. Looking for "btn" in "btn-lg btn", the hit at 0 is followed
  // by '-' and skipped, and the one at 7 is returned. Only ' ' counts as a separator here, so the
  // list must have been put together by appendClass(); the name must not be empty.
  for (std::size_t at = classes.find(name); at != std::string_view::npos; at = classes.find(name, at + 1)) {
    const std::size_t end = at + name.size();
    if ((at == 0 || classes[at - 1] == ' ') && (end == classes.size() || classes[end] == ' '))
      return at;
  }
  return std::string_view::npos;
}

void appendClass(std::string& classes, std::string_view name)
{
  if (!classes.empty())
    classes += ' ';
  classes += name;
}

// A length of the geometry block, or Auto while the widget has none.
template <class Geometry> const WLength& lengthOr(const Geometry* geometry, WLength Geometry::*length)
{
  return geometry ? geometry->*length : WLength::Auto;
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
  // An Auto length writes nothing, so setting a property back to Auto takes it out of the style.
  if (!length.isAuto())
    css += std::string(property) + ':' + length.cssText() + ';';
}

// Indexes into the side arrays: top, right, bottom, left.
constexpr Side kSides[4] = {Side::Top, Side::Right, Side::Bottom, Side::Left};
// Parallel to kSides: a loop uses one index for both and for the margins and offsets, so their
// order can only change together.
constexpr const char* kSideNames[4] = {"top", "right", "bottom", "left"};

} // namespace

WWidget::WWidget() = default;

// The handles were given up by release() and are not dropped by themselves; adopt() takes each
// back into a temporary, which lets go of it.
WWidget::~WWidget()
{
  // Dropped here: the last handle to a text frees it.
  detail::InternedText::adopt(renderedStartTag_);
  detail::InternedText::adopt(styleClasses_);
}

// Makes the block when it is missing. Code that only reads should test rare_ or use the IfSet
// functions, or each question would cost an allocation.
WWidget::RareProperties& WWidget::rare()
{
  if (!rare_)
    rare_ = std::make_unique<RareProperties>();
  return *rare_;
}

WWidget::Geometry& WWidget::geometry()
{
  auto& geometry = rare().geometry;
  if (!geometry)
    geometry = std::make_unique<Geometry>();
  return *geometry;
}

WWidget::Details& WWidget::details()
{
  auto& details = rare().details;
  if (!details)
    details = std::make_unique<Details>();
  return *details;
}

// Null when either the outer block or the geometry block is missing, so callers need one test
// only.
const WWidget::Geometry* WWidget::geometryIfSet() const { return rare_ ? rare_->geometry.get() : nullptr; }

const WWidget::Details* WWidget::detailsIfSet() const { return rare_ ? rare_->details.get() : nullptr; }

const std::string WWidget::id() const
{
  return rare_ && !rare_->id.empty() ? rare_->id : WObject::id();
}

void WWidget::setId(const std::string& id)
{
  // Ids go into attributes and scripts unquoted by anything else; an id from outside input
  // (a query parameter, say) must not be able to break out of them.
  const bool valid = !id.empty() && std::all_of(id.begin(), id.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '-' || c == ':' || c == '.';
  });
  // Thrown before anything has changed. An empty id is refused too, so a widget cannot be given
  // back its generated id this way.
  if (!valid)
    throw std::invalid_argument("setId: \"" + id + "\" is not a valid element id (letters, digits, _ - : .)");
  // The element in the page still has the old id, which the next update needs.
  if (startTagWithoutId_)
    keepStartTag(detail::InternedText(renderedStartTag()), false);
  // Must come after the tag was kept: renderedStartTag() puts in whatever id() returns, which
  // changes here.
  rare().id = id;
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
  // Only the visibility is flagged, not needsRepaint_, so that hiding a widget does not by itself
  // ask for a new rendering.
  hidden_ = hidden;
  visibilityChanged_ = true;
  markUpdatePending();
}

bool WWidget::isVisible() const
{
  // A hidden ancestor hides the widget too, even if its own flag is not set.
  for (const WWidget* w = this; w; w = w->parent_)
    if (w->hidden_)
      return false;
  return true;
}

// The view points into the pool. Use it before the next setClasses(), which may free the text
// behind it.
std::string_view WWidget::classList() const { return detail::InternedText::text(styleClasses_); }

void WWidget::setClasses(std::string classes)
{
  // The new handle is stored first and the old one dropped after it. An unchanged list keeps its
  // handle and does not go to the pool.
  if (classes != classList())
    detail::InternedText::adopt(std::exchange(styleClasses_, detail::InternedText(std::move(classes)).release()));
}

void WWidget::setStyleClass(const WString& styleClass)
{
  std::string classes;
  // Rebuilt name by name, so that single blanks separate the names, as findClass() needs: " a  b"
  // is stored as "a b". Repeated names stay in the list; appendCommonAttributes() leaves them out.
  forEachClass(styleClass.toUTF8(), [&](std::string_view name) { appendClass(classes, name); });
  setClasses(std::move(classes));
  repaint();
}

void WWidget::addStyleClass(const WString& styleClass, bool)
{
  std::string classes(classList());
  const std::string names = styleClass.toUTF8();
  // Tested against the growing copy, so a name given twice in one call is added once.
  forEachClass(names, [&](std::string_view name) {
    if (findClass(classes, name) == std::string::npos)
      appendClass(classes, name);
  });
  // Names were only appended, so an equal size means that all of them were there already and no
  // repaint is needed.
  if (classes.size() != classList().size()) {
    setClasses(std::move(classes));
    repaint();
  }
}

void WWidget::removeStyleClass(const WString& styleClass, bool)
{
  std::string classes(classList());
  const std::string names = styleClass.toUTF8();
  // From "a b c", "b" is found at 2 and two characters go from 1 on, leaving "a c". From "a b",
  // "a" goes with the blank after it, leaving "b". In "a" alone there is no blank to take, hence
  // the min().
  forEachClass(names, [&](std::string_view name) {
    const std::size_t at = findClass(classes, name);
    if (at == std::string::npos)
      return;
    // The name goes with one neighbouring blank, so that single blanks remain.
    if (at > 0)
      classes.erase(at - 1, name.size() + 1);
    else
      classes.erase(0, std::min(name.size() + 1, classes.size()));
  });
  // Names were only taken out, so an equal size means that none was found.
  if (classes.size() != classList().size()) {
    setClasses(std::move(classes));
    repaint();
  }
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
  // True only if each name given is in the list, in whatever order. `any` makes an argument
  // without names answer false rather than true.
  bool any = false, all = true;
  forEachClass(styleClass.toUTF8(), [&](std::string_view name) {
    any = true;
    all = all && findClass(classList(), name) != std::string_view::npos;
  });
  return any && all;
}

WString WWidget::styleClass() const { return WString::fromUTF8(std::string(classList())); }

void WWidget::setToolTip(const WString& text, TextFormat)
{
  // Clearing a tool tip that cannot be there should not make the block.
  if (text.empty() && !detailsIfSet())
    return;
  details().toolTip = text;
  repaint();
}

const WString& WWidget::toolTip() const
{
  const Details* d = detailsIfSet();
  return d ? d->toolTip : WString::Empty;
}

void WWidget::setAttributeValue(const std::string& name, const WString& value)
{
  // These three are written by appendCommonAttributes() from other state, and a browser ignores a
  // second attribute of the same name in a tag.
  if (name == "id" || name == "class" || name == "style")
    throw std::invalid_argument("use setId, setStyleClass or the geometry setters for \"" + name +
                                "\"");
  // Goes by the first two letters in either case, so "onclick" and "OnClick" are both refused, as
  // is any other name that starts with "on".
  if (name.size() >= 2 && (name[0] == 'o' || name[0] == 'O') && (name[1] == 'n' || name[1] == 'N'))
    throw std::invalid_argument("event handler attribute \"" + name +
                                "\" refused: connect to the widget's signals instead");
  auto& attributes = details().attributes;
  // A name set again gets its new value in its old place, so it is written once.
  for (auto& [n, v] : attributes) {
    if (n == name) {
      v = value;
      repaint();
      return;
    }
  }
  attributes.emplace_back(name, value);
  repaint();
}

// An attribute that was never set and one set to an empty text give the same answer.
WString WWidget::attributeValue(const std::string& name) const
{
  if (const Details* d = detailsIfSet())
    for (const auto& [n, v] : d->attributes)
      if (n == name)
        return v;
  return WString();
}

void WWidget::resize(const WLength& width, const WLength& height)
{
  Geometry& g = geometry();
  g.width = width;
  g.height = height;
  repaint();
}

const WLength& WWidget::width() const { return lengthOr(geometryIfSet(), &Geometry::width); }

const WLength& WWidget::height() const { return lengthOr(geometryIfSet(), &Geometry::height); }

void WWidget::setMinimumSize(const WLength& width, const WLength& height)
{
  Geometry& g = geometry();
  g.minimumWidth = width;
  g.minimumHeight = height;
  repaint();
}

const WLength& WWidget::minimumWidth() const { return lengthOr(geometryIfSet(), &Geometry::minimumWidth); }

const WLength& WWidget::minimumHeight() const { return lengthOr(geometryIfSet(), &Geometry::minimumHeight); }

void WWidget::setMaximumSize(const WLength& width, const WLength& height)
{
  Geometry& g = geometry();
  g.maximumWidth = width;
  g.maximumHeight = height;
  repaint();
}

void WWidget::setMargin(const WLength& margin, WFlags<Side> sides)
{
  Geometry& g = geometry();
  // Sides that are not in the flags keep the margin they had.
  for (int i = 0; i < 4; ++i)
    if (sides.test(kSides[i]))
      g.margins[i] = margin;
  repaint();
}

WLength WWidget::margin(Side side) const
{
  if (const Geometry* g = geometryIfSet())
    for (int i = 0; i < 4; ++i)
      if (side == kSides[i])
        return g->margins[i];
  // Reached without a geometry block, or for a value that is not exactly one of the four sides.
  return WLength::Auto;
}

void WWidget::setPositionScheme(PositionScheme scheme)
{
  geometry().positionScheme = scheme;
  repaint();
}

PositionScheme WWidget::positionScheme() const
{
  const Geometry* g = geometryIfSet();
  return g ? g->positionScheme : PositionScheme::Static;
}

// Offsets are stored under any scheme and looked at only when the style is written, so they may be
// set before the position scheme.
void WWidget::setOffsets(const WLength& offset, WFlags<Side> sides)
{
  Geometry& g = geometry();
  for (int i = 0; i < 4; ++i)
    if (sides.test(kSides[i]))
      g.offsets[i] = offset;
  repaint();
}

void WWidget::setOverflow(Overflow overflow, WFlags<Orientation> orientation)
{
  RareProperties& p = rare();
  if (orientation.test(Orientation::Horizontal))
    p.overflowX = overflow;
  if (orientation.test(Orientation::Vertical))
    p.overflowY = overflow;
  repaint();
}

void WWidget::setVerticalAlignment(AlignmentFlag alignment, const WLength& length)
{
  std::string& align = geometry().verticalAlign;
  switch (alignment) {
  case AlignmentFlag::Top: align = "top"; break;
  case AlignmentFlag::Middle: align = "middle"; break;
  case AlignmentFlag::Bottom: align = "bottom"; break;
  case AlignmentFlag::Baseline: align = "baseline"; break;
  case AlignmentFlag::Sub: align = "sub"; break;
  case AlignmentFlag::Super: align = "super"; break;
  case AlignmentFlag::TextTop: align = "text-top"; break;
  case AlignmentFlag::TextBottom: align = "text-bottom"; break;
  // The length counts only here, for an alignment without a keyword above. With an Auto length the
  // property is cleared and no longer written.
  default: align = length.isAuto() ? "" : length.cssText(); break;
  }
  repaint();
}

WCssDecorationStyle& WWidget::decorationStyle()
{
  auto& style = details().decorationStyle;
  if (!style) {
    style = std::make_unique<WCssDecorationStyle>();
    // Changes made later through the returned reference also repaint. Capturing `this` works
    // because the widget owns the style, which therefore goes with it.
    style->setChangeHandler([this] { repaint(); });
  }
  return *style;
}

// The id needs no escaping, since setId() lets no quote or backslash through.
std::string WWidget::jsRef() const { return "document.getElementById('" + id() + "')"; }

void WWidget::doJavaScript(const std::string& javascript)
{
  // Only queued, in call order, until takePendingScripts() fetches it. The widget is marked for an
  // update but not for a repaint.
  rare().pendingScripts.push_back(javascript);
  markUpdatePending();
}

// Keeps the start tag last rendered, without its id where possible: widgets that differ only in
// their id then share one text in the pool. With the id "a1", <span id="a1" class="x"> is kept as
// <span class="x">, and renderedStartTag() puts the id back.
void WWidget::rememberStartTag(std::string_view tag)
{
  const std::string idAttribute = " id=\"" + id() + '"';
  const std::size_t nameEnd = std::min(tag.find_first_of(" />"), tag.size());
  // The id is cut out only directly after the element name, where appendCommonAttributes() writes
  // it. A tag built in another way is kept whole.
  const bool withoutId = tag.substr(nameEnd, idAttribute.size()) == idAttribute;
  const std::string_view kept = detail::InternedText::text(renderedStartTag_);
  if (withoutId) {
    // Equal total size, the same beginning and the same end together prove that the kept tag is
    // name followed by rest, without joining the two.
    const std::string_view name = tag.substr(0, nameEnd), rest = tag.substr(nameEnd + idAttribute.size());
    // An element rendered again mostly sends the tag it sent before: the pool is not asked.
    if (startTagWithoutId_ && kept.size() == name.size() + rest.size() && kept.starts_with(name) &&
        kept.ends_with(rest))
      return;
    // Put together where no allocation is needed: the pool mostly has the tag already.
    thread_local std::string withoutIdTag;
    // assign() reuses the buffer's capacity from earlier calls on this thread.
    withoutIdTag.assign(name).append(rest);
    keepStartTag(detail::InternedText(std::string_view(withoutIdTag)), true);
  } else if (startTagWithoutId_ || kept != tag) {
    // Also done when the texts are equal but the kept one had its id cut out: the flag has to
    // change, or an id would be added to a tag that was kept whole.
    keepStartTag(detail::InternedText(tag), false);
  }
}

// The handle and the flag change together, because renderedStartTag() needs the flag to read the
// text correctly.
void WWidget::keepStartTag(detail::InternedText tag, bool withoutId)
{
  detail::InternedText::adopt(std::exchange(renderedStartTag_, tag.release()));  // the old one dropped
  startTagWithoutId_ = withoutId;
}

std::string WWidget::renderedStartTag() const
{
  std::string tag(detail::InternedText::text(renderedStartTag_));
  // The reverse of the cut in rememberStartTag(), at the same place: the first blank, slash or '>'
  // after the element name. It uses the present id, which is why setId() keeps the full tag before
  // changing it.
  if (startTagWithoutId_)
    tag.insert(std::min(tag.find_first_of(" />"), tag.size()), " id=\"" + id() + '"');
  return tag;
}

bool WWidget::hasPendingScripts() const { return rare_ && !rare_->pendingScripts.empty(); }

const std::vector<std::string>& WWidget::pendingScripts() const
{
  // Something for the returned reference to point to while the widget has no block.
  static const std::vector<std::string> none;
  return rare_ ? rare_->pendingScripts : none;
}

std::vector<std::string> WWidget::takePendingScripts()
{
  // Moved out, so that no buffer stays behind once they are sent.
  return rare_ ? std::exchange(rare_->pendingScripts, {}) : std::vector<std::string>();
}

void WWidget::setPendingScripts(std::vector<std::string> scripts)
{
  // An empty list does not make a block, but it does clear the queue of a block that exists.
  if (rare_ || !scripts.empty())
    rare().pendingScripts = std::move(scripts);
  if (hasPendingScripts())
    markUpdatePending();
}

void WWidget::setPrelearnedScript(std::string key, const std::string& javascript)
{
  details().prelearned[std::move(key)] = javascript;
}

std::string WWidget::prelearnedScript(const std::string& key) const
{
  const Details* d = detailsIfSet();
  if (!d)
    return std::string();
  auto i = d->prelearned.find(key);
  // An unknown key and an empty script look the same to the caller.
  return i == d->prelearned.end() ? std::string() : i->second;
}

void WWidget::setFocus(bool focus)
{
  // With false nothing is sent, so the focus is not taken away from the element.
  if (focus)
    doJavaScript("Wt.focus('" + id() + "');");
}

void WWidget::refresh()
{
  repaint();
  // A copy: a refresh may rebuild widgets.
  for (WWidget* child : children())
    child->refresh();
}

WString WWidget::tr(const char* key) { return WString::tr(key); }
WString WWidget::tr(const std::string& key) { return WString::tr(key); }

void WWidget::repaint()
{
  // Set on this widget alone; its ancestors only learn that something below them is pending.
  needsRepaint_ = true;
  markUpdatePending();
}

// Marks the way from this widget up to the top-level one. A widget that is already pending has
// passed its mark on, so the walk can stop there, and many changes below one container stay cheap.
// Whoever clears or moves these marks must keep that true, or later changes would stop at a stale
// mark and never reach the top.
void WWidget::markUpdatePending()
{
  for (WWidget *w = this, *child = nullptr; w; child = w, w = w->parent_) {
    // Set before the test below: an ancestor can be pending because of its own change only, and
    // must still learn that a child is pending too.
    if (child)
      w->childPending_ = true;
    if (w->updatePending_ || w->topLevel_) {
      w->updatePending_ = true;
      break;
    }
    w->updatePending_ = true;
  }
}

std::vector<WWidget*> WWidget::children() const
{
  std::vector<WWidget*> result;
  forEachChild([&result](WWidget& child) { result.push_back(&child); });
  return result;
}

// Without children of its own to report, a widget ends the descent of refresh() here.
void WWidget::forEachChild(const std::function<void(WWidget&)>&) const {}

EventSignalBase* WWidget::eventSignal(const std::string& name) { return findEventSignal(name); }

void WWidget::setLayoutStyle(const std::string& css)
{
  const Geometry* g = geometryIfSet();
  // Without a geometry block the present style counts as empty. A layout that arrives at the same
  // CSS again causes no repaint.
  if (g ? g->layoutStyle == css : css.empty())
    return;
  geometry().layoutStyle = css;
  repaint();
}

void WWidget::setParentWidget(WWidget* parent)
{
  parent_ = parent;
  // Marks made while the widget had no parent stopped at the widget itself. They are passed on
  // now, because a later change would find it pending already and stop before reaching the parent.
  if (parent_ && updatePending_ && !topLevel_) {
    // Set by hand, since markUpdatePending() sets this flag only on the ancestors of the widget it
    // starts from.
    parent_->childPending_ = true;
    parent_->markUpdatePending();
  }
}

void WWidget::load() {}

void WWidget::render(WFlags<RenderFlag>) {}

std::string WWidget::cssStyle() const
{
  std::string css;
  if (!rare_)
    return css;
  const RareProperties& p = *rare_;
  if (const Geometry* g = p.geometry.get()) {
    addLength(css, "width", g->width);
    addLength(css, "height", g->height);
    addLength(css, "min-width", g->minimumWidth);
    addLength(css, "min-height", g->minimumHeight);
    addLength(css, "max-width", g->maximumWidth);
    addLength(css, "max-height", g->maximumHeight);
    // As addLength() skips Auto, an Auto margin is left out and not written as "margin-left:auto".
    for (int i = 0; i < 4; ++i)
      addLength(css, (std::string("margin-") + kSideNames[i]).c_str(), g->margins[i]);
    // Offsets have no effect on a static element, so they are written only along with a position.
    if (g->positionScheme != PositionScheme::Static) {
      css += std::string("position:") + positionCss(g->positionScheme) + ';';
      for (int i = 0; i < 4; ++i)
        addLength(css, kSideNames[i], g->offsets[i]);
    }
  }
  // Hidden on both axes gives "overflow:hidden;", and Visible on both writes nothing. Auto across
  // and Visible down gives "overflow-x:auto;overflow-y:visible;".
  if (p.overflowX == p.overflowY) {
    if (p.overflowX != Overflow::Visible)
      css += std::string("overflow:") + overflowCss(p.overflowX) + ';';
  } else {
    css += std::string("overflow-x:") + overflowCss(p.overflowX) + ";overflow-y:" +
           overflowCss(p.overflowY) + ';';
  }
  if (p.geometry && !p.geometry->verticalAlign.empty())
    css += "vertical-align:" + p.geometry->verticalAlign + ';';
  if (p.details && p.details->decorationStyle)
    css += p.details->decorationStyle->cssText();
  return css;
}

void WWidget::writeCommonAttributes(detail::RenderContext& context, std::ostream& out,
                                    const std::string& extraClasses,
                                    const std::string& extraStyle) const
{
  // One write: every piece given to the stream passes the start tag's capture on its way.
  std::string attributes;
  appendCommonAttributes(context, attributes, extraClasses, extraStyle);
  out.write(attributes.data(), static_cast<std::streamsize>(attributes.size()));
}

// Also hands the scripts of the event signals to the context, so calling it has an effect beyond
// the text it appends.
void WWidget::appendCommonAttributes(detail::RenderContext& context, std::string& out,
                                     const std::string& extraClasses,
                                     const std::string& extraStyle) const
{
  const std::string elementId = id();
  // First of all attributes, because rememberStartTag() looks for the id right after the element
  // name.
  out += " id=\"";
  out += elementId;
  out += '"';
  std::string classes;
  forEachClass(extraClasses, [&](std::string_view name) { appendClass(classes, name); });
  // The extra classes come first and are not repeated: extra "box" with the list "big box" gives
  // "box big".
  forEachClass(classList(), [&](std::string_view name) {
    if (findClass(classes, name) == std::string::npos)
      appendClass(classes, name);
  });
  if (!classes.empty()) {
    out += " class=";
    out += detail::RenderContext::attribute(classes);
  }
  // In CSS the later declaration wins, so the widget's own style overrides the extra one, and the
  // layout's overrides both.
  std::string style = extraStyle + cssStyle();
  if (const Geometry* g = geometryIfSet())
    style += g->layoutStyle;
  if (!style.empty()) {
    out += " style=";
    out += detail::RenderContext::attribute(style);
  }
  if (const Details* d = detailsIfSet()) {
    if (!d->toolTip.empty()) {
      out += " title=";
      out += detail::RenderContext::attribute(d->toolTip.toUTF8());
    }
    for (const auto& [name, value] : d->attributes) {
      out += ' ';
      out += name;
      out += '=';
      out += detail::RenderContext::attribute(value.toUTF8());
    }
  }

  // Names of events, separated by blanks: those with server slots, and those whose default action
  // is prevented. One signal can be in both.
  std::string serverEvents, prevented;
  const auto addName = [](std::string& names, std::string_view name) {
    if (!names.empty())
      names += ' ';
    names += name;
  };
  for (const EventSignalNode* node = eventSignals_.get(); node; node = node->next.get()) {
    const EventSignalBase* signal = node->signal.get();
    if (signal->hasServerSlots())
      addName(serverEvents, signal->name());
    if (signal->defaultActionPrevented())
      addName(prevented, signal->name());
    const auto functions = signal->javaScriptFunctions();
    if (!functions.empty()) {
      std::string list;
      for (const auto& f : functions)
        list += (list.empty() ? "" : ",") + f;
      // Functions f and g on "click" become one call, Wt.on('<id>','click',[f,g]);, with the
      // functions in the order the signal lists them.
      context.addScript("Wt.on('" + elementId + "','" + std::string(signal->name()) + "',[" +
                        list + "]);");
    }
  }
  if (!serverEvents.empty()) {
    out += " data-wt-s=\"";
    out += serverEvents;
    out += '"';
  }
  if (!prevented.empty()) {
    out += " data-wt-p=\"";
    out += prevented;
    out += '"';
  }
  // An id of its own can be guessed: the runtime recognises the session's elements by the
  // generated one.
  if (rare_ && !rare_->id.empty()) {
    out += " data-wt-o=\"";
    out += WObject::id();
    out += '"';
  }
}

EventSignalBase& WWidget::registerEventSignal(std::unique_ptr<EventSignalBase> signal)
{
  // Appended, so that the hooks are written in the order the signals were made.
  std::unique_ptr<EventSignalNode>* end = &eventSignals_;
  while (*end)
    end = &(*end)->next;
  *end = std::make_unique<EventSignalNode>(EventSignalNode{std::move(signal), nullptr});
  // The signal has its own allocation, owned by the node, so the reference stays good when more
  // signals are added.
  return *(*end)->signal;
}

// Null when no such signal was made; looking for one does not make it.
EventSignalBase* WWidget::findEventSignal(const std::string& name) const
{
  for (const EventSignalNode* node = eventSignals_.get(); node; node = node->next.get())
    if (node->signal->name() == name)
      return node->signal.get();
  return nullptr;
}

} // namespace Wt
