// labels: ui
// The watch history page over a real catalogue file read by the real gesture
// worker, in Paris time with the clock set to the day after the spring clock
// change: the day headers by calendar date, the tiles (episode tags, the "?"
// of a series that is gone, badge or bar), the memo on a second visit, the
// background re-read, answers for a former profile dropped; the window with
// real keys and clicks, and the empty state.
#include "app/conteneur_de_l_application.h"
#include "app/suite_du_demarrage.h"
#include "app/redirection.h"
#include "app/reglages_interface.h"
#include "app/router.h"
#include "core/db.h"
#include "core/horloge.h"
#include "data/etat/entrees.h"
#include "data/fond/memoire_de_geste.h"
#include "design/polices.h"
#include "features/history/history_page_state.h"
#include "platform/focus_crochets_gui.h"
#include "support/capture_gui.h"
#include "support/dossier_temporaire.h"
#include "support/executeur_retenu.h"
#include "support/fenetre_qml_gui.h"
#include "support/oeuvres_de_test.h"
#include "support/scene_du_salon_gui.h"

#include <QTest>
#include <gtest/gtest.h>

#include <ctime>

using namespace quelso;
using namespace quelso::test;

namespace {

// Initialised with the file's other globals, before the tests run, so that Qt's local time and the
// C library agree on the zone whatever the machine is set to. The expected days and hours depend
// on it, and SetUp asserts it.
const bool kHeureDeParis = [] {
    setenv("TZ", "Europe/Paris", 1);
    tzset();
    return true;
}();

// Paris local time.
qint64 secondes(const char *texte)
{
    // An ISO text without an offset is read as local time, so the shift follows the date:
    // 2026-03-28T21:00 is 20:00 UTC, while 2026-03-30T09:00 is 07:00 UTC.
    return QDateTime::fromString(QString::fromLatin1(texte), Qt::ISODate).toSecsSinceEpoch();
}

// The default width gives wide tiles; one test passes 430 to get the compact ones.
QByteArray scene(int largeur = 1100)
{
    return sceneDuSalon("HistoryPage { anchors.fill: parent }", largeur);
}

// Fixture with a fixed clock and a small catalogue: profile 1 has five plays, profile 2 has one
// and profile 3 none. SetUp activates no profile in the container, so each test begins with
// activer(). Some tests read the lines straight from a HistoryPageState, others open the page in a
// window. The clock, the settings, the router, the redirection conditions and the container are
// global and are put back in TearDown.
class PageDeLHistorique : public DossierTemporaire
{
protected:
    static void SetUpTestSuite() { enregistrerPolices(); }
    void SetUp() override
    {
        ASSERT_TRUE(kHeureDeParis);
        // The day after the spring change: 23 hours since the midnight before.
        poserHorlogeMurale([] { return QDateTime::fromString(QStringLiteral("2026-03-30T10:00:00"), Qt::ISODate); });
        ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
        TorvRouteur::instance()->recommencer();
        db_ = TorvDb::open(chemin());
        Connexion &c = db_->connexion();
        ajouterSource(c, 1);
        c.executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (1, 'Lea', 0), (2, 'Tom', 0), "
                                  "(3, 'Rien', 0);"));
        // The ids are kept because the watch keys and the expected routes are built from them.
        filmA_ = ajouterFilm(c, {.groupKey = QStringLiteral("film a"), .cleanName = QStringLiteral("Alpha")});
        filmB_ = ajouterFilm(c, {.groupKey = QStringLiteral("film b"), .cleanName = QStringLiteral("Bravo")});
        serieS_ = ajouterSerie(c, {.groupKey = QStringLiteral("serie s"), .cleanName = QStringLiteral("Sierra")});
        // ?1 is used in both rows, so one bound value serves twice. The stream ids are what the
        // watch keys refer to ("e:105", "e:1203"), and season 12 episode 103 checks a tag with
        // more than two digits.
        c.executer(QStringLiteral("INSERT INTO episodes(source_id, series_pk, season, episode, stream_id) VALUES "
                                  "(1, ?1, 1, 5, '105'), (1, ?1, 12, 103, '1203');"),
                   {serieS_});
        // An episode whose series row is gone.
        c.executer(QStringLiteral("PRAGMA foreign_keys = OFF;"));
        // No series has the id 999. With foreign keys enforced SQLite would refuse this row, hence
        // the switch around it.
        c.executer(QStringLiteral("INSERT INTO episodes(source_id, series_pk, season, episode, stream_id) VALUES "
                                  "(1, 999, 2, 1, '201');"));
        c.executer(QStringLiteral("PRAGMA foreign_keys = ON;"));
        vu(1, u"vod", QStringLiteral("v:f%1").arg(filmA_), 0, 0, true, "2026-03-30T09:00:00");
        // 600 s out of 1200 s gives the 0.5 expected in the lines.
        vu(1, u"episode", QStringLiteral("e:105"), 600, 1200, false, "2026-03-30T08:00:00");
        // Half past midnight on the day of the change. That day has 23 hours, so counting days as
        // elapsed seconds divided by 86400 would give 82800 / 86400 = 0 between the two midnights
        // and file yesterday under today. The duration of 0 also checks that the progress is 0
        // rather than the result of a division by zero.
        vu(1, u"vod", QStringLiteral("v:f%1").arg(filmB_), 300, 0, false, "2026-03-29T00:30:00");
        vu(1, u"episode", QStringLiteral("e:1203"), 0, 0, true, "2026-03-28T21:00:00");
        // The orphan episode, placed in the previous year so that its header has to show the year.
        vu(1, u"episode", QStringLiteral("e:201"), 60, 0, false, "2025-12-31T20:00:00");
        // A single play for the other profile, with a film that profile 1 has watched as well.
        vu(2, u"vod", QStringLiteral("v:f%1").arg(filmB_), 0, 0, true, "2026-03-30T07:00:00");
        creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteur_);
        ConditionsDeRedirection::definirEnMemoire({.sourcesPresentes = true, .chargementTermine = true,
                                                   .profilEntre = true, .profilEnfant = false, .idProfilActif = 1});
    }
    void TearDown() override
    {
        ConditionsDeRedirection::installer(nullptr);
        // Closed before db_.reset(), because the container was given a raw pointer to that
        // database.
        fermerLeConteneur();
        db_.reset();
        // The clock is global as well: the fixed date must not reach the tests that follow.
        poserHorlogeMurale({});
        ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
        TorvRouteur::instance()->recommencer();
    }
    // Writes the row directly and announces nothing: a page that is already open needs
    // catalogVersionProvider to be raised as well. quand is Paris local time, and the key is "v:f"
    // plus the film id or "e:" plus the episode's stream id.
    void vu(qint64 profil, QStringView type, const QString &cle, qint64 position, qint64 duree, bool fini,
            const char *quand)
    {
        db_->connexion().executer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, "
                                                 "duration_s, watched, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?);"),
                                  {profil, type.toString(), cle, position, duree, fini ? 1 : 0, secondes(quand)});
    }
    // std::nullopt means that no profile is active. The name is "Lea" whatever the id, so only the
    // id tells the profiles apart.
    static void activer(std::optional<qint64> id)
    {
        std::optional<Profile> p;
        if (id) {
            p = Profile{};
            p->id = *id;
            p->name = QStringLiteral("Lea");
        }
        conteneurCourant()->poser(activeProfileProvider, p);
    }
    // The elements in one line each: "# header" or "title tag vu|progress time".
    static QStringList lignes(const HistoryPageState &e)
    {
        QStringList t;
        for (const ElementDeLHistorique &m : e.elements()) {
            // A non-empty header text marks a header element; it has no tile fields to print, so
            // the loop moves on.
            if (!m.entete.isEmpty()) {
                t << u"# " + m.entete + (m.premier ? QStringLiteral(" (1er)") : QString());
                continue;
            }
            QString s = m.titre;
            if (!m.etiquette.isEmpty())
                s += u' ' + m.etiquette;
            // A finished play shows "vu" in place of its progress. QString::number keeps six
            // significant digits, so 120 / 3600 prints as 0.0333333.
            s += m.vu ? QStringLiteral(" vu") : u' ' + QString::number(m.progression);
            s += u' ' + m.heure;
            // Marks a tile that cannot be opened, as for the episode whose series is gone.
            if (!m.ouvrable)
                s += QStringLiteral(" (fermee)");
            t << s;
        }
        return t;
    }
    static HistoryPageState *etat(FenetreQml &f) { return f.fenetre()->findChild<HistoryPageState *>(); }
    // Clicks the centre of the item as it stands in the window, so the item must exist and be on
    // screen.
    static void cliquer(FenetreQml &f, QQuickItem *item)
    {
        QTest::mouseClick(f.fenetre(), Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

    QQmlEngine moteur_;
    std::unique_ptr<TorvDb> db_;
    qint64 filmA_ = 0, filmB_ = 0, serieS_ = 0;
};

} // namespace

// Lea's history from the real worker, in both languages: today, yesterday
// (23 hours before today's midnight), an earlier day of this year and one of
// last year; the memo shows it at once on the next visit.
TEST_F(PageDeLHistorique, JoursEtTuilesDepuisLeVraiTravailleur)
{
    activer(1);
    {
        // The inner block destroys this state before the second visit; the memo survives it
        // because it belongs to the container.
        HistoryPageState e;
        // No event has run since the constructor, so no answer can have been handled yet.
        EXPECT_EQ(e.forme(), QStringLiteral("attente"));
        EXPECT_EQ(e.fait(), QString());
        ASSERT_TRUE(attendreQue([&] { return e.forme() == u"liste"; }, 15000));
        // Four headers and five tiles, newest first. Only the first header carries "(1er)", and
        // the year appears only for the day of 2025.
        EXPECT_EQ(lignes(e), (QStringList{"# Aujourd'hui (1er)", "Alpha vu 09:00", "Sierra S01E05 0.5 08:00", "# Hier",
                                          "Bravo 0 00:30", "# Samedi 28 mars", "Sierra S12E103 vu 21:00",
                                          "# Mercredi 31 décembre 2025", "? S02E01 0 20:00 (fermee)"}));
        // Counts the plays, not the headers, and includes the one that cannot be opened.
        EXPECT_EQ(e.fait(), QStringLiteral("5 lectures"));
    }
    // The language changes between the two visits, so the memo must yield entries whose texts are
    // made again, not the French lines of the first visit.
    ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("en"), QStringLiteral("auto"));
    HistoryPageState e;
    // The memo's last answer, before any new read completes.
    EXPECT_EQ(e.forme(), QStringLiteral("liste"));
    const QStringList attendu{"# Today (1er)", "Alpha vu 09:00", "Sierra S01E05 0.5 08:00", "# Yesterday",
                              "Bravo 0 00:30", "# Saturday, March 28", "Sierra S12E103 vu 21:00",
                              "# Wednesday, December 31, 2025", "? S02E01 0 20:00 (fermee)"};
    EXPECT_EQ(lignes(e), attendu);
    EXPECT_EQ(e.fait(), QStringLiteral("5 plays"));
}

// A new watch row shows after a catalogue change without leaving the page;
// a switch of profile reads the other profile's history.
TEST_F(PageDeLHistorique, RelitEnFondEtSuitLeProfil)
{
    activer(2);
    HistoryPageState e;
    ASSERT_TRUE(attendreQue([&] { return e.forme() == u"liste"; }, 15000));
    EXPECT_EQ(lignes(e), (QStringList{"# Aujourd'hui (1er)", "Bravo vu 07:00"}));
    EXPECT_EQ(e.fait(), QStringLiteral("1 lecture"));
    // Newer than the 07:00 play, so it has to appear directly under the header, at index 1.
    vu(2, u"vod", QStringLiteral("v:f%1").arg(filmA_), 120, 3600, false, "2026-03-30T09:30:00");
    // The row went straight into the database; raising the version is what makes the open page
    // read again.
    conteneurCourant()->monter(catalogVersionProvider);
    // One header and two tiles. The old lines may stay visible during the read, so the size is
    // awaited, not the form.
    ASSERT_TRUE(attendreQue([&] { return lignes(e).size() == 3; }, 15000)) << lignes(e).join(u',').toStdString();
    EXPECT_EQ(lignes(e).at(1), QString(u"Alpha " + QString::number(120.0 / 3600) + u" 09:30"));
    activer(1);
    // The nine lines of profile 1: four headers and five tiles.
    ASSERT_TRUE(attendreQue([&] { return lignes(e).size() == 9; }, 15000)) << lignes(e).join(u',').toStdString();
    activer(3);
    ASSERT_TRUE(attendreQue([&] { return e.forme() == u"vide"; }, 15000));
    // With no play the count text is empty, not a "0".
    EXPECT_EQ(e.fait(), QString());
}

// Profile 1's read is held while the page moves to profile 2: its answer,
// arriving afterwards, is not shown; profile 2's is. Without a profile the
// page is empty at once and asks nothing.
TEST_F(PageDeLHistorique, LaReponseDUnAncienProfilEstIgnoree)
{
    auto retenu = std::make_shared<ExecuteurRetenu>();
    Conteneur &k = *conteneurCourant();
    // Replaced before a page state exists, so that its first request already goes to the held
    // executor. The lambda shares the ownership of retenu, which therefore lives at least as long
    // as the factory.
    k.remplacer(memoireDeGesteProvider, [retenu, &k](Creation &) {
        return std::make_shared<MemoireDeGeste>(*retenu, contexteCourant(k));
    });
    activer(std::nullopt);
    {
        HistoryPageState vide;
        EXPECT_EQ(vide.forme(), QStringLiteral("vide"));
        // Lets events run, so that a request sent late would be counted too.
        QTest::qWait(50);
        EXPECT_EQ(retenu->recues(), 0);
    }
    activer(1);
    HistoryPageState e;
    // Waits until the first read has really been sent; changing profile earlier might leave no old
    // answer to drop.
    ASSERT_TRUE(attendreQue([&] { return retenu->recues() == 1; }));
    EXPECT_EQ(retenu->file(0), QStringLiteral("historique"));
    // An assertion that stops the test, because the next line dereferences the request.
    ASSERT_TRUE(retenu->demande<DemandeHistorique>(0));
    EXPECT_EQ(retenu->demande<DemandeHistorique>(0)->profileId, 1);
    activer(2);
    ASSERT_TRUE(attendreQue([&] { return retenu->recues() == 2; }));
    EXPECT_EQ(retenu->demande<DemandeHistorique>(1)->profileId, 2);
    // Fills in just what a finished film needs to be shown. The date is the fixed clock's, which
    // is why the expected line ends in 10:00.
    const auto entree = [](const char *titre) {
        HistoryEntry h;
        h.itemType = QStringLiteral("vod");
        h.vod = VodItem{};
        h.vod->cleanName = QString::fromLatin1(titre);
        h.entry.watched = true;
        h.entry.updatedAt = maintenantLocal();
        return h;
    };
    // Two entries here against one for Tom, so an old answer shown by mistake would differ in
    // length as well as in titles.
    retenu->repondreAvec<DemandeHistorique>(0, std::vector<HistoryEntry>{entree("De Lea"), entree("Encore Lea")});
    QTest::qWait(100);
    // The old answer must not end the wait either: the page is still waiting for profile 2, not
    // empty or filled.
    EXPECT_EQ(e.forme(), QStringLiteral("attente"));
    retenu->repondreAvec<DemandeHistorique>(1, std::vector<HistoryEntry>{entree("De Tom")});
    ASSERT_TRUE(attendreQue([&] { return e.forme() == u"liste"; }));
    EXPECT_EQ(lignes(e), (QStringList{"# Aujourd'hui (1er)", "De Tom vu 10:00"}));
}

// The page as a user sees it in both languages: headers, wide tiles, the
// "?" tile left out of the focus path; Down then OK on the episode opens its
// series, a click on the film opens the film; a narrow window gives compact tiles.
TEST_F(PageDeLHistorique, FenetreClavierEtSouris)
{
    activer(1);
    for (const char *langue : {"fr", "en"}) {
        SCOPED_TRACE(langue);
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(langue), QStringLiteral("auto"));
        TorvRouteur::instance()->go(QStringLiteral("/history"));
        FenetreQml f(scene());
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        // Tile 4 is the last of the five, so all the tiles can be looked up once it exists.
        ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("tuile:4")) != nullptr; }, 15000));
        const bool fr = QLatin1String(langue) == u"fr";
        // The object name of a header contains its displayed text, so finding it also checks the
        // translation.
        EXPECT_TRUE(f.item(fr ? QStringLiteral("jour:Hier") : QStringLiteral("jour:Yesterday")));
        EXPECT_TRUE(f.item(fr ? QStringLiteral("jour:Samedi 28 mars") : QStringLiteral("jour:Saturday, March 28")));
        EXPECT_EQ(f.item(QStringLiteral("teteDeLHistorique"))->property("fait").toString(),
                  fr ? QStringLiteral("5 lectures") : QStringLiteral("5 plays"));
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(f.item(QStringLiteral("tuile:%1").arg(i))->property("large").toBool()) << i;
        // Without a series there is nothing to open, so the keyboard must pass over this tile.
        EXPECT_FALSE(f.item(QStringLiteral("focusable:4"))->property("peutFocaliser").toBool());
        QTest::qWait(300);
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("historique_%1").arg(QLatin1String(langue)));
    }
    FenetreQml f(scene());
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("focusable:1")) != nullptr; }, 15000));
    // A global mode, switched on for the keyboard part alone and off again before the mouse is
    // used.
    ModeTelecommande::definir(true);
    // Focusable 1 belongs to the Sierra S01E05 tile. Return must lead to the series, so the
    // expected route has the series id and not the episode's.
    f.item(QStringLiteral("focusable:1"))->forceActiveFocus();
    f.taper(Qt::Key_Return);
    EXPECT_TRUE(attendreQue([&] {
        return TorvRouteur::instance()->emplacement() == QStringLiteral("/series/%1").arg(serieS_);
    })) << TorvRouteur::instance()->emplacement().toStdString();
    ModeTelecommande::definir(false);
    // Back to the history first, so that the next route can only come from the click.
    TorvRouteur::instance()->go(QStringLiteral("/history"));
    cliquer(f, f.item(QStringLiteral("tuile:0")));
    EXPECT_TRUE(attendreQue([&] {
        return TorvRouteur::instance()->emplacement() == QStringLiteral("/movie/%1").arg(filmA_);
    })) << TorvRouteur::instance()->emplacement().toStdString();
    // The "?" tile takes no click.
    TorvRouteur::instance()->go(QStringLiteral("/history"));
    QQuickItem *liste = f.item(QStringLiteral("listeDeLHistorique"));
    liste->setProperty("contentY", liste->property("contentHeight").toDouble());
    // Looked up again at each try, because a list may destroy and rebuild its tiles while it
    // scrolls.
    ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("tuile:4")) && f.item(QStringLiteral("tuile:4"))->isVisible(); }));
    QTest::qWait(100);
    cliquer(f, f.item(QStringLiteral("tuile:4")));
    // Nothing is expected to happen, so the test allows time for a navigation and then checks that
    // the route is unchanged.
    QTest::qWait(200);
    EXPECT_EQ(TorvRouteur::instance()->emplacement(), QStringLiteral("/history"));

    FenetreQml etroite(scene(430));
    ASSERT_TRUE(etroite.ok()) << etroite.erreurs().toStdString();
    ASSERT_TRUE(attendreQue([&] { return etroite.item(QStringLiteral("tuile:1")) != nullptr; }, 15000));
    // The same history at 430 px: the tile must change its layout from the width alone.
    EXPECT_FALSE(etroite.item(QStringLiteral("tuile:1"))->property("large").toBool());
    QTest::qWait(300);
    enregistrerCapture(capturerFenetre(etroite.fenetre()), QStringLiteral("historique_etroit"));
}

// A profile that watched nothing: the empty state, whose button goes to the films.
TEST_F(PageDeLHistorique, EtatVideEtSonBouton)
{
    activer(3);
    for (const char *langue : {"en", "fr"}) {
        SCOPED_TRACE(langue);
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(langue), QStringLiteral("auto"));
        // The previous pass ended on "/movies"; without this the second language would pass its
        // last check without a click.
        TorvRouteur::instance()->go(QStringLiteral("/history"));
        FenetreQml f(scene());
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("historiqueVide"))->isVisible(); }, 15000));
        EXPECT_EQ(f.item(QStringLiteral("historiqueVide"))->property("titre").toString(),
                  QLatin1String(langue) == u"fr" ? QStringLiteral("Aucun visionnage pour l'instant.")
                                                 : QStringLiteral("Nothing watched yet."));
        // The header shows no count beside the empty state.
        EXPECT_EQ(f.item(QStringLiteral("teteDeLHistorique"))->property("fait").toString(), QString());
        QTest::qWait(300);
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("historique_vide_%1").arg(QLatin1String(langue)));
        // Awaited separately from the empty state, since cliquer() needs an existing item.
        ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("parcourirLesFilms")) != nullptr; }));
        cliquer(f, f.item(QStringLiteral("parcourirLesFilms")));
        EXPECT_TRUE(attendreQue([] { return TorvRouteur::instance()->emplacement() == QStringLiteral("/movies"); }))
            << TorvRouteur::instance()->emplacement().toStdString();
    }
}
