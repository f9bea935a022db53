#pragma once
// The account service's TMDB relay on the loopback interface: GET requests
// under "/quelso-sync/tmdb/3" get the answer the test chose for their path
// (and, for searches, their "query" text), and every request is kept as
// "<path under the relay>?<raw query>". A path without an answer gets TMDB's
// 404.
#include "support/serveur_http.h"

#include <QString>
#include <QStringList>

#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace quelso::test {

class RelaisTmdbLocal {
public:
    RelaisTmdbLocal();
    ~RelaisTmdbLocal();

    // The JSON answer of `chemin` ("/movie/603", "/search/movie"...); with
    // `requete`, only for searches whose "query" is that text.
    void repondre(const std::string &chemin, std::string json, const std::string &requete = {});
    void repondreStatut(const std::string &chemin, int statut);
    // A redirection of `chemin` (searches: of `requete`) to `cible`, an absolute address.
    void rediriger(const std::string &chemin, std::string cible, const std::string &requete = {});

    // The requests received, in order.
    QStringList requetes() const;
    int nombre() const;
    void oublierLesRequetes();
    // The account service's address: "http://127.0.0.1:<port>/quelso-sync".
    QString adresseDuService() const;
    void stop();

    static inline const std::string kRacine = "/quelso-sync/tmdb/3";

private:
    struct Reponse {
        int statut = 200;
        std::string corps;
        std::string cible;
    };
    ServeurHttpLocal serveur_;
    mutable std::mutex verrou_;
    // By (path, query text or "").
    std::map<std::pair<std::string, std::string>, Reponse> reponses_;
    QStringList requetes_;
};

} // namespace quelso::test
