#pragma once

#include <Wt/WInteractWidget.h>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Wt {

/// A piece of XHTML with placeholders, filled with widgets and strings:
///
/// - `${name}`: the widget or string bound to `name` (else `resolveString` decides: by default
///   "??name??");
/// - `${tr:key}`: the message `key` of the bundle, inserted as it is;
/// - `${id:name}`: the element id of the widget bound to `name`;
/// - `${<cond>}...${</cond>}`: the part between is shown only while `setCondition(cond, true)`;
/// - `$${`: a literal `${`.
///
/// A template made from a message key (`WString::tr`) is looked up again when the locale
/// changes. Bound plain strings are escaped, XHTML strings filtered; bundle texts and
/// `UnsafeXHTML` strings are trusted. The template owns its bound widgets.
///
/// Memory: the bindings are one vector sorted by name, grown one binding at a time; a binding
/// is its name and one pointer, an empty binding (`bindEmpty`) only its name. Conditions take
/// room once one is true.
class WTemplate : public WInteractWidget {
public:
  WTemplate();
  explicit WTemplate(const WString& text, TextFormat format = TextFormat::XHTML);
  ~WTemplate() override;

  /// Replaces the template text. Returns false when the format is XHTML and the text is not
  /// well-formed (it is then shown escaped).
  bool setTemplateText(const WString& text, TextFormat format = TextFormat::XHTML);
  const WString& templateText() const { return text_; }

  /// Binds `widget` to `name`, destroying a widget bound there before (null unbinds).
  template <class W> W* bindWidget(const std::string& name, std::unique_ptr<W> widget)
  {
    W* result = widget.get();
    bindWidgetObject(name, std::move(widget));
    return result;
  }
  template <class W, class... Args> W* bindNew(const std::string& name, Args&&... args)
  {
    return bindWidget(name, std::make_unique<W>(std::forward<Args>(args)...));
  }

  /// Takes the widget bound to `name` out of the template (null when none).
  std::unique_ptr<WWidget> removeWidget(const std::string& name);
  std::unique_ptr<WWidget> removeWidget(WWidget* widget);

  /// Binds a string: `Plain` is escaped, `XHTML` filtered, `UnsafeXHTML` kept.
  void bindString(const std::string& name, const WString& value,
                  TextFormat format = TextFormat::XHTML);
  void bindInt(const std::string& name, int value);
  /// Binds the empty string.
  void bindEmpty(const std::string& name);

  void setCondition(const std::string& name, bool value);
  bool conditionValue(const std::string& name) const;

  /// The widget bound to `name`, or null.
  WWidget* resolveWidget(const std::string& name) const;
  /// The string bound to `name`, or null (widgets are not strings).
  const WString* resolveStringValue(const std::string& name) const;

  /// Unbinds everything (widgets are destroyed) and clears the conditions.
  void clear();

  void refresh() override;
  void forEachChild(const std::function<void(WWidget&)>& f) const override;

protected:
  /// Writes the value of `${varName args...}` when nothing is bound to it. The default writes
  /// "??varName??".
  virtual void resolveString(const std::string& varName, const std::vector<WString>& args,
                             std::ostream& result);

  /// Writes the template with its placeholders filled. Override to add to or replace the
  /// markup; the widgets are written by the default.
  virtual void renderTemplate(std::ostream& result);

  /// Writes `${name ...}` for a name that is neither bound nor a function.
  virtual void handleUnresolvedVariable(const std::string& varName,
                                        const std::vector<WString>& args, std::ostream& result);

  void writeHtml(detail::RenderContext& context, std::ostream& out) override;

private:
  struct BoundString {
    WString value;
    TextFormat format;
  };
  // What a name is bound to: a widget, a string, or neither (the empty string), owned in one
  // word. The lowest bit of the pointer, which alignment leaves free, tells a string from a
  // widget.
  class BoundValue {
  public:
    BoundValue() noexcept = default;
    BoundValue(BoundValue&& other) noexcept : bits_(std::exchange(other.bits_, 0)) {}
    BoundValue& operator=(BoundValue&& other) noexcept;
    ~BoundValue();

    void set(std::unique_ptr<WWidget> widget) noexcept;
    void set(std::unique_ptr<BoundString> string) noexcept;
    /// Gives up the bound widget (null when a string or nothing is bound).
    std::unique_ptr<WWidget> takeWidget() noexcept;
    WWidget* widget() const noexcept;
    const BoundString* string() const noexcept;

  private:
    static constexpr std::uintptr_t stringBit = 1;
    std::uintptr_t bits_ = 0;

    void reset() noexcept;
  };
  struct Binding {
    std::string name;
    BoundValue value;
  };

  WString text_;
  TextFormat format_ = TextFormat::XHTML;
  bool valid_ = true;
  std::vector<Binding> bindings_;  // sorted by name
  // The names of the conditions that are true; null until one is set, as few templates have
  // conditions.
  std::unique_ptr<std::vector<std::string>> conditions_;

  std::vector<Binding>::iterator findBinding(const std::string& name);
  std::vector<Binding>::const_iterator findBinding(const std::string& name) const;
  /// Removes the binding of `name` (destroying a bound widget).
  void unbind(const std::string& name);
  /// Binds `name` to nothing yet, replacing (and destroying) what was bound to it.
  Binding& rebind(const std::string& name);
  void bindWidgetObject(const std::string& name, std::unique_ptr<WWidget> widget);
  void writeVariable(const std::string& name, const std::vector<WString>& args, std::ostream& out);
};

} // namespace Wt
