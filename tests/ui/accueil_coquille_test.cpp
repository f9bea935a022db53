// labels: ui db
// The real home page in the shell's kept-alive tab at "/", over a catalogue
// file with the real "torv-fond" worker (the gesture worker held by the test):
// the placeholder then the snapshot rebuilt off the thread; a change while
// the tab is hidden waits for the tab to show again; a minute that falls
// while the tab is hidden is caught up on return; a launch prepared while the
// viewer leaves the tab opens no player and frees the gate; and the player
// covering the route holds a rebuild back until it closes. Out of view, the
// page keeps its cards until it is in front again.
#include "app/conteneur_de_l_application.h"
#include "app/suite_du_demarrage.h"
#include "app/redirection.h"
#include "app/reglages_interface.h"
#include "app/router.h"
#include "core/db.h"
#include "data/accueil/cache_accueil.h"
#include "data/etat/entrees.h"
#include "data/etat/lectures.h"
#include "data/repo/repo.h"
#include "design/polices.h"
#include "widgets/ouverture_des_fiches.h"
#include "features/home/home_page.h"
#include "support/capture_gui.h"
#include "support/executeur_retenu.h"
#include "support/oeuvres_de_test.h"
#include "support/scene_de_la_coquille_gui.h"

#include <QQmlEngine>
#include <QTest>

#include <gtest/gtest.h>

using namespace quelso;
namespace {

using namespace quelso::test;

class AccueilDansLaCoquille : public SceneDeLaCoquille {
protected:
    static void SetUpTestSuite() { enregistrerPolices(); }
    void SetUp() override
    {
        SceneDeLaCoquille::SetUp();
        // The program's own home page at "/", not the shell test's page.
        EcransDesRoutes::oublier(QStringLiteral("HomePage"));
        // The player route shows a still page: what matters is that it is opened.
        EcransDesRoutes::enregistrer(QStringLiteral("PlayerPage"),
                                     QUrl::fromLocalFile(chemin(QStringLiteral("PageDOnglet.qml"))));
        db_ = TorvDb::open(chemin());
        Connexion &c = db_->connexion();
        ajouterSource(c, 1);
        c.executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (2, 'Lea', 0);"));
        film_ = ajouterFilm(c, {.groupKey = QStringLiteral("film a"), .addedTs = 1000});
        c.executer(QStringLiteral("UPDATE vod SET url = 'http://127.0.0.1:9/a.mp4' WHERE id = ?;"), {film_});
        creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteur_);
        env_ = std::make_unique<EnvironnementDeFond>(*db_);
        geste_ = std::make_unique<ExecuteurRetenu>(env_.get());
        k().remplacer(lecteurDeGesteProvider,
                      [this](Creation &) { return std::shared_ptr<ExecuteurDeFond>(std::shared_ptr<void>(), geste_.get()); });
        k().poser(activeProfileProvider, std::optional<Profile>(Profile{.id = 2, .name = QStringLiteral("Lea")}));
        ConditionsDeRedirection::definirEnMemoire({true, true, true});
    }
    void TearDown() override
    {
        m_fenetre.reset();
        geste_->fermer();
        fermerLeConteneur();
        geste_.reset();
        env_.reset();
        db_.reset();
        EcransDesRoutes::oublier(QStringLiteral("PlayerPage"));
        SceneDeLaCoquille::TearDown();
    }
    static Conteneur &k() { return *conteneurCourant(); }
    static CacheAccueil &cache() { return k().lire(cacheAccueilProvider); }
    HomePageState *etat() const
    {
        QQuickItem *p = page(0);
        return p ? p->findChild<HomePageState *>(QStringLiteral("etatDeLAccueil")) : nullptr;
    }
    int lignes(const QString &debut) const
    {
        int n = 0;
        for (const QString &l : journal())
            n += l.contains(debut) ? 1 : 0;
        return n;
    }
    bool visible(const char *nom) const
    {
        QQuickItem *item = fenetre().item(QString::fromLatin1(nom));
        return item && item->isVisible();
    }
    FenetreQml &fenetre() const { return *m_fenetre; }
    // The play-load requests the gesture worker was given, in order.
    QList<qsizetype> charges() const
    {
        QList<qsizetype> liste;
        for (qsizetype i = 0; i < geste_->recues(); ++i)
            if (geste_->file(i) == QStringLiteral("lecture.charge"))
                liste << i;
        return liste;
    }

    QQmlEngine moteur_;
    std::unique_ptr<TorvDb> db_;
    std::unique_ptr<EnvironnementDeFond> env_;
    std::unique_ptr<ExecuteurRetenu> geste_;
    qint64 film_ = 0;
};

TEST_F(AccueilDansLaCoquille, AttenteOngletCacheEtRetour)
{
    ouvrir();
    ASSERT_TRUE(attendreQue([&] { return etat() != nullptr; }));
    HomePageState *e = etat();
    // Nothing cached: the placeholder, until the worker's snapshot arrives.
    EXPECT_TRUE(e->forme() == HomePageState::Forme::Arrivee || lignes(QStringLiteral("accueil: rebati")) == 1);
    ASSERT_TRUE(attendreQue([&] { return e->forme() == HomePageState::Forme::Normale; }, 15000));
    EXPECT_EQ(lignes(QStringLiteral("accueil: rebati hors du fil en ")), 1);
    EXPECT_TRUE(visible("accueilNormal"));
    EXPECT_TRUE(e->ongletVisible());
    enregistrerCapture(capturerFenetre(fenetre().fenetre()), QStringLiteral("accueil_dans_la_coquille"));

    // Another tab: the home's tab is hidden, a change waits for its return.
    routeur().go(QStringLiteral("/movies"));
    ASSERT_TRUE(attendreQue([&] { return !e->ongletVisible(); }));
    const int generation = e->generation();
    k().monter(catalogVersionProvider);
    k().monter(watchVersionProvider);
    laisserPoser();
    EXPECT_EQ(lignes(QStringLiteral("accueil: rebati hors du fil en ")), 1);
    EXPECT_EQ(e->generation(), generation) << "cards made again in a hidden tab";
    EXPECT_EQ(e->enAttenteDeDevant(), empreinteAccueilPour(k(), k().lire(activeProfileProvider)));
    // A minute while hidden is noted, and caught up after the return.
    e->rafraichirDirectSiBesoin(true);
    EXPECT_TRUE(e->minuteManquee());

    routeur().go(QStringLiteral("/"));
    ASSERT_TRUE(attendreQue([&] { return e->ongletVisible(); }));
    EXPECT_TRUE(attendreQue([&] { return lignes(QStringLiteral("accueil: rebati hors du fil en ")) == 2; }, 15000));
    EXPECT_FALSE(e->minuteManquee());
    EXPECT_EQ(cache().empreinte, empreinteAccueilPour(k(), k().lire(activeProfileProvider)));
    EXPECT_TRUE(attendreQue([&] { return e->instantane() == cache().donnees; }));
    EXPECT_GT(e->generation(), generation);
}

TEST_F(AccueilDansLaCoquille, UnLancementPrepareQuandOnQuitteLOnglet)
{
    ouvrir();
    ASSERT_TRUE(attendreQue([&] { return etat() && etat()->forme() == HomePageState::Forme::Normale; }, 15000));
    HomePageState *e = etat();
    const VodItem film{.id = film_, .sourceId = 1, .streamId = QStringLiteral("f%1").arg(film_),
                       .cleanName = QStringLiteral("film a"), .groupKey = QStringLiteral("film a"),
                       .url = QStringLiteral("http://127.0.0.1:9/a.mp4")};
    auto tache = e->actions().playMovie(film);
    ASSERT_TRUE(attendreQue([&] { return charges().size() == 1; }));
    EXPECT_TRUE(k().lire(porteDesLecturesProvider).occupee());
    routeur().go(QStringLiteral("/series"));
    ASSERT_TRUE(attendreQue([&] { return !e->ongletVisible(); }));
    geste_->repondre(charges()[0]);
    EXPECT_TRUE(attendreQue([&] { return !k().lire(porteDesLecturesProvider).occupee(); }));
    laisserPoser();
    EXPECT_EQ(routeur().chemin(), QStringLiteral("/series"));

    // Back on the tab, the same press opens the player; the player covers the
    // route, and a change of the viewer's own waits until it closes.
    routeur().go(QStringLiteral("/"));
    ASSERT_TRUE(attendreQue([&] { return e->ongletVisible(); }));
    auto encore = e->actions().playMovie(film);
    ASSERT_TRUE(attendreQue([&] { return charges().size() == 2; }));
    geste_->repondre(charges()[1]);
    ASSERT_TRUE(attendreQue([&] { return routeur().chemin() == QStringLiteral("/player"); }));
    EXPECT_FALSE(k().lire(porteDesLecturesProvider).occupee());
    laisserPoser();
    const int rebatis = lignes(QStringLiteral("accueil: rebati hors du fil en "));
    const int generation = e->generation();
    // Each saved position raises the watch version: under the player the
    // cards stay as they are (making them all again stalled the video).
    for (int i = 0; i < 3; ++i) {
        k().monter(watchVersionProvider);
        laisserPoser();
    }
    EXPECT_EQ(lignes(QStringLiteral("accueil: rebati hors du fil en ")), rebatis);
    EXPECT_TRUE(e->enAttenteDeDevant());
    EXPECT_EQ(e->generation(), generation) << "cards made again under the player";
    routeur().pop();
    EXPECT_TRUE(attendreQue([&] { return lignes(QStringLiteral("accueil: rebati hors du fil en ")) == rebatis + 1; },
                            15000));
    EXPECT_TRUE(attendreQue([&] { return e->instantane() == cache().donnees; }));
    EXPECT_GT(e->generation(), generation);
}

TEST_F(AccueilDansLaCoquille, CatalogueDeChainesSeulement)
{
    Connexion &c = db_->connexion();
    c.executer(QStringLiteral("DELETE FROM vod;"));
    for (int i = 1; i <= 3; ++i)
        c.executer(QStringLiteral("INSERT INTO live_channels(source_id, stream_id, name, url) VALUES (1, ?, ?, ?);"),
                   {QStringLiteral("c%1").arg(i), QStringLiteral("Chaine %1 |FR|").arg(i),
                    QStringLiteral("http://lea:motsecret@127.0.0.1:9/c%1.m3u8").arg(i)});
    ouvrir();
    ASSERT_TRUE(attendreQue([&] { return etat() && etat()->forme() == HomePageState::Forme::TelevisionSeule; }, 15000));
    QQuickItem *rail = nullptr;
    ASSERT_TRUE(attendreQue([&] {
        rail = fenetre().item(QStringLiteral("railDesChaines"));
        return rail && rail->property("nombre").toInt() == 3 && fenetre().item(QStringLiteral("carteDeChaine1"));
    }));
    laisserPoser();
    enregistrerCapture(capturerFenetre(fenetre().fenetre()), QStringLiteral("accueil_chaines_seules"));

    // A card plays its channel at once: no gate, the live load from the mirror.
    QQuickItem *carte = fenetre().item(QStringLiteral("carteDeChaine1"));
    QTest::mouseClick(fenetre().fenetre(), Qt::LeftButton, {},
                      carte->mapToScene(QPointF(carte->width() / 2, carte->height() / 2)).toPoint());
    ASSERT_TRUE(attendreQue([&] { return routeur().chemin() == QStringLiteral("/player"); }));
    PlayLoad charge;
    for (const DescriptionDePage &p : routeur().pages(TorvRouteur::racine))
        if (p.proprietes.value(QStringLiteral("load")).metaType() == QMetaType::fromType<PlayLoad>())
            charge = p.proprietes.value(QStringLiteral("load")).value<PlayLoad>();
    EXPECT_TRUE(charge.isLive);
    EXPECT_EQ(charge.url, QStringLiteral("http://lea:motsecret@127.0.0.1:9/c2.m3u8"));
    for (const QString &ligne : journal())
        EXPECT_FALSE(ligne.contains(QStringLiteral("motsecret"))) << ligne.toStdString();
}

// A title watched on a source that the user then deletes: Home's Resume
// cards, for an episode and for a film, go on where they were left on the
// other source that holds the same title, and open its page there.
TEST_F(AccueilDansLaCoquille, UneRepriseDUneSourceSupprimeeReprendDansLAutre)
{
    // Lupin and Heat in two sources; Lupin's season 2 episode 3 and Heat
    // started on the first.
    Connexion &c = db_->connexion();
    ajouterSource(c, 2);
    const qint64 lupinA = ajouterSerie(c, {.groupKey = QStringLiteral("lupin"), .sourceId = 1, .cleanName = QStringLiteral("Lupin")});
    const qint64 lupinB = ajouterSerie(c, {.groupKey = QStringLiteral("lupin"), .sourceId = 2, .cleanName = QStringLiteral("Lupin")});
    for (const auto &[source, serie, prefixe] : {std::tuple{1, lupinA, "a"}, std::tuple{2, lupinB, "b"}})
        for (const auto &[saison, numero] : {std::pair{1, 1}, std::pair{2, 3}})
            c.executer(QStringLiteral("INSERT INTO episodes(source_id, series_pk, season, episode, stream_id, url) "
                                      "VALUES (?, ?, ?, ?, ?, 'http://127.0.0.1:9/e.mkv');"),
                       {qint64(source), serie, qint64(saison), qint64(numero),
                        QStringLiteral("%1%2%3").arg(QLatin1String(prefixe)).arg(saison).arg(numero)});
    c.executer(QStringLiteral("UPDATE series SET episodes_loaded_at = 1;"));
    const qint64 heatA = ajouterFilm(c, {.groupKey = QStringLiteral("heat"), .sourceId = 1, .cleanName = QStringLiteral("Heat")});
    const qint64 heatB = ajouterFilm(c, {.groupKey = QStringLiteral("heat"), .sourceId = 2, .cleanName = QStringLiteral("Heat")});
    c.executer(QStringLiteral("UPDATE vod SET url = 'http://127.0.0.1:9/h.mp4' WHERE id IN (?, ?);"), {heatA, heatB});
    const qint64 maintenant = QDateTime::currentSecsSinceEpoch();
    c.executer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, updated_at, "
                              "series_group) VALUES (2, 'episode', 'e:a23', 600, 2400, ?, 'lupin');"),
               {maintenant - 60});
    c.executer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, updated_at) "
                              "VALUES (2, 'vod', ?, 3000, 6000, ?);"),
               {QStringLiteral("v:f%1").arg(heatA), maintenant - 120});
    // The first source deleted, as the sources page deletes it.
    Repo &repo = k().lire(repoProvider);
    QCoro::Task<qint64> effacement = repo.deleteSourceAsync(1);
    bool fini = false;
    auto attente = [](QCoro::Task<qint64> t, bool &f) -> QCoro::Task<> {
        co_await std::move(t);
        f = true;
    }(std::move(effacement), fini);
    ASSERT_TRUE(attendreQue([&] { return fini; }, 20000));
    k().monter(filtreVersionProvider);
    k().monter(catalogVersionProvider);

    ouvrir();
    ASSERT_TRUE(attendreQue([&] { return etat() && etat()->forme() == HomePageState::Forme::Normale; }, 15000));
    const auto carte = [&](int i) { return fenetre().item(QStringLiteral("carte.reprise.%1").arg(i)); };
    ASSERT_TRUE(attendreQue([&] { return carte(0) && carte(1); }, 15000));
    laisserPoser();
    // The same episode and the same film, where they were left, on the source that is left.
    EXPECT_EQ(carte(0)->property("titre").toString(), QStringLiteral("Lupin"));
    EXPECT_TRUE(carte(0)->property("sousTitre").toString().startsWith(QStringLiteral("S02 · E03")))
        << carte(0)->property("sousTitre").toString().toStdString();
    EXPECT_NEAR(carte(0)->property("progression").toDouble(), 0.25, 0.01);
    EXPECT_EQ(carte(1)->property("titre").toString(), QStringLiteral("Heat"));
    EXPECT_NEAR(carte(1)->property("progression").toDouble(), 0.5, 0.01);
    EXPECT_EQ(carte(2), nullptr) << "a card left for the deleted source";
    enregistrerCapture(capturerFenetre(fenetre().fenetre()), QStringLiteral("accueil_reprise_apres_suppression_fr"));
    ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("en"), QStringLiteral("auto"));
    ASSERT_TRUE(attendreQue([&] { return carte(0) && carte(0)->property("fin").toString().endsWith(u"min left"); }, 15000));
    laisserPoser();
    enregistrerCapture(capturerFenetre(fenetre().fenetre()), QStringLiteral("accueil_reprise_apres_suppression_en"));
    ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), QStringLiteral("auto"));
    laisserPoser();

    const auto cliquer = [&](QQuickItem *i) {
        QTest::mouseClick(fenetre().fenetre(), Qt::LeftButton, {}, i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint());
    };
    cliquer(carte(0));
    EXPECT_TRUE(attendreQue([&] { return routeur().chemin() == routeDeLaSerie(lupinB); })) << routeur().chemin().toStdString();
    routeur().pop();
    ASSERT_TRUE(attendreQue([&] { return routeur().chemin() == QStringLiteral("/") && carte(1); }))
        << routeur().chemin().toStdString();
    laisserPoser();
    cliquer(carte(1));
    EXPECT_TRUE(attendreQue([&] { return routeur().chemin() == routeDuFilm(heatB); })) << routeur().chemin().toStdString();
}

} // namespace
