/*
 * Checks the two password hash functions by computing hashes and verifying right and wrong
 * passwords against them. The bcrypt tests centre on the 72 bytes that bcrypt can take in, and on
 * the prefix that tells how a hash was made; the SHA-1 test compares with a fixed value for a
 * known salt and password.
 */
#include "Wt/Auth/HashFunction.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Wt::Auth::BCryptHashFunction;
using Wt::Auth::SHA1HashFunction;

// The cost is written with two digits, so 7 shows as "$2b$07$". The salt argument is empty because
// a bcrypt string carries its own salt.
TEST(BCryptHashFunction, HashesWithCostSevenAndVerifies)
{
  const BCryptHashFunction bcrypt(7);
  const std::string hash = bcrypt.compute("correct horse", "");
  EXPECT_EQ(hash.substr(0, 7), "$2b$07$");
  EXPECT_EQ(bcrypt.name(), "bcrypt");
  EXPECT_TRUE(bcrypt.verify("correct horse", "", hash));
  EXPECT_FALSE(bcrypt.verify("correct horsE", "", hash));
  EXPECT_FALSE(bcrypt.verify("", "", hash));
  // A fresh random salt every time.
  EXPECT_NE(bcrypt.compute("correct horse", ""), hash);
}

// The stored hash has cost 5 and the older "$2a$" prefix, while the object is set to cost 7:
// verifying goes by what the hash says and not by the object's own cost.
TEST(BCryptHashFunction, VerifiesHashesOfOtherBcryptImplementations)
{
  // The crypt_blowfish reference vector.
  const BCryptHashFunction bcrypt(7);
  EXPECT_TRUE(
      bcrypt.verify("U*U", "", "$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW"));
  EXPECT_FALSE(
      bcrypt.verify("U*V", "", "$2a$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW"));
}

// Plain bcrypt ignores what follows byte 72, so a 72-byte password and the same one with "b" added
// would match each other. Each pair here would be confused by cutting at 72 bytes or at a NUL.
TEST(BCryptHashFunction, NeverCutsLongPasswords)
{
  const BCryptHashFunction bcrypt(4);
  const std::string prefix(72, 'a');
  struct Case {
    std::string stored;
    std::string tried;
    bool verifies;
  };
  // The NUL strings are built with their length, 3 + 1 + 3 = 7, because a bare literal would end
  // at "nul".
  const Case cases[] = {
      {prefix, prefix, true},
      {prefix, prefix + "b", false},
      {prefix + "b", prefix + "b", true},
      {prefix + "b", prefix + "c", false},
      {prefix + "b", prefix, false},
      {prefix + std::string(200, 'x'), prefix + std::string(200, 'x'), true},
      {std::string("nul\0one", 7), std::string("nul\0one", 7), true},
      {std::string("nul\0one", 7), std::string("nul\0two", 7), false},
      {std::string("nul\0one", 7), "nul", false},
  };
  for (const Case& c : cases) {
    const std::string hash = bcrypt.compute(c.stored, "");
    EXPECT_EQ(bcrypt.verify(c.tried, "", hash), c.verifies)
        << c.stored.size() << " stored, " << c.tried.size() << " tried";
  }
}

// The border lies between 72 and 73 bytes: the first still gives an ordinary bcrypt string, the
// second gets a "$sha256" marker in front.
TEST(BCryptHashFunction, KeepsShortPasswordHashesPlainAndMarksLongOnes)
{
  const BCryptHashFunction bcrypt(4);
  EXPECT_EQ(bcrypt.compute(std::string(72, 'a'), "").substr(0, 4), "$2b$");
  EXPECT_EQ(bcrypt.compute(std::string(73, 'a'), "").substr(0, 11), "$sha256$2b$");

  // A plain hash can only have been made from the first 72 bytes of a longer password: it
  // must not let that password (or any other long one) in.
  const std::string plain = bcrypt.compute(std::string(72, 'a'), "");
  EXPECT_FALSE(bcrypt.verify(std::string(73, 'a'), "", plain));
}

// 3 and 32 lie just outside the range of 4 to 31 that bcrypt allows.
TEST(BCryptHashFunction, RefusesImpossibleCosts)
{
  EXPECT_THROW(BCryptHashFunction(3), std::invalid_argument);
  EXPECT_THROW(BCryptHashFunction(32), std::invalid_argument);
}

// The salt goes before the password, and changing the last letter of either one must break the
// match.
TEST(SHA1HashFunction, VerifiesStoredHashes)
{
  // base64(SHA-1("abcdefghijkl" + "secret password")), computed independently.
  const std::string stored = "44OT9LhgkIluhVRP/potyWecZ38=";
  const SHA1HashFunction sha1;
  EXPECT_EQ(sha1.name(), "sha1");
  EXPECT_EQ(sha1.compute("secret password", "abcdefghijkl"), stored);
  EXPECT_TRUE(sha1.verify("secret password", "abcdefghijkl", stored));
  EXPECT_FALSE(sha1.verify("secret passwore", "abcdefghijkl", stored));
  EXPECT_FALSE(sha1.verify("secret password", "abcdefghijkm", stored));
}

} // namespace
