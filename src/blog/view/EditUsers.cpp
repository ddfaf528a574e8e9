/*
 * Lists the users whose names match a search text and turns a click on a name into a change of the
 * internal path. The constructor, the button and Enter in the search field all go through
 * `limitList`, which builds the list anew inside one transaction.
 */
#include "EditUsers.h"

#include "BlogRights.h"

#include "BlogSession.h"
#include "User.h"

#include <Wt/Dbo/Transaction.h>
#include <Wt/WApplication.h>
#include <Wt/WBreak.h>
#include <Wt/WContainerWidget.h>
#include <Wt/WLineEdit.h>
#include <Wt/WPushButton.h>
#include <Wt/WText.h>

#include <string>

EditUsers::EditUsers(BlogSession& session, const std::string& basePath)
    : session_(session), basePath_(basePath)
{
  setStyleClass("user-editor");
  setTemplateText(tr("edit-users-list"));
  limitEdit_ = bindNew<Wt::WLineEdit>("limit-edit");
  limitEdit_->enterPressed().connect(this, &EditUsers::limitList);
  bindNew<Wt::WPushButton>("limit-button", tr("go-limit"))
      ->clicked()
      .connect(this, &EditUsers::limitList);
  // The search field is still empty, so the first list holds every user.
  limitList();
}

EditUsers::~EditUsers() = default;

void EditUsers::limitList()
{
  // Binding a new container under the same name drops the old list, so the early return below
  // leaves an empty one.
  auto* list = bindNew<Wt::WContainerWidget>("user-list");

  Wt::Dbo::Transaction transaction(session_);
  if (!BlogRights::ofActingUser(session_).mayManageUsers()) {
    transaction.commit();
    return;
  }
  // The text is bound as a parameter, not pasted into the SQL: "ann" becomes "%ann%", an empty
  // text "%%", which matches every name.
  const auto users = session_.find<User>()
                         .where("name like ?")
                         .bind("%" + limitEdit_->text().toUTF8() + "%")
                         .orderBy("name");
  for (const Wt::Dbo::ptr<User>& user : users.resultList()) {
    // Names are chosen at registration: shown as plain text, never as markup.
    auto* name = list->addNew<Wt::WText>(user->name, Wt::TextFormat::Plain);
    name->setStyleClass("link");
    // The slot runs long after this transaction, so it captures the plain id and holds no row.
    const long long id = user.id();
    name->clicked().connect([this, id] { onUserClicked(id); });
    list->addNew<Wt::WBreak>();
  }
  if (users.resultList().size() == 0)
    list->addNew<Wt::WText>(tr("no-users-found"));
  transaction.commit();
}

void EditUsers::onUserClicked(long long id)
{
  // The `true` emits the path change, so the application reacts as if the visitor had gone there.
  Wt::WApplication::instance()->setInternalPath(basePath_ + "edituser/" + std::to_string(id), true);
}
