// Two visitors register the same name at the same moment, each in a blog session of their
// own on one database file: the second is told the name is taken.
#include "blog/model/BlogSession.h"

#include "support/TemporaryBlog.h"

#include <Wt/Auth/AuthService.h>
#include <Wt/Auth/Identity.h>
#include <Wt/Auth/RegistrationModel.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

constexpr const char* kPassword = "quiet harbour lantern morning";

// A session's user database that, when asked to store a new account, first lets `rival` run:
// the moment between a registration's check of the name and its insert, made certain.
class UserDatabaseWithRival : public BlogUserDatabase {
public:
  explicit UserDatabaseWithRival(Wt::Dbo::Session& session) : BlogUserDatabase(session) {}

  Wt::Auth::User registerNew() override
  {
    if (auto rival = std::move(rival_))
      rival();
    return BlogUserDatabase::registerNew();
  }

  std::function<void()> rival_;
};

// The registration form of one visitor, filled in and validated.
std::unique_ptr<Wt::Auth::RegistrationModel> filledForm(Wt::Auth::AbstractUserDatabase& users,
                                                        const std::string& name)
{
  auto form = std::make_unique<Wt::Auth::RegistrationModel>(
      BlogSession::passwordService().baseAuth(), users);
  form->addPasswordAuth(&BlogSession::passwordService());
  form->setValue(Wt::Auth::RegistrationModel::LoginNameField, Wt::WString::fromUTF8(name));
  form->setValue(Wt::Auth::RegistrationModel::ChoosePasswordField, Wt::WString(kPassword));
  form->setValue(Wt::Auth::RegistrationModel::RepeatPasswordField, Wt::WString(kPassword));
  EXPECT_TRUE(form->validate());
  return form;
}

TEST(RegistrationRace, TheSecondOfTwoSimultaneousRegistrationsIsToldTheNameIsTaken)
{
  TemporaryBlog blog;
  BlogSession first(blog.pool());
  BlogSession second(blog.pool());
  UserDatabaseWithRival secondUsers(second);

  auto firstForm = filledForm(first.userDatabase(), "bob");
  auto secondForm = filledForm(secondUsers, "bob");
  Wt::Auth::User firstBob;
  secondUsers.rival_ = [&] { firstBob = firstForm->doRegister(); };

  const Wt::Auth::User secondBob = secondForm->doRegister();

  EXPECT_TRUE(firstBob.isValid());
  EXPECT_FALSE(secondBob.isValid());
  const auto& validation = secondForm->validation(Wt::Auth::RegistrationModel::LoginNameField);
  EXPECT_EQ(validation.state(), Wt::ValidationState::Invalid);
  EXPECT_EQ(validation.message().key(), "Wt.Auth.user-name-exists");
  EXPECT_EQ(blog.value("select group_concat(name, ',') from \"user\" order by id"), "admin,bob");

  // Both sessions stay usable: bob logs in (from either), and the second visitor registers
  // another name without the failed account coming back.
  BlogSession later(blog.pool());
  const Wt::Auth::User bob =
      later.userDatabase().findWithIdentity(Wt::Auth::Identity::LoginName, "bob");
  EXPECT_EQ(bob.id(), firstBob.id());
  EXPECT_EQ(BlogSession::passwordService().verifyPassword(bob, kPassword),
            Wt::Auth::PasswordResult::PasswordValid);
  EXPECT_EQ(secondUsers.findWithIdentity(Wt::Auth::Identity::LoginName, "bob").id(), firstBob.id());
  EXPECT_TRUE(filledForm(secondUsers, "robert")->doRegister().isValid());
  EXPECT_EQ(blog.value("select group_concat(name, ',') from \"user\" order by id"),
            "admin,bob,robert");
}

} // namespace
