#pragma once

#include <Wt/WFlags.h>
#include <Wt/WGlobal.h>
#include <Wt/WLength.h>
#include <Wt/WObject.h>
#include <Wt/WString.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Wt {

class WContainerWidget;
class WCssDecorationStyle;
class WLayout;
class EventSignalBase;

namespace detail {
class InternedText;
class InternedTextEntry;
class RenderContext;
class UpdateCollector;
class WebSession;
} // namespace detail

/// A node of the widget tree: everything shown in the page. A widget is owned by its parent
/// (a container, template, layout, stacked widget or the application); `parent()` observes it.
///
/// A widget keeps its visible state on the server; the toolkit renders it into the page the
/// first time it is shown and afterwards sends only the changes. A widget whose visible state
/// changes calls `repaint()`; structural changes mark the parent.
///
/// Memory: a widget keeps inline only what nearly every widget has (its place in the tree, its
/// rendering state, a pointer to its event signals, and pointers to its style classes and to
/// the start tag it last sent, both of which equal widgets share). The properties that few widgets set live in
/// blocks that the widget creates when the first of them is set, and owns: a small one for
/// those set most (id, pending scripts, overflow), which points to one for the geometry
/// (sizes, margins, offsets, position, layout style) and one for the rest (tool tip,
/// attributes, decoration, prelearned scripts).
///
/// Threads: like the application that owns it, one thread at a time (the session's).
class WWidget : public WObject {
public:
  ~WWidget() override;

  WWidget(const WWidget&) = delete;
  WWidget& operator=(const WWidget&) = delete;

  /// The widget that holds this one, or null while it is not in a tree.
  WWidget* parent() const { return parent_; }

  /// The element id in the page: the id given to `setId`, else a generated id that is unique
  /// in the whole process (so several applications can share one page).
  const std::string id() const override;
  /// Sets the element id: letters, digits, "_", "-", ":" and "." only (else
  /// `std::invalid_argument`); the caller keeps it unique in the page.
  virtual void setId(const std::string& id);

  /// Inline widgets are spans (text flows around them), others are blocks.
  virtual void setInline(bool isInline);
  bool isInline() const { return inline_; }

  /// Hidden widgets keep their place in the tree but are not displayed; a widget is loaded
  /// (`load()`) and its contents are rendered only once it is first displayed.
  virtual void setHidden(bool hidden);
  bool isHidden() const { return hidden_; }
  void show() { setHidden(false); }
  void hide() { setHidden(true); }
  /// True when this widget and all its ancestors are not hidden.
  bool isVisible() const;

  // Style classes: a set of CSS class names, kept in the order they were added.
  virtual void setStyleClass(const WString& styleClass);
  virtual void addStyleClass(const WString& styleClass, bool force = false);
  virtual void removeStyleClass(const WString& styleClass, bool force = false);
  void toggleStyleClass(const WString& styleClass, bool add, bool force = false);
  bool hasStyleClass(const WString& styleClass) const;
  /// The classes separated by single blanks.
  WString styleClass() const;

  virtual void setToolTip(const WString& text, TextFormat format = TextFormat::Plain);
  const WString& toolTip() const;

  /// Sets an HTML attribute of the widget's element (not `id`, `class` or `style`; event
  /// attributes are refused with `std::invalid_argument`).
  virtual void setAttributeValue(const std::string& name, const WString& value);
  WString attributeValue(const std::string& name) const;

  // Geometry (CSS). Auto lengths leave the size to the browser.
  virtual void resize(const WLength& width, const WLength& height);
  void setWidth(const WLength& width) { resize(width, height()); }
  void setHeight(const WLength& height) { resize(width(), height); }
  const WLength& width() const;
  const WLength& height() const;
  virtual void setMinimumSize(const WLength& width, const WLength& height);
  const WLength& minimumWidth() const;
  const WLength& minimumHeight() const;
  virtual void setMaximumSize(const WLength& width, const WLength& height);
  /// Sets the margin of the given sides (all four unless told otherwise).
  virtual void setMargin(const WLength& margin, WFlags<Side> sides = AllSides);
  WLength margin(Side side) const;
  virtual void setPositionScheme(PositionScheme scheme);
  PositionScheme positionScheme() const;
  /// Sets an offset (`top`, `left`, ...) for positioned widgets.
  virtual void setOffsets(const WLength& offset, WFlags<Side> sides = AllSides);
  virtual void setOverflow(Overflow overflow,
                           WFlags<Orientation> orientation = Orientation::Horizontal |
                                                             Orientation::Vertical);
  virtual void setVerticalAlignment(AlignmentFlag alignment, const WLength& length = WLength::Auto);

  /// Colors, borders, cursor and font of the element; created on first use, owned here.
  WCssDecorationStyle& decorationStyle();

  /// A JavaScript expression that yields this widget's DOM element in the browser.
  std::string jsRef() const;

  /// Runs `javascript` in the browser once this widget's element exists there (with the
  /// update that renders it, or the next one). `this` is not bound; use `jsRef()`.
  void doJavaScript(const std::string& javascript);

  /// Gives the keyboard focus to this widget (with the next update).
  virtual void setFocus(bool focus);
  /// `setFocus(true)`; usable as a slot.
  void setFocus() { setFocus(true); }

  /// Runs `javascript` (a statement block) in the browser when a signal connected to
  /// `method` fires, at once and without a round trip; the connected server-side `method`
  /// still runs when the event arrives.
  template <class T> void implementPrelearned(void (T::*method)(), const std::string& javascript)
  {
    setPrelearnedScript(methodKey(method), javascript);
  }

  /// The prelearned script of a method of this object, or "" (toolkit-internal).
  template <class T> std::string prelearnedScript(void (T::*method)()) const
  {
    return prelearnedScript(methodKey(method));
  }

  /// Called on every widget when the locale changes. The default repaints the widget (so its
  /// translated texts are looked up again) and refreshes its children; an override decides
  /// whether to call it.
  virtual void refresh();

  /// `WString::tr(key)`.
  static WString tr(const char* key);
  static WString tr(const std::string& key);

  /// Marks the widget's visible state as changed, so that the next update renders it again.
  void repaint();

  /// The widgets directly below this one in the tree (children of containers, bound widgets
  /// of templates, the implementation of a composite, ...), in order.
  std::vector<WWidget*> children() const;

  /// Calls `f` with each widget of `children()`, without building the list. `f` must not add
  /// or remove widgets of this one. A widget that holds others overrides it (and sets itself
  /// as their parent with `setParentWidget`).
  virtual void forEachChild(const std::function<void(WWidget&)>& f) const;

  /// Toolkit-internal: the signal of DOM event `name` ("click", "enter", ...), or null.
  virtual EventSignalBase* eventSignal(const std::string& name);

  /// Toolkit-internal: extra CSS set by the layout that holds this widget.
  void setLayoutStyle(const std::string& css);

  /// Toolkit-internal: sets the owner (called by the widget that takes ownership). A widget
  /// with changes not yet sent marks its new ancestors, so that the next update finds them.
  void setParentWidget(WWidget* parent);

  /// True once `load()` has run.
  virtual bool loaded() const { return loaded_; }

protected:
  WWidget();

  /// Called once, right before the widget is first displayed; containers load their
  /// displayed children. Deferred contents are created here.
  virtual void load();

  /// Called before the widget's HTML is written: with `RenderFlag::Full` when the whole
  /// element is written (the first time, or again after a change), else `Update`.
  virtual void render(WFlags<RenderFlag> flags);

  /// Writes the widget's element (with its children) to `out`.
  virtual void writeHtml(detail::RenderContext& context, std::ostream& out) = 0;

  /// A child was added or removed: by default the whole widget is rendered again.
  virtual void childrenChanged() { repaint(); }

  /// Tells the next update to look at this widget: marks it and every ancestor up to the root
  /// (or up to a top-level widget, which the session walks on its own). Every change that the
  /// update sends calls it; updates skip the widgets that are not marked.
  void markUpdatePending();

  /// Whether the next update walks this widget's children (one of them is marked). A container
  /// that hands the update its appended children itself keeps their marks out of it, so that
  /// one line added to a long list does not make the update visit every line.
  bool childMarked() const { return childPending_; }
  void setChildMarked(bool marked) { childPending_ = marked; }

  /// The common attributes (`id`, `class`, `style`, `title`, event hooks, set attributes) of
  /// the element, to write right after the tag name; `extraClasses` and `extraStyle` are
  /// added by the subclass.
  void writeCommonAttributes(detail::RenderContext& context, std::ostream& out,
                             const std::string& extraClasses = "",
                             const std::string& extraStyle = "") const;
  /// The same, appended to `out`: for an element written in one piece.
  void appendCommonAttributes(detail::RenderContext& context, std::string& out,
                              const std::string& extraClasses = "",
                              const std::string& extraStyle = "") const;

  /// The CSS of the geometry and position properties.
  std::string cssStyle() const;

  /// Registers the signal of DOM event `name`; the widget owns it.
  EventSignalBase& registerEventSignal(std::unique_ptr<EventSignalBase> signal);
  EventSignalBase* findEventSignal(const std::string& name) const;

private:
  friend class detail::RenderContext;
  friend class detail::UpdateCollector;
  friend class detail::WebSession;
  friend class WCompositeWidget;

  enum class RenderState : unsigned char { None, Stub, Full };
  struct RareProperties;
  struct Geometry;
  struct Details;
  struct EventSignalNode;

  WWidget* parent_ = nullptr;
  // The style class names separated by single blanks, in the order added: a handle, released
  // into a bare pointer, to an entry of the process-wide pool of texts (`detail::InternedText`),
  // which widgets with the same classes share. Null for none.
  const detail::InternedTextEntry* styleClasses_ = nullptr;
  // The start tag as last sent, so that updates can keep the element: a handle into the same
  // pool. While `startTagWithoutId_` it lacks the id attribute (the id the widget still has), so
  // that widgets that sent the same tag share it.
  const detail::InternedTextEntry* renderedStartTag_ = nullptr;
  // The signals in the order registered; most widgets have none.
  std::unique_ptr<EventSignalNode> eventSignals_;
  std::unique_ptr<RareProperties> rare_;  // null until one of them is set
  // The flags share one byte with the render state: every widget of every open page has them.
  RenderState renderState_ : 2 = RenderState::None;
  bool inline_ : 1 = false;
  bool hidden_ : 1 = false;
  bool loaded_ : 1 = false;
  bool needsRepaint_ : 1 = false;
  bool visibilityChanged_ : 1 = false;
  bool topLevel_ : 1 = false;  // rendered in the page's dialog area, not where it is owned
  bool startTagWithoutId_ : 1 = false;
  // This widget or one below it may have changes for the next update. Whenever it is set, it
  // is set on every ancestor too (up to a top-level widget), so marking stops at the first
  // ancestor already marked; the update clears it where it found nothing left.
  bool updatePending_ : 1 = false;
  // A child (one that `forEachChild` gives) may have `updatePending_` set: the update walks
  // the children only then, so that a container of a hundred lines that gained one does not
  // touch the other ninety-nine. Set on the way up whenever a child is marked, except for
  // the children a container lists as appended, which the update visits on its own.
  bool childPending_ : 1 = false;

  // The widget as a container, or null: the update asks it of every changed widget it walks,
  // and a dynamic cast (failing, for most of them) cost more than the rest of the walk.
  virtual WContainerWidget* asContainer() { return nullptr; }

  RareProperties& rare();
  Geometry& geometry();
  Details& details();
  const Geometry* geometryIfSet() const;
  const Details* detailsIfSet() const;
  void rememberStartTag(std::string_view tag);
  void keepStartTag(detail::InternedText tag, bool withoutId);
  std::string_view classList() const;
  void setClasses(std::string classes);
  /// The start tag as last sent, complete.
  std::string renderedStartTag() const;
  void setPrelearnedScript(std::string key, const std::string& javascript);
  std::string prelearnedScript(const std::string& key) const;

  // The scripts of `doJavaScript` not yet sent, for the render context and the updates.
  bool hasPendingScripts() const;
  const std::vector<std::string>& pendingScripts() const;
  std::vector<std::string> takePendingScripts();
  void setPendingScripts(std::vector<std::string> scripts);

  template <class M> static std::string methodKey(M method)
  {
    std::string key(sizeof(M), '\0');
    std::memcpy(key.data(), &method, sizeof(M));
    return key;
  }
};

} // namespace Wt
