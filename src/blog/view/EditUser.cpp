/*
 * Shows a user's name beside one button whose label follows the role: "demote-admin" for an
 * administrator, "promote-user" for anybody else. `switchUser` sets the user and must run before
 * `bindTemplate` can, which reads through `user_`; a click on the button runs `switchRole`, which
 * stores the other role and binds both values again.
 */
#include "EditUser.h"

#include "BlogRights.h"

#include "BlogSession.h"
#include "User.h"

#include <Wt/Dbo/Transaction.h>
#include <Wt/WPushButton.h>

EditUser::EditUser(BlogSession& session) : Wt::WTemplate(tr("edit-user")), session_(session)
{
  roleButton_ = bindNew<Wt::WPushButton>("role-button");
  roleButton_->clicked().connect(this, &EditUser::switchRole);
}

EditUser::~EditUser() = default;

void EditUser::switchUser(Wt::Dbo::ptr<User> user)
{
  user_ = std::move(user);
  bindTemplate();
}

void EditUser::bindTemplate()
{
  bindString("username", user_->name, Wt::TextFormat::Plain);
  roleButton_->setText(tr(user_->role == User::Admin ? "demote-admin" : "promote-user"));
}

void EditUser::switchRole()
{
  Wt::Dbo::Transaction transaction(session_);
  // The null test comes first: a click before any `switchUser` ends here.
  if (!user_ || !BlogRights::ofActingUser(session_).mayManageUsers()) {
    transaction.commit();
    return;
  }
  // Another session may have changed the role since it was shown.
  user_.reread();
  user_.modify()->role = user_->role == User::Admin ? User::Regular : User::Admin;
  bindTemplate();
  transaction.commit();
}
