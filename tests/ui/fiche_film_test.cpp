// labels: ui
// The film page's state over a real container: the record taken from the
// record memory or read on "torv-geste" (held by the test), only the latest
// read applied, the not-found state, metadata refreshed at 30 days and once
// per work, the values it derives, and its actions: the launch gate and the
// wait for the record, the provider message, trailers through a fake opener,
// the menu's entries and the writes of its choices.
#include "app/conteneur_de_l_application.h"
#include "app/couches.h"
#include "app/suite_du_demarrage.h"
#include "app/redirection.h"
#include "app/router.h"
#include "core/horloge.h"
#include "data/etat/entrees.h"
#include "data/etat/lectures.h"
#include "data/etat/memoires.h"
#include "features/detail/movie_detail_page.h"
#include "widgets/ouverture_des_fiches.h"
#include "platform/ouvreur_de_liens_gui.h"
#include "support/banc_de_fiche_film.h"
#include "support/boucle_du_fil.h"
#include "support/executeur_retenu.h"
#include "support/fenetre_qml_gui.h"
#include "support/interface_de_test.h"
#include "support/journal_de_test.h"

#include <QQmlEngine>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quelso;
namespace {

using test::ExecuteurRetenu;

// Every version gets the same cleanName and groupKey, so a list of them reads as several versions
// of one work. streamId is id * 10: version 42 gets "420", which is why the watch and download
// rows further down use the key "v:420". A null label or container leaves the field at its
// default, a case the label checks rely on.
VodItem version(qint64 id, const char *label = nullptr, const char *conteneur = nullptr)
{
    VodItem v;
    v.id = id;
    v.streamId = QString::number(id * 10);
    v.cleanName = QStringLiteral("Le Film");
    v.groupKey = QStringLiteral("le film");
    if (label)
        v.versionLabel = QString::fromUtf8(label);
    if (conteneur)
        v.container = QString::fromUtf8(conteneur);
    return v;
}

// Builds a record that needs no enrichment: its metadata is present and dated now by the wall
// clock. A test that wants an old or missing date overwrites tmdb afterwards. The first version is
// both the one asked for and the one shown, and an empty list becomes a single version carrying
// pk.
FicheFilm ficheDe(qint64 pk, std::vector<VodItem> versions = {})
{
    FicheFilm f;
    if (versions.empty())
        versions = {version(pk)};
    f.demande = versions.front();
    f.version = versions.front();
    // Moved last, because the two lines above still copy from versions.front().
    f.versions = std::move(versions);
    f.tmdb = {true, maintenantLocal().toSecsSinceEpoch(), TmdbInfo{.tmdbId = 5, .versionDetails = 1}};
    return f;
}

// Notes each address instead of opening it and reports success. It doesn't own the list: appels
// must be set before the first call and must outlive the opener, so TearDown removes the opener
// while the fixture's liens_ still exists.
struct OuvreurFactice : OuvreurDeLiens {
    QList<QUrl> *appels = nullptr;
    bool ouvrir(const QUrl &url) override
    {
        appels->append(url);
        return true;
    }
};

constexpr const char *kPage = R"(
import QtQuick
Window { width: 640; height: 400; visible: true; Item { objectName: "page"; anchors.fill: parent } })";

// Fixture holding one page at a time, with the enrichment and the link opener replaced by
// recorders. Reads go to the held executor, so nothing is answered until a test calls
// repondreAvec, which lets tests choose the order of the answers.
class FicheFilmEtat : public test::BancDeFicheFilm {
protected:
    void SetUp() override
    {
        // The fake enrichment counts its calls and finishes without suspending, returning whatever
        // reponseTmdb_ holds at that moment. An empty reponseTmdb_ plays the part of a failed
        // enrichment.
        monter([this](QString, QString, std::optional<qint64>) -> QCoro::Task<std::optional<TmdbInfo>> {
            ++enrichissements_;
            co_return reponseTmdb_;
        });
        auto o = std::make_unique<OuvreurFactice>();
        o->appels = &liens_;
        OuvreurDeLiens::remplacer(std::move(o));
        TorvCouches::definirDureeDuMessage(50);
    }
    void TearDown() override
    {
        // The page state goes before the window whose item it was given, and both go before
        // demonter() takes down the base fixture. The message duration, opener and clock are
        // process-wide, so they are put back here to keep one test from altering the next.
        etat_.reset();
        fenetre_.reset();
        TorvCouches::definirDureeDuMessage(TorvCouches::dureeDuMessageMs);
        OuvreurDeLiens::remplacer(nullptr);
        poserHorlogeMurale({});
        demonter();
    }
    MemoireFiches &memoire() { return k().lire(memoireFichesProvider); }
    // The id set here shows up as the last part of the read keys, and changing it makes open pages
    // read again.
    void profil(qint64 id) { k().poser(activeProfileProvider, std::optional<Profile>(Profile{.id = id, .name = QStringLiteral("Moi")})); }
    // The page, on a real window.
    MovieDetailPageState &ouvrir(qint64 pk)
    {
        // A second call replaces the window and destroys the previous page state, so a reference
        // returned earlier must not be used after it. A record meant to be found without a read
        // has to be in the memory before this call, because demarrer() is where the page looks for
        // it.
        fenetre_ = std::make_unique<test::FenetreQml>(kPage);
        EXPECT_TRUE(fenetre_->ok());
        etat_ = std::make_unique<MovieDetailPageState>();
        etat_->setPage(fenetre_->item(QStringLiteral("page")));
        etat_->setPk(pk);
        etat_->demarrer();
        return *etat_;
    }

    std::unique_ptr<test::FenetreQml> fenetre_;
    std::unique_ptr<MovieDetailPageState> etat_;
    int enrichissements_ = 0;
    std::optional<TmdbInfo> reponseTmdb_;
    QList<QUrl> liens_;
};

TEST_F(FicheFilmEtat, PrechargeeSansLectureSinonLueEtSeuleLaDerniereCompte)
{
    profil(3);
    // The profile is set before this line because cleFilm builds its key from the container, and
    // the page must compute the same key to find the record.
    memoire().garder(cleFilm(k(), 42), ficheDe(42));
    MovieDetailPageState &e = ouvrir(42);
    EXPECT_EQ(e.etat(), u"complet");
    EXPECT_EQ(e.generation(), 0);
    EXPECT_EQ(executeur_.recues(), 0);
    EXPECT_EQ(e.vue().titre, u"Le Film");
    EXPECT_EQ(e.vue().libelleDeLecture, u"Lecture");
    EXPECT_FALSE(e.rangeesMontees()) << "the rows come one frame after the record";
    EXPECT_EQ(enrichissements_, 0);

    // Not preloaded: one read under the page's key, priority 1.
    MovieDetailPageState autre;
    // This second page has no window item; a pk is enough for it to read.
    autre.setPk(7);
    autre.demarrer();
    ASSERT_EQ(executeur_.recues(), 1);
    // The key's parts are the film, the chosen version or "-", and the profile or "-". Film 7 with
    // no chosen version under profile 3 gives "fiche:film:7:-:3"; a later test gets
    // "fiche:film:42:43:-" for version 43 without a profile.
    EXPECT_EQ(executeur_.file(0), u"fiche:film:7:-:3");
    EXPECT_EQ(executeur_.priorite(0), 1);
    EXPECT_EQ(autre.etat(), u"attente");
    // A profile change reads again; the first answer then counts for nothing.
    profil(4);
    // Searches by key, since the page on film 42 is also open and may send its own read when the
    // profile changes. The search starts at 1 because entry 0 is the read made under profile 3; -1
    // means not sent yet.
    const auto lectureDe7 = [&]() -> qsizetype {
        for (qsizetype i = 1; i < executeur_.recues(); ++i)
            if (executeur_.file(i) == u"fiche:film:7:-:4")
                return i;
        return -1;
    };
    ASSERT_TRUE(test::tournerJusqua([&] { return lectureDe7() > 0; }, 5000));
    // The answers arrive in reverse: the newer read finds nothing, then the older one brings a
    // record. If the older were applied, the state would leave "introuvable" and fiche() would be
    // set.
    executeur_.repondreAvec<DemandeFicheFilm>(lectureDe7(), std::nullopt);
    executeur_.repondreAvec<DemandeFicheFilm>(0, ficheDe(7));
    // The condition is never true, so the loop runs for the full 100 ms and gives a wrongly
    // accepted answer time to show. The same form is used below wherever something must not
    // happen.
    test::tournerJusqua([] { return false; }, 100);
    EXPECT_EQ(autre.etat(), u"introuvable");
    EXPECT_FALSE(autre.fiche());
}

TEST_F(FicheFilmEtat, EnrichiATrenteJoursUneFoisParOeuvre)
{
    const QDateTime maintenant = QDateTime::fromSecsSinceEpoch(2'000'000'000);
    // A fixed clock makes the age exact to the second, which the limit tested below needs.
    poserHorlogeMurale([maintenant] { return maintenant; });
    const qint64 t = maintenant.toSecsSinceEpoch();
    // Thirty days are 30 * 86400 = 2592000 s. A row 60 s younger (2591940) makes no call, while
    // one of exactly 30 days makes one, so the limit itself counts as stale.
    const std::vector<std::pair<qint64, int>> cas{{t - 2591940, 0}, {t - 2592000, 1}};
    for (const auto &[ecrite, appels] : cas) {
        enrichissements_ = 0;
        FicheFilm f = ficheDe(42);
        f.tmdb.fetchedAt = ecrite;
        memoire().vider();
        memoire().garder(cleFilm(k(), 42), f);
        reponseTmdb_ = TmdbInfo{.tmdbId = 9, .overview = QStringLiteral("Neuf"), .versionDetails = 1};
        MovieDetailPageState &e = ouvrir(42);
        test::tournerJusqua([] { return false; }, 50);
        EXPECT_EQ(enrichissements_, appels) << ecrite;
        if (appels) {
            EXPECT_EQ(e.fiche()->tmdb.fetchedAt, t);
            EXPECT_EQ(e.vue().synopsis, u"Neuf");
            // The refreshed record goes back into the memory with its new date as well, so
            // reopening the page finds it fresh.
            EXPECT_EQ(memoire().enMemoire<FicheFilm>(e.cle())->tmdb.fetchedAt, t);
        }
    }
    // A row without metadata, younger than 30 days: the catalogue's facts, no call.
    enrichissements_ = 0;
    FicheFilm sans = ficheDe(42);
    // Fetched an hour ago but with nothing found. The date alone decides on a new call, so the
    // page shows "sansFiche" without asking again.
    sans.tmdb = {true, t - 3600, std::nullopt};
    sans.version.year = 2019;
    sans.version.durationS = 61;
    memoire().vider();
    memoire().garder(cleFilm(k(), 42), sans);
    MovieDetailPageState &e = ouvrir(42);
    test::tournerJusqua([] { return false; }, 50);
    EXPECT_EQ(e.etat(), u"sansFiche");
    EXPECT_EQ(enrichissements_, 0);
    const QList<CelluleDeFiche> faits = e.vue().faits;
    ASSERT_GE(faits.size(), 2);
    EXPECT_EQ(faits[0].valeur, u"2019");
    EXPECT_EQ(faits[1].valeur, u"1 min");

    // Another version of the same work: not enriched again. A failed
    // enrichment (nothing) moves an unknown title to the no-record page.
    FicheFilm jamais = ficheDe(42, {version(42, "FR"), version(43, "VO")});
    // An empty tmdb means never fetched, so the page tries once on opening; the reset answer below
    // makes that try fail.
    jamais.tmdb = {};
    memoire().vider();
    memoire().garder(cleFilm(k(), 42), jamais);
    reponseTmdb_.reset();
    enrichissements_ = 0;
    MovieDetailPageState &j = ouvrir(42);
    test::tournerJusqua([] { return false; }, 50);
    EXPECT_EQ(enrichissements_, 1);
    EXPECT_EQ(j.etat(), u"sansFiche");
    j.choisir(QStringLiteral("version:43"));
    // The page on 42 was served from the memory, so the first DemandeFicheFilm seen here can come
    // only from choosing version 43.
    ASSERT_TRUE(test::tournerJusqua([&] { return !envoyees("DemandeFicheFilm").isEmpty(); }, 5000));
    EXPECT_EQ(executeur_.file(envoyees("DemandeFicheFilm").last()), u"fiche:film:42:43:-");
    FicheFilm deuxieme = ficheDe(42, {version(42, "FR"), version(43, "VO")});
    deuxieme.version = deuxieme.versions[1];
    // The answer again lacks metadata, which on a first opening would start an enrichment. The
    // count staying at 1 shows that the attempt is remembered across versions of the work.
    deuxieme.tmdb = {};
    executeur_.repondreAvec<DemandeFicheFilm>(envoyees("DemandeFicheFilm").last(), deuxieme);
    test::tournerJusqua([&] { return j.fiche() && j.fiche()->version.id == 43; }, 5000);
    EXPECT_EQ(enrichissements_, 1);
}

TEST_F(FicheFilmEtat, ValeursDerivees)
{
    // Version labels.
    const auto l = displayLabels({version(1, "L", "mkv"), version(2, "L", "mp4"), version(3, "M", "mkv"),
                                  version(4, "M", "mkv"), version(5, "N"), version(6, "N", "mkv"), version(7)});
    // Labels that collide are told apart by container when the containers differ (L), and by a
    // number from the second on when they are equal (M) or when one is missing (N). A version with
    // no label is "Standard".
    EXPECT_EQ(l.value(1), u"L · MKV");
    EXPECT_EQ(l.value(2), u"L · MP4");
    EXPECT_EQ(l.value(3), u"M");
    EXPECT_EQ(l.value(4), u"M (2)");
    EXPECT_EQ(l.value(5), u"N");
    EXPECT_EQ(l.value(6), u"N (2)");
    EXPECT_EQ(l.value(7), u"Standard");
    EXPECT_EQ(fmtYear(QStringLiteral("2019-05-03")), 2019);
    EXPECT_EQ(fmtYear(QStringLiteral("201")), std::nullopt);
    EXPECT_EQ(fmtYear(QStringLiteral("abcd-01")), std::nullopt);

    // A duree of 0 means no progress entry, and a videoS of 0 leaves the version's duration unset.
    // Times are in seconds.
    struct Cas {
        qint64 duree;
        qint64 position;
        qint64 videoS;
        std::optional<qint64> minutes;
        std::optional<double> progression;
        QString reste;
    };
    // A 60 s video gives no duration, 61 s gives 1 minute. For the rest, 20000 - 100 = 19900 s is
    // 331.7 min, rounded to 332, or 5 h 32; 1000 - 680 = 320 s is 5.3 min, rounded to 5; 20 s
    // would round to 0 but is held at 1. A ratio of 100 / 20000 = 0.005 is raised to 0.02.
    const std::vector<Cas> cas{
        {0, 0, 61, 1, std::nullopt, QString()},
        {0, 0, 60, std::nullopt, std::nullopt, QString()},
        {20000, 100, 0, std::nullopt, 0.02, QStringLiteral("Encore 5 h 32")},
        {1000, 680, 0, std::nullopt, 0.68, QStringLiteral("Encore 5 min")},
        {1000, 980, 0, std::nullopt, 0.98, QStringLiteral("Encore 1 min")},
    };
    for (const Cas &c : cas) {
        FicheFilm f = ficheDe(1);
        // Metadata is removed so that the minutes can come only from the version's own duration.
        f.tmdb.info.reset();
        if (c.videoS)
            f.version.durationS = c.videoS;
        if (c.duree)
            f.progression = WatchEntry{.itemKey = QStringLiteral("v:10"), .positionS = c.position, .durationS = c.duree};
        const ValeursDuFilm v = valeursDuFilm(f, {}, true);
        EXPECT_EQ(v.dureeMinutes, c.minutes) << c.videoS;
        // ASSERT rather than EXPECT, because the optional is dereferenced just below.
        ASSERT_EQ(v.progression.has_value(), c.progression.has_value());
        if (c.progression) {
            EXPECT_NEAR(*v.progression, *c.progression, 1e-9);
        }
        EXPECT_EQ(v.reste.value_or(QString()), c.reste);
        EXPECT_EQ(v.libelleDeLecture, c.progression ? u"Reprendre" : u"Lecture");
    }
    // A watched film shows no progress; the year comes from the release date when the row has none.
    FicheFilm vu = ficheDe(1);
    vu.progression = WatchEntry{.positionS = 10, .durationS = 100, .watched = true};
    vu.tmdb.info->releaseDate = QStringLiteral("2019-05-03");
    // The last argument selects the language of the texts: true gave "Lecture" above, false gives
    // "Play".
    const ValeursDuFilm v = valeursDuFilm(vu, {}, false);
    EXPECT_FALSE(v.progression);
    EXPECT_EQ(v.libelleDeLecture, u"Play");
    EXPECT_EQ(v.texteAnnee, QStringLiteral("2019"));
}

TEST_F(FicheFilmEtat, LectureSousLaPorteEtAttenteDeLaFiche)
{
    profil(3);
    MovieDetailPageState &e = ouvrir(42);
    ASSERT_EQ(executeur_.recues(), 1);
    // Pressed before the record: one wait; a second press changes nothing.
    e.lire();
    e.lire();
    EXPECT_TRUE(e.lectureEnAttente());
    // The gate is taken as soon as play is pressed, before the record is there, so it covers the
    // wait as well as the load.
    EXPECT_TRUE(k().lire(porteDesLecturesProvider).occupee());
    executeur_.repondreAvec<DemandeFicheFilm>(0, ficheDe(42));
    ASSERT_TRUE(test::tournerJusqua([&] { return envoyees("DemandeChargeVod").size() == 1; }, 5000));
    EXPECT_FALSE(e.lectureEnAttente());
    const qsizetype charge = envoyees("DemandeChargeVod").front();
    EXPECT_EQ(executeur_.file(charge), u"lecture.charge");
    // Two quick presses while the load is asked: still one request.
    e.lire();
    e.lire();
    EXPECT_EQ(envoyees("DemandeChargeVod").size(), 1);

    // The load opens the player; the gate is free while it shows; its pop re-reads.
    PlayLoad p;
    p.url = QStringLiteral("http://127.0.0.1:9/x.mp4");
    p.itemType = QStringLiteral("vod");
    executeur_.repondreAvec<DemandeChargeVod>(charge, ChargeDeLecture{p});
    ASSERT_TRUE(test::tournerJusqua([] { return TorvRouteur::instance()->chemin() == u"/player"; }, 5000));
    EXPECT_FALSE(k().lire(porteDesLecturesProvider).occupee());
    // Counted before the pop, since the pop is what triggers the new read.
    const qsizetype avant = envoyees("DemandeFicheFilm").size();
    TorvRouteur::instance()->pop();
    ASSERT_TRUE(test::tournerJusqua([&] { return envoyees("DemandeFicheFilm").size() == avant + 1; }, 5000));

    // The source is gone: the message, and nothing else.
    QSignalSpy montres(TorvCouches::instance(), &TorvCouches::messageMontre);
    e.lire();
    ASSERT_TRUE(test::tournerJusqua([&] { return envoyees("DemandeChargeVod").size() == 2; }, 5000));
    // A charge without a PlayLoad is how a source that is gone is reported. The page then shows
    // the message, stays on "/" and frees the gate so play can be pressed again.
    executeur_.repondreAvec<DemandeChargeVod>(envoyees("DemandeChargeVod").last(), ChargeDeLecture{});
    ASSERT_TRUE(test::attendreQue([&] { return montres.size() == 1; }, 5000));
    EXPECT_EQ(montres[0][0].toString(), u"Ce panel n'est plus accessible — Réglages > Sources");
    EXPECT_EQ(TorvRouteur::instance()->chemin(), u"/");
    EXPECT_FALSE(k().lire(porteDesLecturesProvider).occupee());
}

TEST_F(FicheFilmEtat, PageFermeePendantLAttenteDeLaFiche)
{
    ouvrir(42);
    ASSERT_EQ(executeur_.recues(), 1);
    etat_->lire();
    EXPECT_TRUE(k().lire(porteDesLecturesProvider).occupee());
    // The page dies while its play request waits for the record. The answer arriving afterwards
    // must still free the gate, which the container holds and other pages share, but must not ask
    // for a load.
    etat_.reset();
    executeur_.repondreAvec<DemandeFicheFilm>(0, ficheDe(42));
    EXPECT_TRUE(test::tournerJusqua([&] { return !k().lire(porteDesLecturesProvider).occupee(); }, 5000));
    test::tournerJusqua([] { return false; }, 100);
    EXPECT_TRUE(envoyees("DemandeChargeVod").isEmpty());
}

TEST_F(FicheFilmEtat, MenuEtChoix)
{
    FicheFilm f = ficheDe(42, {version(42, "FR"), version(43, "FR")});
    f.tmdb.info->trailers = {{QStringLiteral("k1"), QStringLiteral("Bande-annonce")}, {QStringLiteral("k2"), std::nullopt},
                             {QStringLiteral("k&3"), std::nullopt}};
    f.progression = WatchEntry{.itemKey = QStringLiteral("v:420"), .positionS = 100, .durationS = 1000};
    // Without a profile: no download, watched or restart entry.
    memoire().garder(cleFilm(k(), 42), f);
    MovieDetailPageState &sans = ouvrir(42);
    QStringList valeurs;
    for (const QVariant &v : sans.entreesDuPlus())
        valeurs.append(v.toMap().value(QStringLiteral("valeur")).toString());
    // Three trailers give only two entries: the first is left out of this menu and numbering
    // starts at the second, so "ba:0" opens k2 and "ba:1" opens k&3.
    EXPECT_EQ(valeurs, (QStringList{QStringLiteral("version:42"), QStringLiteral("version:43"), QStringLiteral("ba:0"),
                                    QStringLiteral("ba:1")}));
    EXPECT_TRUE(sans.entreesDuPlus()[0].toMap().value(QStringLiteral("coche")).toBool());
    EXPECT_EQ(sans.entreesDuPlus()[1].toMap().value(QStringLiteral("texte")).toString(), u"Version FR (2)");

    // Trailers 2 and 3 open at the watch address, the key as one value.
    sans.choisir(QStringLiteral("ba:0"));
    sans.choisir(QStringLiteral("ba:1"));
    test::tournerJusqua([] { return false; }, 50);
    ASSERT_EQ(liens_.size(), 2);
    EXPECT_EQ(liens_[0].toString(QUrl::FullyEncoded), u"https://www.youtube.com/watch?v=k2");
    // The "&" has to be encoded as %26; left bare, it would end the v parameter and cut the key to
    // "k".
    EXPECT_EQ(liens_[1].toString(QUrl::FullyEncoded), u"https://www.youtube.com/watch?v=k%263");

    // With a profile: the first group, a divider, the second group.
    profil(3);
    // Kept a second time because the key depends on the active profile, which has just changed.
    memoire().garder(cleFilm(k(), 42), f);
    MovieDetailPageState &e = ouvrir(42);
    valeurs.clear();
    for (const QVariant &v : e.entreesDuPlus())
        valeurs.append(v.toMap().value(QStringLiteral("valeur")).toString());
    // The divider has no "valeur", so it reads as an empty string between the two groups.
    EXPECT_EQ(valeurs, (QStringList{QStringLiteral("download"), QStringLiteral("watched"), QStringLiteral("restart"),
                                    QString(), QStringLiteral("version:42"), QStringLiteral("version:43"),
                                    QStringLiteral("ba:0"), QStringLiteral("ba:1")}));

    // "restart" clears the progress (a deferred write), then plays.
    db_->connexion().executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (3, 'Moi', 0);"));
    db_->connexion().executer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, "
                                             "watched, updated_at) VALUES (3, 'vod', 'v:420', 100, 1000, 0, 0);"));
    // Reads the table directly on each call and needs the row to exist. "restart" must therefore
    // set the position to 0 and keep the row, not delete it.
    const auto position = [this] {
        return db_->connexion().valeur(QStringLiteral("SELECT position_s FROM watch WHERE item_key = 'v:420';"))->entier();
    };
    ASSERT_EQ(position(), 100);
    e.choisir(QStringLiteral("restart"));
    EXPECT_TRUE(test::tournerJusqua([&] { return position() == 0; }, 10000));
    EXPECT_TRUE(test::tournerJusqua([&] { return envoyees("DemandeChargeVod").size() == 1; }, 5000));

    // "watched" writes the mark, rebuilds and reads fresh.
    const qsizetype lectures = envoyees("DemandeFicheFilm").size();
    e.choisir(QStringLiteral("watched"));
    EXPECT_TRUE(test::tournerJusqua([&] { return envoyees("DemandeFicheFilm").size() == lectures + 1; }, 5000));
    EXPECT_TRUE(test::tournerJusqua([&] {
        return db_->connexion().valeur(QStringLiteral("SELECT watched FROM watch WHERE item_key = 'v:420';"))->entier() == 1;
    }, 10000));

    // A finished download comes last, after a divider; choosing it removes it.
    db_->connexion().executer(QStringLiteral("INSERT INTO downloads(item_type, item_key, title, url, file_path, status, "
                                             "created_at, updated_at) VALUES ('vod', 'v:420', 'Le Film', 'x', '/nulle/part.mkv', "
                                             "'termine', 0, 0);"));
    // No loop turn or new record read separates the insert from this call, so the menu must take
    // the download's state from the table when it is built.
    const QVariantList menu = e.entreesDuPlus();
    ASSERT_GE(menu.size(), 2);
    EXPECT_TRUE(menu[menu.size() - 2].toMap().value(QStringLiteral("separateur")).toBool());
    EXPECT_EQ(menu.last().toMap().value(QStringLiteral("valeur")).toString(), u"download");
    EXPECT_EQ(menu.last().toMap().value(QStringLiteral("texte")).toString(), u"Retirer le téléchargement");
    // The download entry moves from the head of the first group to the end; it must not appear in
    // both places.
    EXPECT_NE(menu.first().toMap().value(QStringLiteral("valeur")).toString(), u"download");
    e.choisir(QStringLiteral("download"));
    EXPECT_TRUE(test::tournerJusqua([&] {
        return db_->connexion().valeur(QStringLiteral("SELECT count(*) FROM downloads;"))->entier() == 0;
    }, 10000));
}

} // namespace
