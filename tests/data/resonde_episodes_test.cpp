// labels: db net
// A series' episodes for a record page, and the background re-probing of
// followed series, against a loopback panel and real workers on one catalogue
// file: fresh lists, unreachable panels, the write lock held elsewhere;
// refusals and rests, server and network failures, unreadable answers, the
// spacing of calls, playback, the after-play nudge and stopping.
#include "core/db.h"
#include "core/sql.h"
#include "data/demandes/episodes_de_fiche.h"
#include "data/fond/isolat_de_fond.h"
#include "data/resonde_episodes.h"
#include "support/boucle_du_fil.h"
#include "support/catalogue_scelle.h"
#include "support/panel_xtream.h"

#include <httplib.h>

#include <QDateTime>
#include <QElapsedTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>

using namespace quelso;
using namespace quelso::test;
using namespace std::chrono_literals;

namespace {

// The initializer runs before main, so the zone is set before any fixture starts a thread;
// changing the environment while another thread reads it would be a race. Nothing in this file
// reads the constant itself.
const bool kHeureDeParis = [] {
    setenv("TZ", "Europe/Paris", 1);
    tzset();
    return true;
}();

// Whole seconds, so a value read twice around a slow step may differ; the checks on rest times
// allow 60 s for that.
qint64 maintenant() { return QDateTime::currentSecsSinceEpoch(); }

// One scripted answer of the panel.
struct Reponse {
    // Scripts fill these fields by position, so {503, "panne"} sets the status and body and keeps
    // the JSON type and no delay.
    int statut = 200;
    std::string corps;
    std::string type = "application/json";
    // Slept inside the panel's handler, between the arrival and departure stamps, so a scripted
    // delay shows up as the duration of the call.
    int delaiMs = 0;
};

// Builds season 1 with episodes 1 to n, whose ids start at 901: n = 2 gives 901 for E01 and 902
// for E02. A series made by suivie already holds S01E01, so n = 1 brings no new number and n = 3
// brings two.
std::string episodesJson(int n)
{
    std::string liste;
    for (int e = 1; e <= n; ++e)
        liste += (e > 1 ? "," : "") + std::string(R"({"id": ")") + std::to_string(900 + e)
                 + R"(", "season": 1, "episode_num": )" + std::to_string(e) + "}";
    return R"({"info": {"plot": "Resume"}, "episodes": {"1": [)" + liste + "]}}";
}

// Joins a scripted panel, a catalogue with one Xtream source and a background worker. Each
// get_series_info call takes the next scripted answer, and the tests judge the code from the
// number and times of calls, the rows and the log.
class AvecPanel : public AvecCatalogueScelle {
protected:
    void SetUp() override
    {
        // The base fixture must come first: the repository, the profile and the worker below all
        // need its open catalogue.
        AvecCatalogueScelle::SetUp();
        repo_ = std::make_unique<Repo>(*db_);
        source_ = repo_->addSource(ChampsDeSource{QStringLiteral("Panel"), SourceKind::xtream, panel_.base(),
                                                  QStringLiteral("alice"), QStringLiteral("s3cret"), std::nullopt,
                                                  std::nullopt});
        // The watch rows written by suivie name profile 1.
        c().executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (1, 'Moi', 0);"));
        panel_.repondre("get_series_info", [this](const httplib::Request &, httplib::Response &r) {
            // Used once the script is empty, so a test scripts just the calls that matter and the
            // rest succeed with two episodes.
            Reponse rep{200, episodesJson(2)};
            {
                // This lock ends before the delay below. appels() can therefore count a call whose
                // answer is still held back, which lets a test act in the middle of a probe.
                std::lock_guard garde(verrou_);
                arrivees_.push_back(std::chrono::steady_clock::now());
                if (!script_.empty()) {
                    rep = script_.front();
                    script_.pop_front();
                }
            }
            if (rep.delaiMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(rep.delaiMs));
            r.status = rep.statut;
            r.set_content(rep.corps, rep.type);
            // Stamped before the answer leaves the handler, so the client gets it a little later.
            // A pause that the client counts from receipt thus looks no shorter here, and lower
            // bounds on the gaps hold.
            std::lock_guard garde(verrou_);
            departs_.push_back(std::chrono::steady_clock::now());
        });
        fond_ = std::make_unique<IsolatDeFond>(chemin(), nullptr, QStringLiteral("torv-fond"));
    }
    void TearDown() override
    {
        // The worker goes first, while the panel and the catalogue it may be using still exist.
        // The repository is built on *db_, so it goes before the base fixture's own teardown.
        fond_.reset();
        panel_.stop();
        repo_.reset();
        AvecCatalogueScelle::TearDown();
    }

    void script(std::initializer_list<Reponse> reponses)
    {
        // Replaces whatever is left of the previous script, so unused answers don't leak into the
        // next step.
        std::lock_guard garde(verrou_);
        script_.assign(reponses.begin(), reponses.end());
    }
    std::size_t appels()
    {
        // Counts arrivals, including calls still waiting for their answer. The mutex is not
        // recursive: calling this while holding verrou_ would deadlock.
        std::lock_guard garde(verrou_);
        return arrivees_.size();
    }
    // A followed series version never loaded, with one episode in progress.
    qint64 suivie(const QString &nom, std::optional<qint64> chargeeA = std::nullopt)
    {
        // The panel's series_id is to be the row's own id, known only after the insert, so 'x'
        // stands in until the update below. Without chargeeA the load time is null.
        c().executer(QStringLiteral("INSERT INTO series(source_id, series_id, name, clean_name, group_key, "
                                    "episodes_loaded_at) VALUES (?, 'x', ?, ?, ?, ?);"),
                     {source_, nom, nom, nom.toLower(), chargeeA ? ValeurSql(*chargeeA) : ValeurSql()});
        // Read before the episode insert, which would replace the last inserted id.
        const qint64 id = c().dernierIdInsere();
        c().executer(QStringLiteral("UPDATE series SET series_id = ? WHERE id = ?;"), {QString::number(id), id});
        // The stream id, such as e7 for series 7, differs from the panel's 901 and up, while
        // season and number match its first episode.
        c().executer(QStringLiteral("INSERT INTO episodes(source_id, series_pk, season, episode, stream_id) "
                                    "VALUES (?, ?, 1, 1, ?);"),
                     {source_, id, QStringLiteral("e%1").arg(id)});
        // The episode's row id, kept because apresLecture takes an episode, not a series.
        episodes_[id] = c().dernierIdInsere();
        // Position 600 of 1200 s, an hour ago, is a half-watched episode. The key is "e:" plus the
        // stream id, and series_group repeats the series' group_key, so both must change together.
        c().executer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, "
                                    "updated_at, series_group) VALUES (1, 'episode', ?, 600, 1200, ?, ?);"),
                     {QStringLiteral("e:e%1").arg(id), maintenant() - 3600, nom.toLower()});
        return id;
    }
    SeriesItem serieDe(qint64 id)
    {
        return SeriesItem::fromRow(c().lire(QStringLiteral("SELECT * FROM series WHERE id = ?;"), {id}).front());
    }
    std::optional<QString> kvDe(const QString &cle) { return kv(c(), cle); }
    static FournisseurDeContexte contexte()
    {
        return [] { return ContexteDeFond{}; };
    }

    PanelXtreamLocal panel_;
    std::unique_ptr<Repo> repo_;
    std::unique_ptr<IsolatDeFond> fond_;
    qint64 source_ = 0;
    // From a series' row id to the row id of the one episode suivie gave it.
    std::map<qint64, qint64> episodes_;
    // Guards script_, arrivees_ and departs_, which the panel's handler and the test body share.
    std::mutex verrou_;
    std::deque<Reponse> script_;
    std::vector<std::chrono::steady_clock::time_point> arrivees_;
    // Entry i belongs to the same call as arrivees_[i] only while calls don't overlap.
    std::vector<std::chrono::steady_clock::time_point> departs_;
};

// ---- The record page's loader ---------------------------------------------------------
class EpisodesDeFiche : public AvecPanel {
protected:
    void SetUp() override
    {
        AvecPanel::SetUp();
        // A second worker, apart from fond_, so a page load can run on one and hand its write to
        // the other as patient writer.
        geste_ = std::make_unique<IsolatDeFond>(chemin(), nullptr, QStringLiteral("torv-geste"));
    }
    void TearDown() override
    {
        // Released before the panel and fond_, both of which a load on it can use.
        geste_.reset();
        AvecPanel::TearDown();
    }
    // Turns the asynchronous load into a plain result, waiting at most 30 s.
    EpisodesRecus charger(qint64 id, std::optional<Source> source, OptionsEpisodesDeFiche options = {})
    {
        return attendreLaTache(
            chargerEpisodesDeFiche(*geste_, contexte(), serieDe(id), std::move(source), std::move(options)), 30000);
    }
    std::unique_ptr<IsolatDeFond> geste_;
};

// The two ages, 23 h and 25 h, bracket the limit past which a stored list is asked for again.
TEST_F(EpisodesDeFiche, ListeFraicheSourcesMuettesEtPanel)
{
    const std::optional<Source> source = repo_->sourceParId(source_);
    ASSERT_TRUE(source && source->password);

    // Loaded 23 h ago: the stored list, no call.
    const qint64 fraiche = suivie(QStringLiteral("Fraiche"), maintenant() - 23 * 3600);
    EpisodesRecus r = charger(fraiche, source);
    EXPECT_FALSE(r.panelMuet);
    EXPECT_FALSE(r.raison);
    EXPECT_EQ(r.episodes.size(), 1u);
    EXPECT_EQ(appels(), 0u);

    // A playlist source, no source, or a panel source missing its password.
    const qint64 perimee = suivie(QStringLiteral("Perimee"), maintenant() - 25 * 3600);
    Source m3u = *source;
    m3u.kind = SourceKind::m3u;
    Source sansMotDePasse = *source;
    sansMotDePasse.password.reset();
    // All three cases reuse the same stale series: none of them reaches the panel, so the single
    // stored episode is still what comes back.
    for (const std::optional<Source> &s : {std::optional<Source>(m3u), std::optional<Source>(), std::optional(sansMotDePasse)}) {
        r = charger(perimee, s);
        EXPECT_TRUE(r.panelMuet);
        EXPECT_EQ(r.raison, QStringLiteral("source absente ou non Xtream"));
        EXPECT_EQ(r.episodes.size(), 1u);
    }
    // The caller's list spares the base read.
    r = charger(perimee, m3u, {.enBase = std::vector<Episode>(3)});
    // Three blank episodes against one stored: the size alone tells which list was answered.
    EXPECT_EQ(r.episodes.size(), 3u);
    EXPECT_EQ(appels(), 0u);

    // The panel answers: its list is written and answered.
    r = charger(perimee, source);
    EXPECT_FALSE(r.panelMuet);
    EXPECT_EQ(r.episodes.size(), 2u);
    // Two rows, not three: the panel's S01E01 does not add a second row beside the stored one.
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM episodes WHERE series_pk = %1;").arg(perimee)), 2);
    EXPECT_EQ(appels(), 1u);
}

TEST_F(EpisodesDeFiche, PanelInjoignable)
{
    const std::optional<Source> source = repo_->sourceParId(source_);
    const qint64 id = suivie(QStringLiteral("Lointaine"));
    struct Cas {
        Reponse reponse;
        QString nom;
    };
    // The first answer takes 3000 ms against the 300 ms allowed below, so the load gives up; the
    // second arrives at once with an error status.
    const Cas cas[] = {
        {{200, episodesJson(2), "application/json", 3000}, QStringLiteral("receiveTimeout")},
        {{503, "panne"}, QStringLiteral("badResponse")},
    };
    for (const Cas &k : cas) {
        // The handler takes its answer on arrival, before sleeping, so the timed-out call still
        // pending from the first case cannot consume this one.
        script({k.reponse});
        const EpisodesRecus r = charger(id, source, {.delaiDuPanel = 300ms});
        EXPECT_TRUE(r.panelMuet);
        EXPECT_EQ(r.raison, QStringLiteral("panel injoignable (") + k.nom + u')');
        EXPECT_EQ(r.episodes.size(), 1u);
        // The row id serves as series_id here because suivie makes them equal.
        const QString ligne = QStringLiteral("loadEpisodes: panel muet pour \"Lointaine\" (series_id %1) - %2").arg(id).arg(k.nom);
        EXPECT_EQ(journal().count(ligne), 1) << ligne.toStdString();
    }
    // The source's login is needed for the calls, so it must not reach the log through an error
    // message.
    for (const QString &l : journal())
        EXPECT_FALSE(l.contains(u"s3cret") || l.contains(u"alice")) << l.toStdString();
}

// The same series serves both rounds: without a patient writer the panel's list is not written, so
// the second round still starts from one episode.
TEST_F(EpisodesDeFiche, VerrouTenuAilleurs)
{
    const std::optional<Source> source = repo_->sourceParId(source_);
    const qint64 id = suivie(QStringLiteral("Verrou"));

    for (const bool patient : {false, true}) {
        std::atomic<bool> tenu{false};
        std::thread autre([&] {
            auto connexion = ConnexionSqlite::ouvrir(fichier(), ConnexionSqlite::Mode::Existant);
            // Takes SQLite's write lock at once, without writing anything; a plain BEGIN would
            // wait for the first write.
            connexion->executer(QStringLiteral("BEGIN IMMEDIATE;"));
            // Raised only once the lock is held, so the load below cannot slip in ahead of it.
            tenu = true;
            std::this_thread::sleep_for(2s);
            connexion->executer(QStringLiteral("ROLLBACK;"));
        });
        while (!tenu)
            std::this_thread::sleep_for(5ms);
        // With fond_ as patient writer the list gets written despite the 2 s hold; without it the
        // load falls back on the stored episodes.
        const EpisodesRecus r = charger(id, source, {.ecrivainPatient = patient ? fond_.get() : nullptr});
        // Joined before any check, since destroying a thread that is still joinable ends the
        // program.
        autre.join();
        if (!patient) {
            EXPECT_TRUE(r.panelMuet);
            EXPECT_EQ(r.raison, QStringLiteral("base tenue par un autre ecrivain"));
            EXPECT_EQ(r.episodes.size(), 1u);
        } else {
            EXPECT_FALSE(r.panelMuet);
            EXPECT_EQ(r.episodes.size(), 2u);
            EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM episodes WHERE series_pk = %1;").arg(id)), 2);
        }
    }
    // One line per round: the patient load also reports the busy base before its list is written.
    EXPECT_EQ(journal().filter(QStringLiteral("base tenue au-dela de 300 ms")).size(), 2);
}

// ---- The scheduler ------------------------------------------------------------------------
class Reprobage : public AvecPanel {
protected:
    void SetUp() override
    {
        AvecPanel::SetUp();
        rythme_.premierePasse = 50ms;
        // Long enough that no periodic pass adds to the counts; the test of the cadence shortens
        // it.
        rythme_.periode = 1h;
        rythme_.espacementMinimal = 20ms;
        rythme_.pasPendantLaLecture = 50ms;
        rythme_.pasPendantLesTravaux = 20ms;
        rythme_.delaiApresLecture = 50ms;
    }
    void TearDown() override
    {
        // The service holds a raw pointer to fond_ and, through its services, a reference to this
        // fixture, so it must go before either.
        service_.reset();
        AvecPanel::TearDown();
    }
    // Built on first use, so a test can still adjust rythme_. The rhythm is copied then, and later
    // changes to rythme_ don't reach the service.
    ResondeEpisodes &service()
    {
        if (!service_) {
            DependancesResonde d;
            d.executeur = fond_.get();
            d.services = std::make_shared<ServicesDuTest>(*this);
            d.rythme = rythme_;
            d.delaiDuPanel = 2000ms;
            service_ = std::make_unique<ResondeEpisodes>(std::move(d));
        }
        return *service_;
    }
    // Runs one pass to its end.
    void unePasse(const QString &motif = QStringLiteral("test"))
    {
        // The count keeps growing through a test, so the end of this pass is judged against its
        // value beforehand. A pass that calls nothing because of a rest counts as well.
        const int avant = service().passesFinies();
        service().passer(motif);
        // A failed ASSERT here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(tournerJusqua([&] { return service().passesFinies() > avant && !service().enCours(); }, 30000));
    }
    QStringList lignes(const QString &morceau) const { return journal().filter(morceau); }
    // Lets the stored rest end now, keeping its level.
    void finirLeRepos()
    {
        // Only the end time is moved. Deleting the entry instead would lose the level, and the
        // next refusal would start again at 1 h.
        EtatRepos repos = EtatRepos::lire(kvDe(QStringLiteral("episodes_repos")));
        repos.jusqua = maintenant() - 1;
        db_->setKv(QStringLiteral("episodes_repos"), repos.ecrire());
    }

    // What the service sees of the program: this test's flags and counts.
    class ServicesDuTest final : public ServicesDeResonde {
    public:
        explicit ServicesDuTest(Reprobage &test) : test_(test) {}
        ContexteDeFond contexte() override { return ContexteDeFond{}; }
        // Read from the fixture at each call, so a test can switch the flag while a pass is
        // waiting.
        bool enLecture() override { return test_.enLecture_; }
        int travauxLourds() override { return test_.travaux_; }
        void monterCatalogue() override { ++test_.montees_; }

    private:
        Reprobage &test_;
    };

    RythmeResonde rythme_;
    std::unique_ptr<ResondeEpisodes> service_;
    bool enLecture_ = false;
    int travaux_ = 0;
    int montees_ = 0;
};

TEST_F(Reprobage, RefusDuPanelEtReposCroissants)
{
    for (int i = 0; i < 3; ++i)
        suivie(QStringLiteral("Serie %1").arg(i));
    // The fourth refusal stays at 24 h: the level stops at 3.
    const QString heures[] = {QStringLiteral("1"), QStringLiteral("4"), QStringLiteral("24"), QStringLiteral("24")};
    for (int tour = 0; tour < 4; ++tour) {
        // A single refusal is scripted. If the pass went on after it, the next series would get
        // the default success and the counts below would be off.
        script({{401, "{}"}});
        unePasse();
        const EtatRepos repos = EtatRepos::lire(kvDe(QStringLiteral("episodes_repos")));
        EXPECT_EQ(repos.niveau, std::min(tour + 1, 3));
        EXPECT_EQ(repos.code, QStringLiteral("401"));
        EXPECT_NEAR(double(repos.jusqua - maintenant()), heures[tour].toDouble() * 3600, 60);
        // The log runs over all rounds, so the 24 h line is found once in the third and twice in
        // the fourth.
        EXPECT_EQ(lignes(QStringLiteral("episodes: panel REFUSE code=401 - repos ") + heures[tour] + QStringLiteral(" h"))
                      .size(),
                  tour == 3 ? 2 : 1);
        // While it rests, no pass calls the panel.
        unePasse();
        // Two passes have run in each round, yet only the first one called.
        EXPECT_EQ(appels(), std::size_t(tour + 1));
        finirLeRepos();
    }
    EXPECT_EQ(lignes(QStringLiteral("episodes: passe INTERROMPUE (refus du panel), 0/3 sondees, 0 avec nouveaux "
                                    "numeros, 1 refus, 0 echec(s)"))
                  .size(),
              4);
    EXPECT_EQ(lignes(QStringLiteral("episodes: repos en cours (code=401, niveau 1) jusqu a ")).size(), 1);
    // The last field matches the four calls made so far.
    EXPECT_TRUE(kvDe(QStringLiteral("episodes_jour"))->endsWith(QStringLiteral(";4")));
    // A 401 concerns the whole panel, so no single series is marked as failed.
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM kv WHERE key LIKE 'episodes_echec.%';")), 0);

    // A pass that probes without a refusal clears the rest.
    unePasse();
    EXPECT_FALSE(kvDe(QStringLiteral("episodes_repos")));
    EXPECT_EQ(lignes(QStringLiteral("episodes: passe terminee, 3/3 sondees")).size(), 1);
}

TEST_F(Reprobage, PannesEchecsReseauEtPagesHtml)
{
    // Zero padding keeps names in number order when sorted as text: "Serie 02" before "Serie 10".
    for (int i = 0; i < 12; ++i)
        suivie(QStringLiteral("Serie %1").arg(i, 2, 10, QLatin1Char('0')));

    script({{503, "panne"}, {503, "panne"}, {503, "panne"}});
    unePasse();
    // Each 503 sets its own series aside; the third in a row also stops the pass and rests the
    // panel.
    EXPECT_EQ(lignes(QStringLiteral("panne du panel code=503 - version ecartee 1 h")).size(), 3);
    EXPECT_EQ(lignes(QStringLiteral("episodes: panel REFUSE code=503 - repos 1 h")).size(), 1);
    EXPECT_EQ(lignes(QStringLiteral("passe INTERROMPUE (panel en panne), 0/12 sondees")).size(), 1);
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM kv WHERE key LIKE 'episodes_echec.%' AND value LIKE '%;1;503';")), 3);
    // Removes the rest with its level, so the next pass may call at once. The three series set
    // aside stay out, leaving 9 of the 12.
    db_->supprimerKv(QStringLiteral("episodes_repos"));

    // Network failures never rest probing; two then a success reset the count.
    script({{404, "x"}, {404, "x"}, {200, episodesJson(2)}, {404, "x"}, {404, "x"}, {404, "x"}});
    unePasse();
    EXPECT_EQ(lignes(QStringLiteral("echec reseau - version ecartee 1 h")).size(), 5);
    // Two failures, a success, then three failures: five in all, but only the last three are
    // consecutive, which is what stops the pass.
    EXPECT_EQ(lignes(QStringLiteral("passe INTERROMPUE (3 echecs reseau de suite), 1/9 sondees, 1 avec nouveaux "
                                    "numeros, 0 refus, 5 echec(s)"))
                  .size(),
              1);
    EXPECT_FALSE(kvDe(QStringLiteral("episodes_repos")));

    // An HTML page: a 24 h rest at once, at the same level.
    script({{200, "\xEF\xBB\xBF\n<html>Compte expire</html>", "text/html"}});
    // One success and five failures have used six of the nine series, so three are left to draw
    // this answer. It has status 200 and starts with a byte order mark, so only its content gives
    // it away.
    unePasse();
    EXPECT_EQ(lignes(QStringLiteral("ECHEC reponse NON COMPRISE (pas du JSON, ")).size(), 1);
    EXPECT_EQ(lignes(QStringLiteral("octets), rien efface - repos 24 h")).size(), 1);
    EXPECT_EQ(lignes(QStringLiteral("passe INTERROMPUE (reponse non comprise)")).size(), 1);
    const EtatRepos repos = EtatRepos::lire(kvDe(QStringLiteral("episodes_repos")));
    EXPECT_EQ(repos.code, QStringLiteral("incomprise"));
    // The 24 h here don't come from the level, which stays at 0; a later refusal would still start
    // at the first step.
    EXPECT_EQ(repos.niveau, 0);
    EXPECT_NEAR(double(repos.jusqua - maintenant()), 86400, 60);
    for (const QString &l : journal())
        EXPECT_FALSE(l.contains(u"s3cret") || l.contains(u"alice")) << l.toStdString();
}

TEST_F(Reprobage, EspacementLectureEtNouveaux)
{
    suivie(QStringLiteral("Lente"));
    suivie(QStringLiteral("Rapide"));
    suivie(QStringLiteral("Derniere"));
    // Must precede the first call to service(), which copies the rhythm.
    rythme_.espacementMinimal = 200ms;
    script({{200, episodesJson(3), "application/json", 400}, {200, episodesJson(2), "application/json", 10}});

    // Nothing is called while something plays.
    enLecture_ = true;
    service().passer(QStringLiteral("test"));
    // The condition is never true, so this just keeps the event loop running for 400 ms, time for
    // several of the 50 ms checks made during playback.
    tournerJusqua([] { return false; }, 400);
    EXPECT_EQ(appels(), 0u);
    // No new request is made: the waiting pass notices the end of playback by itself.
    enLecture_ = false;
    ASSERT_TRUE(tournerJusqua([&] { return service().passesFinies() == 1; }, 30000));

    // Held to the end of the test, so appels() must not be called below.
    std::lock_guard garde(verrou_);
    ASSERT_EQ(arrivees_.size(), 3u);
    // A 400 ms call holds the next three times as long; a short one, the minimum.
    EXPECT_GE(arrivees_[1] - departs_[0], 1200ms);
    // Three times 10 ms is only 30 ms, so the 200 ms minimum applies.
    EXPECT_GE(arrivees_[2] - departs_[1], 200ms);
    // The stored S01E01 is among the three received, which leaves S01E02 and S01E03 as new; the
    // line names the first.
    EXPECT_EQ(journal().filter(QStringLiteral("changee, 3 recus pour 1, +2 numero(s) (S01E02)")).size(), 1);
    EXPECT_GE(montees_, 1);
}

TEST_F(Reprobage, FinDeLecturePendantUnePasseEtArret)
{
    const qint64 a = suivie(QStringLiteral("Alpha"));
    suivie(QStringLiteral("Beta"));
    suivie(QStringLiteral("Gamma"));
    // The 400 ms delay keeps the first probe open long enough for the end of playback to land
    // inside it.
    script({{200, episodesJson(1), "application/json", 400}});
    service().passer(QStringLiteral("test"));
    ASSERT_TRUE(tournerJusqua([&] { return appels() == 1; }, 10000));
    service().apresLecture(episodes_[a]);
    // The first pass finishes its open probe and stops at 1/3; the second is the one started by
    // the end of playback.
    ASSERT_TRUE(tournerJusqua([&] { return service().passesFinies() == 2 && !service().enCours(); }, 30000));
    EXPECT_EQ(lignes(QStringLiteral("episodes: passe INTERROMPUE (replanifiee), 1/3 sondees")).size(), 1);
    EXPECT_EQ(lignes(QStringLiteral("episodes: passe demarree (fin de lecture)")).size(), 1);

    // Stopped during the after-play delay: no pass.
    service().apresLecture(episodes_[a]);
    service().arreter();
    // Well past the 50 ms after-play delay, so a nudge that survived the stop would have started
    // its pass by now.
    tournerJusqua([] { return false; }, 300);
    EXPECT_EQ(service().passesFinies(), 2);
    service().passer(QStringLiteral("apres l arret"));
    tournerJusqua([] { return false; }, 100);
    EXPECT_EQ(service().passesFinies(), 2);
}

// With no followed series each pass ends at once without the panel, so the timers alone are
// tested.
TEST_F(Reprobage, CadenceDesPasses)
{
    rythme_.periode = 300ms;
    service().demarrer();
    ASSERT_TRUE(tournerJusqua([&] { return service().passesFinies() >= 2; }, 30000));
    const QStringList rien = lignes(QStringLiteral("episodes: rien a sonder ("));
    ASSERT_GE(rien.size(), 2);
    // The first pass comes from the start-up delay, the next from the period, and the reason in
    // brackets tells them apart.
    EXPECT_TRUE(rien[0].startsWith(QStringLiteral("episodes: rien a sonder (lancement), 0 version(s) suivie(s)")))
        << rien[0].toStdString();
    EXPECT_TRUE(rien[1].contains(QStringLiteral("(cadence)")));
    service().arreter();
    const int passes = service().passesFinies();
    // Covers two periods of 300 ms, so a timer left running would raise the count.
    tournerJusqua([] { return false; }, 700);
    EXPECT_EQ(service().passesFinies(), passes);
}

} // namespace
