#pragma once
// The metadata client over one execution context's `TorvDb`: it reads the TMDB
// cache tables of that connection and asks the TMDB relay of the account
// service for what is missing. Every long-lived worker and the in-place
// executor make one beside their repository, so building it must stay free:
// no statement, no network, only the HTTP client's settings.
#include "core/http_client.h"

#include <QString>

namespace quelso {

class TorvDb;

class TmdbClient {
public:
    static constexpr Duree kDelaiConnexion{8000};
    static constexpr Duree kDelaiReception{12000};
    // Path of the TMDB relay (API version 3) on the account service.
    static inline const QString kCheminDuRelais = QStringLiteral("/quelso-sync/tmdb/3");
    // The account service this build talks to when nothing else is configured.
    static inline const QString kServiceDeCompteParDefaut = QStringLiteral("https://compte.quelso.app");

    explicit TmdbClient(TorvDb &db, const QString &serviceDeCompte = kServiceDeCompteParDefaut);
    TmdbClient(const TmdbClient &) = delete;
    TmdbClient &operator=(const TmdbClient &) = delete;

    TorvDb &db() { return db_; }
    const ClientHttp &reseau() const { return reseau_; }

    bool ferme() const { return ferme_; }
    // Closes the client for good.
    void fermer() { ferme_ = true; }

private:
    TorvDb &db_;
    bool ferme_ = false;
    ClientHttp reseau_;
    // A flush of pending record writes is running.
    bool vidageEnCours_ = false;
};

} // namespace quelso
