/*
 * Shows a text that turns into a line edit when clicked, and back when the edit ends. value_ is
 * the accepted text: startEditing() copies it into the field, save() copies the field back and
 * emits, cancel() leaves it alone. Both endings go through showText(), which restores the resting
 * state.
 */
#include <Wt/WInPlaceEdit.h>

#include <Wt/WContainerWidget.h>
#include <Wt/WCssDecorationStyle.h>
#include <Wt/WLineEdit.h>
#include <Wt/WPushButton.h>
#include <Wt/WText.h>

namespace Wt {

WInPlaceEdit::WInPlaceEdit() : WInPlaceEdit(WString()) {}

WInPlaceEdit::WInPlaceEdit(const WString& text) : value_(text)
{
  auto impl = std::make_unique<WContainerWidget>();
  impl->setInline(true);
  text_ = impl->addNew<WText>(WString(), TextFormat::Plain);
  text_->decorationStyle().setCursor(Cursor::PointingHand);
  text_->setPressableByKeyboard();
  edit_ = impl->addNew<WLineEdit>();
  edit_->hide();
  impl_ = impl.get();
  setImplementation(std::move(impl));

  text_->clicked().connect(this, &WInPlaceEdit::startEditing);
  edit_->enterPressed().connect(this, &WInPlaceEdit::save);
  edit_->escapePressed().connect(this, &WInPlaceEdit::cancel);
  // A keyboard user who ends the edit goes on from the text, not from the top of the page.
  // Leaving the field by other means (the blur that saves) keeps the focus where it went.
  edit_->enterPressed().connect(text_, &WText::setFocus);
  edit_->escapePressed().connect(text_, &WText::setFocus);
  // Needs impl_ and edit_, so it comes after both are set.
  setButtonsEnabled(true);
  showText();
}

const WString& WInPlaceEdit::text() const
{
  return value_;
}

void WInPlaceEdit::setText(const WString& text)
{
  value_ = text;
  showText();
}

void WInPlaceEdit::setPlaceholderText(const WString& placeholder)
{
  placeholder_ = placeholder;
  edit_->setPlaceholderText(placeholder);
  showText();
}

void WInPlaceEdit::setButtonsEnabled(bool enabled)
{
  if (enabled && !save_) {
    save_ = impl_->addNew<WPushButton>(WString::tr("Wt.WInPlaceEdit.Save"));
    cancel_ = impl_->addNew<WPushButton>(WString::tr("Wt.WInPlaceEdit.Cancel"));
    save_->clicked().connect(this, &WInPlaceEdit::save);
    cancel_->clicked().connect(this, &WInPlaceEdit::cancel);
    // New buttons follow the field's visibility, so buttons enabled in the middle of an edit
    // appear at once.
    save_->setHidden(edit_->isHidden());
    cancel_->setHidden(edit_->isHidden());
    // With buttons, leaving the field must not save: a click on Cancel takes the focus away first
    // and would store the text it is meant to drop.
    blurConnection_.disconnect();
  } else if (!enabled && save_) {
    impl_->removeWidget(save_);
    impl_->removeWidget(cancel_);
    save_ = cancel_ = nullptr;
  }
  // The connection test keeps repeated calls from saving twice on one blur.
  if (!enabled && !blurConnection_.isConnected())
    blurConnection_ = edit_->blurred().connect(this, &WInPlaceEdit::save);
}

void WInPlaceEdit::startEditing()
{
  // Loaded afresh each time, so text left over from a cancelled edit does not come back.
  edit_->setText(value_);
  text_->hide();
  edit_->show();
  edit_->setFocus();
  if (save_) {
    save_->show();
    cancel_->show();
  }
}

void WInPlaceEdit::save()
{
  // A hidden field means the edit is over. A blur that follows Enter ends here instead of emitting
  // again.
  if (edit_->isHidden())
    return;
  value_ = edit_->text();
  showText();
  valueChanged_.emit(value_);
}

void WInPlaceEdit::cancel()
{
  showText();
}

void WInPlaceEdit::showText()
{
  // The placeholder only stands in on screen; value_ stays empty, and so does what text() returns.
  const bool empty = value_.empty();
  text_->setText(empty ? placeholder_ : value_);
  text_->toggleStyleClass("Wt-disabled", empty);
  text_->show();
  edit_->hide();
  if (save_) {
    save_->hide();
    cancel_->hide();
  }
}

} // namespace Wt
