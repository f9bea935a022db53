/*
 * Answers one HTTP route by looking up the request's "action" in a table of callbacks that tests
 * can change while the server runs. The handler, the registering methods and the call list share
 * one mutex, held for the record and the lookup but not while an answer is produced. The
 * constructor installs the route before it starts the server.
 */
#include "support/panel_xtream.h"

#include <httplib.h>

#include <chrono>
#include <thread>

namespace quelso::test {

PanelXtreamLocal::PanelXtreamLocal()
{
    httplib::Server &s = serveur_.serveur();
    s.set_keep_alive_timeout(1); // stopping waits for idle connections
    s.Get("/player_api.php", [this](const httplib::Request &q, httplib::Response &r) {
        // Copied out under the lock and run after its release, so an answer that sleeps blocks
        // neither appels() nor a later repondre().
        Repondeur repondeur;
        {
            std::lock_guard garde(verrou_);
            Appel appel;
            // The parameters are a multimap: for a repeated name, the last value iterated is kept.
            for (const auto &[cle, valeur] : q.params)
                appel.parametres[cle] = valeur;
            appel.agent = q.get_header_value("User-Agent");
            appels_.push_back(std::move(appel));
            const auto it = reponses_.find(q.get_param_value("action"));
            if (it != reponses_.end())
                repondeur = it->second;
        }
        if (repondeur)
            repondeur(q, r);
        else
            r.status = 404;
    });
    serveur_.start();
}

PanelXtreamLocal::~PanelXtreamLocal() { stop(); }

void PanelXtreamLocal::repondre(const std::string &action, std::string corps, std::string type)
{
    repondre(action, [corps = std::move(corps), type = std::move(type)](const httplib::Request &,
                                                                       httplib::Response &r) {
        r.set_content(corps, type);
    });
}

void PanelXtreamLocal::repondre(const std::string &action, Repondeur repondeur)
{
    std::lock_guard garde(verrou_);
    reponses_[action] = std::move(repondeur);
}

void PanelXtreamLocal::repondreApres(const std::string &action, int ms, std::string corps)
{
    repondre(action, [this, ms, corps = std::move(corps)](const httplib::Request &, httplib::Response &r) {
        const auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // Sleeping in 5 ms slices lets stop() cut a long delay short.
        while (std::chrono::steady_clock::now() < fin && !arret_)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        r.set_content(corps, "application/json");
    });
}

std::vector<PanelXtreamLocal::Appel> PanelXtreamLocal::appels() const
{
    std::lock_guard garde(verrou_);
    return appels_;
}

QString PanelXtreamLocal::base() const { return QString::fromStdString(serveur_.base()); }

void PanelXtreamLocal::stop()
{
    // Raised before the server stops, so that handlers still waiting in repondreApres() leave
    // their loop early.
    arret_ = true;
    serveur_.stop();
}

} // namespace quelso::test
