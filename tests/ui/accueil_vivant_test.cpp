// labels: ui db
// The home page's life on a real catalogue file: its requests are held by the
// test, counted by queue key and answered by running them on the file; frames
// are stepped by hand, timers and the wall clock are simulated, and the
// application's lifecycle is told by the test. First entry with and without a
// pre-warmed snapshot, changes held back while the page is seen, the viewer's
// own change, a covered route, a profile change, the television rail minute
// by minute, away and back, a rebuild without answer, and the page disposed
// under a request.
#include "app/redirection.h"
#include "app/router.h"
#include "core/connexion_instrumentee.h"
#include "core/db.h"
#include "core/erreur.h"
#include "core/journal.h"
#include "data/accueil/cache_accueil.h"
#include "data/etat/entrees.h"
#include "data/etat/lectures.h"
#include "features/home/home_page.h"
#include "platform/cycle_de_vie.h"
#include "platform/horloge_images.h"
#include "support/executeur_retenu.h"
#include "support/oeuvres_de_test.h"
#include "support/temps_simule.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace quelso;
namespace {

using namespace quelso::test;
using namespace std::chrono_literals;

// What the metadata worker was handed.
class TravailleurNote final : public TravailleurDeMetadonnees {
public:
    void startBackfill() override {}
    void ensure(const std::vector<OeuvreAEnrichir> &oeuvres) override { assures.push_back(oeuvres); }
    void exigerLesDetails(const std::vector<OeuvreAEnrichir> &oeuvres) override { details.push_back(oeuvres); }
    QCoro::Task<bool> auRepos() override { co_return true; }
    std::vector<std::vector<OeuvreAEnrichir>> assures;
    std::vector<std::vector<OeuvreAEnrichir>> details;
};

template <class T>
std::shared_ptr<T> sansPossession(T &objet)
{
    return std::shared_ptr<T>(std::shared_ptr<void>(), &objet);
}

class AccueilVivant : public AvecCatalogue {
protected:
    void SetUp() override
    {
        AvecCatalogue::SetUp();
        poserLieuSql(QStringLiteral("fil"));
        ajouterSource(c(), 1);
        c().executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (2, 'Lea', 0), (3, 'Tom', 0);"));
        ajouterFilm(c(), {.groupKey = QStringLiteral("film a"), .addedTs = 1000});
        ajouterFilm(c(), {.groupKey = QStringLiteral("film b"), .addedTs = 2000});
        horloge_ = std::make_unique<HorlogeMuraleFactice>(QDateTime(QDate(2024, 6, 15), QTime(14, 0)));
        ui_ = TorvDb::open(chemin(), ConnexionInstrumentee::enveloppe({}));
        ui_->poserModeDiffere(true);
        env_ = std::make_unique<EnvironnementDeFond>(*db_);
        fond_ = std::make_unique<ExecuteurRetenu>(env_.get());
        geste_ = std::make_unique<ExecuteurRetenu>(env_.get());
        conteneur_ = std::make_unique<Conteneur>();
        donnerLesValeurs(*conteneur_, chemin(), chemin(QStringLiteral("tmp")), *ui_);
        k().remplacer(executeurDeFondProvider, [this](Creation &) { return sansPossession<ExecuteurDeFond>(*fond_); });
        k().remplacer(lecteurDeGesteProvider, [this](Creation &) { return sansPossession<ExecuteurDeFond>(*geste_); });
        k().remplacer(tmdbWorkerProvider,
                      [this](Creation &) { return sansPossession<TravailleurDeMetadonnees>(travailleur_); });
        k().poser(activeProfileProvider, std::optional<Profile>(lea_));
        poserMinuteries(&temps_);
        poserHorlogeDImages(&images_);
        poserCycleDeVie(&cycle_);
        ConditionsDeRedirection::definirEnMemoire({true, true, true});
        TorvRouteur::instance()->recommencer();
        TorvRouteur::instance()->go(QStringLiteral("/"));
    }
    void TearDown() override
    {
        etat_.reset();
        ConditionsDeRedirection::installer(nullptr);
        TorvRouteur::instance()->recommencer();
        poserCycleDeVie(nullptr);
        poserHorlogeDImages(nullptr);
        fond_->fermer();
        geste_->fermer();
        conteneur_.reset();
        poserMinuteries(nullptr);
        geste_.reset();
        fond_.reset();
        env_.reset();
        ui_.reset();
        horloge_.reset();
        poserLieuSql(std::nullopt);
        AvecCatalogue::TearDown();
    }

    Conteneur &k() { return *conteneur_; }
    CacheAccueil &cache() { return k().lire(cacheAccueilProvider); }
    HomePageState &etat() { return *etat_; }
    void creer() { etat_ = std::make_unique<HomePageState>(k()); }

    // Lets answers and zero-delay timers run.
    void laisser()
    {
        for (int i = 0; i < 8; ++i) {
            QCoreApplication::processEvents();
            temps_.avancer(0ms);
        }
    }
    // One frame, then what it let run.
    void image()
    {
        images_.image();
        laisser();
    }
    int demandes(const ExecuteurRetenu &e, const QString &file) const
    {
        int n = 0;
        for (qsizetype i = &e == fond_.get() ? depuis_ : 0; i < e.recues(); ++i)
            n += e.file(i) == file ? 1 : 0;
        return n;
    }
    int demandes(const QString &file) const { return demandes(*fond_, file); }
    // The index of the last request of that key.
    qsizetype derniere(const ExecuteurRetenu &e, const QString &file) const
    {
        for (qsizetype i = e.recues(); i-- > 0;)
            if (e.file(i) == file)
                return i;
        return -1;
    }
    void repondre(const QString &file)
    {
        const qsizetype i = derniere(*fond_, file);
        ASSERT_GE(i, 0) << file.toStdString();
        fond_->repondre(i);
        laisser();
    }
    qsizetype lignes(const QString &debut) const
    {
        qsizetype n = 0;
        for (const QString &l : journalDuTest())
            n += l.contains(debut) ? 1 : 0;
        return n;
    }
    // A snapshot of Lea built on the file and stored under the fingerprint of now.
    void prechauffer()
    {
        auto tache = prechaufferAccueilPour(k(), lea_);
        laisser();
        repondre(QStringLiteral("accueil"));
        ASSERT_TRUE(cache().donnees);
        ASSERT_EQ(cache().empreinte, empreinteAccueilPour(k(), lea_));
        // The page's own requests are counted from here.
        depuis_ = fond_->recues();
    }
    // A shown snapshot whose television rail holds one channel, computed in full now.
    std::shared_ptr<HomeData> avecRail()
    {
        auto d = std::make_shared<HomeData>();
        d->profile = lea_;
        d->directPret = true;
        d->chaines = {Channel{.id = 7, .sourceId = 1, .streamId = QStringLiteral("7"), .name = QStringLiteral("Sept")}};
        cache().donnees = d;
        cache().empreinte = empreinteAccueilPour(k(), lea_);
        cache().rafraichiA = maintenantLocal();
        cache().versionAffiches = k().lire(affichesVersionProvider);
        return d;
    }
    HomeData::ResultatDirect rail(int n) const
    {
        HomeData::ResultatDirect r;
        r.chaines = std::vector<Channel>();
        for (int i = 0; i < n; ++i)
            r.chaines->push_back(Channel{.id = 10 + i, .sourceId = 1, .name = QStringLiteral("C%1").arg(i)});
        return r;
    }
    // Answers every held request of `e`, and those they lead to, on the file.
    void servir(ExecuteurRetenu &e)
    {
        for (int tour = 0; tour < 30 && e.retenues() > 0; ++tour) {
            for (qsizetype i = 0; i < e.recues(); ++i) {
                try {
                    e.repondre(i);
                } catch (const std::logic_error &) {
                    // Already answered.
                }
            }
            laisser();
        }
        laisser();
    }
    VodItem film(const QString &groupe)
    {
        const qint64 id = ajouterFilm(c(), {.groupKey = groupe});
        c().executer(QStringLiteral("UPDATE vod SET url = 'http://127.0.0.1:9/f.mp4' WHERE id = ?;"), {id});
        return VodItem{.id = id, .sourceId = 1, .streamId = QStringLiteral("f%1").arg(id), .name = groupe,
                       .cleanName = groupe, .groupKey = groupe, .url = QStringLiteral("http://127.0.0.1:9/f.mp4")};
    }
    // A series with `n` episodes stored, its list fresh.
    SeriesItem serie(const QString &groupe, int n)
    {
        const qint64 id = ajouterSerie(c(), {.groupKey = groupe});
        for (int e = 1; e <= n; ++e)
            c().executer(QStringLiteral("INSERT INTO episodes(source_id, series_pk, season, episode, stream_id, url) "
                                        "VALUES (1, ?, 1, ?, ?, 'http://127.0.0.1:9/e.mp4');"),
                         {id, qint64(e), QStringLiteral("%1%2").arg(id).arg(e)});
        return SeriesItem{.id = id, .sourceId = 1, .seriesId = QStringLiteral("s%1").arg(id), .cleanName = groupe,
                          .groupKey = groupe, .episodesLoadedAt = maintenantLocal().toSecsSinceEpoch()};
    }
    void vu(const QString &cle)
    {
        c().executer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, watched, "
                                    "updated_at) VALUES (2, 'episode', ?, 0, 1, 0);"),
                     {cle});
    }
    // Where the router stands, and the load the player page was opened with.
    static QString ou() { return TorvRouteur::instance()->chemin(); }
    static std::optional<PlayLoad> chargeDuLecteur()
    {
        const QList<DescriptionDePage> pages = TorvRouteur::instance()->pages(TorvRouteur::racine);
        for (qsizetype i = pages.size(); i-- > 0;) {
            const QVariant charge = pages[i].proprietes.value(QStringLiteral("load"));
            if (charge.metaType() == QMetaType::fromType<PlayLoad>())
                return charge.value<PlayLoad>();
        }
        return std::nullopt;
    }
    static QVariant extraDuSommet(int branche)
    {
        const QList<DescriptionDePage> pages = TorvRouteur::instance()->pages(branche);
        return pages.isEmpty() ? QVariant()
                               : pages.last().proprietes.value(QStringLiteral("etatDeRoute")).value<EtatDeRoute>().extra;
    }
    static void retourALAccueil() { TorvRouteur::instance()->go(QStringLiteral("/")); }
    bool porteOccupee() { return k().lire(porteDesLecturesProvider).occupee(); }

    void minute()
    {
        horloge_->poser(maintenantLocal().addSecs(60));
        temps_.avancer(std::chrono::milliseconds(HomePageState::kMinuteMs));
        laisser();
    }

    const Profile lea_{.id = 2, .name = QStringLiteral("Lea")};
    const Profile tom_{.id = 3, .name = QStringLiteral("Tom")};
    std::unique_ptr<HorlogeMuraleFactice> horloge_;
    std::unique_ptr<TorvDb> ui_;
    std::unique_ptr<EnvironnementDeFond> env_;
    std::unique_ptr<ExecuteurRetenu> fond_;
    std::unique_ptr<ExecuteurRetenu> geste_;
    TravailleurNote travailleur_;
    std::unique_ptr<Conteneur> conteneur_;
    TempsSimule temps_;
    HorlogeDImagesFactice images_;
    CycleDeVieFactice cycle_;
    std::unique_ptr<HomePageState> etat_;
    qsizetype depuis_ = 0;
};

TEST_F(AccueilVivant, PremiereEntreeAvecUnInstantanePrechauffe)
{
    prechauffer();
    const auto prechauffe = cache().donnees;
    creer();
    image();
    EXPECT_EQ(etat().forme(), HomePageState::Forme::Normale);
    EXPECT_EQ(etat().instantane(), prechauffe);
    EXPECT_EQ(demandes(QStringLiteral("accueil")), 0);
    // The posters version differs from the cache's -1: one visuals refresh
    // right after the first build; the television rail once after the frame.
    EXPECT_EQ(demandes(QStringLiteral("accueil.visuels")), 1);
    EXPECT_EQ(demandes(QStringLiteral("accueil.direct")), 1);
    const qsizetype direct = derniere(*fond_, QStringLiteral("accueil.direct"));
    ASSERT_TRUE(fond_->demande<DemandeDirect>(direct));
    EXPECT_FALSE(fond_->demande<DemandeDirect>(direct)->chaines) << "the first one is a full refresh";
    image();
    image();
    EXPECT_EQ(demandes(QStringLiteral("accueil.visuels")), 1);
    EXPECT_EQ(demandes(QStringLiteral("accueil.direct")), 1);

    // The visuals answer replaces the snapshot and rebuilds the page.
    const int generation = etat().generation();
    repondre(QStringLiteral("accueil.visuels"));
    image();
    EXPECT_NE(cache().donnees, prechauffe);
    EXPECT_EQ(etat().instantane(), cache().donnees);
    EXPECT_GT(etat().generation(), generation);
    EXPECT_FALSE(etat().visuelsEnCours());
}

TEST_F(AccueilVivant, PremiereEntreeSansInstantane)
{
    creer();
    image();
    EXPECT_EQ(etat().forme(), HomePageState::Forme::Arrivee);
    EXPECT_FALSE(etat().instantane());
    EXPECT_EQ(demandes(QStringLiteral("accueil")), 1);
    EXPECT_EQ(etat().reconstructionEnCours(), empreinteAccueilPour(k(), lea_));
    EXPECT_EQ(demandes(QStringLiteral("accueil.visuels")), 0) << "nothing shown, no visuals refresh";
    // More frames while it is in flight: still one request.
    image();
    EXPECT_EQ(demandes(QStringLiteral("accueil")), 1);

    repondre(QStringLiteral("accueil"));
    EXPECT_EQ(lignes(QStringLiteral("accueil: rebati hors du fil en ")), 1);
    EXPECT_FALSE(etat().reconstructionEnCours());
    image();
    EXPECT_EQ(etat().forme(), HomePageState::Forme::Normale);
    ASSERT_TRUE(etat().instantane());
    EXPECT_EQ(etat().instantane()->recentMovies.size(), 2u);
    ASSERT_EQ(travailleur_.assures.size(), 1u);
    EXPECT_EQ(travailleur_.assures[0], etat().instantane()->aEnrichir);
    // Its television rail is asked for after the frame of the new snapshot.
    image();
    EXPECT_GE(demandes(QStringLiteral("accueil.direct")), 1);
    image();
    EXPECT_EQ(travailleur_.assures.size(), 1u) << "handed over once per rebuilt snapshot";
}

TEST_F(AccueilVivant, ChangementsDeFondRetenusPuisPrepares)
{
    prechauffer();
    const auto montre = cache().donnees;
    creer();
    image();
    ASSERT_TRUE(etat().dejaMontre());

    // Two raises by background work while the viewer looks at the page.
    QStringList empreintes;
    for (int i = 0; i < 2; ++i) {
        monterDeFond(k());
        empreintes << empreinteAccueilPour(k(), lea_);
        image();
        EXPECT_EQ(etat().instantane(), montre);
        EXPECT_EQ(etat().prochainEnCours(), empreintes.last());
    }
    EXPECT_EQ(demandes(QStringLiteral("accueil")), 0);
    EXPECT_EQ(demandes(QStringLiteral("accueil.prochain")), 2);
    EXPECT_EQ(lignes(QStringLiteral("accueil: remplacement differe (fond) - instantane suivant prepare pour la "
                                    "prochaine arrivee")),
              2);
    // Another build for the same fingerprint logs and sends nothing more.
    etat().reconstruirePage();
    image();
    EXPECT_EQ(demandes(QStringLiteral("accueil.prochain")), 2);

    // The older preparation answers late: not kept; the newer one is.
    fond_->repondre(derniere(*fond_, QStringLiteral("accueil.prochain")) - 1);
    laisser();
    EXPECT_FALSE(cache().prochain);
    repondre(QStringLiteral("accueil.prochain"));
    ASSERT_TRUE(cache().prochain);
    EXPECT_EQ(cache().empreinteProchain, empreintes.last());
    EXPECT_FALSE(etat().prochainEnCours());
    const auto prepare = cache().prochain;

    // Back on the tab: the prepared snapshot at once, no rebuild.
    etat().ongletReapparu();
    image();
    EXPECT_EQ(etat().instantane(), prepare);
    EXPECT_EQ(cache().empreinte, empreintes.last());
    EXPECT_EQ(demandes(QStringLiteral("accueil")), 0);
}

TEST_F(AccueilVivant, LeGesteDuSpectateurNEstPasRetenuEtUneRouteCouverteAttend)
{
    prechauffer();
    const auto montre = cache().donnees;
    creer();
    image();

    // The viewer's own watch change: rebuilt while the old snapshot stays.
    k().monter(watchVersionProvider);
    image();
    EXPECT_EQ(etat().instantane(), montre);
    EXPECT_EQ(demandes(QStringLiteral("accueil")), 1);
    EXPECT_EQ(demandes(QStringLiteral("accueil.prochain")), 0);
    repondre(QStringLiteral("accueil"));
    image();
    EXPECT_NE(etat().instantane(), montre);

    // Covered by another route: nothing is asked until it is in front again.
    etat().surRoute(true, false);
    k().monter(catalogVersionProvider);
    image();
    image();
    EXPECT_EQ(demandes(QStringLiteral("accueil")), 1);
    EXPECT_EQ(etat().enAttenteDeDevant(), empreinteAccueilPour(k(), lea_));
    etat().surRoute(true, true);
    laisser();
    EXPECT_EQ(demandes(QStringLiteral("accueil")), 2);
    EXPECT_FALSE(etat().enAttenteDeDevant());
    image();
    EXPECT_EQ(demandes(QStringLiteral("accueil")), 2) << "one rebuild per fingerprint at a time";
}

// Under the player, each saved position raises the watch version: the page
// out of view keeps its cards until it is in front again.
TEST_F(AccueilVivant, UnePageCouverteGardeSesCartesJusquAuRetour)
{
    prechauffer();
    creer();
    image();
    const QList<RailDeLAccueil> rails = etat().rails();
    ASSERT_FALSE(rails.isEmpty());
    etat().surRoute(true, false);
    const int generation = etat().generation();
    for (int i = 0; i < 3; ++i) {
        k().monter(watchVersionProvider);
        image();
    }
    EXPECT_EQ(etat().generation(), generation) << "cards made again out of view";
    EXPECT_EQ(demandes(QStringLiteral("accueil")), 0);

    etat().surRoute(true, true);
    image();
    EXPECT_GT(etat().generation(), generation);
    ASSERT_GE(demandes(QStringLiteral("accueil")), 1);
    repondre(QStringLiteral("accueil"));
    image();
    EXPECT_EQ(etat().instantane(), cache().donnees);
    EXPECT_EQ(etat().rails().size(), rails.size());
}

TEST_F(AccueilVivant, UnAutreProfilMontreLAttenteJusquALaReponse)
{
    prechauffer();
    creer();
    image();
    ASSERT_EQ(etat().forme(), HomePageState::Forme::Normale);
    k().poser(activeProfileProvider, std::optional<Profile>(tom_));
    image();
    EXPECT_EQ(etat().forme(), HomePageState::Forme::Arrivee);
    EXPECT_EQ(demandes(QStringLiteral("accueil")), 1);
    repondre(QStringLiteral("accueil"));
    image();
    EXPECT_EQ(etat().forme(), HomePageState::Forme::Normale);
    EXPECT_EQ(etat().instantane()->profile, std::optional<Profile>(tom_));
}

TEST_F(AccueilVivant, RailTelevisionMinuteParMinute)
{
    const auto d = avecRail();
    creer();
    image();
    EXPECT_EQ(demandes(QStringLiteral("accueil.direct")), 0) << "fresh and complete: nothing after the first frame";

    // Minutes 1 to 4: the programmes of the channels shown.
    for (int m = 1; m <= 4; ++m) {
        minute();
        ASSERT_EQ(demandes(QStringLiteral("accueil.direct")), m) << m;
        const qsizetype i = derniere(*fond_, QStringLiteral("accueil.direct"));
        const DemandeDirect *demande = fond_->demande<DemandeDirect>(i);
        ASSERT_TRUE(demande && demande->chaines);
        EXPECT_EQ(demande->chaines->size(), 1u);
        const int programmes = etat().versionProgrammes();
        fond_->repondreAvec<DemandeDirect>(i, HomeData::ResultatDirect{});
        laisser();
        EXPECT_EQ(etat().versionProgrammes(), programmes + 1);
        EXPECT_EQ(etat().versionChaines(), 0);
    }
    // Five whole minutes after the last full one: the channels again.
    minute();
    const qsizetype i = derniere(*fond_, QStringLiteral("accueil.direct"));
    ASSERT_EQ(demandes(QStringLiteral("accueil.direct")), 5);
    EXPECT_FALSE(fond_->demande<DemandeDirect>(i)->chaines);
    fond_->repondreAvec<DemandeDirect>(i, rail(2));
    laisser();
    EXPECT_EQ(etat().versionChaines(), 1);
    EXPECT_EQ(d->chaines.size(), 2u);
    EXPECT_EQ(cache().rafraichiA, maintenantLocal());

    // A request in flight blocks the next minute.
    minute();
    minute();
    EXPECT_EQ(demandes(QStringLiteral("accueil.direct")), 6);
    EXPECT_TRUE(etat().directEnCours());
    // No answer: nothing changes, the next minute may try again.
    fond_->abandonner(derniere(*fond_, QStringLiteral("accueil.direct")));
    laisser();
    EXPECT_FALSE(etat().directEnCours());
    minute();
    EXPECT_EQ(demandes(QStringLiteral("accueil.direct")), 7);
}

// The rail is read again right after a programme of it ends, not up to a
// minute later ("1 MIN LEFT" on an ended programme): in full while it shows
// what is trending on the air, else its channels' programmes.
TEST_F(AccueilVivant, LeRailTelevisionChangeALaFinDUnProgramme)
{
    const auto avancer = [&](std::chrono::milliseconds ms) {
        horloge_->poser(maintenantLocal().addMSecs(ms.count()));
        temps_.avancer(ms);
        laisser();
    };
    for (const bool tendance : {true, false}) {
        SCOPED_TRACE(tendance);
        const auto d = avecRail();
        d->trending = tendance;
        const QDateTime fin = maintenantLocal().addSecs(40);
        d->epg.insert(7, {EpgEntry{.channelId = QStringLiteral("sept"), .start = fin.addSecs(-1800), .stop = fin,
                                   .title = QStringLiteral("Le Journal")},
                          EpgEntry{.channelId = QStringLiteral("sept"), .start = fin, .stop = fin.addSecs(1800),
                                   .title = QStringLiteral("Météo")}});
        creer();
        image();
        const int avant = demandes(QStringLiteral("accueil.direct"));
        avancer(39s);
        EXPECT_EQ(demandes(QStringLiteral("accueil.direct")), avant) << "the programme is still on";
        avancer(1s + std::chrono::milliseconds(HomePageState::kApresLaLimiteMs));
        ASSERT_EQ(demandes(QStringLiteral("accueil.direct")), avant + 1) << "nothing asked at the programme's end";
        const qsizetype i = derniere(*fond_, QStringLiteral("accueil.direct"));
        EXPECT_EQ(fond_->demande<DemandeDirect>(i)->chaines.has_value(), !tendance);
        const int programmes = etat().versionProgrammes();
        fond_->repondreAvec<DemandeDirect>(i, HomeData::ResultatDirect{});
        laisser();
        EXPECT_EQ(etat().versionProgrammes(), programmes + 1);
        etat_.reset();
    }
}

TEST_F(AccueilVivant, UnRafraichissementCompletSansChainesRetireLeRail)
{
    const auto d = avecRail();
    // Five whole minutes old: the first check after the frame is a full one.
    cache().rafraichiA = maintenantLocal().addSecs(-301);
    creer();
    image();
    ASSERT_EQ(demandes(QStringLiteral("accueil.direct")), 1);
    const int generation = etat().generation();
    fond_->repondreAvec<DemandeDirect>(derniere(*fond_, QStringLiteral("accueil.direct")), rail(0));
    laisser();
    EXPECT_TRUE(d->chaines.empty());
    EXPECT_EQ(etat().versionChaines(), 0) << "the whole page, not the rail alone";
    image();
    EXPECT_GT(etat().generation(), generation);
}

TEST_F(AccueilVivant, ApplicationCacheePuisReprise)
{
    avecRail();
    creer();
    image();
    cycle_.simuler(EtatDeCycle::enPause);
    minute();
    minute();
    EXPECT_EQ(demandes(QStringLiteral("accueil.direct")), 0);
    // Inactive (the focus lost) is not away; resumed, one minute check.
    cycle_.simuler(EtatDeCycle::inactif);
    laisser();
    EXPECT_EQ(demandes(QStringLiteral("accueil.direct")), 0);
    cycle_.simuler(EtatDeCycle::repris);
    laisser();
    EXPECT_EQ(demandes(QStringLiteral("accueil.direct")), 1);
    fond_->repondreAvec<DemandeDirect>(derniere(*fond_, QStringLiteral("accueil.direct")), HomeData::ResultatDirect{});
    laisser();
    // Inactive alone does not stop the minutes.
    cycle_.simuler(EtatDeCycle::inactif);
    minute();
    EXPECT_EQ(demandes(QStringLiteral("accueil.direct")), 2);
}

TEST_F(AccueilVivant, ReconstructionSansReponseEtPageDisposee)
{
    creer();
    image();
    ASSERT_EQ(demandes(QStringLiteral("accueil")), 1);
    fond_->abandonner(0);
    laisser();
    EXPECT_EQ(lignes(QStringLiteral("accueil: reconstruction hors du fil sans reponse")), 1);
    EXPECT_FALSE(etat().reconstructionEnCours());
    EXPECT_EQ(etat().forme(), HomePageState::Forme::Arrivee);
    // The next build finds the fingerprint unmatched and asks again.
    etat().reconstruirePage();
    image();
    EXPECT_EQ(demandes(QStringLiteral("accueil")), 2);

    // Disposed while it is in flight: its answer is not stored.
    etat_.reset();
    repondre(QStringLiteral("accueil"));
    EXPECT_FALSE(cache().donnees);
    EXPECT_EQ(lignes(QStringLiteral("accueil: rebati hors du fil en ")), 0);
    minute();
    image();
    EXPECT_EQ(fond_->recues(), 2) << "no timer or frame callback outlives the page";
}

TEST_F(AccueilVivant, LesSeriesDuHerosSansSaisonsOntLeursDetails)
{
    creer();
    image();
    ASSERT_EQ(demandes(QStringLiteral("accueil")), 1);
    HomeData d;
    d.profile = lea_;
    d.aEnrichir = {OeuvreAEnrichir{.cleanName = QStringLiteral("Film"), .groupKey = QStringLiteral("film"),
                                   .itemType = QStringLiteral("movie")}};
    TmdbInfo sansSaisons;
    TmdbInfo avecSaisons;
    avecSaisons.nombreDeSaisons = 3;
    d.heros = {HeroAccueil{.series = SeriesItem{.cleanName = QStringLiteral("Sans"), .groupKey = QStringLiteral("sans"),
                                                .year = 2020},
                           .tmdb = sansSaisons},
               HeroAccueil{.series = SeriesItem{.groupKey = QStringLiteral("avec")}, .tmdb = avecSaisons},
               HeroAccueil{.series = SeriesItem{.groupKey = QStringLiteral("sans fiche")}}};
    fond_->repondreAvec<DemandeAccueil>(derniere(*fond_, QStringLiteral("accueil")), std::move(d));
    laisser();
    image();
    ASSERT_EQ(travailleur_.assures.size(), 1u);
    EXPECT_EQ(travailleur_.assures[0].size(), 1u);
    ASSERT_EQ(travailleur_.details.size(), 1u);
    EXPECT_EQ(travailleur_.details[0],
              (std::vector<OeuvreAEnrichir>{{.cleanName = QStringLiteral("Sans"), .groupKey = QStringLiteral("sans"),
                                             .itemType = QStringLiteral("tv"), .year = 2020}}));
}

// ---- Actions ---------------------------------------------------------------------------

TEST_F(AccueilVivant, RetraitsDeMaListeEtDeLaReprise)
{
    creer();
    const int avant = k().lire(catalogVersionProvider);
    ResumeEntry film;
    film.itemKey = QStringLiteral("v:f1");
    film.itemType = QStringLiteral("vod");
    ResumeEntry episode;
    episode.itemKey = QStringLiteral("e:91");
    episode.itemType = QStringLiteral("episode");
    episode.series = SeriesItem{.id = 9, .groupKey = QStringLiteral("serie z")};
    etat().actions().retirerFilm(QStringLiteral("film a"));
    etat().actions().retirerSerie(QStringLiteral("serie z"));
    etat().actions().retirerDeLaReprise(film);
    etat().actions().retirerDeLaReprise(episode);
    // Each queues its write and raises the catalogue version by one.
    EXPECT_EQ(k().lire(catalogVersionProvider), avant + 4);
    image();
    EXPECT_EQ(demandes(QStringLiteral("accueil")), 1) << "the snapshot is rebuilt once for the new version";
    // Without a profile, nothing is offered and nothing happens.
    k().poser(activeProfileProvider, std::optional<Profile>());
    etat().actions().retirerFilm(QStringLiteral("film a"));
    EXPECT_EQ(k().lire(catalogVersionProvider), avant + 4);
}

TEST_F(AccueilVivant, DeuxAppuisUneCharge)
{
    creer();
    const VodItem f = film(QStringLiteral("film c"));
    const ActionsDeLAccueil actions = etat().actions();
    auto premier = actions.playMovie(f);
    auto second = actions.playMovie(f);
    laisser();
    EXPECT_EQ(demandes(*geste_, QStringLiteral("lecture.charge")), 1);
    EXPECT_TRUE(porteOccupee());
    // Another screen's launch is ignored too while this one is prepared.
    auto ailleurs = etat().actions().surprise();
    laisser();
    EXPECT_EQ(demandes(*geste_, QStringLiteral("accueil.surprise")), 0);
    servir(*geste_);
    ASSERT_EQ(ou(), QStringLiteral("/player"));
    ASSERT_TRUE(chargeDuLecteur());
    EXPECT_EQ(chargeDuLecteur()->itemType, QStringLiteral("vod"));
    EXPECT_EQ(chargeDuLecteur()->groupKey, QStringLiteral("film c"));
    EXPECT_FALSE(porteOccupee()) << "freed once the player is asked for";
}

TEST_F(AccueilVivant, UneSerieCommenceAuPremierNonVuOuOuvreSaFiche)
{
    creer();
    const SeriesItem a = serie(QStringLiteral("serie a"), 3);
    const SeriesItem b = serie(QStringLiteral("serie b"), 2);
    const SeriesItem vide = serie(QStringLiteral("serie vide"), 0);
    vu(QStringLiteral("e:%1%2").arg(a.id).arg(1));
    vu(QStringLiteral("e:%1%2").arg(a.id).arg(2));
    vu(QStringLiteral("e:%1%2").arg(b.id).arg(1));
    vu(QStringLiteral("e:%1%2").arg(b.id).arg(2));
    struct Essai {
        SeriesItem serie;
        std::optional<qint64> episode;
        std::optional<Profile> profil;
        const char *nom;
    };
    for (const Essai &e : {Essai{a, 3, lea_, "the first unwatched"}, Essai{b, 1, lea_, "all watched: the first"},
                           Essai{a, 1, std::nullopt, "no profile: the first"},
                           Essai{vide, std::nullopt, lea_, "no episode: the record page"}}) {
        SCOPED_TRACE(e.nom);
        k().poser(activeProfileProvider, e.profil);
        retourALAccueil();
        auto tache = etat().actions().playSeries(e.serie);
        servir(*geste_);
        if (e.episode) {
            EXPECT_EQ(ou(), QStringLiteral("/player"));
            ASSERT_TRUE(chargeDuLecteur());
            EXPECT_EQ(chargeDuLecteur()->itemKey, QStringLiteral("e:%1%2").arg(e.serie.id).arg(*e.episode));
        } else {
            EXPECT_EQ(ou(), QStringLiteral("/series/%1").arg(e.serie.id));
            EXPECT_TRUE(extraDuSommet(5).isValid()) << "opened with its preview";
        }
        EXPECT_FALSE(porteOccupee());
    }
    EXPECT_EQ(demandes(*geste_, QStringLiteral("source.1")), 4);
}

TEST_F(AccueilVivant, RienQuandLaPageEstPartieOuQuIlNyARien)
{
    creer();
    // The page goes while the load is prepared: no player, the gate free.
    auto tache = etat().actions().playMovie(film(QStringLiteral("film d")));
    laisser();
    ASSERT_TRUE(porteOccupee());
    etat_.reset();
    servir(*geste_);
    EXPECT_EQ(ou(), QStringLiteral("/"));
    EXPECT_FALSE(porteOccupee());

    creer();
    // A surprise that finds nothing.
    auto surprise = etat().actions().surprise();
    laisser();
    const qsizetype i = derniere(*geste_, QStringLiteral("accueil.surprise"));
    ASSERT_GE(i, 0);
    geste_->repondreAvec<DemandeSurprise>(i, std::nullopt);
    laisser();
    EXPECT_EQ(ou(), QStringLiteral("/"));
    // A resume entry whose episode is still being fetched.
    ResumeEntry entree;
    entree.itemType = QStringLiteral("episode");
    entree.series = serie(QStringLiteral("serie e"), 1);
    const qsizetype avant = geste_->recues();
    auto reprise = etat().actions().resumeEpisode(entree);
    laisser();
    EXPECT_EQ(geste_->recues(), avant);
    EXPECT_EQ(ou(), QStringLiteral("/"));
    EXPECT_FALSE(porteOccupee());
    // A surprise that draws a film opens its record, without a preview.
    auto tirage = etat().actions().surprise();
    laisser();
    geste_->repondreAvec<DemandeSurprise>(derniere(*geste_, QStringLiteral("accueil.surprise")),
                                          ChoixAuHasard{.movie = VodItem{.id = 42}});
    laisser();
    EXPECT_EQ(ou(), QStringLiteral("/movie/42"));
    EXPECT_FALSE(extraDuSommet(5).isValid());
}

TEST_F(AccueilVivant, UnEchecLibereLaPorteEtSeJournalise)
{
    Conteneur casse;
    donnerLesValeurs(casse, chemin(), chemin(QStringLiteral("tmp")), *ui_);
    casse.remplacer(repoProvider, [](Creation &) -> std::shared_ptr<Repo> { throw ErreurEtat(QStringLiteral("depot casse")); });
    casse.remplacer(executeurDeFondProvider, [this](Creation &) { return sansPossession<ExecuteurDeFond>(*fond_); });
    casse.remplacer(lecteurDeGesteProvider, [this](Creation &) { return sansPossession<ExecuteurDeFond>(*geste_); });
    {
        HomePageState page(casse);
        image();
        // The rebuild fails on its way: logged, not thrown, and may be tried again.
        EXPECT_EQ(lignes(QStringLiteral("accueil: reconstruction interrompu (ErreurEtat)")), 1);
        EXPECT_FALSE(page.reconstructionEnCours());
        auto tache = page.actions().playMovie(VodItem{.id = 1});
        laisser();
        EXPECT_EQ(lignes(QStringLiteral("accueil: lecture du film interrompu (ErreurEtat)")), 1);
        EXPECT_FALSE(casse.lire(porteDesLecturesProvider).occupee());
        EXPECT_EQ(ou(), QStringLiteral("/"));
    }
    casse.disposer();
}

} // namespace
