/*
 * Defines the constants and the constructor of the value that tells who signed in and with which
 * provider.
 */
#include "Wt/Auth/Identity.h"

namespace Wt::Auth {

const std::string Identity::LoginName = "loginname";

const Identity Identity::Invalid;

Identity::Identity(const std::string& provider, const std::string& id, const WString& name,
                   const std::string& email, bool emailVerified)
    : provider_(provider), id_(id), name_(name), email_(email), emailVerified_(emailVerified)
{
}

} // namespace Wt::Auth
