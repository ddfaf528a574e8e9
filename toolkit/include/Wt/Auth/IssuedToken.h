#pragma once

#include <string>

namespace Wt::Auth {

class AbstractUserDatabase;

/// A handle on one token that this site issued as an identity provider: its id in the user
/// database and that database (observed; it must outlive the handle). The site does not act
/// as a provider; the type exists for the provider operations of `AbstractUserDatabase`. A
/// plain copyable value; a default-constructed one is invalid.
class IssuedToken {
public:
  IssuedToken() = default;
  IssuedToken(const std::string& id, const AbstractUserDatabase& database)
      : id_(id), database_(&database)
  {
  }

  const std::string& id() const { return id_; }
  bool isValid() const { return database_ != nullptr; }
  const AbstractUserDatabase* database() const { return database_; }

private:
  std::string id_;
  const AbstractUserDatabase* database_ = nullptr;
};

} // namespace Wt::Auth
