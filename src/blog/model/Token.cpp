/*
 * Creates a token from its value and expiry, leaving the user unset.
 */
#include "Token.h"

Token::Token(const std::string& value, const Wt::WDateTime& expires)
    : value(value), expires(expires)
{
}
