/*
 * Plays an IPTV panel for end-to-end tests: a local HTTP server that answers account calls in
 * JSON, a guide in XMLTV, a playlist in M3U and the media behind their addresses. Fixed tables of
 * categories, channels, films and series feed all of these, so ids and names agree whichever way a
 * test imports them. The constructor makes the clips, registers the routes and then starts the
 * server. Handlers run on the server's threads, so the lists of what was asked are written and
 * read under one lock.
 */
#include "support/panel_du_parcours.h"

#include "support/clips_media.h"

#include <QFile>
#include <QFileInfo>

#include <httplib.h>

#include <fstream>
#include <sstream>

namespace quelso::test {

namespace {

// Escapes just quotes and backslashes, and copies UTF-8 bytes as they are. Texts passed here must
// hold no raw control character such as a newline, which JSON forbids inside a string.
std::string echapperJson(const std::string &texte)
{
    std::string s;
    for (const char c : texte) {
        if (c == '"' || c == '\\')
            s += '\\';
        s += c;
    }
    return s;
}

// Works in one pass over the source text, so the ampersands it adds are not escaped again: "a & b"
// becomes "a &amp; b". Apostrophes can stay, since the guide puts its attributes between double
// quotes.
std::string echapperXml(const std::string &texte)
{
    std::string s;
    for (const char c : texte) {
        switch (c) {
        case '&': s += "&amp;"; break;
        case '<': s += "&lt;"; break;
        case '>': s += "&gt;"; break;
        case '"': s += "&quot;"; break;
        default: s += c;
        }
    }
    return s;
}

// The offset is fixed text, so the conversion to UTC has to come first; a local time would
// otherwise carry a wrong zone.
std::string heureXmltv(const QDateTime &t)
{
    return t.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")).toStdString() + " +0000";
}

// Ids are written as strings, as in "category_id":"11", which is also how the stream lists refer
// to them. An empty table gives "[]".
std::string categoriesJson(const std::vector<std::pair<int, std::string>> &categories)
{
    std::string s = "[";
    for (const auto &[id, nom] : categories) {
        // More than the opening bracket means an entry is already there, so a comma is due. The
        // stream lists below use the same test.
        if (s.size() > 1)
            s += ',';
        s += "{\"category_id\":\"" + std::to_string(id) + "\",\"category_name\":\"" + echapperJson(nom)
             + "\",\"parent_id\":0}";
    }
    return s + "]";
}

// What the guide shows, in turn, on every channel: half-hour programmes.
const std::vector<std::pair<std::string, std::string>> &programmes()
{
    // Built at the first call and kept, so references to it stay valid. The guide takes an index
    // modulo its size, so it must not be empty.
    static const std::vector<std::pair<std::string, std::string>> p{
        {"Le Journal", "Les titres de l'actualité, en France et dans le monde."},
        {"Météo", "Le temps de demain, région par région."},
        {"Les Routes du Nord", "Documentaire : trois semaines à pied le long de la côte."},
        {"Questions pour un soir", "Jeu : quatre candidats, une seule finale."},
        {"Football : Lyon - Nantes", "Ligue 1, en direct du stade."},
        {"Cuisine de saison", "Un chef, un marché, trois recettes."},
        {"Cinéma : Nuit blanche à Lisbonne", "Un pianiste rate le dernier tram et traverse la ville."},
        {"Les Dossiers du mardi", "Magazine d'enquête."},
    };
    return p;
}

} // namespace

// The ids are what the `categorie` field of the channels refers to. The first entry also gives the
// protected channel its group in the playlist, so the table needs at least one.
const std::vector<std::pair<int, std::string>> &PanelDuParcours::categoriesDuDirect()
{
    static const std::vector<std::pair<int, std::string>> c{
        {1, "FRANCE | TNT HD"}, {2, "FRANCE | SPORTS"}, {3, "UK | ENTERTAINMENT"}};
    return c;
}

// Film ids start at 11 and series ids at 21, so no category number is used by two kinds.
const std::vector<std::pair<int, std::string>> &PanelDuParcours::categoriesDesFilms()
{
    static const std::vector<std::pair<int, std::string>> c{{11, "FR | ACTION / THRILLER"},
                                                            {12, "FR | COMÉDIE"},
                                                            {13, "FR | DRAME"},
                                                            {14, "FR | ANIMATION"}};
    return c;
}

const std::vector<std::pair<int, std::string>> &PanelDuParcours::categoriesDesSeries()
{
    static const std::vector<std::pair<int, std::string>> c{{21, "SÉRIES | DRAME"}, {22, "SÉRIES | POLICIER"}};
    return c;
}

// The number is the stream id, and it also shifts the channel's guide. The "tf1.fr" kind of id
// ties a channel to its programmes in both the API and the playlist. Names open with a
// four-character prefix such as "FR: ", which the guide cuts off. The last field says whether the
// API announces catch-up for the channel.
const std::vector<PanelDuParcours::Chaine> &PanelDuParcours::chaines()
{
    static const std::vector<Chaine> c{
        {1, "FR: TF1 HD", 1, "tf1.fr", true},          {2, "FR: France 2 HD", 1, "france2.fr", true},
        {3, "FR: France 3", 1, "france3.fr", false},    {4, "FR: M6 HD", 1, "m6.fr", false},
        {5, "FR: Arte", 1, "arte.fr", true},            {6, "FR: L'Equipe HD", 2, "lequipe.fr", false},
        {7, "FR: Eurosport 1", 2, "eurosport1.fr", false}, {8, "UK: BBC One", 3, "bbcone.uk", false},
        {9, "UK: ITV", 3, "itv.uk", false},
    };
    return c;
}

// Films 101 and 102 are one title in two versions, as are 108 and 109, which gives tests something
// to group. The extension decides which clip is served: "mkv" the one with several tracks, "mp4"
// the one with chapters.
const std::vector<PanelDuParcours::Film> &PanelDuParcours::films()
{
    static const std::vector<Film> f{
        {101, "Station Lumière (2019)", 11, "mkv",
         "Une cheminote découvre qu'un train fantôme traverse chaque nuit la gare qu'elle garde."},
        {102, "Station Lumière (2019) 4K", 11, "mp4",
         "Une cheminote découvre qu'un train fantôme traverse chaque nuit la gare qu'elle garde."},
        {103, "Le Dernier Phare (2021)", 11, "mp4", "Un gardien de phare reçoit des messages du large."},
        {104, "Course contre la nuit (2018)", 11, "mp4", "Une coursière doit livrer un colis avant l'aube."},
        {105, "Les Voisins du dessus (2020)", 12, "mp4", "Deux familles, un seul palier, aucune trêve."},
        {106, "Mariage à l'essai (2017)", 12, "mp4", "Un couple teste la vie à deux pendant une semaine."},
        {107, "Un été à Sète (2022)", 13, "mkv", "Trois sœurs se retrouvent dans la maison de leur enfance."},
        {108, "Le Silence des blés (2016)", 13, "mp4", "Un agriculteur refuse de vendre ses terres."},
        {109, "Le Silence des blés (2016) FHD", 13, "mkv", "Un agriculteur refuse de vendre ses terres."},
        {110, "Pixel et Plume (2023)", 14, "mp4", "Un robot et un moineau traversent la ville."},
        {111, "La Forêt des lanternes (2015)", 14, "mp4", "Une enfant suit des lanternes jusqu'au bout de la forêt."},
        {112, "Vitesse grise (2024)", 11, "mp4", "Un pilote d'essai enquête sur la mort de son mentor."},
    };
    return f;
}

// The last two numbers are the seasons and the episodes in each: 201 has 2 seasons of 3, so 6
// episodes, and the four series have 19 in all. Both must stay below ten, because episode ids and
// the "S0" and "E0" texts leave one digit for each.
const std::vector<PanelDuParcours::Serie> &PanelDuParcours::series()
{
    static const std::vector<Serie> s{
        {201, "Les Gardiens de la baie", 21, 2, 3},
        {202, "Mistral", 21, 1, 4},
        {203, "Brigade Opéra", 22, 2, 3},
        {204, "Le Bureau des disparus", 22, 1, 3},
    };
    return s;
}

// Keeps the given time in UTC; the dates in the API and the guide are worked out from it rather
// than from the real clock, so a test can fix them. The clips are made here once, and every film
// or episode of a kind is then served from the same file.
PanelDuParcours::PanelDuParcours(const QDateTime &maintenant)
    : maintenant_(maintenant.toUTC())
{
    const QString dossier = dossier_.path();
    OptionsDeClip film;
    film.dureeS = 60;
    film.chapitres = 3;
    clips_["film.mp4"] = fabriquerClip(dossier, QStringLiteral("film.mp4"), film).toStdString();
    // These options are used for two clips, the film and the episode, which differ only in length;
    // what is set here applies to both.
    OptionsDeClipAPistes pistes;
    pistes.dureeS = 60;
    pistes.video = QStringLiteral("testsrc=size=320x240:rate=10");
    pistes.audios = {{QStringLiteral("fra"), QStringLiteral("Français")}, {QStringLiteral("eng"), QStringLiteral("English")}};
    pistes.sousTitres = {{QStringLiteral("srt"), QStringLiteral("fra"), QStringLiteral("Français")},
                         {QStringLiteral("srt"), QStringLiteral("eng"), QStringLiteral("English")}};
    clips_["film.mkv"] = fabriquerClipAPistes(dossier, QStringLiteral("film.mkv"), pistes).toStdString();
    // Long enough for its progress to be kept (a minute at least).
    pistes.dureeS = 75;
    clips_["episode.mkv"] = fabriquerClipAPistes(dossier, QStringLiteral("episode.mkv"), pistes).toStdString();
    direct_ = std::make_unique<DirectEnBoucle>(dossier);

    httplib::Server &s = serveur_.serveur();
    // An idle connection is kept for one second only, so it doesn't hold a server thread for long.
    s.set_keep_alive_timeout(1);
    // One address serves the login and every listing; the `action` parameter tells them apart, and
    // its absence means the login.
    s.Get("/player_api.php", [this](const httplib::Request &q, httplib::Response &r) {
        const std::string motDePasse = q.get_param_value("password");
        bool accepte = false;
        {
            // The lock covers just the shared lists and is released before the answer is built.
            // The password is noted before it is checked, so refused attempts appear in
            // `motsDePasseRecus` too.
            std::lock_guard garde(verrou_);
            motsDePasseRecus_.push_back(motDePasse);
            accepte = q.get_param_value("username") == kUtilisateur && motsDePasse_.count(motDePasse) > 0;
        }
        const std::string action = q.get_param_value("action");
        // A refusal is a normal 200 answer whose body says "auth":0, whatever the action; a client
        // has to read the body to notice it.
        if (!accepte) {
            r.set_content(R"({"user_info":{"auth":0}})", "application/json");
            return;
        }
        // Series details name their item `series_id` and film details `vod_id`. When neither is
        // there the text is empty and matches no item.
        const std::string parametre =
            q.has_param("series_id") ? q.get_param_value("series_id") : q.get_param_value("vod_id");
        const std::string corps = reponseDuPanel(action, parametre);
        // An empty body stands for an unknown action. A known action with an unknown id gives "{}"
        // instead, and so a 200.
        if (corps.empty())
            r.status = 404;
        else
            r.set_content(corps, "application/json");
    });
    s.Get("/xmltv.php", [this](const httplib::Request &, httplib::Response &r) {
        r.set_content(guideXmltv(), "application/xml");
    });
    // The same guide under the address that the playlist's header names.
    s.Get("/guide.xml", [this](const httplib::Request &, httplib::Response &r) {
        r.set_content(guideXmltv(), "application/xml");
    });
    s.Get("/liste.m3u", [this](const httplib::Request &, httplib::Response &r) {
        r.set_content(listeM3u(), "audio/x-mpegurl");
    });
    // Group 1 is the kind, 4 the id and 5 the extension: "/movie/u/p/101.mkv" gives "movie", "101"
    // and "mkv". The id only goes into the addresses of live segments; the clip is chosen by kind
    // and extension.
    s.Get(R"(/(movie|series|live)/([^/]+)/([^/]+)/(\d+)\.(\w+))", [this](const httplib::Request &q,
                                                                         httplib::Response &r) {
        {
            // Noted before anything is sent, so a test sees the request even when the transfer is
            // cut or left early.
            std::lock_guard garde(verrou_);
            flux_.push_back(q.path);
        }
        const std::string genre = q.matches[1];
        const std::string extension = q.matches[5];
        // A live channel has two forms: "m3u8" gets a playlist of segments, and any other
        // extension the endless stream. This test has to come before the general live case, which
        // would take both.
        if (genre == "live" && extension == "m3u8") {
            r.set_content(listeHls(serveur_.base() + "/segments/" + std::string(q.matches[4]) + "/"),
                          "application/vnd.apple.mpegurl");
            return;
        }
        if (genre == "live") {
            direct_->servirLeFlux(r);
            return;
        }
        if (genre == "series") {
            // The last argument keeps episodes out of the cut-off simulation, and their ranges out
            // of `plagesDemandees`.
            servirFichier(clips_.at("episode.mkv"), "video/x-matroska", q, r, false);
            return;
        }
        // Films are the only media served with cut-offs allowed. Any extension other than "mkv"
        // gets the MP4 clip.
        servirFichier(clips_.at(extension == "mkv" ? "film.mkv" : "film.mp4"),
                      extension == "mkv" ? "video/x-matroska" : "video/mp4", q, r, true);
    });
    // Shared by the open and the protected routes, so both patterns must keep the segment number
    // as their first group. No bytes for that number means a 404.
    const auto segment = [this](const httplib::Request &q, httplib::Response &r) {
        const std::string octets = direct_->segment(std::stol(q.matches[1]));
        if (octets.empty())
            r.status = 404;
        else
            r.set_content(octets, "video/mp2t");
    };
    s.Get(R"(/segments/\d+/(\d+)\.ts)", segment);
    // The channel of the playlist alone: its server answers only the headers
    // its entry names, on the playlist and on every segment.
    s.Get("/protegee/direct.m3u8", [this](const httplib::Request &q, httplib::Response &r) {
        // Checked on the playlist and again on each segment, so a player that sends its headers
        // with the first request alone gets 403 on the segments.
        if (!enTetesProteges(q)) {
            r.status = 403;
            return;
        }
        r.set_content(listeHls(serveur_.base() + "/protegee/"), "application/vnd.apple.mpegurl");
    });
    s.Get(R"(/protegee/(\d+)\.ts)", [this, segment](const httplib::Request &q, httplib::Response &r) {
        if (!enTetesProteges(q)) {
            r.status = 403;
            return;
        }
        segment(q, r);
    });
    s.Get("/streaming/timeshift.php", [this](const httplib::Request &q, httplib::Response &r) {
        {
            std::lock_guard garde(verrou_);
            // The path leaves out the query, so the two parameters are added back by hand; tests
            // can then check which channel and start time were asked for.
            flux_.push_back(q.path + "?stream=" + q.get_param_value("stream") + "&start=" + q.get_param_value("start"));
        }
        servirFichier(clips_.at("film.mp4"), "video/mp4", q, r, false);
    });
    // Last, because the handlers use the clips and the live source as soon as a request arrives.
    serveur_.start();
}

PanelDuParcours::~PanelDuParcours() { stop(); }

// The destructor calls this as well, so after an explicit call it runs a second time.
void PanelDuParcours::stop()
{
    // The endless streams end first: the server waits for its answers.
    direct_->arreter();
    serveur_.stop();
}

// Each call adds one to the served or the refused count, so a handler must call it just once per
// request. Both headers have to match exactly; one right header out of two counts as a refusal.
bool PanelDuParcours::enTetesProteges(const httplib::Request &q)
{
    const bool bons = q.get_header_value("User-Agent") == kAgentProtege
                      && q.get_header_value("Referer") == kReferentProtege;
    ++(bons ? protegeesServies_ : protegeesRefusees_);
    return bons;
}

QString PanelDuParcours::base() const { return QString::fromStdString(serveur_.base()); }

// Adds to the accepted passwords without removing the earlier ones, and can be called while the
// server runs: the next request sees the new one.
void PanelDuParcours::accepterLeMotDePasse(const std::string &motDePasse)
{
    std::lock_guard garde(verrou_);
    motsDePasse_.insert(motDePasse);
}

// Returns a copy made under the lock, since server threads may append while the test looks at it.
// The two lists below are handed out the same way.
std::vector<std::string> PanelDuParcours::motsDePasseRecus() const
{
    std::lock_guard garde(verrou_);
    return motsDePasseRecus_;
}

std::vector<std::string> PanelDuParcours::fluxDemandes() const
{
    std::lock_guard garde(verrou_);
    return flux_;
}

std::vector<std::string> PanelDuParcours::plagesDemandees() const
{
    std::lock_guard garde(verrou_);
    return plages_;
}

// Chooses the clip by the same rule as the film route, so the size is that of the file a player
// would receive. The table's twelve films therefore have two sizes between them.
std::int64_t PanelDuParcours::tailleDuFilm(const Film &film) const
{
    return QFileInfo(QString::fromStdString(clips_.at(film.extension == "mkv" ? "film.mkv" : "film.mp4"))).size();
}

// Sends a clip whole or, when `coupable` is true and a cut length is set, stops after that many
// bytes. Both ways start from the full file read into memory.
void PanelDuParcours::servirFichier(const std::string &chemin, const std::string &type, const httplib::Request &q,
                                    httplib::Response &r, bool coupable)
{
    std::ifstream f(chemin, std::ios::binary);
    // The extra parentheses around the first iterator keep this line from being read as a function
    // declaration.
    std::string contenu((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // Read once into a local, so that a change made by the test during the request cannot mix two
    // lengths in one answer.
    const std::int64_t coupure = coupable ? coupure_.load() : 0;
    if (coupable) {
        std::lock_guard garde(verrou_);
        // A request without a Range header is noted as an empty text, so the list has one entry
        // per film request.
        plages_.push_back(q.get_header_value("Range"));
    }
    if (coupure <= 0) {
        // httplib answers the asked range of a whole content by itself.
        r.set_content(std::move(contenu), type);
        return;
    }
    // A server that goes away mid-transfer: the announced length, then fewer bytes.
    std::int64_t debut = 0;
    // A range counted from the end has -1 as its first position and is treated here as starting at
    // 0.
    if (!q.ranges.empty() && q.ranges.front().first > 0)
        debut = q.ranges.front().first;
    const auto total = static_cast<std::int64_t>(contenu.size());
    // With a file of 1000 bytes, a start of 0 and a cut of 300, 1000 bytes are announced and the
    // piece holds 300. A cut longer than what remains is brought back to the end of the file.
    const std::int64_t fin = std::min<std::int64_t>(total, debut + coupure);
    r.status = debut > 0 ? 206 : 200;
    if (debut > 0)
        r.set_header("Content-Range",
                     "bytes " + std::to_string(debut) + "-" + std::to_string(total - 1) + "/" + std::to_string(total));
    // The provider runs after this method has returned, so it shares ownership of the piece
    // instead of referring to a local.
    auto morceau = std::make_shared<std::string>(contenu.substr(std::size_t(debut), std::size_t(fin - debut)));
    r.set_content_provider(std::size_t(total - debut), type,
                           [morceau](std::size_t offset, std::size_t, httplib::DataSink &sink) {
                               if (offset >= morceau->size())
                                   return false; // the connection drops
                               sink.write(morceau->data() + offset, morceau->size() - offset);
                               return true;
                           });
}

// Builds the JSON for one action by hand from the fixed tables. `parametre` matters only to the
// two detail actions; the others ignore it. An empty result tells the handler that the action is
// unknown.
std::string PanelDuParcours::reponseDuPanel(const std::string &action, const std::string &parametre) const
{
    if (action.empty()) {
        // The server's clock is the test's own time, given as text and as seconds; both come from
        // `maintenant_`, so they agree.
        const std::string heure = maintenant_.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
        return std::string(R"({"user_info":{"username":")") + kUtilisateur
               + R"(","auth":1,"status":"Active","exp_date":"1893456000","is_trial":"0","active_cons":"0",)"
               + R"("max_connections":"2","allowed_output_formats":["m3u8","ts"]},)"
               + R"("server_info":{"url":"127.0.0.1","timezone":"UTC","timestamp_now":)"
               + std::to_string(maintenant_.toSecsSinceEpoch()) + R"(,"time_now":")" + heure + "\"}}";
    }
    if (action == "get_live_categories")
        return categoriesJson(categoriesDuDirect());
    if (action == "get_vod_categories")
        return categoriesJson(categoriesDesFilms());
    if (action == "get_series_categories")
        return categoriesJson(categoriesDesSeries());
    // Channels and series share one added date, three days before the test's time.
    const std::string ajout = std::to_string(maintenant_.addDays(-3).toSecsSinceEpoch());
    if (action == "get_live_streams") {
        std::string s = "[";
        for (const Chaine &c : chaines()) {
            if (s.size() > 1)
                s += ',';
            // Catch-up is given as 1 with the text "3", its absence as 0 with the number 0, so a
            // reader meets both types in `tv_archive_duration`.
            s += "{\"num\":" + std::to_string(c.id) + ",\"name\":\"" + echapperJson(c.nom)
                 + "\",\"stream_type\":\"live\",\"stream_id\":" + std::to_string(c.id)
                 + ",\"stream_icon\":\"\",\"epg_channel_id\":\"" + c.epg + "\",\"added\":\"" + ajout
                 + "\",\"category_id\":\"" + std::to_string(c.categorie) + "\",\"tv_archive\":"
                 + (c.rattrapage ? "1" : "0") + ",\"tv_archive_duration\":" + (c.rattrapage ? "\"3\"" : "0") + "}";
        }
        return s + "]";
    }
    if (action == "get_vod_streams") {
        std::string s = "[";
        int rang = 0;
        for (const Film &f : films()) {
            if (s.size() > 1)
                s += ',';
            // The rank doubles as an age in days: film 101 was added one day ago and film 112
            // twelve days ago, which gives a newest-first order with no ties.
            ++rang;
            s += "{\"num\":" + std::to_string(rang) + ",\"name\":\"" + echapperJson(f.nom)
                 + "\",\"stream_type\":\"movie\",\"stream_id\":" + std::to_string(f.id)
                 + ",\"stream_icon\":\"\",\"rating\":\"7.2\",\"rating_5based\":3.6,\"added\":\""
                 + std::to_string(maintenant_.addDays(-rang).toSecsSinceEpoch()) + "\",\"category_id\":\""
                 + std::to_string(f.categorie) + "\",\"container_extension\":\"" + f.extension + "\",\"plot\":\""
                 + echapperJson(f.intrigue) + "\"}";
        }
        return s + "]";
    }
    if (action == "get_vod_info") {
        for (const Film &f : films()) {
            // Ids are compared as text, so "0101" or an empty parameter finds nothing and ends at
            // "{}".
            if (std::to_string(f.id) != parametre)
                continue;
            // As panels often list it: a length that is not the stream's
            // (the clip lasts a minute, the listing says two hours).
            const bool autreDuree = f.id == kFilmPlusCourtQueSaFiche;
            return "{\"info\":{\"plot\":\"" + echapperJson(f.intrigue) + "\",\"duration_secs\":"
                   + (autreDuree ? "7200,\"duration\":\"02:00:00\"" : "60,\"duration\":\"00:01:00\"")
                   + ",\"genre\":\"Drame\",\"releasedate\":\"2019-05-01\"},"
                   + "\"movie_data\":{\"stream_id\":" + std::to_string(f.id) + ",\"name\":\"" + echapperJson(f.nom)
                   + "\",\"container_extension\":\"" + f.extension + "\",\"category_id\":\""
                   + std::to_string(f.categorie) + "\"}}";
        }
        return "{}";
    }
    if (action == "get_series") {
        std::string s = "[";
        for (const Serie &serie : series()) {
            if (s.size() > 1)
                s += ',';
            s += "{\"series_id\":" + std::to_string(serie.id) + ",\"name\":\"" + echapperJson(serie.nom)
                 + "\",\"cover\":\"\",\"plot\":\"Une série en " + std::to_string(serie.saisons)
                 + " saison(s).\",\"rating\":\"8.0\",\"rating_5based\":4,\"last_modified\":\"" + ajout
                 + "\",\"category_id\":\"" + std::to_string(serie.categorie) + "\",\"backdrop_path\":[]}";
        }
        return s + "]";
    }
    if (action == "get_series_info") {
        for (const Serie &serie : series()) {
            if (std::to_string(serie.id) != parametre)
                continue;
            // Two texts grow side by side: an array of seasons, and an object of episodes keyed by
            // season number, as in "1":[...],"2":[...]. Both are left open in the loop and closed
            // in the return below.
            std::string saisons = "[";
            std::string episodes = "{";
            for (int n = 1; n <= serie.saisons; ++n) {
                if (n > 1) {
                    saisons += ',';
                    episodes += ',';
                }
                saisons += "{\"season_number\":" + std::to_string(n) + ",\"name\":\"Saison " + std::to_string(n)
                           + "\",\"episode_count\":" + std::to_string(serie.episodesParSaison) + "}";
                episodes += "\"" + std::to_string(n) + "\":[";
                for (int e = 1; e <= serie.episodesParSaison; ++e) {
                    if (e > 1)
                        episodes += ',';
                    // Series, season and episode make the id: series 201, season 2, episode 3
                    // gives 20100 + 20 + 3 = 20123. The playlist uses the same formula and has to
                    // stay in step, or an episode would have two ids.
                    const int id = serie.id * 100 + n * 10 + e;
                    episodes += "{\"id\":\"" + std::to_string(id) + "\",\"episode_num\":" + std::to_string(e)
                                + ",\"title\":\"" + echapperJson(serie.nom) + " - S0" + std::to_string(n) + "E0"
                                + std::to_string(e) + "\",\"container_extension\":\"mkv\",\"season\":"
                                + std::to_string(n) + ",\"info\":{\"plot\":\"Épisode " + std::to_string(e)
                                + ".\",\"duration_secs\":75,\"duration\":\"00:01:15\"}}";
                }
                episodes += "]";
            }
            return "{\"seasons\":" + saisons + "],\"info\":{\"name\":\"" + echapperJson(serie.nom)
                   + "\",\"plot\":\"Une série.\",\"cover\":\"\",\"category_id\":\"" + std::to_string(serie.categorie)
                   + "\"},\"episodes\":" + episodes + "}}";
        }
        return "{}";
    }
    return {};
}

// Writes the channels first, then 144 half-hour programmes for each: three days of 48. It is built
// again at each request, but from fixed data, so the text stays the same during a test.
std::string PanelDuParcours::guideXmltv() const
{
    std::ostringstream s;
    s << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv generator-info-name=\"panel\">\n";
    // Cutting four characters turns "FR: TF1 HD" into "TF1 HD". A name shorter than four
    // characters would make `substr` throw.
    for (const Chaine &c : chaines())
        s << "<channel id=\"" << c.epg << "\"><display-name>" << echapperXml(c.nom.substr(4))
          << "</display-name></channel>\n";
    // From yesterday's midnight to the day after tomorrow's, in half hours.
    const QDateTime debut(maintenant_.date().addDays(-1), QTime(0, 0), Qt::UTC);
    // The end is exclusive: the last programme starts at 23:30 and stops on this midnight.
    const QDateTime fin(maintenant_.date().addDays(2), QTime(0, 0), Qt::UTC);
    for (const Chaine &c : chaines()) {
        // Starting from the channel's id shifts the programmes: at the first midnight channel 1
        // shows entry 1, "Météo", and channel 8 entry 8 % 8 = 0, "Le Journal". As 48 is a multiple
        // of the eight entries, a channel's schedule is the same every day.
        int i = c.id;
        for (QDateTime t = debut; t < fin; t = t.addSecs(1800), ++i) {
            const auto &[titre, description] = programmes()[std::size_t(i) % programmes().size()];
            // Each stop is the next start, so a channel has neither gaps nor overlaps.
            s << "<programme start=\"" << heureXmltv(t) << "\" stop=\"" << heureXmltv(t.addSecs(1800))
              << "\" channel=\"" << c.epg << "\"><title lang=\"fr\">" << echapperXml(titre)
              << "</title><desc lang=\"fr\">" << echapperXml(description) << "</desc></programme>\n";
        }
    }
    s << "</tv>\n";
    return s.str();
}

// Lists the same catalogue as the API, plus the protected channel: 1 + 9 channels, 12 films and 19
// episodes make 41 entries. Names go in unescaped, so the tables must hold no double quote or
// newline.
std::string PanelDuParcours::listeM3u() const
{
    const std::string base = serveur_.base();
    const std::string compte = std::string(kUtilisateur) + "/" + kMotDePasse + "/";
    std::string s = "#EXTM3U url-tvg=\"" + base + "/guide.xml\"\n";
    // Finds a group's name by its id; an id that is not in the table gives an empty group instead
    // of a failure.
    auto categorie = [](const std::vector<std::pair<int, std::string>> &liste, int id) {
        for (const auto &[n, nom] : liste)
            if (n == id)
                return nom;
        return std::string();
    };
    // First, as public lists write such entries: an attribute the option
    // lines below it override, then one option line each.
    s += std::string("#EXTINF:-1 tvg-id=\"prive.fr\" user-agent=\"Mozilla/5.0 (attribut)\" group-title=\"")
         + categoriesDuDirect().front().second + "\"," + kChaineProtegee + "\n#EXTVLCOPT:http-user-agent="
         + kAgentProtege + "\n#EXTVLCOPT:http-referrer=" + kReferentProtege + "\n" + base + "/protegee/direct.m3u8\n";
    // Channels are given in their "m3u8" form, so playback from this playlist goes through the
    // segment route and not the endless stream.
    for (const Chaine &c : chaines())
        s += "#EXTINF:-1 tvg-id=\"" + c.epg + "\" tvg-name=\"" + c.nom + "\" group-title=\""
             + categorie(categoriesDuDirect(), c.categorie) + "\"," + c.nom + "\n" + base + "/live/" + compte
             + std::to_string(c.id) + ".m3u8\n";
    for (const Film &f : films())
        s += "#EXTINF:-1 group-title=\"" + categorie(categoriesDesFilms(), f.categorie) + "\"," + f.nom + "\n" + base
             + "/movie/" + compte + std::to_string(f.id) + "." + f.extension + "\n";
    // One entry per episode, named like "Mistral S01E02"; a reader has to rebuild series and
    // seasons from these names, since the playlist has no other link between them.
    for (const Serie &serie : series())
        for (int n = 1; n <= serie.saisons; ++n)
            for (int e = 1; e <= serie.episodesParSaison; ++e)
                s += "#EXTINF:-1 group-title=\"" + categorie(categoriesDesSeries(), serie.categorie) + "\","
                     + serie.nom + " S0" + std::to_string(n) + "E0" + std::to_string(e) + "\n" + base + "/series/"
                     + compte + std::to_string(serie.id * 100 + n * 10 + e) + ".mkv\n";
    return s;
}

// Both callers pass a prefix that ends in a slash and under which a route serves numbered ".ts"
// files; a new caller needs such a route too.
std::string PanelDuParcours::listeHls(const std::string &prefixe) const { return direct_->liste(prefixe); }

} // namespace quelso::test
