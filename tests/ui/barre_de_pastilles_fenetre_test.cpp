// labels: ui db
// The films tab's chips bar, sort menu, filter sheets and browse sheet in a
// real window over a real catalogue file and "torv-fond" worker, with real
// keys (arrows, Return, Escape) and mouse clicks, in French and English,
// with screenshots.
#include "app/conteneur_de_l_application.h"
#include "app/couches.h"
#include "app/suite_du_demarrage.h"
#include "app/redirection.h"
#include "app/reglages_interface.h"
#include "app/router.h"
#include "core/db.h"
#include "data/etat/entrees.h"
#include "data/repo/repo.h"
#include "design/polices.h"
#include "features/browse/controleur_du_parcours.h"
#include "features/browse/parcours_types.h"
#include "support/capture_gui.h"
#include "support/dossier_temporaire.h"
#include "support/fenetre_qml_gui.h"
#include "support/oeuvres_de_test.h"
#include "support/scene_du_salon_gui.h"

#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

const QStringList kGenres{u"Drame"_qs, u"Action"_qs, u"Comédie"_qs, u"Horreur"_qs, u"Thriller"_qs};

class BarreDesFilms : public DossierTemporaire {
protected:
    static void SetUpTestSuite() { enregistrerPolices(); }
    // `avecFiches` false: a panel's catalogue before any metadata, its shelves
    // named as panels write them.
    void preparer(bool categorieMasquee = false, bool avecFiches = true)
    {
        avecFiches_ = avecFiches;
        ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
        TorvRouteur::instance()->recommencer();
        db_ = TorvDb::open(chemin());
        Connexion &c = db_->connexion();
        ajouterSource(c, 1);
        c.executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (1, 'Lea', 0);"));
        ajouterCategorie(c, 1, QStringLiteral("vod"), QStringLiteral("10"),
                         avecFiches ? QStringLiteral("Cinéma français") : QStringLiteral("|FR| CINÉMA FRANÇAIS"));
        ajouterCategorie(c, 1, QStringLiteral("vod"), QStringLiteral("11"),
                         avecFiches ? QStringLiteral("Films d'action") : QStringLiteral("VOSTFR"));
        ajouterCategorie(c, 1, QStringLiteral("vod"), QStringLiteral("12"),
                         avecFiches ? QStringLiteral("Caché") : QStringLiteral("FR| FILMS D'ACTION"));
        if (categorieMasquee)
            masquerCategorie(c, 1, QStringLiteral("vod"), QStringLiteral("12"));
        c.executer(QStringLiteral("BEGIN;"));
        for (int i = 0; i < 40; ++i) {
            const QString cle = QStringLiteral("film %1").arg(i, 2, 10, QLatin1Char('0'));
            ajouterFilm(c, {.groupKey = cle,
                            .addedTs = 1'700'000'000 + i * 60,
                            .catId = i >= 30                ? QStringLiteral("11")
                                     : !avecFiches && i >= 20 ? QStringLiteral("12")
                                                              : QStringLiteral("10"),
                            .rating = 5.0 + (i % 40) / 10.0,
                            .cleanName = QStringLiteral("Film numéro %1").arg(i),
                            .year = 1990 + i % 30});
            // The first genres are the most frequent; the last ten films have none.
            if (avecFiches && i < 30) {
                QStringList genres;
                for (int g = 0; g < kGenres.size(); ++g)
                    if (i % (g + 1) == 0)
                        genres << QStringLiteral("\"%1\"").arg(kGenres[g]);
                ajouterFiche(c, {.groupKey = cle, .tmdbId = 1000 + i, .title = cle,
                                 .genres = QStringLiteral("[%1]").arg(genres.join(QLatin1Char(',')))});
            }
        }
        c.executer(QStringLiteral("COMMIT;"));
        creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteur_);
        ConditionsDeRedirection::definirEnMemoire({.sourcesPresentes = true, .chargementTermine = true,
                                                   .profilEntre = true, .profilEnfant = false, .idProfilActif = 1});
        conteneurCourant()->poser(activeProfileProvider, std::optional<Profile>(Profile{.id = 1, .name = u"Lea"_qs}));
    }
    void TearDown() override
    {
        fenetre_.reset();
        ConditionsDeRedirection::installer(nullptr);
        fermerLeConteneur();
        db_.reset();
        ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
        TorvRouteur::instance()->recommencer();
    }
    // The films tab in a window of that width, once its genres are in.
    void ouvrir(const char *langue, int largeur = 1280)
    {
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(langue), QStringLiteral("auto"));
        fenetre_.reset();
        fenetre_ = std::make_unique<FenetreQml>(
            sceneDuSalon("MoviesPage { objectName: \"films\"; anchors.fill: parent }", largeur, 800));
        ASSERT_TRUE(fenetre_->ok()) << fenetre_->erreurs().toStdString();
        ctl_ = fenetre_->item(QStringLiteral("films"))->property("controleur").value<QObject *>();
        ASSERT_TRUE(ctl_);
        const qsizetype genres = avecFiches_ ? kGenres.size() : 0;
        ASSERT_TRUE(attendreQue([&] { return ctl_->property("genres").toStringList().size() == genres; }, 15000))
            << ctl_->property("genres").toStringList().join(u',').toStdString();
        ASSERT_TRUE(attendreQue([&] { return !qvariant_cast<QList<CarteDuParcours>>(ctl_->property("items")).isEmpty(); }, 15000));
    }
    QQuickItem *item(const QString &nom) const { return fenetre_->item(nom); }
    QString prop(const char *nom) const { return ctl_->property(nom).toString(); }
    bool avecFiches_ = true;
    bool focusSur(const QString &nom) const
    {
        for (QQuickItem *i = fenetre_->focus(); i; i = i->parentItem())
            if (i->objectName() == nom)
                return true;
        return false;
    }
    QString nomDuFocus() const
    {
        for (QQuickItem *i = fenetre_->focus(); i; i = i->parentItem())
            if (!i->objectName().isEmpty())
                return i->objectName();
        return QStringLiteral("(rien)");
    }
    void cliquer(QQuickItem *i)
    {
        ASSERT_TRUE(i);
        QTest::mouseClick(fenetre_->fenetre(), Qt::LeftButton, {},
                          i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint());
    }
    // The text of the named item's first Text child called `nom`.
    static QString texte(QQuickItem *i, const QString &nom = QStringLiteral("libelle"))
    {
        if (!i)
            return {};
        if (i->objectName() == nom)
            return i->property("text").toString();
        for (QQuickItem *enfant : i->childItems())
            if (QString t = texte(enfant, nom); !t.isNull())
                return t;
        return {};
    }
    void capturer(const QString &nom)
    {
        QTest::qWait(350);
        enregistrerCapture(capturerFenetre(fenetre_->fenetre()), nom);
    }
    bool sansFeuille() const { return TorvCouches::couchesOuvertes() == 0; }

    QQmlEngine moteur_;
    std::unique_ptr<TorvDb> db_;
    std::unique_ptr<FenetreQml> fenetre_;
    QObject *ctl_ = nullptr;
};

TEST_F(BarreDesFilms, PastillesAuClavierEtALaSouris)
{
    preparer();
    struct Cas {
        const char *langue, *nouveautes, *filtres, *tri;
    } cas[] = {{"fr", "Nouveautés", "Filtres", "Trier · Récents"}, {"en", "New releases", "Filters", "Sort · Recent"}};
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.langue);
        ouvrir(c.langue);
        // 1280 px: labelled chrome pills, top 100 and the five genres inline.
        ASSERT_TRUE(attendreQue([&] { return item(u"pastille:genre:Thriller"_qs) && item(u"pastille:genre:Thriller"_qs)->isVisible(); }));
        EXPECT_EQ(texte(item(u"pastille:news"_qs)), QString::fromUtf8(c.nouveautes));
        EXPECT_TRUE(item(u"pastille:top100"_qs)->isVisible());
        EXPECT_EQ(texte(item(u"pastille:genres"_qs)), u"Genres"_qs);
        EXPECT_EQ(texte(item(u"boutonFiltres"_qs), u"texteDePilule"_qs), QString::fromUtf8(c.filtres));
        EXPECT_EQ(texte(item(u"menuDeTri"_qs), u"texteDePilule"_qs), QString::fromUtf8(c.tri));
        EXPECT_TRUE(item(u"pastille:news"_qs)->property("selectionnee").toBool());
        capturer(QStringLiteral("barre_%1").arg(QString::fromLatin1(c.langue)));

        // Return on a chip reached with the arrows selects it; the sort follows the mode.
        item(u"pastille:news"_qs)->forceActiveFocus();
        fenetre_->taper(Qt::Key_Right);
        ASSERT_TRUE(attendreQue([&] { return focusSur(u"pastille:top100"_qs); })) << nomDuFocus().toStdString();
        fenetre_->taper(Qt::Key_Return);
        ASSERT_TRUE(attendreQue([&] { return prop("mode") == u"top100"; }));
        EXPECT_EQ(prop("tri"), kTriBayes);
        // The new grid does not take the focus from the chip.
        ASSERT_TRUE(attendreQue([&] { return item(u"carteDeGrille:0"_qs) != nullptr; }, 10000));
        QTest::qWait(200);
        EXPECT_TRUE(focusSur(u"pastille:top100"_qs)) << nomDuFocus().toStdString();
        EXPECT_TRUE(attendreQue([&] { return item(u"pastille:top100"_qs)->property("selectionnee").toBool(); }));
        fenetre_->taper(Qt::Key_Right);
        EXPECT_TRUE(attendreQue([&] { return focusSur(u"pastille:genre:Drame"_qs); })) << nomDuFocus().toStdString();

        // Return on a genre chip keeps the focus on it through the new layout.
        fenetre_->taper(Qt::Key_Return);
        ASSERT_TRUE(attendreQue([&] { return prop("genreChoisi") == u"Drame"; }));
        ASSERT_TRUE(attendreQue([&] { return item(u"carteDeGrille:0"_qs) != nullptr; }, 10000));
        QTest::qWait(200);
        EXPECT_TRUE(focusSur(u"pastille:genre:Drame"_qs)) << nomDuFocus().toStdString();
        // A click on an inline genre: that chip is selected, "Genres" is not.
        cliquer(item(u"pastille:genre:Action"_qs));
        ASSERT_TRUE(attendreQue([&] { return prop("mode") == u"genre" && prop("genreChoisi") == u"Action"; }));
        EXPECT_EQ(prop("tri"), kTriRecents);
        EXPECT_TRUE(attendreQue([&] { return item(u"pastille:genre:Action"_qs)->property("selectionnee").toBool(); }));
        EXPECT_FALSE(item(u"pastille:genres"_qs)->property("selectionnee").toBool());
        // Down from the chips goes to the grid, Up comes back to the chip that had the focus.
        ASSERT_TRUE(attendreQue([&] { return item(u"carteDeGrille:0"_qs) != nullptr; }, 10000));
        item(u"pastille:genre:Action"_qs)->forceActiveFocus();
        fenetre_->taper(Qt::Key_Down);
        ASSERT_TRUE(attendreQue([&] { return focusSur(u"carteDeGrille:0"_qs); }, 5000)) << nomDuFocus().toStdString();
        fenetre_->taper(Qt::Key_Up);
        EXPECT_TRUE(attendreQue([&] { return focusSur(u"pastille:genre:Action"_qs); })) << nomDuFocus().toStdString();
        capturer(QStringLiteral("barre_genre_%1").arg(QString::fromLatin1(c.langue)));
        QMetaObject::invokeMethod(ctl_, "choisirMode", Q_ARG(QString, u"news"_qs));
    }
}

TEST_F(BarreDesFilms, MenuDeTri)
{
    preparer();
    ouvrir("fr");
    QQuickItem *menu = item(u"menuDeTri"_qs);
    ASSERT_TRUE(menu);
    QSignalSpy choisis(menu, SIGNAL(choisi(QString)));
    // A click opens the menu with the current sort checked.
    cliquer(menu);
    ASSERT_TRUE(attendreQue([&] { return item(u"porteeDuMenu"_qs) != nullptr; }));
    ASSERT_TRUE(attendreQue([&] { return item(u"entree2"_qs) != nullptr; }));
    EXPECT_TRUE(item(u"entree0"_qs)->property("coche").toBool());
    EXPECT_FALSE(item(u"entree2"_qs)->property("coche").toBool());
    capturer(u"menu_de_tri_fr"_qs);
    cliquer(item(u"entree2"_qs));
    ASSERT_TRUE(attendreQue([&] { return prop("tri") == kTriAlpha; }));
    EXPECT_EQ(prop("mode"), u"news");
    ASSERT_TRUE(attendreQue([&] { return sansFeuille(); }));
    EXPECT_TRUE(attendreQue([&] { return texte(menu, u"texteDePilule"_qs) == u"Trier · A-Z"; }));

    // From the keyboard: Return opens it, the arrows walk it, Return chooses;
    // the current sort chosen again is still reported.
    menu->forceActiveFocus();
    fenetre_->taper(Qt::Key_Return);
    ASSERT_TRUE(attendreQue([&] { return item(u"entree2"_qs) != nullptr; }));
    EXPECT_TRUE(item(u"entree2"_qs)->property("coche").toBool());
    item(u"entree2"_qs)->forceActiveFocus();
    fenetre_->taper(Qt::Key_Return);
    ASSERT_TRUE(attendreQue([&] { return choisis.size() == 2; }));
    EXPECT_EQ(choisis.at(1).at(0).toString(), kTriAlpha);
    ASSERT_TRUE(attendreQue([&] { return sansFeuille(); }));
    // Escape closes it without a choice.
    menu->forceActiveFocus();
    fenetre_->taper(Qt::Key_Return);
    ASSERT_TRUE(attendreQue([&] { return item(u"entree1"_qs) != nullptr; }));
    fenetre_->taper(Qt::Key_Escape);
    ASSERT_TRUE(attendreQue([&] { return sansFeuille(); }));
    EXPECT_EQ(choisis.size(), 2);
    EXPECT_EQ(prop("tri"), kTriAlpha);
}

TEST_F(BarreDesFilms, FeuilleDesFiltres)
{
    preparer();
    for (const char *langue : {"fr", "en"}) {
        SCOPED_TRACE(langue);
        ouvrir(langue);
        const bool fr = QString::fromLatin1(langue) == u"fr";
        QQuickItem *bouton = item(u"boutonFiltres"_qs);
        cliquer(bouton);
        ASSERT_TRUE(attendreQue([&] { return item(u"panneauFiltres"_qs) != nullptr; }));
        // The wide windows' filter sheet: no sort group, the focus on the current quality.
        EXPECT_EQ(item(u"tri:added_ts DESC"_qs), nullptr);
        ASSERT_TRUE(attendreQue([&] { return focusSur(u"qualite:toutes"_qs); })) << nomDuFocus().toStdString();
        fenetre_->taper(Qt::Key_Down);
        ASSERT_TRUE(attendreQue([&] { return focusSur(u"qualite:quatreK"_qs); })) << nomDuFocus().toStdString();
        fenetre_->taper(Qt::Key_Return);
        // Applied at once, both filters together; the sheet stays open.
        ASSERT_TRUE(attendreQue([&] { return prop("qualite") == u"quatreK"; }));
        EXPECT_EQ(prop("version"), u"toutes");
        EXPECT_TRUE(item(u"qualite:quatreK"_qs)->property("selectionnee").toBool());
        cliquer(item(u"version:doublee"_qs));
        ASSERT_TRUE(attendreQue([&] { return prop("version") == u"doublee"; }));
        EXPECT_EQ(prop("qualite"), u"quatreK");
        EXPECT_TRUE(item(u"panneauFiltres"_qs) != nullptr);
        EXPECT_TRUE(attendreQue([&] {
            return texte(bouton, u"texteDePilule"_qs) == (fr ? u"Filtres · 2"_qs : u"Filters · 2"_qs);
        }));
        capturer(QStringLiteral("feuille_filtres_%1").arg(QString::fromLatin1(langue)));
        // Clear all (below the fold: reached with the keys) resets both filters.
        item(u"version:sousTitree"_qs)->forceActiveFocus();
        fenetre_->taper(Qt::Key_Down);
        ASSERT_TRUE(attendreQue([&] { return focusSur(u"toutEffacer"_qs); })) << nomDuFocus().toStdString();
        fenetre_->taper(Qt::Key_Return);
        ASSERT_TRUE(attendreQue([&] { return prop("qualite") == u"toutes" && prop("version") == u"toutes"; }));
        EXPECT_TRUE(item(u"qualite:toutes"_qs)->property("selectionnee").toBool());
        // Pressed again with nothing set, it still applies (toutes, toutes).
        QSignalSpy appliques(item(u"panneauFiltres"_qs), SIGNAL(appliquer(QString,QString)));
        fenetre_->taper(Qt::Key_Return);
        ASSERT_EQ(appliques.size(), 1);
        EXPECT_EQ(appliques.at(0).at(0).toString(), u"toutes"_qs);
        EXPECT_EQ(appliques.at(0).at(1).toString(), u"toutes"_qs);
        fenetre_->taper(Qt::Key_Escape);
        ASSERT_TRUE(attendreQue([&] { return sansFeuille(); }));
    }

    // French only: the note stands in for the version rows; a version set earlier still counts.
    QMetaObject::invokeMethod(ctl_, "choisirFiltres", Q_ARG(QString, u"toutes"_qs), Q_ARG(QString, u"sousTitree"_qs));
    conteneurCourant()->lire(repoProvider).poserFrenchOnly(true);
    ouvrir("fr");
    QMetaObject::invokeMethod(ctl_, "choisirFiltres", Q_ARG(QString, u"toutes"_qs), Q_ARG(QString, u"sousTitree"_qs));
    ASSERT_TRUE(attendreQue([&] { return texte(item(u"boutonFiltres"_qs), u"texteDePilule"_qs) == u"Filtres · 1"; }));
    cliquer(item(u"boutonFiltres"_qs));
    ASSERT_TRUE(attendreQue([&] { return item(u"panneauFiltres"_qs) != nullptr; }));
    QQuickItem *note = item(u"noteFrancaisSeul"_qs);
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->property("text").toString(),
              u"Le filtre « Français uniquement » est tenu dans Réglages › Contenu"_qs);
    EXPECT_EQ(item(u"version:doublee"_qs), nullptr);
    capturer(u"feuille_filtres_francais_seul_fr"_qs);
    fenetre_->taper(Qt::Key_Escape);
    ASSERT_TRUE(attendreQue([&] { return sansFeuille(); }));
    conteneurCourant()->lire(repoProvider).poserFrenchOnly(false);
}

TEST_F(BarreDesFilms, FenetreEtroite)
{
    preparer();
    ouvrir("fr", 540);
    // One compact "sort and filter" button; no sort menu.
    QQuickItem *bouton = item(u"boutonTriEtFiltres"_qs);
    ASSERT_TRUE(bouton);
    EXPECT_FALSE(item(u"menuDeTri"_qs)->isVisible());
    EXPECT_EQ(bouton->property("libelleSemantique").toString(), u"Trier et filtrer"_qs);
    EXPECT_EQ(bouton->property("texteDePilule").toString(), QString());
    capturer(u"barre_etroite_fr"_qs);
    bouton->forceActiveFocus();
    fenetre_->taper(Qt::Key_Return);
    ASSERT_TRUE(attendreQue([&] { return item(u"panneauFiltres"_qs) != nullptr; }));
    // The sort group comes first and takes the focus on the current sort.
    ASSERT_TRUE(attendreQue([&] { return focusSur(u"tri:added_ts DESC"_qs); })) << nomDuFocus().toStdString();
    fenetre_->taper(Qt::Key_Down);
    fenetre_->taper(Qt::Key_Down);
    ASSERT_TRUE(attendreQue([&] { return focusSur(u"tri:clean_name ASC"_qs); })) << nomDuFocus().toStdString();
    fenetre_->taper(Qt::Key_Return);
    ASSERT_TRUE(attendreQue([&] { return prop("tri") == kTriAlpha; }));
    EXPECT_TRUE(item(u"tri:clean_name ASC"_qs)->property("selectionnee").toBool());
    EXPECT_FALSE(item(u"tri:added_ts DESC"_qs)->property("selectionnee").toBool());
    EXPECT_TRUE(item(u"qualite:toutes"_qs)->property("selectionnee").toBool());
    capturer(u"feuille_tri_et_filtres_fr"_qs);
    // Quality chosen here: the compact button shows the count.
    cliquer(item(u"qualite:dolbyVision"_qs));
    ASSERT_TRUE(attendreQue([&] { return prop("qualite") == u"dolbyVision"; }));
    EXPECT_EQ(prop("tri"), kTriAlpha);
    fenetre_->taper(Qt::Key_Escape);
    ASSERT_TRUE(attendreQue([&] { return sansFeuille(); }));
    EXPECT_TRUE(attendreQue([&] { return bouton->property("compte").toInt() == 1 && bouton->property("actif").toBool(); }));
}

TEST_F(BarreDesFilms, FeuilleParcourir)
{
    preparer();
    for (const char *langue : {"fr", "en"}) {
        SCOPED_TRACE(langue);
        const bool fr = QString::fromLatin1(langue) == u"fr";
        ouvrir(langue);
        cliquer(item(u"pastille:genres"_qs));
        ASSERT_TRUE(attendreQue([&] { return item(u"panneauParcourir"_qs) != nullptr; }));
        // In the news: that row is marked and focused; counts shown as "≈ n".
        ASSERT_TRUE(attendreQue([&] { return focusSur(u"rayon:news"_qs); })) << nomDuFocus().toStdString();
        EXPECT_TRUE(item(u"rayon:news"_qs)->property("selectionnee").toBool());
        EXPECT_TRUE(texte(item(u"rayon:tout"_qs), u"compte"_qs).startsWith(u"≈ "));
        EXPECT_TRUE(texte(item(u"rayon:genre:Drame"_qs), u"compte"_qs).startsWith(u"≈ "));
        EXPECT_EQ(texte(item(u"titreDesRayons"_qs), u"texteDuGroupe"_qs),
                  fr ? u"RAYONS DE VOTRE FOURNISSEUR · 2"_qs : u"YOUR PROVIDER'S SHELVES · 2"_qs);
        // 720 px of sheet: a 680 px body, genres in two columns.
        QQuickItem *grille = item(u"grilleDesGenres"_qs);
        EXPECT_EQ(grille->property("columns").toInt(), 2);
        EXPECT_NEAR(item(u"rayon:genre:Drame"_qs)->width(), (grille->width() - 12) / 2, 0.01);
        capturer(QStringLiteral("feuille_parcourir_%1").arg(QString::fromLatin1(langue)));
        // Escape changes nothing.
        fenetre_->taper(Qt::Key_Escape);
        ASSERT_TRUE(attendreQue([&] { return sansFeuille(); }));
        EXPECT_EQ(prop("mode"), u"news");

        // Return on a shelf closes the sheet and shows that shelf; the Genres chip names it.
        item(u"pastille:genres"_qs)->forceActiveFocus();
        fenetre_->taper(Qt::Key_Return);
        ASSERT_TRUE(attendreQue([&] { return item(u"rayon:categorie:11"_qs) != nullptr; }));
        item(u"rayon:categorie:11"_qs)->forceActiveFocus();
        fenetre_->taper(Qt::Key_Return);
        ASSERT_TRUE(attendreQue([&] { return prop("mode") == u"category" && prop("catId") == u"11"; }));
        EXPECT_TRUE(sansFeuille());
        EXPECT_TRUE(attendreQue([&] { return texte(item(u"pastille:genres"_qs)) == u"Films d'action"; }));
        EXPECT_TRUE(item(u"pastille:genres"_qs)->property("selectionnee").toBool());
        // From a shelf, its row is marked but no row takes the first focus.
        cliquer(item(u"pastille:genres"_qs));
        ASSERT_TRUE(attendreQue([&] { return item(u"rayon:categorie:11"_qs) != nullptr; }));
        QTest::qWait(200);
        EXPECT_TRUE(item(u"rayon:categorie:11"_qs)->property("selectionnee").toBool());
        EXPECT_FALSE(nomDuFocus().startsWith(u"rayon:")) << nomDuFocus().toStdString();
        cliquer(item(u"rayon:sansGenre"_qs));
        ASSERT_TRUE(attendreQue([&] { return prop("mode") == u"sansGenre"; }));
        EXPECT_TRUE(attendreQue([&] {
            return texte(item(u"pastille:genres"_qs)) == (fr ? u"Non identifiés"_qs : u"Unidentified"_qs);
        }));
        // From the unidentified works the focus starts on the whole catalogue.
        cliquer(item(u"pastille:genres"_qs));
        ASSERT_TRUE(attendreQue([&] { return focusSur(u"rayon:tout"_qs); })) << nomDuFocus().toStdString();
        EXPECT_TRUE(item(u"rayon:sansGenre"_qs)->property("selectionnee").toBool());
        // A genre row: the genre's grid, its sort back to the newest.
        cliquer(item(u"rayon:genre:Horreur"_qs));
        ASSERT_TRUE(attendreQue([&] { return prop("mode") == u"genre" && prop("genreChoisi") == u"Horreur"; }));
        EXPECT_TRUE(sansFeuille());
        QMetaObject::invokeMethod(ctl_, "choisirMode", Q_ARG(QString, u"news"_qs));
    }
}

// Before any metadata: no genre, so no row of works without one (it would be
// the whole catalogue again); the provider's shelves read as their labels.
TEST_F(BarreDesFilms, FeuilleParcourirAvantToutEnrichissement)
{
    preparer(false, false);
    // The sheet is built from the page's data when it opens: no genre to wait
    // for here, but the shelves.
    const auto rayons = [&] {
        QVariantMap m;
        QMetaObject::invokeMethod(ctl_, "parcourir", Q_RETURN_ARG(QVariantMap, m));
        return qvariant_cast<QList<RayonDuParcours>>(m.value(u"categories"_qs)).size();
    };
    for (const char *langue : {"fr", "en"}) {
        SCOPED_TRACE(langue);
        ouvrir(langue);
        ASSERT_TRUE(attendreQue([&] { return rayons() == 3; }, 15000)) << rayons();
        cliquer(item(u"pastille:genres"_qs));
        ASSERT_TRUE(attendreQue([&] { return item(u"panneauParcourir"_qs) != nullptr; }));
        ASSERT_TRUE(attendreQue([&] { return item(u"rayon:categorie:12"_qs) != nullptr; }));
        EXPECT_TRUE(item(u"rayon:tout"_qs)->isVisible());
        QQuickItem *sansGenre = item(u"rayon:sansGenre"_qs);
        EXPECT_TRUE(!sansGenre || !sansGenre->isVisible());
        EXPECT_EQ(texte(item(u"rayon:categorie:10"_qs)), u"CINÉMA FRANÇAIS"_qs);
        EXPECT_EQ(texte(item(u"rayon:categorie:11"_qs)), u"VOSTFR"_qs);
        EXPECT_EQ(texte(item(u"rayon:categorie:12"_qs)), u"FILMS D'ACTION"_qs);
        EXPECT_EQ(item(u"rayon:categorie:11"_qs)->property("libelle").toString(), u"VOSTFR"_qs);
        EXPECT_EQ(item(u"rayon:categorie:12"_qs)->property("libelle").toString(), u"Films d'Action"_qs);
        capturer(QStringLiteral("feuille_parcourir_sans_fiches_%1").arg(QString::fromLatin1(langue)));
        // A shelf chosen names the grid by its label too.
        cliquer(item(u"rayon:categorie:12"_qs));
        ASSERT_TRUE(attendreQue([&] { return prop("mode") == u"category" && prop("catId") == u"12"; }));
        EXPECT_TRUE(attendreQue([&] { return texte(item(u"pastille:genres"_qs)) == u"Films d'Action"; }))
            << texte(item(u"pastille:genres"_qs)).toStdString();
        QMetaObject::invokeMethod(ctl_, "choisirMode", Q_ARG(QString, u"news"_qs));
    }
}

TEST_F(BarreDesFilms, ComptesIncertainsSansApproximation)
{
    // A hidden category makes the page's counts unreliable.
    preparer(true);
    ouvrir("fr");
    cliquer(item(u"pastille:genres"_qs));
    ASSERT_TRUE(attendreQue([&] { return item(u"panneauParcourir"_qs) != nullptr; }));
    ASSERT_TRUE(attendreQue([&] { return item(u"rayon:genre:Drame"_qs) != nullptr; }));
    for (const QString &nom : {u"rayon:tout"_qs, u"rayon:sansGenre"_qs, u"rayon:genre:Drame"_qs})
        EXPECT_FALSE(item(nom)->property("avecCompte").toBool()) << nom.toStdString();
    EXPECT_EQ(texte(item(u"titreDesRayons"_qs), u"texteDuGroupe"_qs), u"RAYONS DE VOTRE FOURNISSEUR · 2"_qs);
    fenetre_->taper(Qt::Key_Escape);
    ASSERT_TRUE(attendreQue([&] { return sansFeuille(); }));
}

} // namespace
