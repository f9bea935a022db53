// labels: ui db
// The films tab in a real window over a real container, catalogue file and
// "torv-fond" worker: six columns of 172.33 px at 1200 px in the whole
// catalogue, the grid title and count in French and English, and the empty
// state with its search button, with a real click.
#include "app/conteneur_de_l_application.h"
#include "app/suite_du_demarrage.h"
#include "app/redirection.h"
#include "app/reglages_interface.h"
#include "app/router.h"
#include "core/db.h"
#include "data/etat/controleur_import.h"
#include "data/etat/entrees.h"
#include "design/polices.h"
#include "features/browse/controleur_du_parcours.h"
#include "support/capture_gui.h"
#include "support/dossier_temporaire.h"
#include "support/fenetre_qml_gui.h"
#include "support/oeuvres_de_test.h"
#include "support/scene_du_salon_gui.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QTest>
#include <gtest/gtest.h>

#include <set>

using namespace quelso;
using namespace quelso::test;

namespace {

// Fixture for the films page. A test calls preparer() with the size of its catalogue, opens a
// window on scene(), then works through object names and the properties of the page's controller,
// which it handles as a plain QObject. The interface settings, the router, the redirection
// conditions and the current container are global, so TearDown puts them back for the next test.
// The windows are locals of the test bodies and are gone before TearDown closes the container they
// read from.
class PageDesFilms : public DossierTemporaire {
protected:
    static void SetUpTestSuite() { enregistrerPolices(); }
    // Called by each test rather than from SetUp because the catalogue size differs: 60 films, or
    // 0 for the empty state. The rows are committed before the container is created, so whatever
    // it starts finds a complete file.
    void preparer(int films)
    {
        ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
        TorvRouteur::instance()->recommencer();
        db_ = TorvDb::open(chemin());
        Connexion &c = db_->connexion();
        ajouterSource(c, 1);
        c.executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (1, 'Lea', 0);"));
        // One transaction around the inserts; otherwise SQLite would commit each film on its own.
        c.executer(QStringLiteral("BEGIN;"));
        // The dates are a minute apart, so sorting by date has no ties and the last film is the
        // newest. Ratings run from 5.0 to 8.9 and start again at film 40; years run from 1990 to
        // 2019 and start again at film 30. Keys are padded ("film 007") so that their text order
        // is also their numeric order.
        for (int i = 0; i < films; ++i)
            ajouterFilm(c, {.groupKey = QStringLiteral("film %1").arg(i, 3, 10, QLatin1Char('0')),
                            .addedTs = 1'700'000'000 + i * 60,
                            .rating = 5.0 + (i % 40) / 10.0,
                            .cleanName = QStringLiteral("Film numéro %1").arg(i),
                            .year = 1990 + i % 30});
        c.executer(QStringLiteral("COMMIT;"));
        // The container gets a raw pointer to the database while db_ keeps the ownership, hence
        // the closing order in TearDown.
        creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteur_);
        // Profile id 1 appears in three places that must agree: the inserted row, idProfilActif
        // here and the Profile given to the container below.
        ConditionsDeRedirection::definirEnMemoire({.sourcesPresentes = true, .chargementTermine = true,
                                                   .profilEntre = true, .profilEnfant = false, .idProfilActif = 1});
        Profile lea;
        lea.id = 1;
        lea.name = QStringLiteral("Lea");
        // Has to follow creerLeConteneur(), since it writes into the current container.
        conteneurCourant()->poser(activeProfileProvider, std::optional<Profile>(lea));
    }
    void TearDown() override
    {
        ConditionsDeRedirection::installer(nullptr);
        // Before db_.reset(): the container still holds the raw pointer it was given in
        // preparer().
        fermerLeConteneur();
        db_.reset();
        ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
        TorvRouteur::instance()->recommencer();
    }
    // The object name "films" is the one controleur() looks up, and the 1200 px width is what the
    // column figures of the first test rest on.
    static QByteArray scene() { return sceneDuSalon("MoviesPage { objectName: \"films\"; anchors.fill: parent }", 1200, 860); }
    static QObject *controleur(FenetreQml &f)
    {
        // The page item is used without a null check, so call this only once f.ok() has been
        // asserted. The result is null if the property holds no QObject, which some tests assert
        // on.
        return f.item(QStringLiteral("films"))->property("controleur").value<QObject *>();
    }
    // The distinct x of the grid's cells on its first line.
    static std::set<int> colonnes(FenetreQml &f)
    {
        // A set, so cells of several lines that share an x count once and its size is the number
        // of columns. Positions are rounded to whole pixels to keep tiny layout fractions from
        // splitting a column.
        std::set<int> xs;
        auto *grille = f.item(QStringLiteral("grilleDuParcours"));
        auto *contenu = grille->property("contentItem").value<QQuickItem *>();
        // The content item can hold more than cells. The width test lets the cells of about 186 px
        // through and drops empty items and those of 400 px or more. The vertical limit follows
        // originY because the origin of a grid's content is not necessarily 0.
        for (QQuickItem *cellule : contenu->childItems())
            if (cellule->isVisible() && cellule->y() < 10 + grille->property("originY").toDouble() + 400
                && cellule->width() > 0 && cellule->width() < 400)
                xs.insert(int(std::round(cellule->mapToScene(QPointF(0, 0)).x())));
        return xs;
    }

    // Whether the focus is on `nom` or inside it.
    static bool focusSur(FenetreQml &f, const QString &nom)
    {
        // Climbs the visual parents because the item with the active focus may be an inner one,
        // while the tests name the card, chip or row around it. With no focus at all the loop does
        // not run and the answer is false.
        for (QQuickItem *i = f.focus(); i; i = i->parentItem())
            if (i->objectName() == nom)
                return true;
        return false;
    }
    // Text for failure messages: the nearest named item around the focus. "(rien)" means either no
    // focus or no named parent.
    static QString nomDuFocus(FenetreQml &f)
    {
        for (QQuickItem *i = f.focus(); i; i = i->parentItem())
            if (!i->objectName().isEmpty())
                return i->objectName();
        return QStringLiteral("(rien)");
    }

    // The container is created with this engine; as a member it is still alive when TearDown
    // closes the container.
    QQmlEngine moteur_;
    std::unique_ptr<TorvDb> db_;
};

// Each language opens a new window over the same container, so anything changed in the container
// during the first pass has to be put back before the second.
TEST_F(PageDesFilms, ToutLeCatalogueEnSixColonnes)
{
    preparer(60);
    struct Cas {
        const char *langue, *titre, *compte, *majEnCours;
    } cas[] = {{"fr", "Tout le catalogue", "60 titres chargés", "mise à jour…"},
               {"en", "Whole catalogue", "60 titles loaded", "updating…"}};
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.langue);
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(c.langue), QStringLiteral("auto"));
        FenetreQml f(scene());
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        QObject *ctl = controleur(f);
        ASSERT_TRUE(ctl);
        // Called by name because the controller is only known as a QObject here.
        QMetaObject::invokeMethod(ctl, "choisirMode", Q_ARG(QString, QStringLiteral("tout")));
        // Waits for all 60 cards, not just the first ones: the expected count line says 60 loaded
        // titles and is checked without a further wait.
        ASSERT_TRUE(attendreQue([&] { return qvariant_cast<QList<CarteDuParcours>>(ctl->property("items")).size() == 60; }, 15000));
        QQuickItem *titre = f.item(QStringLiteral("titreDeGrille"));
        ASSERT_TRUE(titre);
        // fromUtf8 because the expected texts contain characters such as "é" and "…", which take
        // several bytes; the language codes are plain ASCII and can go through fromLatin1.
        EXPECT_EQ(titre->property("titre").toString(), QString::fromUtf8(c.titre));
        EXPECT_EQ(titre->property("kicker").toString(), QString::fromUtf8(c.compte));
        // While an import runs the count gives way to the update line.
        conteneurCourant()->poser(importStateProvider, ImportState{.running = true});
        EXPECT_TRUE(attendreQue([&] { return titre->property("kicker").toString() == QString::fromUtf8(c.majEnCours); }))
            << titre->property("kicker").toString().toStdString();
        // Back to the default state: the count must return, and the next language must not start
        // with an import still marked as running.
        conteneurCourant()->poser(importStateProvider, ImportState{});
        EXPECT_TRUE(attendreQue([&] { return titre->property("kicker").toString() == QString::fromUtf8(c.compte); }));
        // Cells are built over several frames, so the number of columns is awaited rather than
        // read once.
        ASSERT_TRUE(attendreQue([&] { return colonnes(f).size() == 6; }, 10000)) << colonnes(f).size();
        auto *grille = f.item(QStringLiteral("grilleDuParcours"));
        // The cell includes its 14 px gap. With the 48 px margins, 1200 - 96 leaves 1104 px, and
        // six cards with five gaps fill it: 6 x 172.333 + 5 x 14 = 1104.
        EXPECT_NEAR(grille->property("cellWidth").toDouble(), 172.333 + 14, 0.01);
        EXPECT_NEAR(grille->property("cellHeight").toDouble(), 302.5 + 18, 0.01);
        // Leaves the window time to settle before the picture is taken.
        QTest::qWait(300);
        const QImage image = capturerFenetre(f.fenetre());
        enregistrerCapture(image, QStringLiteral("films_tout_%1").arg(QString::fromLatin1(c.langue)));
        // The first cell starts at the page margin.
        EXPECT_EQ(*colonnes(f).begin(), 48);
    }
}

// The source and the profile exist but there is no film, so the page has finished reading and
// found nothing.
TEST_F(PageDesFilms, CatalogueVideEtRecherche)
{
    preparer(0);
    struct Cas {
        const char *langue, *titre, *bouton;
    } cas[] = {{"fr", "Aucun titre", "Rechercher"}, {"en", "Nothing here", "Search"}};
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.langue);
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(c.langue), QStringLiteral("auto"));
        FenetreQml f(scene());
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        QQuickItem *vide = f.item(QStringLiteral("etatVide"));
        ASSERT_TRUE(vide);
        // The empty state item exists from the start; only its visibility tells that the read has
        // ended without titles.
        ASSERT_TRUE(attendreQue([&] { return vide->isVisible(); }, 15000));
        EXPECT_EQ(vide->property("titre").toString(), QString::fromUtf8(c.titre));
        EXPECT_FALSE(f.item(QStringLiteral("titreDeGrille"))->isVisible());
        QTest::qWait(300);
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("films_vide_%1").arg(QString::fromLatin1(c.langue)));
        QQuickItem *bouton = f.item(QStringLiteral("boutonRechercher"));
        ASSERT_TRUE(bouton);
        // A real mouse event at the centre of the button, in window coordinates, so a button that
        // is covered or misplaced fails the test.
        QTest::mouseClick(f.fenetre(), Qt::LeftButton, {},
                          bouton->mapToScene(QPointF(bouton->width() / 2, bouton->height() / 2)).toPoint());
        EXPECT_TRUE(attendreQue([&] { return TorvRouteur::instance()->chemin() == QStringLiteral("/search"); }, 5000))
            << TorvRouteur::instance()->chemin().toStdString();
        // Without this the second language would start on "/search" and its check would pass
        // without the click having any effect.
        TorvRouteur::instance()->recommencer();
    }
}

// Walks the focus with real key presses between the chips bar and the grid, first at rest, then
// with the bar scrolled out of view.
TEST_F(PageDesFilms, FlechesEntrePastillesEtGrille)
{
    preparer(60);
    FenetreQml f(scene());
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    QObject *ctl = controleur(f);
    QMetaObject::invokeMethod(ctl, "choisirMode", Q_ARG(QString, QStringLiteral("tout")));
    // Card 7 is on the second line, the furthest the walk goes; once it exists the first line is
    // built too.
    ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("carteDeGrille:7")) != nullptr; }, 15000));
    QQuickItem *top = f.item(QStringLiteral("pastille:top100"));
    ASSERT_TRUE(top);
    top->forceActiveFocus();
    ASSERT_TRUE(focusSur(f, QStringLiteral("pastille:top100")));

    // Down from the chips lands on the grid's first line; the arrows then walk
    // the grid; Up from the second line goes to the first, and from the first
    // to the chip that last had the focus.
    struct Pas {
        // With six columns, Down from card 1 leads to card 7 (1 + 6) and Up leads back. Entering
        // the grid from "news" gives card 0 again, not card 1 where the grid was left, whereas
        // leaving it upwards does remember the chip.
        int touche;
        const char *attendu;
    } pas[] = {{Qt::Key_Down, "carteDeGrille:0"}, {Qt::Key_Right, "carteDeGrille:1"},
               {Qt::Key_Down, "carteDeGrille:7"}, {Qt::Key_Up, "carteDeGrille:1"},
               {Qt::Key_Up, "pastille:top100"},   {Qt::Key_Left, "pastille:news"},
               {Qt::Key_Down, "carteDeGrille:0"}, {Qt::Key_Up, "pastille:news"}};
    // Each step starts from where the previous one left the focus, so the order of the table
    // matters and the first failing step is the one to look at.
    for (const Pas &p : pas) {
        SCOPED_TRACE(p.attendu);
        f.taper(p.touche);
        EXPECT_TRUE(attendreQue([&] { return focusSur(f, QString::fromLatin1(p.attendu)); }, 5000))
            << nomDuFocus(f).toStdString();
    }

    // The chips bar scrolled just out of view (still built): Up from the first line reaches it.
    auto *grille = f.item(QStringLiteral("grilleDuParcours"));
    auto *barre = f.item(QStringLiteral("barreDePastilles"));
    // The walk ended on "news", so that is the chip the last Up has to find again.
    f.taper(Qt::Key_Down);
    ASSERT_TRUE(attendreQue([&] { return focusSur(f, QStringLiteral("carteDeGrille:0")); }, 5000));
    // The bottom of the bar in the coordinates of the grid's content, the same system as contentY.
    const double basDeLaBarre = barre->mapToItem(grille->property("contentItem").value<QQuickItem *>(),
                                                 QPointF(0, barre->height())).y();
    // Puts the bottom of the bar 4 px above the top of the grid's view: just out of sight, but
    // close enough to remain built.
    grille->setProperty("contentY", basDeLaBarre + 4);
    ASSERT_TRUE(attendreQue([&] { return barre->mapToScene(QPointF(0, barre->height())).y() < 0; }));
    f.taper(Qt::Key_Up);
    EXPECT_TRUE(attendreQue([&] { return focusSur(f, QStringLiteral("pastille:news")); }, 5000)) << nomDuFocus(f).toStdString();
}

// An arrow pressed while the rows are still plaques must not be lost or act on a half-built page:
// it releases the rows first and moves the focus afterwards.
TEST_F(PageDesFilms, FlecheRejoueeApresLesPlaques)
{
    preparer(60);
    FenetreQml f(scene());
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    QObject *ctl = controleur(f);
    // The rows wait for the budget: they show plaques until an arrow comes.
    auto *etat = ctl->property("etat").value<QObject *>();
    auto *budget = etat->property("budget").value<QObject *>();
    // Suspended before the rows have their data, so that they queue up instead of being built
    // while the test gets ready.
    QMetaObject::invokeMethod(budget, "suspendre");
    // Once the top items are there, the data has arrived and only the budget holds the rows back.
    ASSERT_TRUE(attendreQue([&] { return !qvariant_cast<QList<CarteDuParcours>>(ctl->property("topItems")).isEmpty(); }, 15000));
    ASSERT_TRUE(attendreQue([&] { return budget->property("enAttente").toBool(); }, 5000));
    QQuickItem *news = f.item(QStringLiteral("pastille:news"));
    news->forceActiveFocus();
    QTest::qWait(100);
    // Checked again after the wait: giving the focus to a chip must not release the rows,
    // otherwise the key press below would prove nothing.
    ASSERT_TRUE(budget->property("enAttente").toBool());

    // The press alone, delivered at once: no event runs before the checks. A
    // tap lets events run after the press, and building the granted rows can
    // take the two frames the replay waits for.
    QKeyEvent appui(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    // sendEvent delivers the event before it returns, unlike a posted one, so the checks below see
    // the state right after the press.
    QCoreApplication::sendEvent(f.fenetre(), &appui);
    // Consumed: the rows are granted at once, the focus has not moved yet.
    EXPECT_FALSE(budget->property("enAttente").toBool());
    EXPECT_TRUE(focusSur(f, QStringLiteral("pastille:news")));
    QKeyEvent relache(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(f.fenetre(), &relache);
    // A frame later the arrow acts on the complete first row.
    EXPECT_TRUE(attendreQue([&] { return !focusSur(f, QStringLiteral("pastille:news")); }, 5000));
    // focusSur() also accepts an item inside the row, so this holds whichever of its tiles took
    // the focus.
    EXPECT_TRUE(focusSur(f, QStringLiteral("ligne:top"))) << nomDuFocus(f).toStdString();
    QTest::qWait(200);
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("films_nouveautes_fr"));
}

// The heading announces new titles only while the grid is sorted by date added and unfiltered;
// each change is made alone to show that it is enough to switch the heading.
TEST_F(PageDesFilms, LeTitreDeLaGrilleDesNouveautesSuitLeTriEtLesFiltres)
{
    preparer(60);
    struct Cas {
        const char *langue, *nouveautes, *tout;
    } cas[] = {{"fr", "Nouveautés sur QUELSO", "Tout le catalogue"}, {"en", "New on QUELSO", "Whole catalogue"}};
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.langue);
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(c.langue), QStringLiteral("auto"));
        FenetreQml f(scene());
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        QObject *ctl = controleur(f);
        ASSERT_TRUE(ctl);
        QQuickItem *titre = nullptr;
        // The assignment inside the condition keeps the item found, so titre is set as soon as the
        // wait succeeds.
        ASSERT_TRUE(attendreQue([&] { return (titre = f.item(QStringLiteral("titreDeGrille"))) != nullptr; }, 15000));
        const auto titreVu = [&] { return titre->property("titre").toString(); };
        EXPECT_TRUE(attendreQue([&] { return titreVu() == QString::fromUtf8(c.nouveautes); })) << titreVu().toStdString();
        // A-Z is no longer what is new.
        QMetaObject::invokeMethod(ctl, "choisirTri", Q_ARG(QString, QStringLiteral("clean_name ASC")));
        EXPECT_TRUE(attendreQue([&] { return titreVu() == QString::fromUtf8(c.tout); }, 15000)) << titreVu().toStdString();
        // Back to the first sort before the filter is tried; otherwise the heading would already
        // read as the whole catalogue and the filter check would pass by itself.
        QMetaObject::invokeMethod(ctl, "choisirTri", Q_ARG(QString, QStringLiteral("added_ts DESC")));
        EXPECT_TRUE(attendreQue([&] { return titreVu() == QString::fromUtf8(c.nouveautes); }, 15000));
        // Nor is the newest in 4K only.
        QMetaObject::invokeMethod(ctl, "choisirFiltres", Q_ARG(QString, QStringLiteral("quatreK")),
                                  Q_ARG(QString, QStringLiteral("toutes")));
        EXPECT_TRUE(attendreQue([&] { return titreVu() == QString::fromUtf8(c.tout); }, 15000)) << titreVu().toStdString();
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("films_tri_filtre_%1").arg(QString::fromLatin1(c.langue)));
    }
}

TEST_F(PageDesFilms, LesRangeesResistentAuxRelecturesDeLaGrille)
{
    preparer(60);
    FenetreQml f(scene());
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    QObject *ctl = controleur(f);
    ASSERT_TRUE(attendreQue([&] { return f.item(QStringLiteral("ligne:top")) != nullptr; }, 15000));
    // A QPointer turns null when its item is destroyed, which shows whether the row was rebuilt
    // during the reads below.
    QPointer<QQuickItem> ligne = f.item(QStringLiteral("ligne:top"));
    // Noted before the sort, so a higher value later proves that the grid has really been read
    // again.
    const int revision = ctl->property("revisionGrille").toInt();
    // Another sort reads the grid again; a poster wave and a watched mark rebuild the grid's cards.
    QMetaObject::invokeMethod(ctl, "choisirTri", Q_ARG(QString, QStringLiteral("clean_name ASC")));
    ASSERT_TRUE(attendreQue([&] { return ctl->property("revisionGrille").toInt() > revision; }, 15000));
    conteneurCourant()->poser(vagueAffichesProvider, VagueAffiches{.numero = 7, .cles = {QStringLiteral("autre")}});
    // A fixed wait, since the test expects nothing to happen and so has no condition to wait for.
    QTest::qWait(300);
    EXPECT_TRUE(ligne);
    // Complements the check above: an old row still alive beside a new one of the same name would
    // pass the first check and could fail this one.
    EXPECT_EQ(f.item(QStringLiteral("ligne:top")), ligne.data());
}

} // namespace
