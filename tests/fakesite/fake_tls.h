// A throw-away certificate authority and a server certificate for the fake site, made in
// memory once per test process. The server certificate names localhost, 127.0.0.1 and every
// host the program talks to, so requests keep their real host names and still verify.
#pragma once
#include <string>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

namespace yomi::fakesite {

struct TlsMaterial {
  X509* serverCert = nullptr;      // owned by the process-wide material
  EVP_PKEY* serverKey = nullptr;
  std::string caPemPath;           // the CA certificate as a PEM file, for AddTestCaFile
  std::string caPem;
};

// Built on first use; the CA file is removed when the process ends.
const TlsMaterial& Tls();

}  // namespace yomi::fakesite
