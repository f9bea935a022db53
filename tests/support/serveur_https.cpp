#include "support/serveur_https.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <chrono>
#include <stdexcept>

namespace quelso::test {

struct ServeurHttpsNonReconnu::Certificat {
    EVP_PKEY *cle = nullptr;
    X509 *x509 = nullptr;

    Certificat()
    {
        cle = EVP_EC_gen("P-256");
        x509 = X509_new();
        if (!cle || !x509)
            throw std::runtime_error("loopback https: no key");
        X509_set_version(x509, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x509), 1);
        X509_gmtime_adj(X509_getm_notBefore(x509), -60);
        X509_gmtime_adj(X509_getm_notAfter(x509), 24 * 3600);
        X509_set_pubkey(x509, cle);
        X509_NAME *nom = X509_get_subject_name(x509);
        X509_NAME_add_entry_by_txt(nom, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1,
                                   -1, 0);
        X509_set_issuer_name(x509, nom);
        X509_sign(x509, cle, EVP_sha256());
    }
    ~Certificat()
    {
        X509_free(x509);
        EVP_PKEY_free(cle);
    }
};

ServeurHttpsNonReconnu::ServeurHttpsNonReconnu()
    : certificat_(std::make_unique<Certificat>()),
      serveur_(std::make_unique<httplib::SSLServer>(certificat_->x509, certificat_->cle))
{
    if (!serveur_->is_valid())
        throw std::runtime_error("loopback https: invalid server");
}

ServeurHttpsNonReconnu::~ServeurHttpsNonReconnu() { stop(); }

httplib::SSLServer &ServeurHttpsNonReconnu::serveur() { return *serveur_; }

int ServeurHttpsNonReconnu::start()
{
    port_ = serveur_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        throw std::runtime_error("loopback https: no free port");
    fil_ = std::thread([this] { serveur_->listen_after_bind(); });
    while (!serveur_->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port_;
}

void ServeurHttpsNonReconnu::stop()
{
    if (fil_.joinable()) {
        serveur_->stop();
        fil_.join();
    }
}

std::string ServeurHttpsNonReconnu::base() const { return "https://127.0.0.1:" + std::to_string(port_); }

} // namespace quelso::test
