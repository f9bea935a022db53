#pragma once
// An Xtream panel's player API on the loopback interface: "/player_api.php"
// gives, per action ("" for the handshake), the answer the test chose, and
// keeps every call's parameters. An action without an answer gets a 404.
#include "support/serveur_http.h"

#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace quelso::test {

class PanelXtreamLocal {
public:
    using Repondeur = std::function<void(const httplib::Request &, httplib::Response &)>;

    struct Appel {
        std::map<std::string, std::string> parametres;
        std::string agent;
    };

    PanelXtreamLocal();
    ~PanelXtreamLocal();

    void repondre(const std::string &action, std::string corps, std::string type = "application/json");
    void repondre(const std::string &action, Repondeur repondeur);
    // An answer that comes only after `ms` (or when the panel stops).
    void repondreApres(const std::string &action, int ms, std::string corps);

    std::vector<Appel> appels() const;
    // "http://127.0.0.1:<port>"
    QString base() const;
    // Ends the answers still held back, then the server.
    void stop();

private:
    ServeurHttpLocal serveur_;
    mutable std::mutex verrou_;
    std::map<std::string, Repondeur> reponses_;
    std::vector<Appel> appels_;
    std::atomic<bool> arret_{false};
};

} // namespace quelso::test
