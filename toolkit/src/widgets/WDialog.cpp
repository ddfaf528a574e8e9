/*
 * Builds a dialog from a title bar, a body and a footer, and writes it as a fixed layer over the
 * whole page. The constructor registers the dialog with the session as a top-level widget and the
 * destructor takes it out again. Closing runs through done(), which hides the dialog and reports
 * the result; setHidden() also moves the browser's focus into the dialog and back. The members for
 * the parts are plain pointers into the implementation, which owns them.
 */
#include <Wt/WDialog.h>

#include <Wt/WApplication.h>
#include <Wt/WContainerWidget.h>
#include <Wt/WText.h>

#include "app/WebSession.h"
#include "widgets/RenderContext.h"
#include "widgets/ThemeClasses.h"

namespace Wt {

WDialog::WDialog(const WString& windowTitle)
{
  auto impl = std::make_unique<WContainerWidget>();
  impl->setStyleClass("modal-content");
  titleBar_ = impl->addNew<WContainerWidget>();
  titleBar_->setStyleClass(detail::themeClasses(ThemeRole::DialogTitleBar));
  caption_ = titleBar_->addNew<WText>(windowTitle, TextFormat::Plain);
  caption_->setInline(false);
  caption_->setStyleClass("modal-title");
  contents_ = impl->addNew<WContainerWidget>();
  contents_->setStyleClass(detail::themeClasses(ThemeRole::DialogBody));
  footer_ = impl->addNew<WContainerWidget>();
  footer_->setStyleClass(detail::themeClasses(ThemeRole::DialogFooter));
  setImplementation(std::move(impl));
  // The base version is called directly because the override below would also send a focus script,
  // which a dialog that was never shown does not need.
  WWidget::setHidden(true);
  if (WApplication* app = WApplication::instance())
    app->session().addTopLevel(this);
}

WDialog::~WDialog()
{
  if (WApplication* app = WApplication::instance())
    app->session().removeTopLevel(this);
}

void WDialog::setWindowTitle(const WString& title) { caption_->setText(title); }

WString WDialog::windowTitle() const { return caption_->text(); }

void WDialog::setTitleBarEnabled(bool enabled) { titleBar_->setHidden(!enabled); }

void WDialog::setModal(bool modal)
{
  // The flag takes effect only in writeHtml(), as the cover and aria-modal, hence the repaint.
  modal_ = modal;
  repaint();
}

void WDialog::setClosable(bool closable)
{
  // closeMark_ tells whether the mark exists, so repeated calls neither add a second one nor
  // connect reject() twice. It must be nulled on removal, or a later call would use a dead
  // pointer.
  if (closable && !closeMark_) {
    closeMark_ = titleBar_->insertWidget(0, std::make_unique<WContainerWidget>());
    closeMark_->setStyleClass("close");
    closeMark_->setInline(true);
    closeMark_->addNew<WText>("&times;", TextFormat::UnsafeXHTML);
    closeMark_->clicked().connect(this, &WDialog::reject);
  } else if (!closable && closeMark_) {
    titleBar_->removeWidget(closeMark_);
    closeMark_ = nullptr;
  }
}

void WDialog::rejectWhenEscapePressed(bool enable)
{
  if (enable)
    static_cast<WContainerWidget*>(implementation())->escapePressed().connect(this, &WDialog::reject);
}

void WDialog::done(DialogCode code)
{
  // The result is stored and the dialog hidden before the signal, so listeners already see the
  // final state.
  result_ = code;
  hide();
  finished_.emit(code);
}

void WDialog::setHidden(bool hidden)
{
  // Showing a visible dialog again would overwrite the remembered focus with an element inside the
  // dialog itself.
  if (hidden == isHidden())
    return;
  WCompositeWidget::setHidden(hidden);
  WApplication* app = WApplication::instance();
  if (!app)
    return;
  // Runs after the update's DOM operations, so the dialog is (or is no longer) in view.
  const std::string id = "'" + this->id() + "'";
  // Showing records the focused element under the dialog's id, then focuses the first matching
  // field, button or link, or the dialog itself if there is none. Hiding returns the focus if that
  // element is still in the document.
  if (!hidden)
    app->doJavaScript("(function(d){if(!d)return;var k=window.WtDialogFocus=window.WtDialogFocus||{};"
                      "k[d.id]=document.activeElement;var f=d.querySelector("
                      "'input:not([type=hidden]),textarea,select,button,a[href]');"
                      "(f||d).focus();})(document.getElementById(" + id + "));");
  else
    app->doJavaScript("(function(k,id){var r=k&&k[id];if(!r)return;delete k[id];"
                      "if(r.isConnected&&r.focus)r.focus();})(window.WtDialogFocus," + id + ");");
}

void WDialog::writeHtml(detail::RenderContext& context, std::ostream& out)
{
  out << "<div";
  writeCommonAttributes(context, out, "Wt-dialog",
                        "position:fixed;top:0;left:0;right:0;bottom:0;z-index:1050;overflow:auto;");
  // A modal dialog named by its title; focusable so that it can take the focus itself.
  out << " role=\"dialog\" aria-modal=\"" << (modal_ ? "true" : "false") << "\" aria-labelledby=\""
      << caption_->id() << "\" tabindex=\"-1\">";
  auto classes = [](ThemeRole role) {
    // A theme without names for a role yields no class attribute at all, rather than an empty one.
    const std::string names = detail::themeClasses(role);
    return names.empty() ? std::string() : " class=\"" + names + '"';
  };
  // The outer div forms its own stacking context, so z-index -1 puts the cover behind the dialog
  // box but still above the page.
  if (modal_)
    out << "<div" << classes(ThemeRole::DialogCover)
        << " style=\"position:fixed;top:0;left:0;right:0;bottom:0;z-index:-1;\"></div>";
  out << "<div" << classes(ThemeRole::Dialog) << '>';
  if (implementation())
    context.write(*implementation(), out);
  out << "</div></div>";
}

} // namespace Wt
