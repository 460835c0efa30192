// Throw-away certificate authorities for tests without windows, made in memory once per
// test process (RSA 2048). The trusted CA signs a server certificate for localhost,
// 127.0.0.1 and every host the program talks to; the untrusted one signs a certificate for
// the same names that no test ever trusts, for "unknown certificate" cases.
//
//   yomi::test::TrustTestCa trust;        // the program now trusts TestCa() (scoped)
//   RawServer server(RawServer::Tls);     // serves TestCa()'s server certificate
#pragma once
#include <string>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

namespace yomi::test {

struct TestCaMaterial {
  std::string caPem;            // the CA certificate
  std::string caPemPath;        // the same as a file (netroute::AddTestCaFile, CURLOPT_CAINFO)
  std::string serverCertPem;    // server certificate signed by the CA
  std::string serverKeyPem;     // its private key (unencrypted PKCS#8 PEM)
  std::string serverCertPath;   // the two as files
  std::string serverKeyPath;
  X509* serverCert = nullptr;   // owned by the material, valid for the whole process
  EVP_PKEY* serverKey = nullptr;
};

// The CA tests trust. Files are removed when the process ends.
const TestCaMaterial& TestCa();
// A CA nobody trusts, with a server certificate for the same names.
const TestCaMaterial& UntrustedCa();

// The names in the server certificates ("DNS:localhost,IP:127.0.0.1,IP:::1,DNS:...").
std::string TestCertificateNames();

// While it lives, the program's own sockets and curl requests trust TestCa() besides the
// system store (platform/hosts.h test seam).
class TrustTestCa {
 public:
  TrustTestCa();
  ~TrustTestCa();
  TrustTestCa(const TrustTestCa&) = delete;
  TrustTestCa& operator=(const TrustTestCa&) = delete;
};

}  // namespace yomi::test
