#pragma once

// The shared in-memory user database of the auth tests, with what the forms need besides:
// registration (a new account is an unnamed one) and one identity per other provider.

#include "../FakeUserDatabase.h"

#include <map>
#include <string>
#include <utility>

namespace Wt::Auth::test {

class AccountsDatabase : public FakeUserDatabase {
public:
  User registerNew() override { return add(""); }

  User findWithIdentity(const std::string& provider, const WString& identity) const override
  {
    if (provider == Identity::LoginName)
      return FakeUserDatabase::findWithIdentity(provider, identity);
    for (const auto& [key, value] : identities_)
      if (key.second == provider && value == identity)
        return User(key.first, *this);
    return User();
  }

  void addIdentity(const User& user, const std::string& provider, const WString& identity) override
  {
    if (provider == Identity::LoginName)
      FakeUserDatabase::addIdentity(user, provider, identity);
    else
      identities_[{user.id(), provider}] = identity;
  }

  WString identity(const User& user, const std::string& provider) const override
  {
    if (provider == Identity::LoginName)
      return FakeUserDatabase::identity(user, provider);
    const auto i = identities_.find({user.id(), provider});
    return i == identities_.end() ? WString() : i->second;
  }

  /// Accounts have the ids 1, 2, ... in order of creation.
  int accountCount() const
  {
    int count = 0;
    while (findWithId(std::to_string(count + 1)).isValid())
      ++count;
    return count;
  }

private:
  std::map<std::pair<std::string, std::string>, WString> identities_; // (id, provider)
};

} // namespace Wt::Auth::test
