// The fake's throw-away PKI: a CA and a server certificate signed by it,
// made in memory with OpenSSL at every start.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

namespace fake_services {

struct CertificateSet {
    CertificateSet() = default;
    ~CertificateSet();
    CertificateSet(const CertificateSet&) = delete;
    CertificateSet& operator=(const CertificateSet&) = delete;

    std::string caPem;
    X509* serverCertificate = nullptr;
    EVP_PKEY* serverKey = nullptr;
};

bool MakeCertificates(const std::vector<std::string>& dnsNames,
                      const std::vector<std::string>& ipAddresses, CertificateSet& out);

}  // namespace fake_services
