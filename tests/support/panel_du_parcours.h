#pragma once
// A small but whole provider on the loopback interface, for the program's
// end-to-end roads: an Xtream panel (handshake, categories written as real
// panels write them, "FRANCE | TNT HD"…, channels with catch-up, films with a
// plot and several versions, series with seasons), its XMLTV guide around now
// (yesterday to tomorrow), the streams themselves (films as mp4 and as mkv with
// two audio and two subtitle tracks, episodes, catch-up; live channels as real
// panels serve them: an HLS playlist whose window slides over 6 s segments, or
// an endless MPEG-TS stream), and the same catalogue as an M3U playlist with
// its guide, plus one channel of the playlist alone whose server answers only
// the user agent and referrer its entry names. Film addresses serve byte
// ranges. The clips are made by ffmpeg once, in the panel's own folder.
#include "support/direct_en_boucle.h"
#include "support/serveur_http.h"

#include <QDateTime>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace quelso::test {

class PanelDuParcours {
public:
    // Account names the panel accepts; others get "auth":0.
    static constexpr const char *kUtilisateur = "alice";
    static constexpr const char *kMotDePasse = "s3cret";

    struct Chaine {
        int id;
        std::string nom;
        int categorie;
        std::string epg;
        bool rattrapage;
    };
    struct Film {
        int id;
        std::string nom;
        int categorie;
        std::string extension; // "mp4" or "mkv"
        std::string intrigue;
    };
    struct Serie {
        int id;
        std::string nom;
        int categorie;
        int saisons;
        int episodesParSaison;
    };

    explicit PanelDuParcours(const QDateTime &maintenant = QDateTime::currentDateTimeUtc());
    ~PanelDuParcours();

    // "http://127.0.0.1:<port>"
    QString base() const;
    // The M3U playlist and its guide, as a user would type them.
    QString adresseM3u() const { return base() + QStringLiteral("/liste.m3u"); }
    QString adresseGuide() const { return base() + QStringLiteral("/guide.xml"); }

    static const std::vector<std::pair<int, std::string>> &categoriesDuDirect();
    static const std::vector<std::pair<int, std::string>> &categoriesDesFilms();
    static const std::vector<std::pair<int, std::string>> &categoriesDesSeries();
    static const std::vector<Chaine> &chaines();
    // The playlist's channel that needs its own headers: its name, and the
    // user agent and referrer its entry gives (its server refuses others).
    static constexpr const char *kChaineProtegee = "FR: Canal Privé";
    static constexpr const char *kAgentProtege = "QuelsoRecette/2.1 (entrée de liste)";
    static constexpr const char *kReferentProtege = "https://portail.exemple/direct";
    static const std::vector<Film> &films();
    // The film whose listing says two hours while its stream lasts a minute.
    static constexpr int kFilmPlusCourtQueSaFiche = 104;
    static const std::vector<Serie> &series();

    // One more password the panel accepts from now on (a changed account).
    void accepterLeMotDePasse(const std::string &motDePasse);
    // The password of every player API call, in order.
    std::vector<std::string> motsDePasseRecus() const;
    // Paths of every stream request (movie, series, live, timeshift), in order.
    std::vector<std::string> fluxDemandes() const;
    // Cuts every film answer after `octets` bytes while set (0: whole answers).
    void couperLesFilmsApres(std::int64_t octets) { coupure_ = octets; }
    // Ranges ("bytes=N-") asked for films, in order.
    std::vector<std::string> plagesDemandees() const;
    // Size of a film's file.
    std::int64_t tailleDuFilm(const Film &film) const;
    // Requests of the protected channel (its playlist and segments): answered,
    // and refused for lacking its user agent or referrer.
    int demandesProtegeesServies() const { return protegeesServies_; }
    int demandesProtegeesRefusees() const { return protegeesRefusees_; }

    void stop();

private:
    std::string reponseDuPanel(const std::string &action, const std::string &parametre) const;
    std::string guideXmltv() const;
    std::string listeM3u() const;
    std::string listeHls(const std::string &prefixe) const;
    // Whether a request of the protected channel carries its entry's headers.
    bool enTetesProteges(const httplib::Request &requete);
    void servirFichier(const std::string &chemin, const std::string &type, const httplib::Request &requete,
                       httplib::Response &reponse, bool coupable);

    QDateTime maintenant_;
    QTemporaryDir dossier_;
    std::map<std::string, std::string> clips_; // name -> absolute path
    // Every live channel plays the same pictures, on the same clock.
    std::unique_ptr<DirectEnBoucle> direct_;
    std::atomic<int> protegeesServies_{0};
    std::atomic<int> protegeesRefusees_{0};
    ServeurHttpLocal serveur_;
    mutable std::mutex verrou_;
    std::set<std::string> motsDePasse_{kMotDePasse};
    std::vector<std::string> motsDePasseRecus_;
    std::vector<std::string> flux_;
    std::vector<std::string> plages_;
    std::atomic<std::int64_t> coupure_{0};
};

} // namespace quelso::test
