/*
 * One entry of a menu: a list element with an anchor, the contents it stands for, and a path
 * component. The item works in two ways, and updateLink() switches between them: with internal
 * paths the anchor links to the item's path, without them a click calls the menu. Changes to the
 * label, component or menu must therefore end in updateLink().
 */
#include <Wt/WMenuItem.h>

#include <Wt/WAnchor.h>
#include <Wt/WMenu.h>

#include <cctype>

namespace Wt {

namespace {

std::string defaultPathComponent(const WString& label)
{
  // A translated label uses its key, so the path stays the same in every language. A literal one
  // is lowered and hyphenated: "Getting Started" becomes "getting-started".
  if (!label.literal())
    return label.key();
  std::string result;
  for (char c : label.toUTF8())
    result += c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

} // namespace

WMenuItem::WMenuItem(const WString& label, std::unique_ptr<WWidget> contents, ContentLoading policy)
    : label_(label), pathComponent_(defaultPathComponent(label)), contents_(std::move(contents)),
      loading_(policy)
{
  // Kept because takeContents() moves the ownership away and leaves contents_ null.
  contentsPtr_ = contents_.get();
  anchor_ = addNew<WAnchor>(WLink(), label_);
}

WMenuItem::~WMenuItem() = default;

std::string WMenuItem::tagName() const { return "li"; }

void WMenuItem::setText(const WString& label)
{
  label_ = label;
  // A component set by hand survives a change of label.
  if (!customPathComponent_)
    pathComponent_ = defaultPathComponent(label);
  anchor_->setText(label);
  updateLink();
}

void WMenuItem::setPathComponent(const std::string& path)
{
  pathComponent_ = path;
  customPathComponent_ = true;
  updateLink();
  // The current internal path may match the new component, so the menu looks again.
  if (menu_ && menu_->internalPathEnabled())
    menu_->selectByInternalPath(std::string());
}

std::string WMenuItem::internalPath() const
{
  // Empty means that the item has no path at present, since a base and a component are both
  // needed.
  if (!menu_ || !menu_->internalPathEnabled())
    return "";
  return menu_->internalBasePath() + pathComponent_;
}

bool WMenuItem::isSelected() const { return menu_ && menu_->currentItem() == this; }

void WMenuItem::select()
{
  if (menu_)
    menu_->select(this);
}

void WMenuItem::refresh()
{
  anchor_->setText(label_);
  WContainerWidget::refresh();
}

void WMenuItem::setMenu(WMenu* menu)
{
  menu_ = menu;
  updateLink();
}

void WMenuItem::updateLink()
{
  if (menu_ && menu_->internalPathEnabled()) {
    // The link itself selects the item, through the internal path.
    clickConnection_.disconnect();
    anchor_->clicked().preventDefaultAction(false);
    anchor_->setLink(WLink(LinkType::InternalPath, internalPath()));
    return;
  }
  anchor_->setLink(WLink("#"));
  // The connection test lets this run many times with one slot connected. The default action is
  // stopped so that the browser does not follow "#".
  if (menu_ && !clickConnection_.isConnected()) {
    clickConnection_ = anchor_->clicked().connect([this] { menu_->itemClicked(this); });
    anchor_->clicked().preventDefaultAction();
  }
}

void WMenuItem::setSelectedLook(bool selected) { toggleStyleClass("active", selected); }

std::unique_ptr<WWidget> WMenuItem::takeContents() { return std::move(contents_); }

} // namespace Wt
