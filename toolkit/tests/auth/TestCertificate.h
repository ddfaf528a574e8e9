#pragma once

// Self-signed certificates made on the fly, so that HTTPS can be tested on loopback without
// any key in the source tree.

#include <string>

namespace Wt::Auth::test {

struct TestCertificate {
  std::string certificatePem;
  std::string privateKeyPem;

  /// A fresh P-256 key and a certificate for it, valid for a day, whose subject alternative
  /// name is `subjectAltName` (OpenSSL syntax: "IP:127.0.0.1", "DNS:other.example").
  static TestCertificate selfSigned(const std::string& subjectAltName);
};

} // namespace Wt::Auth::test
