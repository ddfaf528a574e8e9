#pragma once

#include <Wt/Auth/RegistrationModel.h>
#include <Wt/Auth/User.h>
#include <Wt/WSignal.h>
#include <Wt/WTemplate.h>

#include <memory>

namespace Wt::Auth::detail {

/// The registration form ("Wt.Auth.template.registration": user-name, choose-password,
/// repeat-password with their "-info" messages, ok-button, cancel-button). Judges the
/// password as it is typed; on OK validates everything and registers.
///
/// Owns its model. `registered` is emitted last in its handler, so a slot may destroy the
/// view.
class RegistrationView : public WTemplate {
public:
  explicit RegistrationView(std::unique_ptr<RegistrationModel> model);

  RegistrationModel& model() { return *model_; }

  /// The account just registered.
  Signal<User>& registered() { return registered_; }
  Signal<>& cancelled() { return cancelled_; }

private:
  std::unique_ptr<RegistrationModel> model_;
  Signal<User> registered_;
  Signal<> cancelled_;

  void readFields();
  void checkPassword();
  void submit();
};

} // namespace Wt::Auth::detail
