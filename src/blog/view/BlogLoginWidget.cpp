/*
 * Binds the toolkit's authentication widget to the session's login and restyles its two views.
 * Both view overrides run the base version first and then adjust what it has bound.
 */
#include "BlogLoginWidget.h"

#include "BlogSession.h"

#include <Wt/Auth/AuthModel.h>
#include <Wt/WLineEdit.h>
#include <Wt/WText.h>

#include <memory>

namespace {

// Fixed texts, the same in every language.
void labelField(Wt::WWidget* field, const char* text)
{
  // A null field or one of another widget type fails the cast and is left as it is.
  if (auto* edit = dynamic_cast<Wt::WLineEdit*>(field)) {
    edit->setPlaceholderText(Wt::WString::fromUTF8(text));
    edit->setToolTip(Wt::WString::fromUTF8(text), Wt::TextFormat::Plain);
  }
}

} // namespace

BlogLoginWidget::BlogLoginWidget(BlogSession& session, const std::string& basePath)
    : Wt::Auth::AuthWidget(session.loginState()), session_(session)
{
  setInline(true);
  auto model = std::make_unique<Wt::Auth::AuthModel>(BlogSession::passwordService().baseAuth(),
                                                     session_.userDatabase());
  model->addPasswordAuth(&BlogSession::passwordService());
  model->addOAuth(BlogSession::oauthServices());
  setModel(std::move(model));
  // With the base path "/blog/" this gives "/blog/login".
  setInternalBasePath(basePath + "login");
}

BlogLoginWidget::~BlogLoginWidget() = default;

void BlogLoginWidget::createLoginView()
{
  Wt::Auth::AuthWidget::createLoginView();
  // Replacing the template text keeps the widgets already bound, so the fields can still be
  // resolved by name below.
  setTemplateText(tr("blog-login"));
  labelField(resolveWidget("user-name"), "login");
  labelField(resolveWidget("password"), "password");
}

void BlogLoginWidget::createLoggedInView()
{
  Wt::Auth::AuthWidget::createLoggedInView();
  auto* logout = bindNew<Wt::WText>("logout", tr("logout"));
  logout->setStyleClass("link");
  // Logging out changes the login state that the base widget observes, which brings the login view
  // back.
  logout->clicked().connect([this] { session_.loginState().logout(); });
}
