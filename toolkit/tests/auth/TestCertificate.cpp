/*
 * Builds a P-256 key and an X.509 certificate signed with that same key, and returns both as PEM
 * text. Each OpenSSL object is held by a unique_ptr with its own free function, so a failing check
 * can throw at any step without leaking. The certificate's fields and its extension are filled in
 * first, then it is signed, then both parts are written to memory buffers and copied out.
 */
#include "TestCertificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace Wt::Auth::test {

namespace {

// The free function is a template argument and must return void, which is why the BIO alias uses
// BIO_free_all: BIO_free returns an int.
template <class T, void (*Free)(T*)> struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Extension = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

void check(bool ok, const char* what)
{
  if (!ok)
    throw std::runtime_error(std::string("test certificate: ") + what);
}

// The BIO keeps ownership of its buffer, so the bytes are copied into a string before the BIO is
// freed.
std::string drain(BIO* bio)
{
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(size));
}

} // namespace

TestCertificate TestCertificate::selfSigned(const std::string& subjectAltName)
{
  Key key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key");
  Certificate certificate(X509_new());
  // Versions count from zero: 2 means X.509 v3, which extensions require.
  check(certificate && X509_set_version(certificate.get(), 2) == 1, "version");
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
  // Starting a minute in the past tolerates a clock that runs slightly behind.
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
  X509_NAME* name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Wt auth test"), -1, -1, 0);
  // Issuer and subject are the same name, as a self-signed certificate needs.
  check(X509_set_issuer_name(certificate.get(), name) == 1, "issuer");
  check(X509_set_pubkey(certificate.get(), key.get()) == 1, "public key");

  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, certificate.get(), certificate.get(), nullptr, nullptr, 0);
  Extension san(
      X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, subjectAltName.c_str()));
  check(san && X509_add_ext(certificate.get(), san.get(), -1) == 1, "subject alternative name");
  // The signature covers the fields and the extension, so it comes after them. X509_sign returns
  // the signature's size, hence the test for more than zero.
  check(X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0, "signature");

  Bio certificateBio(BIO_new(BIO_s_mem()));
  Bio keyBio(BIO_new(BIO_s_mem()));
  check(PEM_write_bio_X509(certificateBio.get(), certificate.get()) == 1, "certificate PEM");
  check(PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) ==
            1,
        "key PEM");
  return {drain(certificateBio.get()), drain(keyBio.get())};
}

} // namespace Wt::Auth::test
