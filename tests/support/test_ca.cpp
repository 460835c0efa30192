/*
 * Builds throw-away TLS material for tests with OpenSSL. Each `Build` generates two RSA keys, a
 * self-signed CA certificate and a server certificate signed by that CA for the names in
 * `TestCertificateNames`. It keeps the certificates and key as PEM strings and also writes them to
 * files in the temporary directory. `TestCa` and `UntrustedCa` each build their material lazily,
 * once per process, into a function-local static. The `Material` destructor deletes the files and
 * frees the OpenSSL objects at process exit. `TrustTestCa` hands the trusted CA's file to
 * `netroute` for its lifetime.
 */
#include "support/test_ca.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include "platform/hosts.h"

namespace yomi::test {
namespace {

// Turns an OpenSSL config-style value such as "critical,CA:TRUE" into an extension and appends it.
// The context names both issuer and subject, so values like "hash" and "keyid:always" can read the
// right keys. An unparsable value throws instead of quietly leaving the extension out.
void AddExt(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (!ext) throw std::runtime_error("test CA: bad extension " + value);
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// Without an issuer the certificate is self-signed: it names itself as issuer and is signed with
// its own key. Version 2 is the zero-based encoding of an X.509 v3 certificate, which extensions
// require.
X509* MakeCert(EVP_PKEY* key, const char* cn, long serial, X509* issuer, EVP_PKEY* issuerKey, bool ca) {
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Validity starts one hour in the past, so the certificate is already valid when first used. It
  // ends 30 days ahead (60·60·24·30 = 2,592,000 s).
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 60L * 60 * 24 * 30);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Yomitsugi unit tests"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  X509* signer = issuer ? issuer : cert;
  X509_set_issuer_name(cert, X509_get_subject_name(signer));
  // The subject key identifier must be added before the authority key identifier. For the
  // self-signed CA the signer is the certificate itself, so "keyid:always" reads the identifier
  // added here and fails without it.
  AddExt(cert, signer, NID_subject_key_identifier, "hash");
  AddExt(cert, signer, NID_authority_key_identifier, "keyid:always");
  if (ca) {
    AddExt(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExt(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExt(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
    AddExt(cert, signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    AddExt(cert, signer, NID_ext_key_usage, "serverAuth");
    // Only the server certificate carries the host names; the CA certificate gets no subject
    // alternative names.
    AddExt(cert, signer, NID_subject_alt_name, TestCertificateNames());
  }
  // SHA-256 signature by the issuer's key, or by the certificate's own key when self-signed.
  if (!X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256()))
    throw std::runtime_error("test CA: signing failed");
  return cert;
}

// Serializes through a memory BIO and copies the buffer out before the BIO is freed, since `data`
// points into the BIO's storage.
std::string CertPem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  long len = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<size_t>(len));
  BIO_free(bio);
  return pem;
}

// No cipher and no passphrase are given, so the private key is written unencrypted.
std::string KeyPem(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long len = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<size_t>(len));
  BIO_free(bio);
  return pem;
}

// Adds the CA certificate and key, which only the building code needs, to the public material.
struct Material : TestCaMaterial {
  X509* caCert = nullptr;
  EVP_PKEY* caKey = nullptr;
  ~Material() {
    // A path is empty if `Build` threw before naming the files; only named files are deleted.
    for (const std::string* p : {&caPemPath, &serverCertPath, &serverKeyPath}) {
      if (!p->empty()) std::remove(p->c_str());
    }
    X509_free(serverCert);
    X509_free(caCert);
    EVP_PKEY_free(serverKey);
    EVP_PKEY_free(caKey);
  }
};

// Order matters: the CA certificate must exist before it can sign the server certificate. The PEM
// strings must exist before they are written out.
void Build(Material& m, const char* tag, const char* caName) {
  m.caKey = EVP_RSA_gen(2048);
  m.serverKey = EVP_RSA_gen(2048);
  // Both keys are checked before any certificate is made, because `MakeCert` takes a non-null key.
  if (!m.caKey || !m.serverKey) throw std::runtime_error("test CA: key generation failed");
  m.caCert = MakeCert(m.caKey, caName, 1, nullptr, nullptr, true);
  m.serverCert = MakeCert(m.serverKey, "localhost", 2, m.caCert, m.caKey, false);
  m.caPem = CertPem(m.caCert);
  m.serverCertPem = CertPem(m.serverCert);
  m.serverKeyPem = KeyPem(m.serverKey);
  const auto dir = std::filesystem::temp_directory_path();
  // The tag keeps the two CAs apart and the process id keeps test processes running at once apart.
  // For example, tag "testca" and pid 4242 give "yomi-testca-4242-ca.pem".
  const std::string stem = std::string("yomi-") + tag + "-" + std::to_string(getpid());
  m.caPemPath = (dir / (stem + "-ca.pem")).string();
  m.serverCertPath = (dir / (stem + "-server.pem")).string();
  m.serverKeyPath = (dir / (stem + "-server.key")).string();
  std::ofstream(m.caPemPath, std::ios::binary) << m.caPem;
  std::ofstream(m.serverCertPath, std::ios::binary) << m.serverCertPem;
  std::ofstream(m.serverKeyPath, std::ios::binary) << m.serverKeyPem;
  // The private key file is left readable and writable by the owner only.
  std::filesystem::permissions(m.serverKeyPath, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace

std::string TestCertificateNames() {
  std::string san = "DNS:localhost,IP:127.0.0.1,IP:::1";
  const char* names[] = {hosts::kNarouGeneral, hosts::kNarouAdult, hosts::kNarouApi,
                         hosts::kNarouLogin,   hosts::kNarouDomain, "noc.syosetu.com",
                         hosts::kKakuyomu,     hosts::kPdfService,  hosts::kMaker};
  for (const char* h : names) san += std::string(",DNS:") + h;
  return san;
}

// `call_once` makes the first caller build the material and any concurrent caller wait for it.
// Later calls return the same object without building again.
const TestCaMaterial& TestCa() {
  static Material m;
  static std::once_flag once;
  std::call_once(once, [] { Build(m, "testca", "Yomitsugi unit-test CA"); });
  return m;
}

const TestCaMaterial& UntrustedCa() {
  static Material m;
  static std::once_flag once;
  std::call_once(once, [] { Build(m, "untrusted", "Untrusted unit-test CA"); });
  return m;
}

// Only the trusted CA's file is registered. The destructor clears every registered test CA file,
// not just this one.
TrustTestCa::TrustTestCa() { netroute::AddTestCaFile(TestCa().caPemPath); }
TrustTestCa::~TrustTestCa() { netroute::ClearTestCaFiles(); }

}  // namespace yomi::test
