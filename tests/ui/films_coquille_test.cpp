// labels: ui db
// The films tab in the real shell, over a catalogue file, the real
// "torv-fond" worker and the disk image cache fed by a loopback server: a
// click on the menu's "Films" slides the tab in and the rows' budget gives way
// once the slide ends; the posters arrive; Down from a chip lands on the top
// 10 and Up goes back to it; a click on a grid card opens the film's page;
// the series tab then shows its own top 10 and grid.
// In French and English, with screenshots.
#include "app/conteneur_de_l_application.h"
#include "app/suite_du_demarrage.h"
#include "app/redirection.h"
#include "app/reglages_interface.h"
#include "app/router.h"
#include "core/db.h"
#include "core/pool_reseau.h"
#include "data/etat/entrees.h"
#include "data/images/cache_affiches.h"
#include "data/metadata/oeuvre_a_enrichir.h"
#include "design/polices.h"
#include "features/browse/controleur_du_parcours.h"
#include "support/capture_gui.h"
#include "support/oeuvres_de_test.h"
#include "support/scene_de_la_coquille_gui.h"
#include "support/serveur_http.h"
#include "widgets/images_en_cache.h"

#include <QBuffer>
#include <QImage>
#include <QQmlEngine>
#include <QTest>

#include <gtest/gtest.h>
#include <httplib.h>

namespace quelso {
namespace {

using namespace quelso::test;

// The flat colour of each image the loopback server returns. The pixel checks allow a gap below 40
// per channel, so red passes from 161 to 239 and green from 81 to 159, which leaves room for
// scaling and blending in the window.
const QColor kOrange(200, 120, 30);

// What the metadata worker was handed.
class TravailleurNote final : public TravailleurDeMetadonnees {
public:
    void startBackfill() override {}
    // Keeps one entry per call, in call order, so the test can search the lists for the one that
    // matches the grid.
    void ensure(const std::vector<OeuvreAEnrichir> &oeuvres) override { assures.push_back(oeuvres); }
    void exigerLesDetails(const std::vector<OeuvreAEnrichir> &) override {}
    // Finishes at once with true, so code that awaits the worker's rest is not held up by it.
    QCoro::Task<bool> auRepos() override { co_return true; }
    std::vector<std::vector<OeuvreAEnrichir>> assures;
};

// Owns all that the shell reads during a test: image server, poster cache, database and metadata
// worker. The container and the global image cache only get plain pointers to them, which is why
// TearDown lets go of things in a fixed order.
class FilmsDansLaCoquille : public SceneDeLaCoquille {
protected:
    static void SetUpTestSuite() { enregistrerPolices(); }
    void SetUp() override
    {
        // The base scene is set up first; the lines after it change the screens registered for the
        // routes.
        SceneDeLaCoquille::SetUp();
        // The program's own films page; a film's page is a still test page.
        EcransDesRoutes::oublier(QStringLiteral("MoviesPage"));
        EcransDesRoutes::oublier(QStringLiteral("SeriesPage"));
        // Both record pages are replaced by the same plain page, so opening a film or a series is
        // judged by the router's path and not by the page's content.
        for (const char *fiche : {"MovieDetailPage", "SeriesDetailPage"})
            EcransDesRoutes::enregistrer(QString::fromLatin1(fiche),
                                         QUrl::fromLocalFile(chemin(QStringLiteral("PageDOnglet.qml"))));
        // The pattern accepts anything after /affiche/, so 7.png, s7.png and f9.png all give the
        // same 300 by 450 image. Film posters, series covers and backdrops can then share one
        // handler and one colour.
        serveur_.serveur().Get(R"(/affiche/(.*))", [](const httplib::Request &, httplib::Response &r) {
            QImage image(300, 450, QImage::Format_RGB32);
            image.fill(kOrange);
            QByteArray octets;
            QBuffer tampon(&octets);
            tampon.open(QIODevice::WriteOnly);
            image.save(&tampon, "PNG");
            // The bytes are copied into the response, since the local buffer goes away when the
            // handler returns.
            r.set_content(octets.toStdString(), "image/png");
        });
        // The handler is in place before the server starts, and the base address is read only
        // afterwards to build the image links stored in the database.
        serveur_.start();
        OptionsCacheAffiches o;
        o.dossierApplication = chemin();
        o.premierFichier = [] {};
        cache_ = std::make_unique<CacheAffiches>(o);
        // The global setting receives a raw pointer while the fixture keeps ownership, so it has
        // to be cleared before the cache is destroyed.
        definirCacheDesImages(cache_.get());

        db_ = TorvDb::open(chemin());
        Connexion &c = db_->connexion();
        ajouterSource(c, 1);
        // Profile 1 has to exist under this id, because the active profile and the redirection
        // conditions below both refer to it.
        c.executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (1, 'Lea', 0);"));
        const QString base = QString::fromStdString(serveur_.base());
        // One transaction covers the 40 films and 12 series, so the file is not committed once per
        // row.
        c.executer(QStringLiteral("BEGIN;"));
        for (int i = 0; i < 40; ++i) {
            // For i = 7 this gives the key "film 07", an added time 420 seconds after the first
            // film, a rating of 5.7 and the year 1997. The two-digit padding makes text order
            // agree with number order. Film 39 is both the newest and the best rated, at 8.9.
            const qint64 id = ajouterFilm(c, {.groupKey = QStringLiteral("film %1").arg(i, 2, 10, QLatin1Char('0')),
                                              .addedTs = 1'700'000'000 + i * 60,
                                              .rating = 5.0 + (i % 40) / 10.0,
                                              .cleanName = QStringLiteral("Film numéro %1").arg(i),
                                              .year = 1990 + i % 30});
            c.executer(QStringLiteral("UPDATE vod SET icon = ? WHERE id = ?;"),
                       {QString(base + QStringLiteral("/affiche/%1.png").arg(i)), id});
            ids_.push_back(id);
        }
        for (int i = 0; i < 12; ++i) {
            // Same scheme for the series: for i = 11 the key is "serie 11", the rating 7.1 and the
            // year 2011. Being the latest added, it is the one the banner test expects in front.
            const qint64 id = ajouterSerie(c, {.groupKey = QStringLiteral("serie %1").arg(i, 2, 10, QLatin1Char('0')),
                                               .addedTs = 1'700'000'000 + i * 60,
                                               .rating = 6.0 + i / 10.0,
                                               .cleanName = QStringLiteral("Série numéro %1").arg(i),
                                               .year = 2000 + i});
            c.executer(QStringLiteral("UPDATE series SET cover = ? WHERE id = ?;"),
                       {QString(base + QStringLiteral("/affiche/s%1.png").arg(i)), id});
        }
        c.executer(QStringLiteral("COMMIT;"));
        // The container is built once the catalogue is committed, and it holds the database by raw
        // pointer, so it must be closed before the database is.
        creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteur_);
        conteneurCourant()->poser(activeProfileProvider, std::optional<Profile>(Profile{.id = 1, .name = QStringLiteral("Lea")}));
        // Describes a start-up that is over, with sources loaded and adult profile 1 entered,
        // since the tests need to reach the film and series tabs directly.
        ConditionsDeRedirection::definirEnMemoire({.sourcesPresentes = true, .chargementTermine = true,
                                                   .profilEntre = true, .profilEnfant = false, .idProfilActif = 1});
        // The shared pointer is built from an empty owner and the address of the fixture's own
        // worker. It counts no references and deletes nothing, so the worker must outlive the
        // container, which TearDown closes first.
        conteneurCourant()->remplacer(tmdbWorkerProvider, [this](Creation &) {
            return std::shared_ptr<TravailleurDeMetadonnees>(std::shared_ptr<void>(), &travailleur_);
        });
    }
    void TearDown() override
    {
        // Teardown runs from user to used: the window goes before the container that feeds it, and
        // the container before the database it points to.
        m_fenetre.reset();
        fermerLeConteneur();
        db_.reset();
        // Lets running network jobs end before the global cache pointer is cleared, so that none
        // of them finishes against a cache that is going away.
        poolReseau().waitForDone();
        definirCacheDesImages(nullptr);
        EcransDesRoutes::oublier(QStringLiteral("MovieDetailPage"));
        EcransDesRoutes::oublier(QStringLiteral("SeriesDetailPage"));
        SceneDeLaCoquille::TearDown();
    }
    // The first visible item of the tree under `racine` that `critere` accepts.
    static QQuickItem *chercher(QQuickItem *racine, const std::function<bool(QQuickItem *)> &critere)
    {
        // A hidden item ends the search for its whole branch. A null root gives null, so callers
        // may pass a page that is not there yet and simply try again.
        if (!racine || !racine->isVisible())
            return nullptr;
        // The item itself is tested before its children, depth first, so when a parent and its
        // child both match, the parent is returned.
        if (critere(racine))
            return racine;
        for (QQuickItem *enfant : racine->childItems())
            if (QQuickItem *i = chercher(enfant, critere))
                return i;
        return nullptr;
    }
    // The visible text item that reads `texte`.
    QQuickItem *texte(const QString &texte)
    {
        // The whole window is searched, menu included, and the text must match exactly. Items with
        // no width are passed over, as they show nothing. The result is null until the text
        // appears, which suits polling.
        return chercher(fenetre().fenetre()->contentItem(),
                        [&](QQuickItem *i) { return i->property("text").toString() == texte && i->width() > 0; });
    }
    void cliquer(QQuickItem *item)
    {
        // The click goes through the window at the item's centre, like a real mouse. The item must
        // therefore be in view, and whatever lies on top at that point gets the click.
        QTest::mouseClick(fenetre().fenetre(), Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    bool focusSur(const QString &nom) const
    {
        // Walks up from the focused item through its parents, so focus on a card deep inside
        // "ligne:top" counts as focus on that row.
        for (QQuickItem *i = m_fenetre->focus(); i; i = i->parentItem())
            if (i->objectName() == nom)
                return true;
        return false;
    }
    QString nomDuFocus() const
    {
        // Returns the nearest named ancestor, or "(rien)" when there is none; it only serves the
        // failure messages.
        for (QQuickItem *i = m_fenetre->focus(); i; i = i->parentItem())
            if (!i->objectName().isEmpty())
                return i->objectName();
        return QStringLiteral("(rien)");
    }

    // Declared first and so destroyed last among these fields, after the cache whose images it
    // serves.
    ServeurHttpLocal serveur_;
    std::unique_ptr<CacheAffiches> cache_;
    QQmlEngine moteur_;
    std::unique_ptr<TorvDb> db_;
    std::vector<qint64> ids_;
    TravailleurNote travailleur_;
};

TEST_F(FilmsDansLaCoquille, OngletReelAuClavierEtALaSouris)
{
    // Menu label and row title are kept apart because they do not always share a word: in English
    // the menu says "Series" while the row says "Top 10 Shows".
    struct Cas {
        const char *langue, *menu, *top, *menuSeries, *topSeries;
    } cas[] = {{"fr", "Films", "Top 10 Films", "Séries", "Top 10 Séries"},
               {"en", "Movies", "Top 10 Movies", "Series", "Top 10 Shows"}};
    for (const Cas &l : cas) {
        SCOPED_TRACE(l.langue);
        // The language is set before the shell opens, so the menu and the page are built in it
        // from the start.
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(l.langue), QStringLiteral("auto"));
        ouvrir(1200);

        // The menu's entry, clicked.
        QQuickItem *onglet = nullptr;
        ASSERT_TRUE(attendreQue([&] {
            onglet = chercher(fenetre().fenetre()->contentItem(), [](QQuickItem *i) {
                // Asking for a valid label as well as the route tells the menu entry from other
                // items that carry the same route; an unknown property reads as an invalid value.
                return i->property("route").toString() == u"/movies" && i->property("label").isValid();
            });
            return onglet != nullptr;
        }));
        EXPECT_EQ(onglet->property("label").toString(), QString::fromUtf8(l.menu));
        cliquer(onglet);
        ASSERT_TRUE(attendreQue([&] { return page(1) && page(1)->objectName() == u"MoviesPage"; }, 10000))
            << routeur().chemin().toStdString();
        QQuickItem *films = page(1);
        QQuickItem *guetteur = chercher(films, [](QQuickItem *i) { return i->objectName() == u"guetteurDeGlissement"; });
        ASSERT_TRUE(guetteur);
        EXPECT_TRUE(attendreQue([&] { return guetteur->property("entreesVues").toInt() >= 1; }, 5000));

        // The top 10 row and the grid, posters included.
        ASSERT_TRUE(attendreQue([&] { return texte(QString::fromUtf8(l.top)) != nullptr; }, 15000));
        QQuickItem *carte = nullptr;
        ASSERT_TRUE(attendreQue([&] {
            carte = chercher(films, [](QQuickItem *i) { return i->objectName() == u"carteDeGrille:0"; });
            return carte != nullptr;
        }, 15000));
        // What the page shows goes to the metadata worker, the grid in its order.
        const auto items = qvariant_cast<QList<CarteDuParcours>>(
            films->property("controleur").value<QObject *>()->property("items"));
        ASSERT_FALSE(items.isEmpty());
        EXPECT_TRUE(attendreQue([&] {
            for (const auto &liste : travailleur_.assures) {
                // Shorter lists are skipped, which keeps the indexing below in range. A longer
                // list can match, as only its first entries are compared with the grid. The items
                // were checked as not empty, so entry 0 exists.
                if (liste.size() < std::size_t(items.size()))
                    continue;
                bool ordre = liste[0].itemType == u"movie" && liste[0].year.has_value();
                for (qsizetype i = 0; i < items.size(); ++i)
                    ordre = ordre && liste[std::size_t(i)].groupKey == items[i].groupKey;
                if (ordre)
                    return true;
            }
            return false;
        }, 10000)) << travailleur_.assures.size();
        // The worker is shared by both language passes. Without this, the second pass could
        // succeed on a list recorded during the first.
        travailleur_.assures.clear();

        // Keys: Down from the chip to the top 10, Up back to it.
        QQuickItem *news = chercher(films, [](QQuickItem *i) { return i->objectName() == u"pastille:news"; });
        ASSERT_TRUE(news);
        news->forceActiveFocus();
        fenetre().taper(Qt::Key_Down);
        EXPECT_TRUE(attendreQue([&] { return focusSur(QStringLiteral("ligne:top")); }, 5000)) << nomDuFocus().toStdString();
        fenetre().taper(Qt::Key_Up);
        EXPECT_TRUE(attendreQue([&] { return focusSur(QStringLiteral("pastille:news")); }, 5000)) << nomDuFocus().toStdString();

        // The grid's first line brought into view, its posters painted.
        QQuickItem *grille = chercher(films, [](QQuickItem *i) { return i->objectName() == u"grilleDuParcours"; });
        ASSERT_TRUE(grille);
        // How far the card's bottom edge lies below the window. With a bottom at 950 in a window
        // 800 high, the excess is 150 and the grid scrolls by 174, leaving a 24 pixel margin. A
        // card already in view is not moved.
        const double depasse = carte->mapToScene(QPointF(0, carte->height())).y() - fenetre().fenetre()->height();
        if (depasse > 0)
            grille->setProperty("contentY", grille->property("contentY").toDouble() + depasse + 24);
        // Recomputed at each try because the card may still move. On a card 200 wide the point is
        // 100 across and 120 down; the depth is taken from the width, not from the card's full
        // height.
        auto sonde = [&] { return carte->mapToScene(QPointF(carte->width() / 2, carte->width() * 0.6)).toPoint(); };
        auto orange = [&] {
            // Each try takes a new capture of the window, so the check proves that the poster was
            // downloaded, decoded and painted, not merely requested.
            const QColor p = capturerFenetre(fenetre().fenetre()).pixelColor(sonde());
            return std::abs(p.red() - kOrange.red()) < 40 && std::abs(p.green() - kOrange.green()) < 40
                   && std::abs(p.blue() - kOrange.blue()) < 40;
        };
        ASSERT_TRUE(attendreQue(orange, 15000))
            << capturerFenetre(fenetre().fenetre()).pixelColor(sonde()).name().toStdString() << " at " << sonde().x()
            << "," << sonde().y();
        enregistrerCapture(capturerFenetre(fenetre().fenetre()),
                           QStringLiteral("films_coquille_%1").arg(QString::fromLatin1(l.langue)));

        // A click on the grid's first card opens that film's page.
        const CarteDuParcours premier = qvariant_cast<CarteDuParcours>(carte->property("carte"));
        // The card's data was copied just before this click, so the expected route can still be
        // compared once the page, and perhaps the card item, has changed.
        cliquer(carte);
        EXPECT_TRUE(attendreQue([&] { return routeur().chemin() == premier.route; },
                                5000))
            << routeur().chemin().toStdString() << " " << premier.route.toStdString();

        // The series tab, from the menu: its own top 10 and grid of covers.
        QQuickItem *series = nullptr;
        ASSERT_TRUE(attendreQue([&] {
            series = chercher(fenetre().fenetre()->contentItem(), [](QQuickItem *i) {
                return i->property("route").toString() == u"/series" && i->property("label").isValid();
            });
            return series != nullptr;
        }));
        EXPECT_EQ(series->property("label").toString(), QString::fromUtf8(l.menuSeries));
        cliquer(series);
        ASSERT_TRUE(attendreQue([&] { return page(2) && page(2)->objectName() == u"SeriesPage"; }, 10000))
            << routeur().chemin().toStdString();
        ASSERT_TRUE(attendreQue([&] { return texte(QString::fromUtf8(l.topSeries)) != nullptr; }, 15000));
        QQuickItem *couverture = nullptr;
        ASSERT_TRUE(attendreQue([&] {
            couverture = chercher(page(2), [](QQuickItem *i) { return i->objectName() == u"carteDeGrille:0"; });
            // The card may exist before it holds its data, so its route must also start with
            // /series/. The null test comes first and guards the property read.
            return couverture != nullptr && qvariant_cast<CarteDuParcours>(couverture->property("carte")).route.startsWith(u"/series/");
        }, 15000));
        // The tab stays at its top while its rows come in above the grid.
        QQuickItem *grilleSeries = chercher(page(2), [](QQuickItem *i) { return i->objectName() == u"grilleDuParcours"; });
        EXPECT_TRUE(attendreQue([&] { return texte(QString::fromUtf8(l.topSeries))->mapToScene(QPointF(0, 0)).y() > 0; }));
        // Compared with the view's own origin and not with zero, because the origin of a Qt Quick
        // view can shift when content is added above its items.
        EXPECT_NEAR(grilleSeries->property("contentY").toDouble(), grilleSeries->property("originY").toDouble(), 0.5);
        const QPointF milieu = couverture->mapToScene(QPointF(couverture->width() / 2, couverture->width() * 0.6));
        EXPECT_TRUE(attendreQue([&] {
            const QColor p = capturerFenetre(fenetre().fenetre()).pixelColor(milieu.toPoint());
            return std::abs(p.red() - kOrange.red()) < 40 && std::abs(p.green() - kOrange.green()) < 40;
        }, 15000));
        enregistrerCapture(capturerFenetre(fenetre().fenetre()),
                           QStringLiteral("series_coquille_%1").arg(QString::fromLatin1(l.langue)));
        // Closes the window so that the next pass builds a new shell in the other language. After
        // the last pass, the reset in TearDown finds it empty and does nothing.
        m_fenetre.reset();
    }
}

} // namespace
} // namespace quelso

namespace quelso {
namespace {

// The series tab with provider backdrops: the banner shows the newest works
// above the chips, in French and English; its info button opens the record.
TEST_F(FilmsDansLaCoquille, BandeauDesSeries)
{
    const QString base = QString::fromStdString(serveur_.base());
    // Only the three newest series get a backdrop. The key is padded as in SetUp, so 9 becomes
    // "serie 09"; without the padding the update would match no row. It is written before the
    // shell opens, so the first load of the tab can see it.
    for (int i : {9, 10, 11})
        db_->connexion().executer(QStringLiteral("UPDATE series SET backdrop = ? WHERE group_key = ?;"),
                                  {QString(base + QStringLiteral("/affiche/f%1.png").arg(i)),
                                   QStringLiteral("serie %1").arg(i, 2, 10, QLatin1Char('0'))});
    for (const char *langue : {"fr", "en"}) {
        SCOPED_TRACE(langue);
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(langue), QStringLiteral("auto"));
        ouvrir(1200);
        // Goes straight to the route, since the path through the menu is covered by the test
        // above.
        routeur().go(QStringLiteral("/series"));
        ASSERT_TRUE(attendreQue([&] { return page(2) && page(2)->objectName() == u"SeriesPage"; }, 10000))
            << routeur().chemin().toStdString();
        QQuickItem *emplacement = nullptr;
        ASSERT_TRUE(attendreQue([&] {
            emplacement = chercher(page(2), [](QQuickItem *i) { return i->objectName() == u"emplacementDuHeros"; });
            // An active slot alone is not enough: the height must also pass 200, which shows that
            // the banner has been laid out and takes up room.
            return emplacement && emplacement->property("active").toBool() && emplacement->height() > 200;
        }, 20000)) << (emplacement ? emplacement->property("active").toBool() : -1) << " "
                   << (emplacement ? emplacement->height() : -1.0);
        // The newest series with a backdrop leads.
        ASSERT_TRUE(attendreQue([&] { return texte(QStringLiteral("Série numéro 11")) != nullptr; }, 15000));
        // A fixed pause that lets the banner settle before the picture is taken.
        QTest::qWait(600);
        enregistrerCapture(capturerFenetre(fenetre().fenetre()),
                           QStringLiteral("series_bandeau_%1").arg(QString::fromLatin1(langue)));
        // A click on the banner's info button opens the series' record.
        QQuickItem *infos = texte(QString::fromUtf8(langue == std::string_view("fr") ? "Plus d'infos" : "More info"));
        ASSERT_TRUE(infos);
        cliquer(infos);
        // Only the start of the path is checked, as the test does not read the route of the series
        // on show, unlike the grid card's route in the test above.
        EXPECT_TRUE(attendreQue([&] { return routeur().chemin().startsWith(u"/series/"); }, 10000))
            << routeur().chemin().toStdString();
        m_fenetre.reset();
    }
}

} // namespace
} // namespace quelso
