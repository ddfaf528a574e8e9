/*
 * Tests registration from the form's fields to the stored account, and the general form model
 * beneath it. The fixture connects a password service, with its hash function and strength
 * validator, to a RegistrationModel over an in-memory database that already holds one user. Tests
 * fill the three fields, validate, and then read the field's message or call doRegister and
 * inspect the account.
 */
#include "Wt/Auth/RegistrationModel.h"

#include "AccountsDatabase.h"

#include "Wt/Auth/AuthService.h"
#include "Wt/Auth/HashFunction.h"
#include "Wt/Auth/PasswordService.h"
#include "Wt/Auth/PasswordStrengthValidator.h"
#include "Wt/Auth/PasswordVerifier.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Wt::Auth {
namespace {

// Letters and spaces alone, yet strong enough as a pass phrase: four words of at least four
// letters, 29 characters in all.
constexpr const char* kPhrase = "purple tractor singing loudly";

class RegistrationModelTest : public testing::Test {
protected:
  RegistrationModelTest()
  {
    auto verifier = std::make_unique<PasswordVerifier>();
    // 4 is the lowest cost bcrypt accepts, which keeps hashing quick in tests.
    verifier->addHashFunction(std::make_unique<BCryptHashFunction>(4));
    passwords_.setVerifier(std::move(verifier));
    passwords_.setStrengthValidator(std::make_unique<PasswordStrengthValidator>());
    users_.add("ann");
    model_.addPasswordAuth(&passwords_);
  }

  // Sets all three fields each time, so a case keeps no value from the one before it.
  void fill(const std::string& name, const std::string& password, const std::string& repeat)
  {
    model_.setValue(RegistrationModel::LoginNameField, WString::fromUTF8(name));
    model_.setValue(RegistrationModel::ChoosePasswordField, WString::fromUTF8(password));
    model_.setValue(RegistrationModel::RepeatPasswordField, WString::fromUTF8(repeat));
  }

  AuthService auth_;
  PasswordService passwords_{auth_};
  test::AccountsDatabase users_;
  // Takes references to auth_ and users_ and is given a pointer to passwords_, so it is declared
  // after them and destroyed first.
  RegistrationModel model_{auth_, users_};
};

TEST_F(RegistrationModelTest, EachFieldSaysWhatIsWrongWithIt)
{
  struct Case {
    const char* name;
    const char* password;
    const char* repeat;
    WFormModel::Field field;
    ValidationState state;
    const char* messageKey;
  };
  // Each row but the last has one fault. Names are trimmed before they are judged: blanks and a
  // tab count as empty, and "  ann " collides with the existing "ann". "robert-Secret-99" has 16
  // characters in four classes, so the name inside it is the sole reason for refusal.
  const Case cases[] = {
      {" \t ", kPhrase, kPhrase, RegistrationModel::LoginNameField, ValidationState::InvalidEmpty,
       "Wt.Auth.user-name-empty"},
      {"  ann ", kPhrase, kPhrase, RegistrationModel::LoginNameField, ValidationState::Invalid,
       "Wt.Auth.user-name-exists"},
      {"bob", "", "", RegistrationModel::ChoosePasswordField, ValidationState::InvalidEmpty,
       "Wt.Auth.password-empty"},
      {"robert", "robert-Secret-99", "robert-Secret-99", RegistrationModel::ChoosePasswordField,
       ValidationState::Invalid, "Wt.Auth.password-contains-name"},
      {"bob", kPhrase, "purple", RegistrationModel::RepeatPasswordField, ValidationState::Invalid,
       "Wt.Auth.passwords-dont-match"},
      {"bob", kPhrase, kPhrase, RegistrationModel::ChoosePasswordField, ValidationState::Valid,
       "Wt.Auth.password-valid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.messageKey);
    fill(c.name, c.password, c.repeat);
    // validate() judges the whole form, so the last row also requires the two fields it does not
    // name to be valid.
    EXPECT_EQ(model_.validate(), c.state == ValidationState::Valid);
    EXPECT_EQ(model_.validation(c.field).state(), c.state);
    EXPECT_EQ(model_.validation(c.field).message().key(), c.messageKey);
  }
}

TEST_F(RegistrationModelTest, RegistersTheTrimmedNameWithAHashedPassword)
{
  // The spaces and the line break around the name must not reach the database.
  fill("  bob\n", kPhrase, kPhrase);
  ASSERT_TRUE(model_.validate());
  const User bob = model_.doRegister();

  ASSERT_TRUE(bob.isValid());
  EXPECT_EQ(users_.account(bob).name, "bob");
  EXPECT_EQ(users_.account(bob).password.function(), "bcrypt");
  // "$2b$" is the prefix of a bcrypt hash, so the stored value is not the phrase itself.
  EXPECT_NE(users_.account(bob).password.value().find("$2b$"), std::string::npos);
  EXPECT_EQ(passwords_.verifyPassword(bob, kPhrase), PasswordResult::PasswordValid);
}

TEST_F(RegistrationModelTest, ANameTakenAfterValidationIsNotRegisteredTwice)
{
  fill("carl", kPhrase, kPhrase);
  ASSERT_TRUE(model_.validate());
  // Takes the name between validation and registration, as another visitor could. doRegister has
  // to look again: it returns an invalid user and puts the error on the name field.
  users_.add("carl");

  EXPECT_FALSE(model_.doRegister().isValid());
  EXPECT_EQ(model_.validation(RegistrationModel::LoginNameField).message().key(),
            "Wt.Auth.user-name-exists");
}

TEST(WFormModel, HiddenFieldsAreNotValidatedAndUnknownFieldsAreForgiving)
{
  WFormModel model;
  model.addField("shown");
  model.addField("hidden");
  model.setVisible("hidden", false);
  model.setValue("shown", WString::fromUTF8("x"));
  // Setting an unknown field has no effect: it reads back as empty and counts as invisible. Asking
  // for its validation result is the exception and throws.
  model.setValue("unknown", WString::fromUTF8("y"));

  EXPECT_TRUE(model.validate());
  // valid() reports the stored results and validate() computes them, which is why the new value
  // below makes valid() false again.
  EXPECT_TRUE(model.valid());
  EXPECT_FALSE(model.isValidated("hidden"));
  EXPECT_EQ(model.valueText("shown"), "x");
  EXPECT_EQ(model.valueText("unknown"), "");
  EXPECT_FALSE(model.isVisible("unknown"));
  EXPECT_THROW(model.validation("unknown"), std::out_of_range);

  model.setValue("shown", WString::fromUTF8("z"));
  EXPECT_FALSE(model.valid()); // a changed value needs validating again
}

} // namespace
} // namespace Wt::Auth
