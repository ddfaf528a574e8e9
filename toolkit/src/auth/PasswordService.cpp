/*
 * Checks passwords against stored hashes and slows down repeated guessing. verifyPassword first
 * asks delayForNextAttempt, which turns the user's failure count into a delay through
 * getPasswordThrottle and subtracts the time already waited. Only when nothing is left to wait
 * does it run the verifier. A verifier must be set before a password is checked or updated.
 */
#include "Wt/Auth/PasswordService.h"

#include "Wt/Auth/AbstractUserDatabase.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace Wt::Auth {

namespace {

// Delays after the free attempts; beyond the table each failure doubles the delay.
constexpr std::array<int, 4> kThrottleSteps = {1, 5, 10, 25};

} // namespace

PasswordService::PasswordService(const AuthService& baseAuth) : baseAuth_(baseAuth) {}

PasswordService::~PasswordService() = default;

void PasswordService::setVerifier(std::unique_ptr<AbstractVerifier> verifier)
{
  verifier_ = std::move(verifier);
}

void PasswordService::setStrengthValidator(std::unique_ptr<AbstractStrengthValidator> validator)
{
  validator_ = std::move(validator);
}

int PasswordService::getPasswordThrottle(int failedAttempts) const
{
  const int step = failedAttempts - kFreeAttempts;
  if (step < 0)
    return 0;
  if (step < static_cast<int>(kThrottleSteps.size()))
    return kThrottleSteps[static_cast<std::size_t>(step)];
  // Doubles the last table entry once per step beyond it: step 4 gives 50 and step 5 gives 100,
  // unless kMaxThrottle is lower. The loop ends once the cap is reached, so a huge failure count
  // costs no extra rounds.
  int delay = kThrottleSteps.back();
  for (int i = static_cast<int>(kThrottleSteps.size()) - 1; i < step && delay < kMaxThrottle; ++i)
    delay *= 2;
  return std::min(delay, kMaxThrottle);
}

int PasswordService::delayForNextAttempt(const User& user) const
{
  if (!attemptThrottling_)
    return 0;
  const int throttle = getPasswordThrottle(user.failedLoginAttempts());
  if (throttle == 0)
    return 0;
  const WDateTime last = user.lastLoginAttempt();
  if (last.isNull())
    return 0;
  // With a throttle of 10 seconds, 4 elapsed leave 6 to wait, and 12 elapsed give -2, which is
  // clamped to 0.
  const long long elapsed = last.secsTo(WDateTime::currentDateTime());
  // A last attempt in the future (the clock was set back) counts as just now.
  return static_cast<int>(std::clamp<long long>(throttle - std::max(elapsed, 0LL), 0, throttle));
}

PasswordResult PasswordService::verifyPassword(const User& user, const WString& password) const
{
  // Fetched first, so a missing verifier throws before a transaction is opened.
  const AbstractVerifier& verifier = requireVerifier();
  const std::unique_ptr<AbstractUserDatabase::Transaction> transaction =
      user.database() ? user.database()->startTransaction() : nullptr;

  PasswordResult result = PasswordResult::LoginThrottling;
  // While a delay is running, the password is not even looked at: a correct one also gets
  // LoginThrottling, and the attempt is not recorded.
  if (delayForNextAttempt(user) == 0) {
    const PasswordHash hash = user.password();
    const bool valid = verifier.verify(password, hash);
    if (attemptThrottling_)
      user.setAuthenticated(valid);
    // The plain password is at hand only now, so this is the moment to replace a hash the verifier
    // considers outdated; a wrong password must never get here.
    if (valid && verifier.needsUpdate(hash))
      user.setPassword(verifier.hashPassword(password));
    result = valid ? PasswordResult::PasswordValid : PasswordResult::PasswordInvalid;
  }
  // Reached only if nothing above threw, so the recorded attempt and a renewed hash are committed
  // together.
  if (transaction)
    transaction->commit();
  return result;
}

void PasswordService::updatePassword(const User& user, const WString& password) const
{
  // The hash is computed before the user is touched, so a missing verifier leaves the old password
  // in place.
  user.setPassword(requireVerifier().hashPassword(password));
}

const PasswordService::AbstractVerifier& PasswordService::requireVerifier() const
{
  if (!verifier_)
    throw std::logic_error("PasswordService: no verifier set (call setVerifier first)");
  return *verifier_;
}

} // namespace Wt::Auth
