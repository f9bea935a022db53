// labels: db net
// The enrichment worker in a real container on a real file, with the bulk
// worker "torv-fond" on its own thread and a loopback relay that counts its
// open requests: the six foreground lanes, their order, the pauses while a
// media is loaded, the 15 s bound that never cuts a fetch, the poster waves
// after the records are written, the trace, the backfill's rest and its
// review stopped for lack of answers, `auRepos` and the disposal. Every pause
// is scaled down; timers are real.
#include "core/db.h"
#include "core/horloge.h"
#include "core/service_de_compte.h"
#include "data/etat/conteneur.h"
#include "data/etat/entrees.h"
#include "data/fond/demandes_kv.h"
#include "data/fond/isolat_de_fond.h"
#include "data/metadata/demandes_tmdb.h"
#include "data/metadata/service_injoignable.h"
#include "data/metadata/tmdb_client.h"
#include "data/tmdb_worker.h"
#include "support/boucle_du_fil.h"
#include "support/executeur_retenu.h"
#include "support/journal_de_test.h"
#include "support/serveur_de_metadonnees.h"
#include "support/serveur_http.h"

#include <QDateTime>
#include <QTimeZone>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

namespace {

// Pauses are cut to milliseconds so a test ends quickly, but the values keep an order the tests
// rely on: the network rest (600 ms) is long enough to measure, and the limit on waiting for rest
// (300 ms) is shorter than the answers some tests hold back. Tests that need another ratio copy
// this value and change one field before creating the worker.
RythmeDuTravailleur rythmeRapide()
{
    RythmeDuTravailleur r;
    r.pasDuFront = 2ms;
    r.pasDuFond = 2ms;
    r.pauseOccupee = 40ms;
    r.pauseEnLecture = 100ms;
    r.reposReseau = 600ms;
    r.attenteDuRemplissage = 10ms;
    r.reprisesSansReponse = 5ms;
    // Far above the delays most tests put on the relay, so a fetch fails on the bound only where a
    // test lowers it to 40, 50 or 100 ms.
    r.borne = 5000ms;
    // An hour never elapses in a test, so the spacing cannot release a second wave while lanes
    // run. Tests that count waves exactly depend on this; the spacing test sets 150 ms instead.
    r.espacementDesVagues = std::chrono::hours(1);
    r.sondeDuRepos = 10ms;
    r.limiteDuRepos = 300ms;
    return r;
}

// The second field, the key, is the lowercased title: "Movie B" gives "movie b", which the queue
// shows as "movie:movie b". Titles that differ only in case therefore share one key.
OeuvreAEnrichir film(const QString &titre) { return {titre, titre.toLower(), QStringLiteral("movie"), std::nullopt}; }
OeuvreAEnrichir serie(const QString &titre) { return {titre, titre.toLower(), QStringLiteral("tv"), std::nullopt}; }

// Numbering starts at 0, so 3 works with the prefix "Petite" have the keys "petite 0" to "petite
// 2". The same count and prefix give the same keys again, which is how a test hands over works
// already seen.
std::vector<OeuvreAEnrichir> films(int n, const QString &prefixe = QStringLiteral("Film"))
{
    std::vector<OeuvreAEnrichir> liste;
    for (int i = 0; i < n; ++i)
        liste.push_back(film(QStringLiteral("%1 %2").arg(prefixe).arg(i)));
    return liste;
}

// Two connections are open on the same file: db_ is given to the container, while autre_ lets the
// test seed records and read back what has really reached the file, independently of the worker's
// counters.
class TravailleurTmdb : public AvecJournal {
protected:
    void SetUp() override
    {
        AvecJournal::SetUp();
        // The address is process-wide, not part of the container, so it must be set before a
        // client is used and cleared again in TearDown, or it would leak into the next test.
        poserAdresseDuServiceDeCompte(serveur_.adresseDuService());
        // The fixed time makes the end of a trace predictable to the millisecond:
        // 2024-03-01T12:00:00.123.
        horloge_ = std::make_unique<HorlogeMuraleFactice>(
            QDateTime(QDate(2024, 3, 1), QTime(12, 0, 0, 123)));
        db_ = TorvDb::open(chemin());
        autre_ = TorvDb::open(chemin());
        conteneur_ = std::make_unique<Conteneur>();
        donnerLesValeurs(*conteneur_, chemin(), chemin(QStringLiteral("tmp")), *db_);
        // The lambda reads enLecture_ at each call instead of capturing its value, so a test can
        // load or release the media while the lanes are already running.
        conteneur_->remplacer(lectureTenueProvider, [this](Creation &) {
            return std::make_shared<LectureTenue>([this] { return enLecture_; });
        });
    }
    void TearDown() override
    {
        // The container goes first because it was handed a reference to db_; closing the database
        // before it would leave its objects with a dangling reference while they are being
        // destroyed.
        conteneur_.reset();
        autre_.reset();
        db_.reset();
        horloge_.reset();
        poserAdresseDuServiceDeCompte({});
        AvecJournal::TearDown();
    }

    // The provider is replaced before it is first read, so the worker is created with the given
    // rhythm. Call it once per test, after the relay, the seeded records and any other replaced
    // provider are in place. The reference belongs to the container and dies with it in TearDown.
    TmdbWorker &travailleur(RythmeDuTravailleur rythme = rythmeRapide())
    {
        conteneur_->remplacer(tmdbWorkerProvider, [rythme](Creation &c) { return creerTmdbWorker(c, rythme); });
        return dynamic_cast<TmdbWorker &>(conteneur_->lire(tmdbWorkerProvider));
    }
    // Group keys of the records in the file.
    int fiches(const QString &type = QStringLiteral("movie"))
    {
        // Rows without a tmdb_id are left out, so a title recorded as having no match does not
        // count as a record. COUNT(*) returns one row even on an empty table, which makes front()
        // valid.
        return static_cast<int>(autre_->connexion()
                                    .lire("SELECT COUNT(*) FROM tmdb_cache WHERE item_type = ? AND tmdb_id IS NOT NULL;",
                                          {type})
                                    .front()[0]
                                    .entier());
    }
    std::optional<QString> trace() { return autre_->getKv(QStringLiteral("worker_state")); }
    // Counts search requests whose text contains the title, with spaces encoded: "Sans Fiche" is
    // looked for as "Sans%20Fiche". The match is case-sensitive and by substring, so "Film 1"
    // would also count requests for "Film 10"; use titles that do not contain one another. The
    // copy is needed because replace() changes the string in place.
    int recherches(const QString &titre)
    {
        int n = 0;
        for (const QString &r : serveur_.requetes())
            n += r.startsWith(QStringLiteral("/search/")) && r.contains(QString(titre).replace(u' ', QStringLiteral("%20"))) ? 1 : 0;
        return n;
    }

    ServeurDeMetadonnees serveur_;
    std::unique_ptr<HorlogeMuraleFactice> horloge_;
    std::unique_ptr<TorvDb> db_;
    std::unique_ptr<TorvDb> autre_;
    std::unique_ptr<Conteneur> conteneur_;
    bool enLecture_ = false;
};

TEST_F(TravailleurTmdb, SixVoiesAuPlusPuisLaTraceDeFileVidee)
{
    // Holding each answer makes requests overlap; with instant answers the lanes might never be
    // seen side by side and the lower bound of 2 below would mean nothing.
    serveur_.retenir(30);
    TmdbWorker &t = travailleur();
    t.ensure(films(100));
    ASSERT_TRUE(tournerJusqua([&] { return t.ok() == 100 && t.frontsActifs() == 0; }, 60000)) << t.ok();
    EXPECT_LE(serveur_.ouvertesAuPlus(), TmdbWorker::kVoiesDuFront);
    EXPECT_GE(serveur_.ouvertesAuPlus(), 2) << "the lanes run side by side";
    EXPECT_EQ(t.ko(), 0);
    // The counter of successes can run ahead of the file, since the records are written on the
    // bulk worker's thread; hence a second wait rather than a direct check.
    ASSERT_TRUE(tournerJusqua([&] { return fiches() == 100; }));
    ASSERT_TRUE(tournerJusqua([&] { return trace().value_or(QString()).startsWith(QStringLiteral("file videe")); }));
    EXPECT_EQ(*trace(), QStringLiteral("file videe ok=100 ko=0 · file=0 · 2024-03-01T12:00:00.123"));

    // Already seen: nothing more is asked.
    const int avant = serveur_.nombre();
    t.ensure(films(100));
    EXPECT_TRUE(attendreLaTache(t.auRepos()));
    EXPECT_EQ(serveur_.nombre(), avant);
}

TEST_F(TravailleurTmdb, OrdreDesFilesPauseDeLectureEtReprise)
{
    // Set before the worker exists, so the lanes start paused and the queue can be read without
    // works leaving it.
    enLecture_ = true;
    TmdbWorker &t = travailleur();
    t.ensure({serie(QStringLiteral("Tv A")), film(QStringLiteral("Movie B")), serie(QStringLiteral("Tv C")),
              serie(QStringLiteral("Tv A"))});
    ASSERT_TRUE(tournerJusqua([&] { return t.enFile() == 3; }));
    // Within one call series go ahead of films, each group keeping its order, and the second "Tv
    // A" is dropped: four works given, three queued.
    EXPECT_EQ(t.file(), (QStringList{"tv:tv a", "tv:tv c", "movie:movie b"}));
    // A later call goes ahead; a work seen already is not queued again.
    t.ensure({film(QStringLiteral("Movie D")), film(QStringLiteral("Movie B"))});
    ASSERT_TRUE(tournerJusqua([&] { return t.enFile() == 4; }));
    EXPECT_EQ(t.file(), (QStringList{"movie:movie d", "tv:tv a", "tv:tv c", "movie:movie b"}));
    // Details demanded: the last of the list first, each once.
    t.exigerLesDetails({film(QStringLiteral("Movie A")), film(QStringLiteral("Movie B"))});
    t.exigerLesDetails({film(QStringLiteral("Movie A"))});
    // Demanded works stand ahead of the ordinary queue without being removed from it, so "movie b"
    // appears twice. The list A, B comes out as B, A, and asking for A again adds nothing.
    EXPECT_EQ(t.file(), (QStringList{"movie:movie b", "movie:movie a", "movie:movie d", "tv:tv a", "tv:tv c",
                                     "movie:movie b"}));
    // While a media is loaded, nothing is asked.
    tournerJusqua([] { return false; }, 300);
    EXPECT_EQ(serveur_.nombre(), 0);
    EXPECT_EQ(t.frontsActifs(), TmdbWorker::kVoiesDuFront);

    enLecture_ = false;
    ASSERT_TRUE(tournerJusqua([&] { return serveur_.nombre() > 0; }, 5000));
    ASSERT_TRUE(tournerJusqua([&] { return t.frontsActifs() == 0; }, 20000));
    // Six successes for five distinct titles, because "movie b" was taken once as demanded and
    // once from the ordinary queue.
    EXPECT_EQ(t.ok(), 6);
    for (const char *titre : {"Tv A", "Tv C", "Movie A", "Movie B", "Movie D"})
        EXPECT_GE(recherches(QString::fromLatin1(titre)), 1) << titre;
}

TEST_F(TravailleurTmdb, UneFicheTrouveeNEstJamaisRedemandee)
{
    TmdbClient ecrivain(*autre_);
    // 400 days at 86,400 s each, taken from the fixed clock. Both rows get this same age, so only
    // the presence of a record separates the two outcomes.
    const qint64 ilYa400Jours = maintenantLocal().toSecsSinceEpoch() - 400 * 86'400;
    TmdbInfo info;
    info.tmdbId = 77;
    info.title = QStringLiteral("Ancienne");
    ecrivain.write(QStringLiteral("movie"), QStringLiteral("ancienne"), info, ilYa400Jours);
    ecrivain.write(QStringLiteral("movie"), QStringLiteral("sans fiche"), std::nullopt, ilYa400Jours);
    TmdbWorker &t = travailleur();
    t.ensure({film(QStringLiteral("Ancienne")), film(QStringLiteral("Sans Fiche"))});
    // Only "Sans Fiche" adds to the successes: the work that already has a record leaves the queue
    // without being counted, hence 1 and not 2.
    ASSERT_TRUE(tournerJusqua([&] { return t.frontsActifs() == 0 && t.enFile() == 0 && t.ok() == 1; }))
        << serveur_.requetes().join(u' ').toStdString() << t.ok();
    EXPECT_EQ(recherches(QStringLiteral("Ancienne")), 0);
    EXPECT_EQ(recherches(QStringLiteral("Sans Fiche")), 1);
}

TEST_F(TravailleurTmdb, LaBorneNArretePasLaRecherche)
{
    RythmeDuTravailleur rythme = rythmeRapide();
    // The answer comes after 400 ms, four times the bound, so the work is counted as failed while
    // its request is still open.
    rythme.borne = 100ms;
    serveur_.retenir(400);
    TmdbWorker &t = travailleur(rythme);
    t.ensure({film(QStringLiteral("Lente"))});
    ASSERT_TRUE(tournerJusqua([&] { return t.ko() == 1; }, 10000));
    EXPECT_EQ(t.ok(), 0);
    // The fetch went on and wrote its record.
    ASSERT_TRUE(tournerJusqua([&] { return fiches() == 1; }, 10000));
    ASSERT_TRUE(tournerJusqua([&] { return t.frontsActifs() == 0; }));
    // The error trace names the kind of failure, never an address.
    serveur_.retenir(0);
    t.ensure({film(QStringLiteral("Lente"))});
    ASSERT_TRUE(attendreLaTache(t.auRepos()));
    EXPECT_EQ(recherches(QStringLiteral("Lente")), 1) << "the record written meanwhile is served from the cache";
}

TEST_F(TravailleurTmdb, LaTraceDErreurNeDitQueLeGenre)
{
    RythmeDuTravailleur rythme = rythmeRapide();
    rythme.borne = 50ms;
    // The answer is held for 2 s against a 50 ms bound, so the work can be given again before the
    // first fetch has stored a record. Otherwise the second call would be served from the cache
    // and no second search would be seen.
    serveur_.retenir(2000);
    enLecture_ = false;
    TmdbWorker &t = travailleur(rythme);
    t.ensure({film(QStringLiteral("Lente"))});
    ASSERT_TRUE(tournerJusqua([&] { return trace().value_or(QString()).contains(QStringLiteral("derniere_erreur")); },
                              10000));
    const QString texte = *trace();
    EXPECT_THAT(texte.toStdString(), HasSubstr("ok=0 ko=1 derniere_erreur=ErreurDelaiDepasse: "));
    EXPECT_FALSE(texte.contains(QStringLiteral("127.0.0.1")));
    EXPECT_FALSE(texte.contains(QStringLiteral("quelso-sync")));
    // The work left the seen keys: given again, it is fetched again.
    t.ensure({film(QStringLiteral("Lente"))});
    EXPECT_TRUE(tournerJusqua([&] { return recherches(QStringLiteral("Lente")) == 2; }, 10000));
}

TEST_F(TravailleurTmdb, LesVaguesSuiventLesEcritures)
{
    TmdbWorker &t = travailleur();
    std::vector<std::pair<VagueAffiches, int>> vagues;
    conteneur_->ecouter(vagueAffichesProvider, [&](const VagueAffiches &, const VagueAffiches &v) {
        // The records are counted inside the listener, at the moment the wave is published.
        // Counting them after the wait would not prove that the writes came first.
        vagues.emplace_back(v, fiches());
    });
    const int version = conteneur_->lire(affichesVersionProvider);
    t.ensure(films(3, QStringLiteral("Petite")));
    ASSERT_TRUE(tournerJusqua([&] { return vagues.size() == 1; }, 20000));
    EXPECT_EQ(vagues[0].first.cles, (QSet<QString>{"petite 0", "petite 1", "petite 2"}));
    EXPECT_EQ(vagues[0].second, 3) << "published once the records are in the file";
    EXPECT_EQ(vagues[0].first.numero, version + 1);
    EXPECT_EQ(conteneur_->lire(affichesVersionProvider), version + 1);

    // Beyond 600 keys: a full wave.
    t.ensure(films(700, QStringLiteral("Grande")));
    ASSERT_TRUE(tournerJusqua([&] { return vagues.size() == 2; }, 120000));
    // An empty key set stands for a full wave, not for a wave without changes. The 703 records are
    // the 3 of the first batch plus these 700, and the version moves by one only.
    EXPECT_TRUE(vagues[1].first.cles.isEmpty());
    EXPECT_EQ(vagues[1].second, 703);
    EXPECT_EQ(conteneur_->lire(affichesVersionProvider), version + 2);
}

TEST_F(TravailleurTmdb, LaRevueDesVisuelsVaJusquAuBout)
{
    TmdbClient ecrivain(*autre_);
    for (const auto &[id, cle] : {std::pair{77, "a"}, std::pair{78, "b"}, std::pair{88, "c"}}) {
        TmdbInfo info;
        info.tmdbId = id;
        info.title = QString::fromLatin1(cle);
        ecrivain.write(QStringLiteral("movie"), QString::fromLatin1(cle), info, maintenantLocal().toSecsSinceEpoch());
    }
    serveur_.repondre("/movie/88/images", 503, "{}");
    std::vector<VagueAffiches> vagues;
    conteneur_->ecouter(vagueAffichesProvider, [&](const VagueAffiches &, const VagueAffiches &v) { vagues.push_back(v); });
    TmdbWorker &t = travailleur();
    t.startBackfill();
    ASSERT_TRUE(tournerJusqua([&] { return t.fondsActifs() == 0; }, 30000));
    EXPECT_TRUE(t.visuelsFinis());
    // Of the three seeded records, the one with id 88 gets a 503 for its images, so it counts
    // neither as reviewed nor among the keys of the wave; the review still finishes.
    EXPECT_EQ(t.visuelsRevus(), 2);
    // A record that fails is tried three times, then left for this pass.
    EXPECT_EQ(serveur_.requetes().filter(QStringLiteral("/movie/88/images?")).size(), 3);
    // One wave when the lanes stop, after the writes.
    ASSERT_TRUE(tournerJusqua([&] { return vagues.size() == 1; }));
    EXPECT_EQ(vagues[0].cles, (QSet<QString>{"a", "b"}));
    ASSERT_TRUE(tournerJusqua([&] { return trace().value_or(QString()).startsWith(QStringLiteral("rattrapage termine")); }));
    // The total counts works enriched by the backfill; the two reviewed records are not part of
    // it, hence 0.
    EXPECT_EQ(*trace(), QStringLiteral("rattrapage termine : 0 fiches · file=0 · 2024-03-01T12:00:00.123"));
}

TEST_F(TravailleurTmdb, LesVaguesSontEspaceesPendantLeTravail)
{
    RythmeDuTravailleur rythme = rythmeRapide();
    rythme.espacementDesVagues = 150ms;
    // 60 works over six lanes, each answer held 20 ms, take at least 200 ms, which leaves room for
    // the 150 ms spacing to elapse while lanes still run.
    serveur_.retenir(20);
    TmdbWorker &t = travailleur(rythme);
    std::vector<qint64> instants;
    conteneur_->ecouter(vagueAffichesProvider,
                        [&](const VagueAffiches &, const VagueAffiches &) { instants.push_back(monotoneNs()); });
    const Chrono duree;
    t.ensure(films(60));
    ASSERT_TRUE(tournerJusqua([&] { return t.ok() == 60 && t.frontsActifs() == 0; }, 60000));
    const qint64 ms = duree.ecouleMs();
    ASSERT_TRUE(tournerJusqua([&] { return fiches() == 60; }));
    // Leaves the wave sent when the lanes stop time to be published before the instants are
    // counted.
    tournerJusqua([] { return false; }, 100);
    ASSERT_GE(instants.size(), 2u) << "waves while the lanes run, and one when they stop";
    // Waves start at least the spacing apart (each is published once the
    // writes are done), plus the one when the lanes stop.
    EXPECT_LE(static_cast<qint64>(instants.size()), ms / 150 + 2) << ms;
    EXPECT_EQ(conteneur_->lire(vagueAffichesProvider).numero, static_cast<int>(instants.size()));
}

TEST_F(TravailleurTmdb, AuReposFauxQuandLaRechercheDure)
{
    // Ten times the limit on waiting for rest but below the 5 s bound, so the wait gives up while
    // the single lane is still busy with its fetch.
    serveur_.retenir(3000);
    TmdbWorker &t = travailleur();
    t.ensure({film(QStringLiteral("Lente"))});
    EXPECT_FALSE(attendreLaTache(t.auRepos()));
    EXPECT_EQ(t.frontsActifs(), 1);
}

// A service that cannot be reached (here a closed port) is said once in the
// log; the titles waiting are let go at once, so that a launch waiting for the
// worker's rest does not wait on it, and the backfill stops until the next run.
TEST_F(TravailleurTmdb, UnServiceInjoignableEstDitUneFoisEtPersonneNAttend)
{
    // Starting then stopping a server yields a port number on which nothing listens any more, so
    // connections are refused at once instead of timing out. The address must be replaced before
    // the worker is created.
    ServeurHttpLocal ferme;
    const int port = ferme.start();
    ferme.stop();
    poserAdresseDuServiceDeCompte(QStringLiteral("http://127.0.0.1:%1/quelso-sync").arg(port));
    TmdbWorker &t = travailleur();
    t.ensure(films(60));
    EXPECT_TRUE(attendreLaTache(t.auRepos()));
    t.startBackfill();
    ASSERT_TRUE(tournerJusqua([&] { return t.fondsActifs() == 0; }, 5000));
    EXPECT_TRUE(serviceInjoignable(conteneur_->lire(tmdbProvider)));

    int injoignable = 0;
    int nonEnrichis = 0;
    for (const QString &ligne : journal()) {
        injoignable += ligne.contains(QStringLiteral("tmdb: service injoignable (connectionError")) ? 1 : 0;
        nonEnrichis += ligne.contains(QStringLiteral("non enrichi")) ? 1 : 0;
    }
    EXPECT_EQ(injoignable, 1) << journal().join(u'\n').toStdString();
    // Works let go because the service is down are not logged one by one; 60 titles would
    // otherwise bury the single useful line.
    EXPECT_EQ(nonEnrichis, 0);
    EXPECT_EQ(fiches(), 0);
}

TEST_F(TravailleurTmdb, ApresDisposeRienNePart)
{
    TmdbWorker &t = travailleur();
    t.dispose();
    t.ensure(films(5));
    t.startBackfill();
    tournerJusqua([] { return false; }, 200);
    EXPECT_EQ(serveur_.nombre(), 0);
    EXPECT_EQ(t.fondsActifs(), 0);
    // After disposal the wait answers false even though nothing is running: false covers a
    // disposed worker as well as one still busy.
    EXPECT_FALSE(attendreLaTache(t.auRepos()));
}

// The backfill against a bulk executor the test holds: every trace is seen,
// the review's batches are left unanswered, the fetches run past their bound.
class RattrapageTmdb : public TravailleurTmdb {
protected:
    void SetUp() override
    {
        TravailleurTmdb::SetUp();
        env_ = std::make_unique<EnvironnementDeFond>(*autre_);
        retenu_ = std::make_shared<ExecuteurRetenu>(env_.get());
        conteneur_->remplacer(executeurDeFondProvider, [this](Creation &) { return retenu_; });
        fondDuClient_ = std::make_unique<IsolatDeFond>(chemin(), db_.get(), QStringLiteral("torv-fond"));
        // The client gets a real bulk worker of its own, so its requests do not wait for servir().
        // Only what goes through the replaced executor provider is held.
        conteneur_->remplacer(tmdbProvider, [this](Creation &c) {
            auto client = std::make_shared<TmdbClient>(c.regarder(torvDbProvider));
            client->poserExecuteur(fondDuClient_.get(), contexteCourant(c.conteneur()));
            return client;
        });
        // Stands in for the catalogue query: it notes its arguments and hands out the prepared
        // lists in order, then empty ones, which lets the backfill run dry and end.
        conteneur_->remplacer(chercherAEnrichirProvider, [this](Creation &) {
            return std::make_shared<ChercheurAEnrichir>([this](QString chemin, qint64 seuil) -> QCoro::Task<std::vector<OeuvreAEnrichir>> {
                chemins_.append(chemin);
                seuils_.append(seuil);
                co_return listes_.isEmpty() ? std::vector<OeuvreAEnrichir>{} : listes_.takeFirst();
            });
        });
    }
    void TearDown() override
    {
        // The order follows the raw pointers: the container's client points to fondDuClient_, and
        // retenu_ points to env_, which itself uses autre_. The base TearDown resets the container
        // again, which does nothing on a null pointer, then closes the connections.
        conteneur_.reset();
        retenu_.reset();
        fondDuClient_.reset();
        env_.reset();
        TravailleurTmdb::TearDown();
    }
    // Serves what the worker sent: traces written (and kept), review batches
    // left without an answer.
    void servir()
    {
        for (qsizetype i = 0; i < retenu_->recues(); ++i) {
            if (const auto *kv = retenu_->demande<DemandeEcrireKv>(i)) {
                // Only the part before the first separator is kept: "rattrapage termine : 0 fiches
                // · file=0 · ..." becomes "rattrapage termine : 0 fiches", so comparisons do not
                // depend on queue length or time.
                traces_.append(kv->valeur.section(QStringLiteral(" · "), 0, 0));
                retenu_->repondre(i);
            } else if (retenu_->demande<DemandeAffichesARevoir>(i)) {
                revues_.append(retenu_->file(i));
                retenu_->abandonner(i);
            }
        }
    }
    // Serving happens inside the polled condition. Waiting for the backfill with tournerJusqua
    // alone would leave its traces and review batches held.
    bool servirJusqua(const std::function<bool()> &condition, int ms)
    {
        return tournerJusqua([&] {
            servir();
            return condition();
        }, ms);
    }

    std::unique_ptr<EnvironnementDeFond> env_;
    std::shared_ptr<ExecuteurRetenu> retenu_;
    std::unique_ptr<IsolatDeFond> fondDuClient_;
    QList<std::vector<OeuvreAEnrichir>> listes_;
    QStringList chemins_;
    QList<qint64> seuils_;
    QStringList traces_;
    QStringList revues_;
};

TEST_F(RattrapageTmdb, ReposApresVingtEchecsEtRevueArreteeSansReponse)
{
    RythmeDuTravailleur rythme = rythmeRapide();
    rythme.borne = 40ms;
    serveur_.retenir(1500);
    listes_.append(films(37, QStringLiteral("Fond")));
    TmdbWorker &t = travailleur(rythme);
    t.startBackfill();
    t.startBackfill();
    // The second start adds no lane: the count stays at the maximum instead of doubling.
    EXPECT_EQ(t.fondsActifs(), TmdbWorker::kVoiesDuFond);
    ASSERT_TRUE(servirJusqua([&] { return traces_.contains(QStringLiteral("rattrapage en repos (reseau)")); }, 30000))
        << traces_.join(u'\n').toStdString();
    const Chrono depuisLeRepos;
    ASSERT_TRUE(servirJusqua([&] { return t.fondsActifs() == 0; }, 60000)) << traces_.join(u'\n').toStdString();
    // The resting lane ends only after its pause.
    EXPECT_GE(depuisLeRepos.ecouleMs(), 500);
    EXPECT_EQ(traces_.last(), QStringLiteral("rattrapage termine : 0 fiches"));
    EXPECT_TRUE(t.fondEpuise());

    // The refill: the file's path, 30 days back, logged.
    ASSERT_GE(chemins_.size(), 2);
    EXPECT_EQ(chemins_[0], QDir(chemin()).filePath(QStringLiteral("torv.sqlite")));
    // 2,592,000 s is 30 times 86,400. The clock's 123 ms vanish in the conversion to whole
    // seconds, so plain noon is the right reference.
    EXPECT_EQ(seuils_[0], QDateTime(QDate(2024, 3, 1), QTime(12, 0)).toSecsSinceEpoch()
                               - 2'592'000);
    const QStringList lignes = journal().filter(QStringLiteral("rattrapage: "));
    ASSERT_FALSE(lignes.isEmpty());
    EXPECT_THAT(lignes[0].toStdString(), HasSubstr("rattrapage: 37 oeuvres a enrichir ("));
    EXPECT_THAT(lignes[0].toStdString(), HasSubstr("ms, hors fil)"));

    // Ten batches without answer, each lane on its own queue: the review stops.
    EXPECT_TRUE(t.visuelsFinis());
    // Batches already sent when the tenth came back empty still come back.
    EXPECT_GE(revues_.size(), TmdbWorker::kTranchesSansReponseMax);
    // Lane 0 does not review, so one lane fewer than the total sends batches. When the tenth comes
    // back empty, each of the other reviewing lanes may still have one in flight: the total minus
    // two.
    EXPECT_LE(revues_.size(), TmdbWorker::kTranchesSansReponseMax + TmdbWorker::kVoiesDuFond - 2);
    EXPECT_TRUE(revues_.contains(QStringLiteral("tmdb.affiches_a_revoir.1")));
    EXPECT_FALSE(revues_.contains(QStringLiteral("tmdb.affiches_a_revoir.0")));
    EXPECT_EQ(journal()
                  .filter(QStringLiteral("tmdb: reprise des affiches ARRETEE, 10 tranches sans reponse de l isolat de "
                                         "fond d affilee"))
                  .size(),
              1);
}

TEST_F(RattrapageTmdb, LeRattrapageAttendLeFrontEtLaLecture)
{
    listes_.append(films(3, QStringLiteral("Fond")));
    enLecture_ = true;
    TmdbWorker &t = travailleur();
    t.startBackfill();
    servirJusqua([] { return false; }, 300);
    EXPECT_TRUE(chemins_.isEmpty()) << "no step while a media is loaded";
    enLecture_ = false;
    ASSERT_TRUE(servirJusqua([&] { return t.fondsActifs() == 0; }, 30000)) << traces_.join(u'\n').toStdString();
    EXPECT_EQ(t.faitsDeFond(), 3);
    EXPECT_EQ(traces_.last(), QStringLiteral("rattrapage termine : 3 fiches"));
    // The last record's write is queued to the background connection as the
    // step ends; it is served, then read on another connection.
    EXPECT_TRUE(servirJusqua([&] { return fiches() == 3; }, 10000)) << fiches() << " records stored";
}

} // namespace
