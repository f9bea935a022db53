// labels: ui db
// The films tab in a real window over a real container, catalogue file and
// "torv-fond" worker: six columns of 172.33 px at 1200 px in the whole
// catalogue, the grid title and count in French and English, and the empty
// state with its search button, with a real click.
#include "app/conteneur_de_l_application.h"
#include "app/demarrage_crochets.h"
#include "app/redirection.h"
#include "app/reglages_interface.h"
#include "app/router.h"
#include "core/db.h"
#include "data/etat/entrees.h"
#include "design/polices.h"
#include "support/capture_gui.h"
#include "support/dossier_temporaire.h"
#include "support/fenetre_qml_gui.h"
#include "support/oeuvres_de_test.h"
#include "support/scene_du_salon_gui.h"

#include <QQmlEngine>
#include <QTest>
#include <gtest/gtest.h>

#include <set>

using namespace quelso;
using namespace quelso::test;

namespace {

class PageDesFilms : public DossierTemporaire {
protected:
    static void SetUpTestSuite() { enregistrerPolices(); }
    void preparer(int films)
    {
        ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
        TorvRouteur::instance()->recommencer();
        db_ = TorvDb::open(chemin());
        Connexion &c = db_->connexion();
        ajouterSource(c, 1);
        c.executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (1, 'Lea', 0);"));
        c.executer(QStringLiteral("BEGIN;"));
        for (int i = 0; i < films; ++i)
            ajouterFilm(c, {.groupKey = QStringLiteral("film %1").arg(i, 3, 10, QLatin1Char('0')),
                            .addedTs = 1'700'000'000 + i * 60,
                            .rating = 5.0 + (i % 40) / 10.0,
                            .cleanName = QStringLiteral("Film numéro %1").arg(i),
                            .year = 1990 + i % 30});
        c.executer(QStringLiteral("COMMIT;"));
        creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteur_);
        ConditionsDeRedirection::definirEnMemoire({.sourcesPresentes = true, .chargementTermine = true,
                                                   .profilEntre = true, .profilEnfant = false, .idProfilActif = 1});
        Profile lea;
        lea.id = 1;
        lea.name = QStringLiteral("Lea");
        conteneurCourant()->poser(activeProfileProvider, std::optional<Profile>(lea));
    }
    void TearDown() override
    {
        ConditionsDeRedirection::installer(nullptr);
        fermerLeConteneur();
        db_.reset();
        ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
        TorvRouteur::instance()->recommencer();
    }
    static QByteArray scene() { return sceneDuSalon("MoviesPage { objectName: \"films\"; anchors.fill: parent }", 1200, 860); }
    static QObject *controleur(FenetreQml &f)
    {
        return f.item(QStringLiteral("films"))->property("controleur").value<QObject *>();
    }
    // The distinct x of the grid's cells on its first line.
    static std::set<int> colonnes(FenetreQml &f)
    {
        std::set<int> xs;
        auto *grille = f.item(QStringLiteral("grilleDuParcours"));
        auto *contenu = grille->property("contentItem").value<QQuickItem *>();
        for (QQuickItem *cellule : contenu->childItems())
            if (cellule->isVisible() && cellule->y() < 10 + grille->property("originY").toDouble() + 400
                && cellule->width() > 0 && cellule->width() < 400)
                xs.insert(int(std::round(cellule->mapToScene(QPointF(0, 0)).x())));
        return xs;
    }

    QQmlEngine moteur_;
    std::unique_ptr<TorvDb> db_;
};

TEST_F(PageDesFilms, ToutLeCatalogueEnSixColonnes)
{
    preparer(60);
    struct Cas {
        const char *langue, *titre, *compte;
    } cas[] = {{"fr", "Tout le catalogue", "60 titres chargés"}, {"en", "Whole catalogue", "60 titles loaded"}};
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.langue);
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(c.langue), QStringLiteral("auto"));
        FenetreQml f(scene());
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        QObject *ctl = controleur(f);
        ASSERT_TRUE(ctl);
        QMetaObject::invokeMethod(ctl, "choisirMode", Q_ARG(QString, QStringLiteral("tout")));
        ASSERT_TRUE(attendreQue([&] { return ctl->property("items").toList().size() == 60; }, 15000));
        QQuickItem *titre = f.item(QStringLiteral("titreDeGrille"));
        ASSERT_TRUE(titre);
        EXPECT_EQ(titre->property("titre").toString(), QString::fromUtf8(c.titre));
        EXPECT_EQ(titre->property("kicker").toString(), QString::fromUtf8(c.compte));
        ASSERT_TRUE(attendreQue([&] { return colonnes(f).size() == 6; }, 10000)) << colonnes(f).size();
        auto *grille = f.item(QStringLiteral("grilleDuParcours"));
        EXPECT_NEAR(grille->property("cellWidth").toDouble(), 172.333 + 14, 0.01);
        EXPECT_NEAR(grille->property("cellHeight").toDouble(), 302.5 + 18, 0.01);
        QTest::qWait(300);
        const QImage image = capturerFenetre(f.fenetre());
        enregistrerCapture(image, QStringLiteral("films_tout_%1").arg(QString::fromLatin1(c.langue)));
        // The first cell starts at the page margin.
        EXPECT_EQ(*colonnes(f).begin(), 48);
    }
}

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
        ASSERT_TRUE(attendreQue([&] { return vide->isVisible(); }, 15000));
        EXPECT_EQ(vide->property("titre").toString(), QString::fromUtf8(c.titre));
        EXPECT_FALSE(f.item(QStringLiteral("titreDeGrille"))->isVisible());
        QTest::qWait(300);
        enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("films_vide_%1").arg(QString::fromLatin1(c.langue)));
        QQuickItem *bouton = f.item(QStringLiteral("boutonRechercher"));
        ASSERT_TRUE(bouton);
        QTest::mouseClick(f.fenetre(), Qt::LeftButton, {},
                          bouton->mapToScene(QPointF(bouton->width() / 2, bouton->height() / 2)).toPoint());
        EXPECT_TRUE(attendreQue([&] { return TorvRouteur::instance()->chemin() == QStringLiteral("/search"); }, 5000))
            << TorvRouteur::instance()->chemin().toStdString();
        TorvRouteur::instance()->recommencer();
    }
}

} // namespace
