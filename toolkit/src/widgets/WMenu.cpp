/*
 * Keeps a list of items with one of them current, shows that item's contents in an optional stack,
 * and can tie the selection to the application's internal path. Selections that take effect pass
 * through selectIndex(), whether they come from a click, a call or a path change. The base path
 * ends in a slash once set, so that an item's path is the base plus its own component.
 */
#include <Wt/WMenu.h>

#include <Wt/WApplication.h>
#include <Wt/WStackedWidget.h>

#include "widgets/RenderContext.h"
#include "widgets/ThemeClasses.h"

namespace Wt {

namespace {

std::string withTrailingSlash(std::string path)
{
  if (path.empty() || path.back() != '/')
    path += '/';
  return path;
}

} // namespace

WMenu::WMenu(WStackedWidget* contentsStack) : stack_(contentsStack) {}

WMenu::~WMenu() = default;

WMenuItem* WMenu::addItem(const WString& label, std::unique_ptr<WWidget> contents,
                          ContentLoading policy)
{
  return addItem(std::make_unique<WMenuItem>(label, std::move(contents), policy));
}

WMenuItem* WMenu::addItem(std::unique_ptr<WMenuItem> item)
{
  // The container owns the item from here on; items_ holds plain pointers in menu order.
  WMenuItem* added = addWidget(std::move(item));
  items_.push_back(added);
  // The stack shows only its current page and loads the others when first shown, which is
  // what lazy loading asks for; so contents go into the stack at once.
  if (stack_)
    if (auto contents = added->takeContents())
      stack_->addWidget(std::move(contents));
  added->setMenu(this);
  // The first item becomes current at once, after its contents are in the stack. This emits the
  // selection signals but leaves the internal path alone.
  if (current_ < 0)
    selectIndex(0, false);
  else
    added->setSelectedLook(false);
  return added;
}

WMenuItem* WMenu::itemAt(int index) const
{
  return index >= 0 && index < count() ? items_[index] : nullptr;
}

void WMenu::select(int index) { selectIndex(index, true); }

void WMenu::select(WMenuItem* item)
{
  // An item that is not in this menu matches nothing and is ignored.
  for (int i = 0; i < count(); ++i)
    if (items_[i] == item)
      selectIndex(i, true);
}

void WMenu::itemClicked(WMenuItem* item) { select(item); }

void WMenu::selectIndex(int index, bool changePath)
{
  WMenuItem* item = itemAt(index);
  if (!item)
    return;
  // Selecting the current item again refreshes looks, stack and path but emits nothing. current_
  // is updated before the signals, so listeners see the new selection.
  const bool changed = index != current_;
  current_ = index;
  for (int i = 0; i < count(); ++i)
    items_[i]->setSelectedLook(i == index);
  if (stack_ && item->contents())
    stack_->setCurrentWidget(item->contents());
  // Only selections made through select() write the path; those that come from the path must not
  // write it back.
  if (changePath && internalPathEnabled_)
    if (WApplication* app = WApplication::instance())
      app->setInternalPath(item->internalPath(), false);
  if (changed) {
    item->triggered().emit(item);
    itemSelected_.emit(item);
  }
}

void WMenu::setInternalPathEnabled(const std::string& basePath)
{
  WApplication* app = WApplication::instance();
  // The flag guards the connection, so calling this again changes the base without connecting a
  // second time.
  if (!internalPathEnabled_ && app)
    app->internalPathChanged().connect(this, &WMenu::selectByInternalPath);
  internalPathEnabled_ = true;
  setInternalBasePath(basePath.empty() && app ? app->internalPath() : basePath);
}

void WMenu::setInternalBasePath(const std::string& basePath)
{
  // "/docs" becomes "/docs/", and an empty base becomes "/".
  basePath_ = withTrailingSlash(basePath.empty() ? "/" : basePath);
  for (WMenuItem* item : items_)
    item->updateLink();
  // The argument is not read; the slot takes the path from the application. Called here so that
  // the selection fits the new base.
  selectByInternalPath(std::string());
}

void WMenu::selectByInternalPath(const std::string&)
{
  WApplication* app = WApplication::instance();
  if (!internalPathEnabled_ || !app || !app->internalPathMatches(basePath_))
    return;
  // With base "/docs/" and path "/docs/intro", the item with component "intro" is selected. If no
  // item matches, the selection stays as it is.
  const std::string next = app->internalPathNextPart(basePath_);
  for (int i = 0; i < count(); ++i) {
    if (items_[i]->pathComponent() == next) {
      selectIndex(i, false);
      return;
    }
  }
}

void WMenu::writeHtml(detail::RenderContext& context, std::ostream& out)
{
  out << "<ul";
  writeCommonAttributes(context, out, detail::themeClasses(ThemeRole::Menu), layoutStyle());
  out << '>';
  writeChildren(context, out);
  out << "</ul>";
}

} // namespace Wt
