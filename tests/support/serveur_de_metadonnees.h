#pragma once
// One loopback server for the metadata services: the account service's TMDB
// relay (under "/quelso-sync/tmdb/3") answering every search with a record of
// the title searched, and any other path from answers the test sets (the
// skip-time services). It counts the requests and how many are open at once,
// and may hold each answer for a while or refuse them all.
#include "support/serveur_http.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

namespace quelso::test {

class ServeurDeMetadonnees {
public:
    ServeurDeMetadonnees();
    ~ServeurDeMetadonnees();

    // "http://127.0.0.1:<port>/quelso-sync".
    QString adresseDuService() const;
    // "http://127.0.0.1:<port>".
    QString base() const;

    // Each answer waits this long before it is sent.
    void retenir(int ms) { retenue_ = ms; }
    // Every relay request answers this status (0: answer normally).
    void refuser(int statut) { refus_ = statut; }
    // A fixed answer of a path outside the relay ("/v4/anime"...); with
    // `requete`, only when the raw query is exactly that.
    void repondre(const std::string &chemin, int statut, std::string corps, const std::string &requete = {});

    // Requests received, as "<path under the relay or full path>?<raw query>".
    QStringList requetes() const;
    int nombre() const;
    int ouvertesAuPlus() const { return ouvertesMax_; }
    int ouvertes() const { return ouvertes_; }
    void oublier();

    static inline const std::string kRacine = "/quelso-sync/tmdb/3";

private:
    struct Reponse {
        int statut = 200;
        std::string corps;
    };
    ServeurHttpLocal serveur_;
    mutable std::mutex verrou_;
    std::map<std::pair<std::string, std::string>, Reponse> reponses_;
    QStringList requetes_;
    std::atomic<int> retenue_{0};
    std::atomic<int> refus_{0};
    std::atomic<int> ouvertes_{0};
    std::atomic<int> ouvertesMax_{0};
};

} // namespace quelso::test
