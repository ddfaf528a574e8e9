/*
 * Builds the trigger and the hidden question once, in the constructor, and afterwards only hides
 * one and shows the other, so the visitor sees either of them but not both. `ask` and `keep` do
 * the switching and move the focus along. `confirm` only emits and leaves the question showing:
 * taking the widget away or drawing it anew is up to the owner.
 */
#include "DeleteConfirmation.h"

#include <Wt/WPushButton.h>
#include <Wt/WText.h>

#include <memory>

DeleteConfirmation::DeleteConfirmation(Trigger trigger, const Wt::WString& label,
                                       const Wt::WString& question)
{
  setInline(true);
  addStyleClass("blog-delete");
  if (trigger == Trigger::Button) {
    trigger_ = addNew<Wt::WPushButton>(label);
  } else {
    trigger_ = addNew<Wt::WText>(label, Wt::TextFormat::Plain);
    trigger_->setStyleClass("link");
  }
  trigger_->clicked().connect(this, &DeleteConfirmation::ask);

  question_ = addNew<Wt::WContainerWidget>();
  question_->setInline(true);
  question_->setStyleClass("blog-delete-question");
  question_->addNew<Wt::WText>(question, Wt::TextFormat::Plain);
  confirm_ = question_->addNew<Wt::WPushButton>(tr("delete-confirm"));
  confirm_->addStyleClass("btn-danger btn-sm");
  confirm_->clicked().connect(this, &DeleteConfirmation::confirm);
  keep_ = question_->addNew<Wt::WPushButton>(tr("delete-keep"));
  keep_->addStyleClass("btn-sm");
  keep_->clicked().connect(this, &DeleteConfirmation::keep);
  question_->hide();
}

DeleteConfirmation::~DeleteConfirmation() = default;

bool DeleteConfirmation::isAsking() const
{
  return !question_->isHidden();
}

void DeleteConfirmation::ask()
{
  trigger_->hide();
  question_->show();
  keep_->setFocus(true);
}

void DeleteConfirmation::confirm()
{
  // Stays the last statement: a slot may destroy this widget, so no member may be touched after
  // it.
  confirmed_.emit();
}

void DeleteConfirmation::keep()
{
  question_->hide();
  trigger_->show();
  trigger_->setFocus(true);
}
