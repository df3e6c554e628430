#include "certificates.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cstdio>

#include "fake_https.h"

namespace fake_services {

namespace {

std::atomic<long> g_serial{1};

EVP_PKEY* NewKey() {
    return EVP_EC_gen("P-256");
}

bool AddExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (extension == nullptr) {
        return false;
    }
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

X509* NewCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey,
                     bool isCa, const std::string& altNames) {
    X509* certificate = X509_new();
    if (certificate == nullptr) {
        return nullptr;
    }
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), g_serial.fetch_add(1));
    // A little in the past, so that clock skew between threads never matters.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 7L * 24 * 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("VELD2 test services"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509* signer = issuer != nullptr ? issuer : certificate;
    X509_set_issuer_name(certificate, X509_get_subject_name(signer));
    bool ok = true;
    if (isCa) {
        ok = ok && AddExtension(certificate, signer, NID_basic_constraints, "critical,CA:TRUE");
        ok = ok && AddExtension(certificate, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        ok = ok && AddExtension(certificate, signer, NID_subject_key_identifier, "hash");
    } else {
        ok = ok && AddExtension(certificate, signer, NID_basic_constraints, "critical,CA:FALSE");
        ok = ok && AddExtension(certificate, signer, NID_key_usage,
                                "critical,digitalSignature,keyEncipherment");
        ok = ok && AddExtension(certificate, signer, NID_ext_key_usage, "serverAuth");
        ok = ok && AddExtension(certificate, signer, NID_authority_key_identifier, "keyid");
        if (!altNames.empty()) {
            ok = ok && AddExtension(certificate, signer, NID_subject_alt_name, altNames);
        }
    }
    if (!ok || X509_sign(certificate, issuerKey != nullptr ? issuerKey : key, EVP_sha256()) == 0) {
        X509_free(certificate);
        return nullptr;
    }
    return certificate;
}

std::string ToPem(X509* certificate) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (bio == nullptr) {
        return "";
    }
    PEM_write_bio_X509(bio, certificate);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<size_t>(size > 0 ? size : 0));
    BIO_free(bio);
    return pem;
}

}  // namespace

CertificateSet::~CertificateSet() {
    X509_free(serverCertificate);
    EVP_PKEY_free(serverKey);
}

bool MakeCertificates(const std::vector<std::string>& dnsNames,
                      const std::vector<std::string>& ipAddresses, CertificateSet& out) {
    EVP_PKEY* caKey = NewKey();
    EVP_PKEY* serverKey = NewKey();
    X509* ca = caKey != nullptr ? NewCertificate(caKey, "VELD2 test CA", nullptr, nullptr, true, "")
                                : nullptr;
    std::string altNames;
    for (const std::string& dns : dnsNames) {
        altNames += (altNames.empty() ? "DNS:" : ",DNS:") + dns;
    }
    for (const std::string& ip : ipAddresses) {
        altNames += (altNames.empty() ? "IP:" : ",IP:") + ip;
    }
    X509* server =
        ca != nullptr && serverKey != nullptr
            ? NewCertificate(serverKey, dnsNames.empty() ? "server" : dnsNames[0].c_str(), ca,
                             caKey, false, altNames)
            : nullptr;
    const bool ok = server != nullptr;
    if (ok) {
        out.caPem = ToPem(ca);
        out.serverCertificate = server;
        out.serverKey = serverKey;
    } else {
        std::fprintf(stderr, "[fake_services] cannot make the test certificates\n");
        X509_free(server);
        EVP_PKEY_free(serverKey);
    }
    X509_free(ca);
    EVP_PKEY_free(caKey);
    return ok;
}

std::string MakeUnrelatedCaPem() {
    EVP_PKEY* key = NewKey();
    X509* ca = key != nullptr
                   ? NewCertificate(key, "VELD2 unrelated CA", nullptr, nullptr, true, "")
                   : nullptr;
    std::string pem = ca != nullptr ? ToPem(ca) : "";
    X509_free(ca);
    EVP_PKEY_free(key);
    return pem;
}

}  // namespace fake_services
