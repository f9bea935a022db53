/*
 * Answers GET requests from a table keyed by path and search text, after logging each one. The
 * handler copies its entry under the mutex that also guards the log and the registering methods,
 * then fills the response unlocked. Answers can thus be added or replaced while the server runs.
 */
#include "support/relais_tmdb.h"

#include <httplib.h>

namespace quelso::test {

RelaisTmdbLocal::RelaisTmdbLocal()
{
    httplib::Server &s = serveur_.serveur();
    s.set_keep_alive_timeout(1); // stopping waits for idle connections
    s.Get(".*", [this](const httplib::Request &q, httplib::Response &r) {
        Reponse reponse{404, R"({"success":false,"status_code":34,"status_message":"The resource you requested could not be found."})", {}};
        {
            std::lock_guard garde(verrou_);
            const std::string cible = q.target;
            // "/quelso-sync/tmdb/3/movie/603?language=fr" becomes the path "/movie/603" and the
            // query "language=fr". Without a "?", the query is empty but the log entry still ends
            // in "?".
            const std::size_t fin = cible.find('?');
            std::string chemin = cible.substr(0, fin);
            const std::string brute = fin == std::string::npos ? std::string() : cible.substr(fin + 1);
            if (chemin.rfind(kRacine, 0) == 0)
                chemin = chemin.substr(kRacine.size());
            requetes_.append(QString::fromStdString(chemin + '?' + brute));
            // An answer for this exact search text wins; otherwise the path's general answer
            // serves, and failing both the 404 stands.
            auto it = reponses_.find({chemin, q.get_param_value("query")});
            if (it == reponses_.end())
                it = reponses_.find({chemin, std::string()});
            if (it != reponses_.end())
                reponse = it->second;
        }
        // One request per connection: stopping the server never waits for idle ones.
        r.set_header("Connection", "close");
        r.status = reponse.statut;
        // A non-empty target makes the answer a redirection, sent without a body.
        if (!reponse.cible.empty())
            r.set_header("Location", reponse.cible);
        else
            r.set_content(reponse.corps, "application/json;charset=utf-8");
    });
    serveur_.start();
}

RelaisTmdbLocal::~RelaisTmdbLocal() { stop(); }

void RelaisTmdbLocal::repondre(const std::string &chemin, std::string json, const std::string &requete)
{
    std::lock_guard garde(verrou_);
    reponses_[{chemin, requete}] = Reponse{200, std::move(json), {}};
}

void RelaisTmdbLocal::repondreStatut(const std::string &chemin, int statut)
{
    std::lock_guard garde(verrou_);
    // Stored under the empty text, so it also serves searches on this path that have no answer of
    // their own.
    reponses_[{chemin, std::string()}] = Reponse{statut, R"({"success":false})", {}};
}

void RelaisTmdbLocal::rediriger(const std::string &chemin, std::string cible, const std::string &requete)
{
    std::lock_guard garde(verrou_);
    reponses_[{chemin, requete}] = Reponse{302, {}, std::move(cible)};
}

QStringList RelaisTmdbLocal::requetes() const
{
    std::lock_guard garde(verrou_);
    return requetes_;
}

// Takes no lock itself: requetes() does, and locking this non-recursive mutex twice in one thread
// would hang.
int RelaisTmdbLocal::nombre() const { return static_cast<int>(requetes().size()); }

void RelaisTmdbLocal::oublierLesRequetes()
{
    std::lock_guard garde(verrou_);
    requetes_.clear();
}

QString RelaisTmdbLocal::adresseDuService() const
{
    return QString::fromStdString(serveur_.base()) + QStringLiteral("/quelso-sync");
}

void RelaisTmdbLocal::stop() { serveur_.stop(); }

} // namespace quelso::test
