#ifndef BLOG_VIEW_DELETE_CONFIRMATION_H
#define BLOG_VIEW_DELETE_CONFIRMATION_H

#include <Wt/WContainerWidget.h>
#include <Wt/WSignal.h>
#include <Wt/WString.h>

namespace Wt {
class WPushButton;
class WText;
} // namespace Wt

/// A delete control that asks before it acts. It shows its trigger (a button, or a text link);
/// a click puts the question in its place with two buttons: "delete-confirm" emits
/// `confirmed()`, "delete-keep" brings the trigger back. The keyboard focus moves to the
/// button that keeps, so that an Enter pressed by habit deletes nothing.
///
/// Asking is for the visitor's sake, not a check of rights: the owner decides what is deleted
/// and whether the viewer may, when `confirmed()` arrives. Inline, so that it stays in the line
/// of the other actions. A slot of `confirmed()` may destroy this widget.
class DeleteConfirmation : public Wt::WContainerWidget {
public:
  enum class Trigger { Button, Link };

  /// `label` names the trigger, `question` is asked (both shown as plain text).
  DeleteConfirmation(Trigger trigger, const Wt::WString& label, const Wt::WString& question);
  ~DeleteConfirmation() override;

  /// The trigger (a `Wt::WPushButton` or a `Wt::WText`), shown until it is clicked.
  Wt::WInteractWidget* trigger() const { return trigger_; }
  /// The button that confirms, shown once the question is asked.
  Wt::WPushButton* confirmButton() const { return confirm_; }
  /// The button that keeps, shown once the question is asked.
  Wt::WPushButton* keepButton() const { return keep_; }

  /// Whether the question is shown.
  bool isAsking() const;

  /// Asks, as a click on the trigger does.
  void ask();

  /// Emitted when the visitor confirms.
  Wt::Signal<>& confirmed() { return confirmed_; }

private:
  Wt::Signal<> confirmed_;
  Wt::WInteractWidget* trigger_ = nullptr;
  Wt::WContainerWidget* question_ = nullptr;
  Wt::WPushButton* confirm_ = nullptr;
  Wt::WPushButton* keep_ = nullptr;

  void confirm();
  void keep();
};

#endif
