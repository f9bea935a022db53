// labels: ui net
// The showcase behind the profile gate, with backdrops fetched by the real
// picture cache from a loopback server: it shows a decoded backdrop with its
// caption, keeps its rotation when a reload brings the same entries, does
// not rotate one entry, and shows the empty showcase (and, wide, the offline
// notice) when the backdrop cannot be loaded.
#include "app/reglages_interface.h"
#include "widgets/vitrine_de_la_porte.h"
#include "core/db.h"
#include "core/pool_reseau.h"
#include "data/images/cache_affiches.h"
#include "design/polices.h"
#include "support/capture_gui.h"
#include "support/dossier_temporaire.h"
#include "support/fenetre_qml_gui.h"
#include "support/oeuvres_de_test.h"
#include "support/serveur_http.h"
#include "widgets/images_en_cache.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>
#include <httplib.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// Encodes a flat 640 × 360 picture in memory, so the server needs no image files. Each request to
// a picture route encodes it again.
QByteArray png(QColor couleur)
{
    QImage image(640, 360, QImage::Format_RGB32);
    image.fill(couleur);
    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    image.save(&tampon, "PNG");
    return octets;
}

// `large` sets two things that must agree: the window's width (1000 or 800) and the showcase's own
// `large` property. Both are put in as text before the QML is loaded.
QByteArray scene(bool large)
{
    return QByteArray(R"(
import QtQuick
import Quelso
Window {
    width: %1; height: 640; color: "#0B0A0F"
    Vitrine { objectName: "vitrine"; anchors.fill: parent; large: %2 }
})")
        .replace("%1", large ? "1000" : "800")
        .replace("%2", large ? "true" : "false");
}

// The items of that name under `racine`, through the item tree.
QList<QQuickItem *> items(QQuickItem *racine, const QString &nom)
{
    // Walks breadth first, root included, and keeps searching below a match. It returns every item
    // of that name, which matters while two captions with the same objectName are on screen during
    // a cross-fade.
    QList<QQuickItem *> trouves;
    QList<QQuickItem *> aVoir{racine};
    while (!aVoir.isEmpty()) {
        QQuickItem *i = aVoir.takeFirst();
        if (i->objectName() == nom)
            trouves << i;
        aVoir << i->childItems();
    }
    return trouves;
}

// The showcase is fed by hand through _poserLaVitrine, while its backdrops take the real path
// through the picture cache and the loopback server. No simulated clock is installed, so rotations
// and fades take real seconds and the tests poll for their results.
class VitrineTest : public DossierTemporaire
{
protected:
    static void SetUpTestSuite() { enregistrerPolices(); }
    void SetUp() override
    {
        auto &s = serveur_.serveur();
        s.Get("/bleu.png", [](const httplib::Request &, httplib::Response &r) {
            r.set_content(png(QColor(40, 60, 160)).toStdString(), "image/png");
        });
        s.Get("/vert.png", [](const httplib::Request &, httplib::Response &r) {
            r.set_content(png(QColor(40, 150, 70)).toStdString(), "image/png");
        });
        // A 404 is how these tests produce a backdrop that cannot be loaded.
        s.Get("/absent.png", [](const httplib::Request &, httplib::Response &r) { r.status = 404; });
        serveur_.start();
        OptionsCacheAffiches o;
        o.dossierApplication = chemin();
        o.premierFichier = [] {};
        cache_ = std::make_unique<CacheAffiches>(o);
        definirCacheDesImages(cache_.get());
    }
    void TearDown() override
    {
        // The pool drains while the cache is still installed; only then is the global pointer
        // cleared, before the fixture destroys the cache.
        poolReseau().waitForDone();
        definirCacheDesImages(nullptr);
    }

    // The values are chosen so that each source can be told apart: the metadata title carries a
    // prefix the catalogue name lacks, and there are three genres so that a cut to two can be
    // seen. Without `note` the film has no rating.
    EntreeDeVitrine entree(const QString &cle, const char *route, std::optional<double> note = std::nullopt)
    {
        EntreeDeVitrine e;
        e.film.groupKey = cle;
        e.film.cleanName = cle;
        e.film.year = 2024;
        e.film.rating = note;
        e.fond = QString::fromStdString(serveur_.base()) + QString::fromLatin1(route);
        TmdbInfo info;
        info.title = QStringLiteral("Le titre de ") + cle;
        info.genres = {QStringLiteral("Drame"), QStringLiteral("Comédie"), QStringLiteral("Policier")};
        e.info = info;
        return e;
    }

    // The state object is read from the item's `etat` property. The cast gives null if the
    // property holds an object of another type.
    static EtatDeLaVitrine *etatDe(FenetreQml &f)
    {
        return qobject_cast<EtatDeLaVitrine *>(f.item(QStringLiteral("vitrine"))->property("etat").value<QObject *>());
    }

    ServeurHttpLocal serveur_;
    std::unique_ptr<CacheAffiches> cache_;
};

} // namespace

TEST(VitrineListe, MemeListeComparesBackdropsAndWorksInOrder)
{
    auto e = [](const char *cle, const char *fond) {
        EntreeDeVitrine x;
        x.film.groupKey = QString::fromLatin1(cle);
        x.fond = QString::fromLatin1(fond);
        return x;
    };
    struct Cas {
        std::vector<EntreeDeVitrine> a, b;
        bool meme;
    };
    // After the equal lists, each case differs in one respect: the order, the length, the
    // backdrop, then the work's key. Two empty lists count as the same.
    const Cas cas[] = {
        {{}, {}, true},
        {{e("a", "1"), e("b", "2")}, {e("a", "1"), e("b", "2")}, true},
        {{e("a", "1"), e("b", "2")}, {e("b", "2"), e("a", "1")}, false},
        {{e("a", "1")}, {e("a", "1"), e("b", "2")}, false},
        {{e("a", "1")}, {e("a", "9")}, false},
        {{e("a", "1")}, {e("z", "1")}, false},
    };
    for (const Cas &c : cas)
        EXPECT_EQ(memeListe(c.a, c.b), c.meme);
}

// On a real catalogue file: the newest films with a backdrop, at width w1280,
// with their cached metadata record.
TEST_F(VitrineTest, LaDemandeLitLesNouveautesAvecLeurFond)
{
    std::unique_ptr<TorvDb> db = TorvDb::open(chemin());
    Connexion &c = db->connexion();
    ajouterSource(c, 1);
    // The dates rise with i, from 1000 to 1002, so newest first means film 2 before film 0. Film 1
    // gets no metadata record and so has no backdrop, which must keep it out of the result.
    for (int i = 0; i < 3; ++i) {
        const QString cle = QStringLiteral("film %1").arg(i);
        ajouterFilm(c, {.groupKey = cle, .addedTs = 1000 + i, .catId = QStringLiteral("1"), .rating = 7.0});
        if (i != 1)
            ajouterFiche(c, {.groupKey = cle, .tmdbId = 100 + i, .title = QStringLiteral("Titre %1").arg(i),
                             .backdrop = QStringLiteral("/f%1.jpg").arg(i),
                             .genres = QStringLiteral(R"(["Drame","Comédie","Policier"])")});
    }
    EnvironnementDeFond env(*db);
    // The request is executed directly on the test's thread, so its result is there at once and
    // needs no waiting.
    const std::vector<EntreeDeVitrine> entrees = DemandeVitrine{}.executer(env);
    ASSERT_EQ(entrees.size(), 2u);
    EXPECT_EQ(entrees[0].film.groupKey, QStringLiteral("film 2"));
    // The record stores only "/f2.jpg"; the request adds the image server's address and the width.
    EXPECT_EQ(entrees[0].fond, QStringLiteral("https://image.tmdb.org/t/p/w1280/f2.jpg"));
    ASSERT_TRUE(entrees[0].info.has_value());
    EXPECT_EQ(entrees[0].info->title, std::optional<QString>(QStringLiteral("Titre 2")));
    EXPECT_EQ(entrees[1].film.groupKey, QStringLiteral("film 0"));
    EXPECT_EQ(DemandeVitrine{}.file(), QStringLiteral("porte.vitrine"));
}

TEST_F(VitrineTest, UnFondDecodeTourneEtUnRechargementIdentiqueNeDerangeRien)
{
    FenetreQml f(scene(true));
    ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
    EtatDeLaVitrine *etat = etatDe(f);
    ASSERT_NE(etat, nullptr);
    // Nothing loaded yet: the empty showcase.
    EXPECT_TRUE(f.item(QStringLiteral("vitrineNue"))->isVisible());

    // Two entries, because a single one would not rotate. Only the first has a rating, so both
    // states of noteConnue are covered.
    etat->_poserLaVitrine({entree(QStringLiteral("a"), "/bleu.png", 7.4), entree(QStringLiteral("b"), "/vert.png")});
    ASSERT_TRUE(attendreQue([&] { return etat->photo() == QStringLiteral("posee"); }, 8000));
    EXPECT_TRUE(etat->rotationArmee());
    EXPECT_EQ(etat->reconstructions(), 1);
    // The caption's record: the metadata's title, the catalogue's name and
    // year, the first two genres, and the note the catalogue gives.
    const FilmDeLaVitrine premier = etat->courante();
    EXPECT_EQ(premier.cle, QStringLiteral("a"));
    EXPECT_EQ(premier.titre, QStringLiteral("Le titre de a"));
    EXPECT_EQ(premier.nom, QStringLiteral("a"));
    EXPECT_EQ(premier.annee, 2024);
    EXPECT_TRUE(premier.noteConnue);
    EXPECT_DOUBLE_EQ(premier.note, 7.4);
    EXPECT_EQ(premier.genres, (QStringList{QStringLiteral("Drame"), QStringLiteral("Comédie")}));
    // The caption may not exist yet when polling starts, so the item is looked up again on each
    // try and a null result just means waiting longer.
    ASSERT_TRUE(attendreQue([&] {
        QQuickItem *t = f.item(QStringLiteral("titreDeVitrine"));
        return t && t->property("text").toString() == QStringLiteral("Le titre de a");
    }));
    EXPECT_FALSE(f.item(QStringLiteral("vitrineNue"))->isVisible());
    // The backdrop must be ready and the caption fully faded in before the capture, or the saved
    // picture would show a half-finished transition. The fade is on the caption's parent, not on
    // the caption itself.
    ASSERT_TRUE(attendreQue([&] {
        return f.item(QStringLiteral("fondDeVitrine"))->property("pret").toBool()
               && f.item(QStringLiteral("legendeDeVitrine"))->parentItem()->opacity() == 1.0;
    }));
    enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("vitrine_posee"));

    // The same entries again: no rebuild, the rotation keeps its phase.
    QTest::qWait(300);
    // Some of the 6 s has already run by now. If the reload restarted the rotation, the time left
    // would jump back up and exceed `reste`.
    const int reste = etat->resteAvantRotationMs();
    // These entries are built afresh, so only their content can show that the list is unchanged.
    etat->_poserLaVitrine({entree(QStringLiteral("a"), "/bleu.png", 7.4), entree(QStringLiteral("b"), "/vert.png")});
    EXPECT_EQ(etat->reconstructions(), 1);
    EXPECT_LE(etat->resteAvantRotationMs(), reste);

    // After 6 s the next backdrop, decoded ahead, is on screen at once.
    ASSERT_TRUE(attendreQue([&] { return etat->indice() == 1; }, 12000));
    // Checked with no wait after the index changes: the second backdrop has to be decoded already,
    // with no loading state in between.
    EXPECT_EQ(etat->photo(), QStringLiteral("posee"));
    EXPECT_EQ(etat->courante().cle, QStringLiteral("b"));
    EXPECT_FALSE(etat->courante().noteConnue);
    // The captions cross-fade: the new film's comes up, the old one's goes.
    EXPECT_TRUE(attendreQue([&] {
        // During the cross-fade both captions exist, so the test counts those at full opacity. It
        // passes when exactly one is left and its title belongs to film b.
        int montrees = 0;
        QString titre;
        for (QQuickItem *l : items(f.fenetre()->contentItem(), QStringLiteral("legendeDeVitrine")))
            if (l->parentItem()->opacity() == 1.0) {
                ++montrees;
                titre = items(l, QStringLiteral("titreDeVitrine")).value(0)->property("text").toString();
            }
        return montrees == 1 && titre == QStringLiteral("Le titre de b");
    }));

    // While the gate is entering, the rotation stops; one entry never rotates.
    etat->setAnime(false);
    EXPECT_FALSE(etat->rotationArmee());
    // Animation is switched back on first, so that the rotation found stopped below can only be
    // due to the single entry.
    etat->setAnime(true);
    etat->_poserLaVitrine({entree(QStringLiteral("c"), "/vert.png")});
    // The index stood at 1 before the shorter list came in, and must return to 0 because the new
    // list has no second entry.
    EXPECT_EQ(etat->indice(), 0);
    EXPECT_FALSE(etat->rotationArmee());
}

TEST_F(VitrineTest, UnFondIntrouvableMontreLaVitrineNue)
{
    struct Cas {
        bool large;
        const char *langue, *avis;
    };
    const Cas cas[] = {{true, "fr", "Hors ligne — l'image n'a pas pu être chargée"},
                       {true, "en", "Offline — the image could not be loaded"},
                       {false, "fr", "Hors ligne — l'image n'a pas pu être chargée"}};
    for (const Cas &c : cas) {
        const bool large = c.large;
        // The language is chosen before the scene is built, so the notice is created in it.
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(c.langue), QStringLiteral("auto"));
        FenetreQml f(scene(large));
        ASSERT_TRUE(f.ok()) << f.erreurs().toStdString();
        EtatDeLaVitrine *etat = etatDe(f);
        etat->_poserLaVitrine({entree(QStringLiteral("a"), "/absent.png")});
        // The failure arrives asynchronously, after the server's 404, so the state is polled
        // before anything on screen is checked.
        ASSERT_TRUE(attendreQue([&] { return etat->photo() == QStringLiteral("echec"); }, 8000));
        EXPECT_TRUE(f.item(QStringLiteral("vitrineNue"))->isVisible());
        QQuickItem *avis = f.item(QStringLiteral("vitrineHorsLigne"));
        // In the narrow layout the notice still exists and carries its text; it is only hidden.
        // That is why the text check below applies to all three cases.
        EXPECT_EQ(avis->isVisible(), large);
        EXPECT_EQ(avis->property("text").toString(), QString::fromUtf8(c.avis));
        // Captured only when wide, where the notice can be seen. The language in the name keeps
        // the French and English captures from overwriting each other.
        if (large)
            enregistrerCapture(capturerFenetre(f.fenetre()), QStringLiteral("vitrine_echec_%1").arg(QLatin1String(c.langue)));
    }
    // The settings object is shared by the whole process, so French is put back here for the tests
    // that follow, whatever the order of the cases above.
    ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
}
