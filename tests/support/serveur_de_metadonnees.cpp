/*
 * Answers GET requests on a loopback server from a table of prepared replies, and makes up a
 * record for relay searches and details the table lacks. The constructor installs the single
 * handler and starts the server; tests may then change the replies, the delay or the forced status
 * while it runs. Handler threads share the table and the request log under `verrou_`, and the
 * counters and settings as atomics.
 */
#include "support/serveur_de_metadonnees.h"

#include <httplib.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <thread>

namespace quelso::test {

namespace {

// A stable id for a title.
qint64 idDe(const std::string &titre) { return 1000 + static_cast<qint64>(std::hash<std::string>{}(titre) % 900'000); }

std::string json(const QJsonObject &objet) { return QJsonDocument(objet).toJson(QJsonDocument::Compact).toStdString(); }

} // namespace

ServeurDeMetadonnees::ServeurDeMetadonnees()
{
    httplib::Server &s = serveur_.serveur();
    s.set_keep_alive_timeout(1);
    // At most 16 requests are handled at once, so ouvertesAuPlus() cannot exceed 16. The server
    // takes ownership of the pool.
    s.new_task_queue = [] { return new httplib::ThreadPool(16); };
    s.Get(".*", [this](const httplib::Request &q, httplib::Response &r) {
        const int ouvertes = ++ouvertes_;
        // Raises the maximum without a lock. A failed exchange reloads `max`: with 4 open here,
        // finding 3 stored by another thread means a retry, finding 5 ends the loop.
        for (int max = ouvertesMax_; ouvertes > max && !ouvertesMax_.compare_exchange_weak(max, ouvertes);) {
        }
        const std::string cible = q.target;
        const std::size_t fin = cible.find('?');
        std::string chemin = cible.substr(0, fin);
        const std::string brute = fin == std::string::npos ? std::string() : cible.substr(fin + 1);
        // Prefix test: "/quelso-sync/tmdb/3/search/tv" becomes "/search/tv", the form used as key
        // and in the log.
        const bool relais = chemin.rfind(kRacine, 0) == 0;
        if (relais)
            chemin = chemin.substr(kRacine.size());
        Reponse reponse{404, R"({"success":false})"};
        {
            std::lock_guard garde(verrou_);
            requetes_.append(QString::fromStdString(chemin + '?' + brute));
            // A reply for this exact raw query wins over the path's general one, stored with an
            // empty query.
            auto it = reponses_.find({chemin, brute});
            if (it == reponses_.end())
                it = reponses_.find({chemin, std::string()});
            if (it != reponses_.end())
                reponse = it->second;
        }
        if (relais && reponse.statut == 404 && reponse.corps == R"({"success":false})") {
            const bool film = chemin == "/search/movie" || chemin.rfind("/movie/", 0) == 0;
            const char *titre = film ? "title" : "name";
            if (chemin == "/search/movie" || chemin == "/search/tv") {
                const std::string requete = q.get_param_value("query");
                QJsonObject trouve{{"id", idDe(requete)}, {titre, QString::fromStdString(requete)}};
                reponse = {200, json(QJsonObject{{"results", QJsonArray{trouve}}})};
            } else if (chemin.rfind("/movie/", 0) == 0 || chemin.rfind("/tv/", 0) == 0) {
                // stoll stops at the first non-digit, so "/tv/42/season/1" gives 42.
                const qint64 id = std::stoll(chemin.substr(chemin.find('/', 1) + 1));
                reponse = {200, json(QJsonObject{{"id", id},
                                                 {titre, QStringLiteral("Titre %1").arg(id)},
                                                 {"poster_path", QStringLiteral("/p%1.jpg").arg(id)}})};
            }
        }
        // Applied after the lookup, so a refused request is still logged and prepared relay
        // replies are overridden; other paths are unaffected.
        if (relais && refus_ != 0)
            reponse = {refus_, R"({"success":false})"};
        // Sleeps outside the lock, so held requests overlap and count as open together.
        if (retenue_ > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(retenue_.load()));
        r.set_header("Connection", "close");
        r.status = reponse.statut;
        r.set_content(reponse.corps, "application/json;charset=utf-8");
        --ouvertes_;
    });
    serveur_.start();
}

// `serveur_` is declared first and so destroyed last; stopping here joins its thread before the
// table and lock used by the handler go away.
ServeurDeMetadonnees::~ServeurDeMetadonnees() { serveur_.stop(); }

QString ServeurDeMetadonnees::adresseDuService() const { return base() + QStringLiteral("/quelso-sync"); }

QString ServeurDeMetadonnees::base() const { return QString::fromStdString(serveur_.base()); }

void ServeurDeMetadonnees::repondre(const std::string &chemin, int statut, std::string corps, const std::string &requete)
{
    std::lock_guard garde(verrou_);
    reponses_[{chemin, requete}] = Reponse{statut, std::move(corps)};
}

QStringList ServeurDeMetadonnees::requetes() const
{
    std::lock_guard garde(verrou_);
    return requetes_;
}

int ServeurDeMetadonnees::nombre() const { return static_cast<int>(requetes().size()); }

// Prepared replies stay, and so does `ouvertes_`, which requests still in progress will decrement.
void ServeurDeMetadonnees::oublier()
{
    std::lock_guard garde(verrou_);
    requetes_.clear();
    ouvertesMax_ = 0;
}

} // namespace quelso::test
