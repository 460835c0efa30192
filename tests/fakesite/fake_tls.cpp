/*
 * Creates, once per test process, an RSA certificate authority and a server certificate signed by
 * it, and keeps the CA both as PEM text and as a temporary file. Tls() does the generation inside
 * call_once and stores everything in one function-local static Material. That object's destructor
 * frees the OpenSSL objects and deletes the file when the process exits. MakeCert builds both
 * certificates, using AddExt for each extension and SanList for the server's names.
 */
#include "fakesite/fake_tls.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include "platform/hosts.h"

namespace yomi::fakesite {
namespace {

// Parses one extension from OpenSSL config syntax and throws when the value is rejected; the
// issuer goes into the context so "keyid:always" can read the issuer's key identifier.
void AddExt(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (!ext) throw std::runtime_error("fake TLS: bad extension " + value);
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

X509* MakeCert(EVP_PKEY* key, const char* cn, long serial, X509* issuer, EVP_PKEY* issuerKey,
               bool ca, const std::string& san) {
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Valid from an hour before now until a year ahead, so small clock differences do not reject the
  // certificate.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 60L * 60 * 24 * 365);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Yomitsugi tests"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn),
                             -1, -1, 0);
  // With no issuer the certificate names and signs itself, which makes it a self-signed root.
  X509* signer = issuer ? issuer : cert;
  X509_set_issuer_name(cert, X509_get_subject_name(signer));
  // The subject key identifier comes first because, for the self-signed CA, "keyid:always" takes
  // the authority key identifier from this same certificate.
  AddExt(cert, signer, NID_subject_key_identifier, "hash");
  AddExt(cert, signer, NID_authority_key_identifier, "keyid:always");
  if (ca) {
    AddExt(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExt(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExt(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
    AddExt(cert, signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    AddExt(cert, signer, NID_ext_key_usage, "serverAuth");
    // Only the server certificate carries names; the CA call passes "".
    AddExt(cert, signer, NID_subject_alt_name, san);
  }
  if (!X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256()))
    throw std::runtime_error("fake TLS: signing failed");
  return cert;
}

std::string ToPem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  // The memory buffer is not NUL-terminated, so the string is built from the pointer and the
  // returned length.
  long len = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<size_t>(len));
  BIO_free(bio);
  return pem;
}

struct Material : TlsMaterial {
  X509* caCert = nullptr;
  EVP_PKEY* caKey = nullptr;
  ~Material() {
    // Runs at static destruction, so the CA file stays on disk until the process ends.
    if (!caPemPath.empty()) std::remove(caPemPath.c_str());
    X509_free(serverCert);
    X509_free(caCert);
    EVP_PKEY_free(serverKey);
    EVP_PKEY_free(caKey);
  }
};

std::string SanList() {
  std::string san = "DNS:localhost,IP:127.0.0.1";
  const char* hosts[] = {hosts::kNarouGeneral, hosts::kNarouAdult, hosts::kNarouApi,
                         hosts::kNarouLogin,   hosts::kNarouDomain, "noc.syosetu.com",
                         hosts::kKakuyomu,     hosts::kPdfService,  hosts::kMaker};
  for (const char* h : hosts) san += std::string(",DNS:") + h;
  // The wildcard also covers syosetu.com subdomains that are not listed above.
  san += ",DNS:*.syosetu.com";
  return san;
}

}  // namespace

const TlsMaterial& Tls() {
  static Material m;
  static std::once_flag once;
  // If the lambda throws, call_once stays unset and the next call to Tls() tries again.
  std::call_once(once, [] {
    m.caKey = EVP_RSA_gen(2048);
    m.serverKey = EVP_RSA_gen(2048);
    if (!m.caKey || !m.serverKey) throw std::runtime_error("fake TLS: key generation failed");
    m.caCert = MakeCert(m.caKey, "Yomitsugi test CA", 1, nullptr, nullptr, true, "");
    m.serverCert = MakeCert(m.serverKey, "localhost", 2, m.caCert, m.caKey, false, SanList());
    m.caPem = ToPem(m.caCert);
    auto dir = std::filesystem::temp_directory_path();
    // The process id keeps parallel test processes from overwriting each other's CA file.
    m.caPemPath = (dir / ("yomi-fakesite-ca-" + std::to_string(getpid()) + ".pem")).string();
    std::ofstream(m.caPemPath, std::ios::binary) << m.caPem;
  });
  return m;
}

}  // namespace yomi::fakesite
