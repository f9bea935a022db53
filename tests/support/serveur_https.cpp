/*
 * Makes a P-256 key and certificate in memory and hands the resulting TLS server to the base
 * class, which runs it like the plain one.
 */
#include "support/serveur_https.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <stdexcept>

namespace quelso::test {

namespace {

// A key and a certificate for "127.0.0.1" that it signs itself.
std::unique_ptr<httplib::Server> serveurAuCertificatDeLuiMeme()
{
    EVP_PKEY *cle = EVP_EC_gen("P-256");
    X509 *x509 = X509_new();
    if (!cle || !x509)
        throw std::runtime_error("loopback https: no key");
    // The encoded version counts from zero: 2 means X.509 v3.
    X509_set_version(x509, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x509), 1);
    // Starting a minute in the past tolerates a small clock difference; the certificate lasts a
    // day from now.
    X509_gmtime_adj(X509_getm_notBefore(x509), -60);
    X509_gmtime_adj(X509_getm_notAfter(x509), 24 * 3600);
    X509_set_pubkey(x509, cle);
    X509_NAME *nom = X509_get_subject_name(x509);
    X509_NAME_add_entry_by_txt(nom, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1,
                               0);
    // Issuer equal to subject makes it self-issued. Signing comes last because the signature
    // covers every field set above.
    X509_set_issuer_name(x509, nom);
    X509_sign(x509, cle, EVP_sha256());
    // The server's TLS context keeps its own references to both.
    auto serveur = std::make_unique<httplib::SSLServer>(x509, cle);
    X509_free(x509);
    EVP_PKEY_free(cle);
    if (!serveur->is_valid())
        throw std::runtime_error("loopback https: invalid server");
    return serveur;
}

} // namespace

ServeurHttpsNonReconnu::ServeurHttpsNonReconnu() : ServeurHttpLocal(serveurAuCertificatDeLuiMeme(), "https") {}

} // namespace quelso::test
