/*
 * Renders a text with "${...}" placeholders, replacing them by bound widgets, bound strings,
 * translations or ids, and dropping blocks whose condition is false. Bindings sit in a vector
 * sorted by name, and each value owns either a widget or a string through one tagged integer.
 * Rendering rewrites the condition markers, escapes or filters the text, and then scans it once
 * from left to right. A bound widget is written by the rendering in progress, which writeHtml()
 * records for this thread. Changes to text, bindings or conditions end in a repaint.
 */
#include <Wt/WTemplate.h>

#include "core/Escaping.h"
#include "core/XhtmlFilter.h"
#include "widgets/RenderContext.h"
#include "widgets/TextRendering.h"

#include <algorithm>
#include <ostream>
#include <sstream>
#include <utility>

namespace Wt {

namespace {

// Splits "name arg1 arg2" at blanks outside double quotes.
std::vector<std::string> splitPlaceholder(const std::string& content)
{
  std::vector<std::string> parts;
  std::string current;
  bool quoted = false;
  for (char c : content) {
    // Quotes only toggle the state and stay in the part: name title="a b" gives two parts, name
    // and title="a b".
    if (c == '"')
      quoted = !quoted;
    if (!quoted && (c == ' ' || c == '\t' || c == '\n')) {
      if (!current.empty())
        parts.push_back(std::move(current));
      // A moved-from string has no specified content, so it is emptied before it is used again.
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty())
    parts.push_back(std::move(current));
  return parts;
}

// Condition markers hold "<" and ">", which would make them markup to the XHTML check and
// filter; they are rewritten first: "${<c>}" to "${?c}" and "${</c>}" to "${/c}".
std::string rewriteConditions(const std::string& text)
{
  std::string result;
  result.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find("${<", at);
    // With no further complete marker, the loop ends and the rest is copied unchanged.
    if (open == std::string::npos)
      break;
    const std::size_t close = text.find(">}", open);
    if (close == std::string::npos)
      break;
    result.append(text, at, open - at);
    const bool closing = text.compare(open + 3, 1, "/") == 0;
    result += closing ? "${/" : "${?";
    // Skips "${<", three characters, and the slash if there is one. In "${</a>}" the name starts
    // at 4 and ">}" at 5, so one character is copied and the result is "${/a}".
    result.append(text, open + (closing ? 4 : 3), close - open - (closing ? 4 : 3));
    result += '}';
    at = close + 2;
  }
  result.append(text, at, std::string::npos);
  return result;
}

// Position just after the "${/name}" that closes a condition opened before `from`.
std::size_t skipCondition(const std::string& text, std::size_t from, const std::string& name)
{
  const std::string open = "${?" + name + "}";
  const std::string close = "${/" + name + "}";
  // Counts markers of this name only, so a block nested in one of the same name does not end the
  // outer one early. From x${?a}y${/a}z${/a}w the depth goes 1, 2, 1, 0 and the result points at
  // w.
  int depth = 1;
  std::size_t at = from;
  while (depth > 0) {
    const std::size_t nextClose = text.find(close, at);
    // A condition that is never closed reaches to the end of the text.
    if (nextClose == std::string::npos)
      return text.size();
    const std::size_t nextOpen = text.find(open, at);
    if (nextOpen != std::string::npos && nextOpen < nextClose) {
      ++depth;
      at = nextOpen + open.size();
    } else {
      --depth;
      at = nextClose + close.size();
    }
  }
  return at;
}

// The rendering in progress on this thread, for the widgets that the template's variables
// write. A template being written writes its bound widgets in the same rendering; rendering
// never moves between threads.
thread_local detail::RenderContext* currentRendering = nullptr;

// Orders the bindings, which are sorted by name.
constexpr auto nameBefore = [](const auto& binding, const std::string& name) {
  return binding.name < name;
};

} // namespace

WTemplate::BoundValue& WTemplate::BoundValue::operator=(BoundValue&& other) noexcept
{
  // Assigning to itself would delete the value and then keep its address. Zeroing the source
  // leaves a single owner.
  if (this != &other) {
    reset();
    bits_ = std::exchange(other.bits_, 0);
  }
  return *this;
}

WTemplate::BoundValue::~BoundValue() { reset(); }

void WTemplate::BoundValue::set(std::unique_ptr<WWidget> widget) noexcept
{
  reset();
  bits_ = reinterpret_cast<std::uintptr_t>(widget.release());
}

void WTemplate::BoundValue::set(std::unique_ptr<BoundString> string) noexcept
{
  static_assert(alignof(WWidget) > stringBit && alignof(BoundString) > stringBit,
                "a bound value keeps its kind in the lowest bit of the pointer");
  reset();
  // A null string stays 0, without the tag bit, and so counts as empty rather than as a string.
  if (string)
    bits_ = reinterpret_cast<std::uintptr_t>(string.release()) | stringBit;
}

std::unique_ptr<WWidget> WTemplate::BoundValue::takeWidget() noexcept
{
  // For a string or an empty value this is null, and the value stays as it was.
  std::unique_ptr<WWidget> result(widget());
  if (result)
    bits_ = 0;
  return result;
}

WWidget* WTemplate::BoundValue::widget() const noexcept
{
  // Zero also gives null here. A value for which both widget() and string() are null is bound but
  // empty.
  return bits_ & stringBit ? nullptr : reinterpret_cast<WWidget*>(bits_);
}

const WTemplate::BoundString* WTemplate::BoundValue::string() const noexcept
{
  return bits_ & stringBit ? reinterpret_cast<const BoundString*>(bits_ & ~stringBit) : nullptr;
}

void WTemplate::BoundValue::reset() noexcept
{
  // The tag bit picks the type to delete and must be masked off first. Zero takes the other
  // branch, where deleting null has no effect.
  if (bits_ & stringBit)
    delete reinterpret_cast<BoundString*>(bits_ & ~stringBit);
  else
    delete reinterpret_cast<WWidget*>(bits_);
  bits_ = 0;
}

WTemplate::WTemplate() = default;

WTemplate::WTemplate(const WString& text, TextFormat format) { setTemplateText(text, format); }

WTemplate::~WTemplate()
{
  // Bound widgets may observe each other; destroy them before the rest of the template.
  std::vector<Binding> old;
  old.swap(bindings_);
}

bool WTemplate::setTemplateText(const WString& text, TextFormat format)
{
  text_ = text;
  format_ = format;
  // A bundle's template is trusted as it stands; a literal one must parse.
  valid_ = !text_.literal() ||
           detail::textIsValid(WString::fromUTF8(rewriteConditions(text_.toUTF8())), format_);
  repaint();
  return valid_;
}

std::vector<WTemplate::Binding>::iterator WTemplate::findBinding(const std::string& name)
{
  // Relies on the order by name, which rebind() keeps by inserting at the lower bound.
  auto i = std::lower_bound(bindings_.begin(), bindings_.end(), name, nameBefore);
  return i != bindings_.end() && i->name == name ? i : bindings_.end();
}

std::vector<WTemplate::Binding>::const_iterator WTemplate::findBinding(const std::string& name) const
{
  // The cast only lets both versions share one lookup, which changes nothing.
  return const_cast<WTemplate*>(this)->findBinding(name);
}

void WTemplate::unbind(const std::string& name)
{
  auto existing = findBinding(name);
  if (existing == bindings_.end())
    return;
  // Taken out first: the old widget's destructor may look at this template.
  std::unique_ptr<WWidget> old = existing->value.takeWidget();
  // The old widget is destroyed when the function returns, once its binding is gone. A bound
  // string is deleted with the binding.
  bindings_.erase(existing);
}

WTemplate::Binding& WTemplate::rebind(const std::string& name)
{
  unbind(name);
  // Taken as an index, since reserve() may move the storage and invalidate iterators, and after
  // unbind(), since an erase shifts the later bindings.
  const auto at = std::lower_bound(bindings_.begin(), bindings_.end(), name, nameBefore) -
                  bindings_.begin();
  // A template is bound once and then shown for long: it grows by one binding rather than
  // doubling, so that an open page keeps no spare room in every template.
  if (bindings_.size() == bindings_.capacity())
    bindings_.reserve(bindings_.size() + 1);
  // The reference holds only until bindings_ changes again, so callers fill in the value at once.
  return *bindings_.insert(bindings_.begin() + at, Binding{name, {}});
}

void WTemplate::bindWidgetObject(const std::string& name, std::unique_ptr<WWidget> widget)
{
  if (widget) {
    widget->setParentWidget(this);
    rebind(name).value.set(std::move(widget));
  } else {
    // Binding a null widget removes the name, so that its placeholder counts as unresolved again;
    // bindEmpty() is the way to write nothing.
    unbind(name);
  }
  repaint();
}

std::unique_ptr<WWidget> WTemplate::removeWidget(const std::string& name)
{
  auto i = findBinding(name);
  // A name bound to a string, or to nothing, is left in place.
  if (i == bindings_.end() || !i->value.widget())
    return nullptr;
  std::unique_ptr<WWidget> result = i->value.takeWidget();
  bindings_.erase(i);
  // The caller owns the widget now, so it must no longer point to this template as its parent.
  result->setParentWidget(nullptr);
  repaint();
  return result;
}

std::unique_ptr<WWidget> WTemplate::removeWidget(WWidget* widget)
{
  // The name is copied because the removal erases the binding that holds it. Returning at once
  // also keeps the loop off the changed vector.
  for (const auto& b : bindings_)
    if (widget && b.value.widget() == widget)
      return removeWidget(std::string(b.name));
  return nullptr;
}

void WTemplate::bindString(const std::string& name, const WString& value, TextFormat format)
{
  rebind(name).value.set(std::make_unique<BoundString>(BoundString{value, format}));
  repaint();
}

void WTemplate::bindInt(const std::string& name, int value)
{
  // Digits and a minus sign contain no markup, so the number can be written as it is.
  bindString(name, WString::fromUTF8(std::to_string(value)), TextFormat::UnsafeXHTML);
}

void WTemplate::bindEmpty(const std::string& name)
{
  // Leaves a binding without a value, which writes nothing, whereas an unknown name goes to
  // handleUnresolvedVariable().
  rebind(name);
  repaint();
}

void WTemplate::setCondition(const std::string& name, bool value)
{
  // Keeps each name in the list at most once. It also means that conditions_ exists whenever a
  // name is to be erased, as only a listed name counts as true.
  if (conditionValue(name) == value)
    return;
  if (!value)
    std::erase(*conditions_, name);
  else if (conditions_)
    conditions_->push_back(name);
  else
    conditions_ = std::make_unique<std::vector<std::string>>(1, name);
  repaint();
}

bool WTemplate::conditionValue(const std::string& name) const
{
  return conditions_ &&
         std::find(conditions_->begin(), conditions_->end(), name) != conditions_->end();
}

WWidget* WTemplate::resolveWidget(const std::string& name) const
{
  auto i = findBinding(name);
  return i == bindings_.end() ? nullptr : i->value.widget();
}

const WString* WTemplate::resolveStringValue(const std::string& name) const
{
  auto i = findBinding(name);
  if (i == bindings_.end() || i->value.widget())
    return nullptr;
  // A bound but empty name gives the empty string; null is left for names that are unbound or hold
  // a widget.
  const BoundString* bound = i->value.string();
  return bound ? &bound->value : &WString::Empty;
}

void WTemplate::clear()
{
  // The bindings leave the member before they are destroyed, so a widget's destructor that looks
  // at this template finds none.
  std::vector<Binding> old;
  old.swap(bindings_);
  old.clear();
  conditions_.reset();
  repaint();
}

void WTemplate::refresh()
{
  WInteractWidget::refresh();
}

void WTemplate::forEachChild(const std::function<void(WWidget&)>& f) const
{
  // The callback must not bind or unbind here, as that would invalidate the iteration.
  for (const auto& b : bindings_)
    if (WWidget* widget = b.value.widget())
      f(*widget);
}

void WTemplate::resolveString(const std::string& varName, const std::vector<WString>& args,
                              std::ostream& result)
{
  auto i = findBinding(varName);
  if (i == bindings_.end()) {
    handleUnresolvedVariable(varName, args, result);
  } else if (WWidget* widget = i->value.widget()) {
    // A widget can only be written within a rendering; when the template is rendered outside one,
    // its placeholder stays blank.
    if (currentRendering)
      currentRendering->write(*widget, result);
  } else if (const BoundString* bound = i->value.string()) {
    result << detail::renderText(bound->value, bound->format);
  }
}

void WTemplate::handleUnresolvedVariable(const std::string& varName, const std::vector<WString>&,
                                         std::ostream& result)
{
  result << "??" << detail::escapeText(varName) << "??";
}

void WTemplate::writeVariable(const std::string& name, const std::vector<WString>& args,
                              std::ostream& out)
{
  // The prefixes are tested before the bindings, so a binding whose name starts with "tr:" or
  // "id:" is not reached by a placeholder.
  if (name.starts_with("tr:")) {
    out << WString::tr(name.substr(3)).toUTF8();
    return;
  }
  if (name.starts_with("id:")) {
    // An id for a name without a bound widget writes nothing, not the mark for unresolved
    // variables.
    if (WWidget* w = resolveWidget(name.substr(3)))
      out << w->id();
    return;
  }
  resolveString(name, args, out);
}

void WTemplate::renderTemplate(std::ostream& result)
{
  // The markers are rewritten before the escaping and filtering below, which would otherwise treat
  // their angle brackets as markup. Variables are filled in afterwards, so their output does not
  // pass through this filter.
  std::string text = rewriteConditions(text_.toUTF8());
  if (!valid_ || format_ == TextFormat::Plain) {
    text = detail::escapeText(text, true);
  } else if (format_ == TextFormat::XHTML && text_.literal()) {
    if (auto filtered = detail::XhtmlFilter::filter(text))
      text = *filtered;
  }

  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t dollar = text.find('$', at);
    if (dollar == std::string::npos) {
      result.write(text.data() + at, static_cast<std::streamsize>(text.size() - at));
      break;
    }
    result.write(text.data() + at, static_cast<std::streamsize>(dollar - at));
    // An escaped opening: "$${x}" prints "${x}", because the scan goes on after the brace and x is
    // then ordinary text.
    if (text.compare(dollar, 3, "$${") == 0) {
      result << "${";
      at = dollar + 3;
      continue;
    }
    const std::size_t close = text.compare(dollar, 2, "${") == 0 ? text.find('}', dollar) : std::string::npos;
    // A dollar that opens no complete placeholder is ordinary text, as in "$5". Only the dollar is
    // consumed, so the characters after it are still scanned.
    if (close == std::string::npos) {
      result << '$';
      at = dollar + 1;
      continue;
    }
    const std::string content = text.substr(dollar + 2, close - dollar - 2);
    at = close + 1;
    if (content.size() > 1 && content.front() == '?') {
      const std::string name = content.substr(1);
      // A false condition jumps past its closing marker. A true one only drops the opening marker,
      // and the block is scanned like any other text.
      if (!conditionValue(name))
        at = skipCondition(text, at, name);
      continue;
    }
    // The end of a block whose condition was true; there is nothing to write.
    if (content.size() > 1 && content.front() == '/')
      continue;
    const auto parts = splitPlaceholder(content);
    // "${}" and a placeholder of blanks alone produce no output.
    if (parts.empty())
      continue;
    std::vector<WString> args;
    for (std::size_t i = 1; i < parts.size(); ++i)
      args.push_back(WString::fromUTF8(parts[i]));
    // "${name a b}" arrives as the name "name" with the arguments "a" and "b".
    writeVariable(parts[0], args, result);
  }
}

void WTemplate::writeHtml(detail::RenderContext& context, std::ostream& out)
{
  const char* tag = isInline() ? "span" : "div";
  out << '<' << tag;
  writeCommonAttributes(context, out);
  out << '>';
  // Widgets that this rendering leaves out must not count as being in the page.
  for (auto& b : bindings_)
    if (WWidget* widget = b.value.widget())
      detail::RenderContext::forget(*widget);
  // Puts the outer rendering back when this one ends, even by an exception. With a template inside
  // a template, the outer one can then go on writing its own widgets.
  struct Rendering {
    detail::RenderContext* outer;
    ~Rendering() { currentRendering = outer; }
  } rendering{std::exchange(currentRendering, &context)};
  renderTemplate(out);
  out << "</" << tag << '>';
}

} // namespace Wt
