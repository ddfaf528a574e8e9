#pragma once

#include <Wt/WCompositeWidget.h>
#include <Wt/WSignal.h>

#include <memory>

namespace Wt {

class WContainerWidget;
class WText;

/// The way a dialog was closed.
enum class DialogCode { Rejected = 0, Accepted = 1 };

/// A dialog window over the page (Bootstrap's modal markup): a title bar, the contents and a
/// footer. Modal dialogs put a cover over the rest of the page.
///
/// Ownership: like any widget, by its owner; a dialog is usually owned by the application or
/// another object through `addChild`, or by a container. It is rendered at the top of the page
/// wherever it is owned, while it is shown. Hidden until `show()`.
class WDialog : public WCompositeWidget {
public:
  explicit WDialog(const WString& windowTitle = WString());
  ~WDialog() override;

  void setWindowTitle(const WString& title);
  WString windowTitle() const;
  void setTitleBarEnabled(bool enabled);

  WContainerWidget* titleBar() const { return titleBar_; }
  WContainerWidget* contents() const { return contents_; }
  WContainerWidget* footer() const { return footer_; }

  void setModal(bool modal);
  bool isModal() const { return modal_; }
  /// Adds a close mark to the title bar that rejects the dialog.
  void setClosable(bool closable);
  /// Escape rejects the dialog.
  void rejectWhenEscapePressed(bool enable = true);
  void setResizable(bool resizable) { (void)resizable; }
  void setMovable(bool movable) { (void)movable; }

  /// Hides the dialog and emits `finished(code)`.
  void done(DialogCode code);
  void accept() { done(DialogCode::Accepted); }
  void reject() { done(DialogCode::Rejected); }
  DialogCode result() const { return result_; }

  Signal<DialogCode>& finished() { return finished_; }

  /// Showing the dialog moves the browser's focus into it (its first field or button, else the
  /// dialog itself, which screen readers announce by its title); hiding it gives the focus
  /// back to the element that had it before.
  void setHidden(bool hidden) override;

protected:
  void writeHtml(detail::RenderContext& context, std::ostream& out) override;

private:
  WContainerWidget* titleBar_;
  WText* caption_;
  WContainerWidget* contents_;
  WContainerWidget* footer_;
  WContainerWidget* closeMark_ = nullptr;
  bool modal_ = true;
  DialogCode result_ = DialogCode::Rejected;
  Signal<DialogCode> finished_;
};

} // namespace Wt
