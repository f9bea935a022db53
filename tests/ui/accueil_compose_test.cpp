// labels: ui db
// The composed home in the real shell, from hand-built snapshots put in the
// home cache under the current fingerprint (no rebuild from the catalogue):
// the hero and the rails in their order as the page scrolls, French and
// English; the empty states and their way to the settings; a rail growing
// without building a card twice; a poster card's menu writing through the
// deferred-write journal; a resume card on a television; captures to look at.
#include "app/conteneur_de_l_application.h"
#include "app/suite_du_demarrage.h"
#include "app/reglages_interface.h"
#include "app/router.h"
#include "app/televiseur.h"
#include "core/db.h"
#include "core/horloge.h"
#include "data/accueil/cache_accueil.h"
#include "data/etat/entrees.h"
#include "design/polices.h"
#include "features/home/home_page.h"
#include "features/home/rangee_etalee.h"
#include "platform/horloge_images.h"
#include "support/capture_gui.h"
#include "support/executeur_retenu.h"
#include "support/oeuvres_de_test.h"
#include "support/images_unies_gui.h"
#include "support/serveur_http.h"
#include "support/scene_de_la_coquille_gui.h"
#include "app/couches.h"
#include "app/garde_parentale.h"
#include "widgets/appui.h"
#include "widgets/chaines.h"
#include "widgets/focusable.h"
#include "platform/focus_crochets_gui.h"
#include "platform/focus_parcours_gui.h"

#include <QQmlEngine>
#include <QQmlProperty>
#include <QTest>

#include <gtest/gtest.h>
#include <httplib.h>

using namespace quelso;
namespace {

using namespace quelso::test;

// The shown title is "Film " followed by the key, and
// LeFocusGardeSaCartePendantLesRafraichissements reads the number back out of it: "Film r7" gives
// 7. Changing the wording here breaks that arithmetic.
VodItem film(qint64 id, const QString &cle)
{
    VodItem f;
    f.id = id;
    f.streamId = QString::number(id);
    f.cleanName = QStringLiteral("Film ") + cle;
    f.groupKey = cle;
    f.year = 2021;
    return f;
}

SeriesItem serie(qint64 id, const QString &cle)
{
    SeriesItem s;
    s.id = id;
    s.cleanName = QStringLiteral("Série ") + cle;
    s.groupKey = cle;
    s.year = 2018;
    return s;
}

// Builds a snapshot with one or more entries for each rail the tests visit. The ids come from
// separate ranges (recent films from 100, top films from 200, recent series from 300, top series
// from 400, new series from 500, new films from 600), so a route such as /movie/601 tells which
// rail a click came from. `heros` indexes the recent series and must stay within 0 to 11.
HomeData instantane(int heros)
{
    HomeData d;
    for (int i = 0; i < 11; ++i) {
        d.recentMovies.push_back(film(100 + i, QStringLiteral("r%1").arg(i)));
        d.topMovies.push_back(film(200 + i, QStringLiteral("t%1").arg(i)));
        d.recentSeries.push_back(serie(300 + i, QStringLiteral("sr%1").arg(i)));
        d.topSeries.push_back(serie(400 + i, QStringLiteral("st%1").arg(i)));
    }
    // The loop makes eleven entries for each list; the ranked ones are cut to ten, so their last
    // card has index 9 and rank 10.
    d.topMovies.resize(10);
    d.topSeries.resize(10);
    for (int i = 0; i < 3; ++i) {
        d.nouveautes.push_back(film(600 + i, QStringLiteral("n%1").arg(i)));
        d.duNouveau.push_back(serie(500 + i, QStringLiteral("dn%1").arg(i)));
    }
    d.nouveautes[0].versionLabel = QStringLiteral("4K");
    ResumeEntry r;
    // The key names the film with id 100, which is recentMovies[0]. Stopped at 1200 s of 5400 s,
    // it has 4200 s left, and the cards must say 70 min.
    r.itemKey = QStringLiteral("v:100");
    r.itemType = QStringLiteral("vod");
    r.vod = d.recentMovies[0];
    r.entry.positionS = 1200;
    r.entry.durationS = 5400;
    d.resume.push_back(r);
    ResumeEntry s;
    // The second resume entry is an episode, season 1 episode 5, attached to series 300. It has
    // 2700 - 100 = 2600 s left, a little over 43 minutes, which the phone card shows as 43.
    s.itemKey = QStringLiteral("e:9");
    s.itemType = QStringLiteral("episode");
    s.series = d.recentSeries[0];
    Episode e;
    e.season = 1;
    e.episode = 5;
    s.episode = e;
    s.entry.positionS = 100;
    s.entry.durationS = 2700;
    d.resume.push_back(s);
    // Film r1 is both in the mixed list and among the favourite films. The poster menu test relies
    // on it: card 1 of the recent films must offer removal from the list, not addition.
    d.maListe.push_back(FavoriMixte{d.recentMovies[1], std::nullopt});
    d.favMovies.push_back(d.recentMovies[1]);
    d.newEpisodes.push_back(NouvelEpisode{e, d.recentSeries[2]});
    Channel ch;
    ch.id = 1;
    ch.name = QStringLiteral("Chaîne 1");
    d.chaines.push_back(ch);
    // With `trending` true the television rail is titled as what is on right now;
    // LeRailDesChainesMontreLesNomsNettoyes sets it to false to get the plain channel title.
    d.directPret = true;
    d.trending = true;
    d.aLaUne = d.recentMovies[3];
    for (int i = 0; i < heros; ++i) {
        HeroAccueil h;
        h.series = d.recentSeries[std::size_t(i)];
        // The markup in the plot is deliberate sample text for the hero, which has to cope with
        // tags inside a provider's description.
        h.series.plot = QStringLiteral("Une <b>série</b> en texte brut.");
        d.heros.push_back(h);
    }
    // These flags switch whole rails on, apart from the lists that fill them. The focus test turns
    // railNouveautes off to take a rail away while its films stay in the snapshot.
    d.railNouveautes = d.railResume = d.railFavorites = d.railRecentMovies = d.railTopMovies = true;
    d.railRecentSeries = d.railTopSeries = true;
    return d;
}

// Fixture that opens the real shell on a database of its own, with background work held back. A
// test calls montrer() with a snapshot, finds items by object name through item(), and drops
// m_fenetre before opening the shell again in the same test. Settings that feed the page, such as
// the language, the profile or the television mode, are set before montrer().
class AccueilCompose : public SceneDeLaCoquille {
protected:
    static void SetUpTestSuite() { enregistrerPolices(); }
    void SetUp() override
    {
        SceneDeLaCoquille::SetUp();
        EcransDesRoutes::oublier(QStringLiteral("HomePage"));
        db_ = TorvDb::open(chemin());
        Connexion &c = db_->connexion();
        ajouterSource(c, 1);
        // Profile 2 must exist in the database because profil() makes an active profile with that
        // same id.
        c.executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (2, 'Lea', 0);"));
        // In deferred mode a user's change waits in the journal, where MenuDUneAfficheEtSansProfil
        // counts it through gestesEnAttente().
        db_->poserModeDiffere(true);
        // The container receives a plain pointer to the database, so db_ has to outlive it;
        // TearDown closes the container before it frees db_.
        creerLeConteneur(ValeursDuConteneur{chemin(), chemin(), db_.get()}, moteur_);
        // The home's requests are held and never answered: only the snapshot
        // the test puts in the cache is shown.
        env_ = std::make_unique<EnvironnementDeFond>(*db_);
        fond_ = std::make_unique<ExecuteurRetenu>(env_.get());
        // The shared pointer is built with the aliasing constructor from an empty owner: it points
        // at the held executor but has no share in its lifetime. Letting the container drop it
        // therefore frees nothing, and fond_ remains the one owner.
        k().remplacer(executeurDeFondProvider,
                      [this](Creation &) { return std::shared_ptr<ExecuteurDeFond>(std::shared_ptr<void>(), fond_.get()); });
        profil(true);
        ConditionsDeRedirection::definirEnMemoire({true, true, true});
    }
    void TearDown() override
    {
        // The clock installed by the programme boundary test reads a local variable of that test.
        // An ASSERT that leaves the test early skips the reset at its end, so the clock is cleared
        // here as well.
        poserHorlogeMurale({});
        Televiseur::definir(false);
        // The order matters. The window goes first, while the container that its page reads still
        // exists. The executor is closed next, then the container that points at it, and only then
        // are the executor, its environment and the database freed, each after what was built on
        // it.
        m_fenetre.reset();
        fond_->fermer();
        fermerLeConteneur();
        fond_.reset();
        env_.reset();
        db_.reset();
        // The language and display mode are global to the process, so the choice of one test would
        // otherwise leak into the next.
        ReglagesInterface::instance()->definirEnMemoire(QString(), QStringLiteral("auto"));
        SceneDeLaCoquille::TearDown();
    }
    static Conteneur &k() { return *conteneurCourant(); }
    // Sets the active profile in the container, or none when `avec` is false. The profile is part
    // of what poser() computes the fingerprint from, so a test that changes it does so before
    // montrer().
    static void profil(bool avec, bool enfant = false)
    {
        k().poser(activeProfileProvider,
                  avec ? std::optional<Profile>(Profile{.id = 2, .name = QStringLiteral("Lea"), .isKids = enfant})
                       : std::nullopt);
    }
    // Puts `d` in the home cache under the fingerprint of now.
    static void poser(HomeData d)
    {
        // The reference is to the container's own cache, so these assignments are what the page
        // finds when it is next rebuilt. The fingerprint is computed from the container as it
        // stands at this moment; a later change to what it covers would leave the snapshot under
        // an old one.
        CacheAccueil &cache = k().lire(cacheAccueilProvider);
        cache.donnees = std::make_shared<HomeData>(std::move(d));
        cache.empreinte = empreinteAccueilPour(k(), k().lire(activeProfileProvider));
        cache.rafraichiA = maintenantLocal();
    }
    // Null until the shell has built its first page and the page its state object, so montrer()
    // polls for it before use.
    HomePageState *etat() const
    {
        QQuickItem *p = page(0);
        return p ? p->findChild<HomePageState *>(QStringLiteral("etatDeLAccueil")) : nullptr;
    }
    QQuickItem *item(const QString &nom) { return fenetre().item(nom); }
    // Scene coordinates are the window's coordinates, which is what QTest's mouse functions
    // expect.
    static QPointF centre(QQuickItem *i) { return i->mapToScene(QPointF(i->width() / 2, i->height() / 2)); }
    // Scrolls the home until the rail of `genre` exists; its title.
    QString railVisible(const QString &genre)
    {
        // The list has to exist before it can be scrolled. The result "<absent>" begins with a
        // character no rail title here starts with, which lets callers check for success with
        // startsWith('<').
        if (!attendreQue([&] { return item(QStringLiteral("accueilNormal")) != nullptr; }))
            return QStringLiteral("<absent>");
        QQuickItem *liste = item(QStringLiteral("accueilNormal"));
        // Forty steps of 250 allow 10000 pixels of travel, with 30 ms after each for the list to
        // build the rows that come into view. The search only goes down, so several rails must be
        // asked for in page order; a rail already built returns at once without scrolling.
        for (int essai = 0; essai < 40 && !item(QStringLiteral("rail.") + genre); ++essai) {
            liste->setProperty("contentY", liste->property("contentY").toDouble() + 250);
            QTest::qWait(30);
        }
        QQuickItem *r = item(QStringLiteral("rail.") + genre);
        return r ? r->property("titre").toString() : QStringLiteral("<absent>");
    }

    // Opens the shell at "/" showing `d`.
    void montrer(HomeData d, double largeur = 1280, double hauteur = 740, bool salon = false)
    {
        // The shell is opened before the snapshot is stored, because the rebuild is asked of the
        // page's state object, which exists only once the page does. The ASSERT leaves this helper
        // alone, not the calling test, so tests wait for the items they need afterwards.
        ouvrir(largeur, hauteur, salon);
        ASSERT_TRUE(attendreQue([&] { return etat() != nullptr; }));
        poser(std::move(d));
        etat()->reconstruirePage();
    }

    // The television rail's card at `i`, and the text of its child named `nom`.
    QQuickItem *carteTele(int i) { return item(QStringLiteral("carte.television.%1").arg(i)); }
    QString texteDeCarteTele(int i, const char *nom)
    {
        // A missing card or child gives "<absent>" rather than a null dereference, so a failed
        // comparison shows what was wrong.
        QQuickItem *c = carteTele(i);
        QQuickItem *t = c ? c->findChild<QQuickItem *>(QString::fromLatin1(nom)) : nullptr;
        return t ? t->property("text").toString() : QStringLiteral("<absent>");
    }

    // Scrolls the home so that `i` sits near the top of the view.
    void amener(QQuickItem *i)
    {
        QQuickItem *liste = item(QStringLiteral("accueilNormal"));
        // The item's position is taken relative to the view, not to the scrolled content. An item
        // 500 below the top of the view moves contentY on by 380 and ends up 120 below the top.
        liste->setProperty("contentY", liste->property("contentY").toDouble() + i->mapToItem(liste, QPointF(0, 0)).y() - 120);
        laisserPoser();
    }

    // Declared before the other members and so destroyed after them; the container is created with
    // a reference to this engine.
    QQmlEngine moteur_;
    std::unique_ptr<TorvDb> db_;
    std::unique_ptr<EnvironnementDeFond> env_;
    // Holds a pointer to env_, which in turn was made from db_, so these members are built
    // downwards and freed upwards.
    std::unique_ptr<ExecuteurRetenu> fond_;
};

// Each language gets a fresh window, walked once from top to bottom. The rails are checked in page
// order because railVisible() does not scroll back up, and the window is dropped at the end so
// that item() finds nothing of the previous language.
TEST_F(AccueilCompose, HerosEtRailsDansLeurOrdreEnFrancaisEtEnAnglais)
{
    for (const char *code : {"fr", "en"}) {
        SCOPED_TRACE(code);
        const bool fr = QByteArray(code) == "fr";
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(code), QStringLiteral("auto"));
        montrer(instantane(3), 1280);
        // The state is looked up again at each poll, since the page may not have applied the new
        // snapshot when montrer() returns.
        ASSERT_TRUE(attendreQue([&] { return etat() && etat()->forme() == HomePageState::Forme::Normale; }));
        ASSERT_TRUE(attendreQue([&] { return item(QStringLiteral("herosDeLAccueil")) && item(QStringLiteral("carte.nouveautes.0")); }));
        laisserPoser();
        // Rails far below the fold are not built yet.
        EXPECT_EQ(item(QStringLiteral("rail.topSeries")), nullptr);
        enregistrerCapture(capturerFenetre(fenetre().fenetre()), QStringLiteral("accueil_compose_haut_") + QLatin1String(code));
        // The spotlight card's badge, the rails' titles as the page scrolls.
        EXPECT_TRUE(item(QStringLiteral("carte.nouveautes.0"))->property("badge").toString() == QStringLiteral("4K"));
        const QStringList attendus = fr ? QStringList{QStringLiteral("Nouveautés"), QStringLiteral("Reprendre"),
                                                      QStringLiteral("Ma liste"), QStringLiteral("Nouveaux épisodes de vos séries"),
                                                      QStringLiteral("En ce moment à la TV"),
                                                      QStringLiteral("Films récemment ajoutés")}
                                        : QStringList{QStringLiteral("New releases"), QStringLiteral("Resume"),
                                                      QStringLiteral("My list"), QStringLiteral("New episodes from your shows"),
                                                      QStringLiteral("On TV right now"), QStringLiteral("Recently added movies")};
        // Runs parallel to `attendus`: the rail at index i must carry the title at index i. A rail
        // inserted in the page needs its entry at the same place in all three lists.
        const QStringList genres{QStringLiteral("nouveautes"), QStringLiteral("reprise"), QStringLiteral("maListe"),
                                 QStringLiteral("nouveauxEpisodes"), QStringLiteral("television"), QStringLiteral("filmsRecents")};
        for (int i = 0; i < genres.size(); ++i)
            EXPECT_EQ(railVisible(genres[i]), attendus[i]);
        // "See all" stands on the title's baseline.
        QQuickItem *railTv = item(QStringLiteral("rail.television"));
        QQuickItem *lien = railTv->findChild<QQuickItem *>(QStringLiteral("voirTout"));
        QQuickItem *titreTv = railTv->findChild<QQuickItem *>(QStringLiteral("titreSection"));
        ASSERT_TRUE(lien && titreTv);
        EXPECT_EQ(lien->property("text").toString(), fr ? QStringLiteral("Tout voir") : QStringLiteral("See all"));
        // The baselines are compared, not the tops, because two texts of different sizes that line
        // up on their baseline have different tops. One pixel is allowed for rounding.
        EXPECT_NEAR(lien->mapToScene(QPointF(0, lien->baselineOffset())).y(),
                    titreTv->mapToScene(QPointF(0, titreTv->baselineOffset())).y(), 1);
        ASSERT_TRUE(attendreQue([&] { return item(QStringLiteral("carte.reprise.1")) != nullptr; }));
        QQuickItem *sousTitre = item(QStringLiteral("carte.reprise.1"))->findChild<QQuickItem *>(QStringLiteral("sousTitreDeCarte"));
        ASSERT_TRUE(sousTitre);
        // Season 1 and episode 5 of the snapshot, each padded to two digits.
        EXPECT_EQ(sousTitre->property("text").toString(), QStringLiteral("S01 · E05"));
        QQuickItem *fin = item(QStringLiteral("carte.reprise.0"))->findChild<QQuickItem *>(QStringLiteral("finDeCarte"));
        // 5400 - 1200 = 4200 s, which is 70 minutes.
        EXPECT_EQ(fin->property("text").toString(), fr ? QStringLiteral("Encore 70 min") : QStringLiteral("70 min left"));
        EXPECT_EQ(railVisible(QStringLiteral("topFilms")),
                  fr ? QStringLiteral("Top 10 des films sur QUELSO") : QStringLiteral("Top 10 movies on QUELSO"));
        // The film in aLaUne, recentMovies[3], feeds this banner, which has to be built by the
        // time the top films rail comes into view.
        EXPECT_TRUE(item(QStringLiteral("banniereALaUne")) != nullptr);
        enregistrerCapture(capturerFenetre(fenetre().fenetre()), QStringLiteral("accueil_compose_bas_") + QLatin1String(code));
        EXPECT_EQ(railVisible(QStringLiteral("topSeries")),
                  fr ? QStringLiteral("Top 10 des séries sur QUELSO") : QStringLiteral("Top 10 shows on QUELSO"));
        // The tenth ranked card gets the wide numeral room.
        QQuickItem *bande = item(QStringLiteral("rail.topSeries"))->findChild<QQuickItem *>(QStringLiteral("listeDuRail"));
        ASSERT_TRUE(bande);
        // The end of the rail is asked for again at each poll. The rail adds its cards over
        // several frames, so a contentWidth read once, early, could leave the view short of card 9
        // and that card unbuilt.
        ASSERT_TRUE(attendreQue([&] {
            bande->setProperty("contentX", bande->property("contentWidth").toDouble());
            return item(QStringLiteral("carte.topSeries.9")) != nullptr;
        }));
        ASSERT_TRUE(attendreQue([&] { return item(QStringLiteral("carte.topSeries.9")) != nullptr; }));
        // Index 9 carries the two-digit rank 10 and needs an offset of 124, while index 8 carries
        // the single digit 9 and keeps 58. Testing both sides of the boundary catches a shift by
        // one between index and rank.
        EXPECT_DOUBLE_EQ(item(QStringLiteral("carte.topSeries.9"))->property("decalage").toDouble(), 124);
        EXPECT_DOUBLE_EQ(item(QStringLiteral("carte.topSeries.8"))->property("decalage").toDouble(), 58);
        m_fenetre.reset();
    }
}

// Without a hero nothing pushes the first rail down, so it must leave room for the top bar itself.
// The expected place is the list's own inset plus 32: an inset of 64, for example, puts the rail
// at 96.
TEST_F(AccueilCompose, SansHerosLePremierRailSousLeHaut)
{
    montrer(instantane(0), 1280);
    ASSERT_TRUE(attendreQue([&] { return item(QStringLiteral("rangee.nouveautes")) != nullptr; }));
    QQuickItem *liste = item(QStringLiteral("accueilNormal"));
    // The inset is read from the running page, so the check follows the bar's height instead of
    // fixing it in the test.
    const double haut = QQmlProperty::read(liste, QStringLiteral("hautInset")).toDouble();
    QQuickItem *premier = item(QStringLiteral("rangee.nouveautes"));
    EXPECT_DOUBLE_EQ(premier->mapToItem(liste, QPointF(0, 0)).y(), haut + 32);
    EXPECT_EQ(item(QStringLiteral("herosDeLAccueil")), nullptr);
}

// Covers the two reasons for an empty home, no source at all and a source that returned nothing,
// in both languages. In each case the wording differs but the button must lead to the settings.
TEST_F(AccueilCompose, EtatsVidesVersLesReglages)
{
    for (const bool sources : {false, true}) {
        for (const char *code : {"fr", "en"}) {
            SCOPED_TRACE(testing::Message() << code << " sources " << sources);
            const bool fr = QByteArray(code) == "fr";
            ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(code), QStringLiteral("auto"));
            HomeData d;
            // No rail is filled and the channel list is empty, so the page has nothing to show;
            // aDesSources alone then decides which of the two messages appears.
            d.chainesSeules = std::vector<Channel>{};
            d.aDesSources = sources;
            montrer(std::move(d), 1000);
            ASSERT_TRUE(attendreQue([&] { return item(QStringLiteral("ouvrirLesReglages")) != nullptr; }));
            laisserPoser();
            QQuickItem *vide = item(QStringLiteral("etatVide"));
            const QString titre = vide->property("titre").toString();
            const QString bouton = item(QStringLiteral("ouvrirLesReglages"))->property("mot").toString();
            if (sources) {
                EXPECT_EQ(titre, fr ? QStringLiteral("Le fournisseur n'a rien renvoyé") : QStringLiteral("Your provider returned nothing"));
                EXPECT_EQ(bouton, fr ? QStringLiteral("Ouvrir Réglages › Sources") : QStringLiteral("Open Settings › Sources"));
            } else {
                EXPECT_EQ(titre, fr ? QStringLiteral("Catalogue vide") : QStringLiteral("Empty library"));
                EXPECT_EQ(bouton, fr ? QStringLiteral("Ouvrir les réglages") : QStringLiteral("Open Settings"));
            }
            enregistrerCapture(capturerFenetre(fenetre().fenetre()),
                               QStringLiteral("accueil_vide_%1_").arg(sources ? "source" : "rien") + QLatin1String(code));
            QTest::mouseClick(fenetre().fenetre(), Qt::LeftButton, {}, centre(item(QStringLiteral("ouvrirLesReglages"))).toPoint());
            EXPECT_TRUE(attendreQue([&] { return routeur().chemin() == QStringLiteral("/settings"); }));
            m_fenetre.reset();
            // The click left the router on /settings. It is put back after the window is gone, so
            // that the next pass opens on the home again.
            routeur().recommencer();
        }
    }
}

// Compares item pointers before and after the rail has grown. A card that was destroyed and made
// again would show the same content while losing its focus, hover state and loaded picture, so
// equal titles would prove too little.
TEST_F(AccueilCompose, UnRailGranditSansRebatirSesCartes)
{
    montrer(instantane(0), 2400);
    ASSERT_FALSE(railVisible(QStringLiteral("filmsRecents")).startsWith(u'<'));
    QQuickItem *rail = item(QStringLiteral("rail.filmsRecents"));
    ASSERT_TRUE(rail);
    // The first cards, kept as the rail grows to its 11.
    ASSERT_TRUE(attendreQue([&] { return item(QStringLiteral("carte.filmsRecents.3")) != nullptr; }));
    QList<QQuickItem *> premieres;
    for (int i = 0; i < 4; ++i)
        premieres << item(QStringLiteral("carte.filmsRecents.%1").arg(i));
    // Eleven is the number of recent films in the snapshot: growth has ended when the rail shows
    // them all.
    ASSERT_TRUE(attendreQue([&] { return rail->property("visibles").toInt() == 11; }));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(item(QStringLiteral("carte.filmsRecents.%1").arg(i)), premieres[i]) << i;
}

// The television rail across a programme boundary: the full refresh five
// minutes on re-sorts the channels and adds one; every card then shows its own
// channel's name and programme, and plays that channel.
TEST_F(AccueilCompose, LeRailDeLaTeleResteJusteApresUneFinDeProgramme)
{
    // The date is today's but the time is fixed at 12:26, so the first programmes, 12:00 to 12:30,
    // are on air whatever the hour the test runs at.
    const QDate jour = QDate::currentDate();
    QDateTime maintenant(jour, QTime(12, 26));
    // The lambda reads `maintenant` by reference, so assigning to that variable later is what
    // moves the clock.
    poserHorlogeMurale([&] { return maintenant; });
    // The logo and stream addresses contain the channel's name. A card that kept the logo of the
    // channel that stood there before would thus show up in the checks below.
    const auto chaine = [](qint64 id, const QString &nom) {
        Channel c;
        c.id = id;
        c.sourceId = 1;
        c.streamId = QString::number(id);
        c.name = nom;
        c.logo = QStringLiteral("http://127.0.0.1:9/") + nom + QStringLiteral(".png");
        c.epgId = nom.toLower() + QStringLiteral(".fr");
        c.url = QStringLiteral("http://127.0.0.1:9/") + nom + QStringLiteral(".ts");
        return c;
    };
    const auto programme = [&](const QString &titre, QTime de, QTime a) {
        return EpgEntry{QString(), QDateTime(jour, de), QDateTime(jour, a), titre, std::nullopt};
    };
    const QStringList noms{QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Charlie"),
                           QStringLiteral("Delta")};
    HomeData d = instantane(0);
    d.chaines.clear();
    for (int i = 0; i < 3; ++i) {
        d.chaines.push_back(chaine(i + 1, noms[i]));
        // Programmes are filed under the channel's id, i + 1, not under its place in the rail.
        // That is what lets a re-sorted rail still pair each channel with its own programme.
        d.epg.insert(i + 1, {programme(QStringLiteral("Avant ") + noms[i], QTime(12, 0), QTime(12, 30)),
                             programme(QStringLiteral("Après ") + noms[i], QTime(12, 30), QTime(13, 30))});
    }
    montrer(std::move(d), 1280);
    ASSERT_FALSE(railVisible(QStringLiteral("television")).startsWith(u'<'));
    amener(item(QStringLiteral("rail.television")));
    const auto carte = [&](int i) { return carteTele(i); };
    const auto texte = [&](int i, const char *nom) { return texteDeCarteTele(i, nom); };
    ASSERT_TRUE(attendreQue([&] { return carte(2) != nullptr; }));
    EXPECT_EQ(texte(0, "nomChaine"), QStringLiteral("ALPHA"));
    EXPECT_EQ(texte(0, "titreProgramme"), QStringLiteral("Avant Alpha"));

    // 12:31: the programmes changed at 12:30 and the rail is six minutes old.
    maintenant = QDateTime(jour, QTime(12, 31));
    // Remembers how many requests had been received, so that the search below looks only at those
    // caused by the refresh.
    const qsizetype avant = fond_->recues();
    etat()->rafraichirDirectSiBesoin(true);
    qsizetype i = -1;
    // Goes from the newest request back to the first new one: with 5 received and 3 known before,
    // it looks at 4, then 3. If none is a request for the television rail, i keeps -1 and the next
    // assertion stops the test before the index is used.
    for (qsizetype j = fond_->recues(); j-- > avant;)
        if (fond_->file(j) == QStringLiteral("accueil.direct") && fond_->demande<DemandeDirect>(j)) {
            i = j;
            break;
        }
    ASSERT_GE(i, 0) << "no refresh of the television rail";
    // A request that carries no channel list asks for the channels again as well as their
    // programmes; only such an answer can re-sort the rail or add Delta to it.
    ASSERT_FALSE(fond_->demande<DemandeDirect>(i)->chaines) << "six minutes on, the refresh is a full one";
    // What is watched now: Delta first, Alpha has dropped to third.
    const std::vector<int> ordre{3, 2, 0, 1};
    HomeData::ResultatDirect r;
    r.trending = true;
    r.chaines = std::vector<Channel>{};
    // Each n is an index into `noms`, and the id is n + 1 as in the first snapshot. Alpha
    // therefore keeps id 1 even though it is now sent in third place.
    for (int n : ordre) {
        r.chaines->push_back(chaine(n + 1, noms[n]));
        r.epg.insert(n + 1, {programme(QStringLiteral("Après ") + noms[n], QTime(12, 30), QTime(13, 30)),
                             programme(QStringLiteral("Ensuite ") + noms[n], QTime(13, 30), QTime(14, 0))});
    }
    // The held executor does nothing by itself, so the test plays the background's part and
    // delivers the answer here.
    fond_->repondreAvec<DemandeDirect>(i, std::move(r));
    // Both conditions are needed: the fourth card shows that the added channel has arrived, and
    // the first name shows that the existing cards were given their new channels.
    ASSERT_TRUE(attendreQue([&] { return carte(3) != nullptr && texte(0, "nomChaine") == QStringLiteral("DELTA"); }))
        << texte(0, "nomChaine").toStdString();
    // In either language (switched live, as Settings does).
    for (const char *code : {"fr", "en"}) {
        SCOPED_TRACE(code);
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(code), QStringLiteral("auto"));
        laisserPoser();
        enregistrerCapture(capturerFenetre(fenetre().fenetre()),
                           QStringLiteral("accueil_television_apres_la_demie_") + QLatin1String(code));
        for (int place = 0; place < 4; ++place) {
            SCOPED_TRACE(place);
            // Goes from place to channel: place 2 holds ordre[2] = 0, so the third card must be
            // Alpha.
            const QString nom = noms[ordre[std::size_t(place)]];
            EXPECT_EQ(texte(place, "nomChaine"), nom.toUpper());
            EXPECT_EQ(texte(place, "titreProgramme"), QStringLiteral("Après ") + nom);
            // Reads the channel behind the card, because the logo cannot be told from the visible
            // texts.
            EXPECT_EQ(qvariant_cast<ChaineDeLAccueil>(carte(place)->property("chaine")).logo,
                      QStringLiteral("http://127.0.0.1:9/") + nom + QStringLiteral(".png"));
        }
    }

    // A click on the third card plays Alpha, the channel it shows.
    QTest::mouseClick(fenetre().fenetre(), Qt::LeftButton, {}, centre(carte(2)).toPoint());
    ASSERT_TRUE(attendreQue([&] { return routeur().chemin() == QStringLiteral("/player"); }));
    PlayLoad charge;
    // Looks through the pages on the root navigator for the one given a PlayLoad. The type is
    // checked before the value is taken, since a page without that property yields an invalid
    // variant.
    for (const DescriptionDePage &p : routeur().pages(TorvRouteur::racine))
        if (p.proprietes.value(QStringLiteral("load")).metaType() == QMetaType::fromType<PlayLoad>())
            charge = p.proprietes.value(QStringLiteral("load")).value<PlayLoad>();
    // Id 1 is Alpha. A card that kept its first channel by place would play Charlie, id 3, here.
    EXPECT_EQ(charge.channelId, std::optional<qint64>(1));
    routeur().recommencer();
    poserHorlogeMurale({});
}

// Channel names as panels write them: the television rail shows them as the
// channel list does, the provider label dropped (upper-cased on the card), two
// channels never alike, and the initial standing in for a missing logo is the
// name's, not the label's, whether the label stays in the name or not.
TEST_F(AccueilCompose, LeRailDesChainesMontreLesNomsNettoyes)
{
    // One channel: the name as the panel sends it, the text expected on the card, and the letter
    // expected in place of a logo.
    struct Cas {
        QString brut, carte, initiale;
    };
    // The two TF1 entries would read the same without their labels, so both keep them, while "|FR|
    // Arte" has no rival and becomes ARTE. The initial skips the label in either case: T for "FR|
    // TF1", not F. The Cyrillic entry checks that a name outside the Latin alphabet comes through
    // whole.
    const std::vector<Cas> cas = {
        {QStringLiteral("FR| TF1"), QStringLiteral("FR | TF1"), QStringLiteral("T")},
        {QStringLiteral("BE| TF1"), QStringLiteral("BE | TF1"), QStringLiteral("T")},
        {QStringLiteral("24/7 | Futurama"), QStringLiteral("FUTURAMA"), QStringLiteral("F")},
        {QString::fromUtf16(u"НТВ HD"), QString::fromUtf16(u"НТВ HD"), QString::fromUtf16(u"Н")},
        {QStringLiteral("FR: Chaîne 1 HD"), QStringLiteral("FR: CHAÎNE 1 HD"), QStringLiteral("C")},
        {QStringLiteral("UK - BBC One"), QStringLiteral("UK - BBC ONE"), QStringLiteral("B")},
        {QStringLiteral("|FR| Arte"), QStringLiteral("ARTE"), QStringLiteral("A")},
        {QStringLiteral("M6"), QStringLiteral("M6"), QStringLiteral("M")},
    };
    // The whole list is kept because the naming rule depends on the neighbours: whether a label
    // can go is decided by the other names, so cleaning one name by itself could give another
    // result.
    QStringList bruts;
    for (const Cas &c : cas)
        bruts << c.brut;
    for (const char *code : {"fr", "en"}) {
        SCOPED_TRACE(code);
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(code), QStringLiteral("auto"));
        HomeData d = instantane(0);
        d.trending = false;
        d.chaines.clear();
        for (std::size_t i = 0; i < cas.size(); ++i) {
            Channel c;
            c.id = qint64(i) + 1;
            c.sourceId = 1;
            c.streamId = QString::number(i + 1);
            // No logo is set, so each card has to fall back on the initial that is checked below.
            c.name = cas[i].brut;
            d.chaines.push_back(c);
        }
        montrer(std::move(d), 1280);
        const QString titre = railVisible(QStringLiteral("television"));
        // With `trending` false the rail announces plain channels instead of what is on now.
        EXPECT_EQ(titre, QLatin1String(code) == QLatin1String("fr") ? u"Chaînes TV" : u"TV channels");
        amener(item(QStringLiteral("rail.television")));
        // Four cards are required. The loop below then checks those further along only if the rail
        // has built them.
        ASSERT_TRUE(attendreQue([&] { return carteTele(3) != nullptr; }));
        for (int i = 0; i < int(cas.size()); ++i) {
            SCOPED_TRACE(cas[i].brut.toStdString());
            if (!carteTele(i))
                continue; // beyond the rail's first screen
            EXPECT_EQ(texteDeCarteTele(i, "nomChaine"), cas[i].carte);
            // The channel list's own rule, upper-cased by the card.
            EXPECT_EQ(texteDeCarteTele(i, "nomChaine"), nomsDeChaines(bruts).at(i).toUpper());
            EXPECT_EQ(texteDeCarteTele(i, "initiale"), cas[i].initiale);
        }
        laisserPoser();
        enregistrerCapture(capturerFenetre(fenetre().fenetre()),
                           QStringLiteral("accueil_chaines_tv_%1").arg(QLatin1String(code)));
        m_fenetre.reset();
    }
}

// A film without a backdrop resumes on its portrait poster: the card shows the
// whole poster (its title included) over a dimmed copy, where a landscape
// picture still covers the card. Pictures come from a loopback server.
TEST_F(AccueilCompose, LaCarteDeRepriseMontreUneAfficheEntiere)
{
    ServeurHttpLocal serveur;
    // The size of the picture is taken from its address, so asking for 600x900.png returns a plain
    // image 600 wide and 900 high. The route is registered before the server starts.
    serveur.serveur().Get(R"(/(\d+)x(\d+)\.png)", [](const httplib::Request &req, httplib::Response &r) {
        r.set_content(pngUni(std::stoi(req.matches[1]), std::stoi(req.matches[2]), QColor(200, 120, 30)), "image/png");
    });
    serveur.start();
    const QString base = QString::fromStdString(serveur.base());
    HomeData d = instantane(0);
    // The film gets a portrait poster and no landscape picture, the episode a landscape still. The
    // two resume cards thus take the two different ways of drawing.
    d.resume[0].vod->icon = base + QStringLiteral("/600x900.png");
    d.resume[1].episode->still = base + QStringLiteral("/1280x720.png");
    montrer(std::move(d), 1280);
    ASSERT_FALSE(railVisible(QStringLiteral("reprise")).startsWith(u'<'));
    amener(item(QStringLiteral("rail.reprise")));
    const auto image = [&](int i) -> QQuickItem * {
        QQuickItem *c = item(QStringLiteral("carte.reprise.%1").arg(i));
        return c ? c->findChild<QQuickItem *>(QStringLiteral("imageDeCarte")) : nullptr;
    };
    // The picture drawn by the card's image (the branch showing it).
    const auto affiche = [&](int i) -> QQuickItem * {
        QQuickItem *im = image(i);
        if (!im)
            return nullptr;
        // An image item may hold several children of this name, one for each way of showing the
        // picture. The one wanted is visible and has status 1, which is Image.Ready in Qt Quick;
        // while the picture still loads there is none, and the result is null.
        for (QQuickItem *a : im->findChildren<QQuickItem *>(QStringLiteral("affiche")))
            if (a->isVisible() && a->property("status").toInt() == 1)
                return a;
        return nullptr;
    };
    // The wait is longer than elsewhere because the pictures have to travel over HTTP and be
    // decoded first.
    ASSERT_TRUE(attendreQue([&] { return affiche(0) && affiche(1); }, 10000));
    laisserPoser();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        QQuickItem *boite = image(i);
        QQuickItem *a = affiche(i);
        // The painted size is that of the picture as drawn, which differs from the item's size
        // when the picture is fitted inside it or cropped to cover it.
        const double largeur = a->property("paintedWidth").toDouble();
        const double hauteur = a->property("paintedHeight").toDouble();
        if (i == 0) {
            // Portrait: whole, as tall as the card, centred.
            EXPECT_NEAR(boite->property("proportions").toDouble(), 600.0 / 900.0, 0.01);
            EXPECT_NEAR(hauteur, boite->height(), 1);
            // Rules out a poster stretched or cropped to the card's width. At a height of 180 a
            // 2:3 poster is 120 wide, which stays within half of any card at least 240 wide.
            EXPECT_LE(largeur, boite->width() / 2);
            EXPECT_NEAR(largeur / hauteur, 600.0 / 900.0, 0.02);
            QQuickItem *fond = boite->findChild<QQuickItem *>(QStringLiteral("fondDeLAffiche"));
            ASSERT_TRUE(fond);
            EXPECT_TRUE(fond->isVisible());
        } else {
            // Landscape: the card is covered.
            EXPECT_GE(largeur, boite->width() - 1);
            EXPECT_GE(hauteur, boite->height() - 1);
        }
    }
    enregistrerCapture(capturerFenetre(fenetre().fenetre()), QStringLiteral("accueil_reprise_affiche_entiere"));
    EXPECT_EQ(fenetre().avertissements(), QStringList());
}

// The home at three window sizes, in both languages: the hero's "Surprise me"
// stays clear of the top bar, its action row inside the window.
TEST_F(AccueilCompose, LeHerosSousLaBarreATroisTailles)
{
    const auto rect = [](QQuickItem *i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); };
    for (const char *code : {"fr", "en"})
        for (const QSize taille : {QSize(800, 600), QSize(1280, 720), QSize(1600, 1000)}) {
            const QString nom = QStringLiteral("%1x%2_%3").arg(taille.width()).arg(taille.height()).arg(QLatin1String(code));
            SCOPED_TRACE(nom.toStdString());
            ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(code), QStringLiteral("auto"));
            montrer(instantane(3), taille.width(), taille.height());
            ASSERT_TRUE(attendreQue([&] { return item(QStringLiteral("heros.surprise")) && item(QStringLiteral("barreDuMenu")); }));
            laisserPoser();
            QTest::qWait(400);
            const QRectF surprise = rect(item(QStringLiteral("heros.surprise")));
            QQuickItem *barre = item(QStringLiteral("barreDuMenu"));
            // The bar's own rectangle may end above the things it holds, so it is joined with
            // those of its visible descendants. Items without a size are left out, as they draw
            // nothing of their own.
            QRectF dessus = rect(barre);
            for (QQuickItem *enfant : barre->findChildren<QQuickItem *>())
                if (enfant->isVisible() && enfant->width() > 0 && enfant->height() > 0)
                    dessus = dessus.united(rect(enfant));
            // At least 8 pixels must separate the lowest part of the bar from the button; a bar
            // ending at 72, for example, asks for a top of 80 or more.
            EXPECT_GE(surprise.top(), dessus.bottom() + 8) << "the bar ends at " << dessus.bottom();
            const QRectF rangee = rect(item(QStringLiteral("heros.rangee")));
            EXPECT_LE(rangee.bottom(), taille.height());
            enregistrerCapture(capturerFenetre(fenetre().fenetre()), QStringLiteral("accueil_") + nom);
            EXPECT_EQ(fenetre().avertissements(), QStringList());
            m_fenetre.reset();
        }
}

// Uses card 1 because film r1 is in the list of the snapshot. The first half follows a change from
// the menu to the journal, the second shows that without a profile, and so without a list or
// history to change, the menu stays shut.
TEST_F(AccueilCompose, MenuDUneAfficheEtSansProfil)
{
    montrer(instantane(0), 1280);
    ASSERT_FALSE(railVisible(QStringLiteral("filmsRecents")).startsWith(u'<'));
    ASSERT_TRUE(attendreQue([&] { return item(QStringLiteral("carte.filmsRecents.1")) != nullptr; }));
    QQuickItem *carte = item(QStringLiteral("carte.filmsRecents.1"));
    amener(carte);
    // A secondary click opens the menu. Film r1 is in the list: "Mark as
    // watched", then remove.
    QTest::mouseClick(fenetre().fenetre(), Qt::RightButton, {}, centre(carte).toPoint());
    ASSERT_TRUE(attendreQue([&] { return item(QStringLiteral("entree1")) != nullptr; }));
    laisserPoser();
    enregistrerCapture(capturerFenetre(fenetre().fenetre()), QStringLiteral("accueil_menu_affiche"));
    EXPECT_EQ(item(QStringLiteral("entree0"))->property("libelle").toString(), QStringLiteral("Marquer comme vu"));
    EXPECT_EQ(item(QStringLiteral("entree1"))->property("libelle").toString(), QStringLiteral("Retirer de Ma liste"));
    // Read before the click, so the checks can tell this change from anything counted earlier.
    const int version = k().lire(catalogVersionProvider);
    const std::size_t gestes = db_->gestesEnAttente().size();
    QTest::mouseClick(fenetre().fenetre(), Qt::LeftButton, {}, centre(item(QStringLiteral("entree0"))).toPoint());
    // One change must raise the catalogue version by one step: that is how the rest of the
    // interface learns of it while the write itself still waits in the journal.
    EXPECT_TRUE(attendreQue([&] { return k().lire(catalogVersionProvider) == version + 1; }));
    EXPECT_GT(db_->gestesEnAttente().size(), gestes);
    EXPECT_TRUE(attendreQue([] { return TorvCouches::couchesOuvertes() == 0; }));

    // Without a profile: no entries and no menu.
    m_fenetre.reset();
    // Set before the new snapshot is stored, because the fingerprint is computed for the profile
    // active at that time.
    profil(false);
    montrer(instantane(0), 1280);
    ASSERT_FALSE(railVisible(QStringLiteral("filmsRecents")).startsWith(u'<'));
    ASSERT_TRUE(attendreQue([&] { return item(QStringLiteral("carte.filmsRecents.1")) != nullptr; }));
    EXPECT_TRUE(etat()->menuFor(QStringLiteral("r1"), true).isEmpty());
    amener(item(QStringLiteral("carte.filmsRecents.1")));
    QTest::mouseClick(fenetre().fenetre(), Qt::RightButton, {}, centre(item(QStringLiteral("carte.filmsRecents.1"))).toPoint());
    // There is no event to wait for when nothing should happen, so a menu is given 200 ms to
    // appear before the count of open layers is read.
    QTest::qWait(200);
    EXPECT_EQ(TorvCouches::couchesOuvertes(), 0);
}

// On a television there is no pointer to aim at the small cross, so it must be hidden and holding
// OK has to open a menu with the same action.
TEST_F(AccueilCompose, CarteDeRepriseSurUnTeleviseur)
{
    Televiseur::definir(true);
    montrer(instantane(0), 1280);
    ASSERT_TRUE(attendreQue([&] { return item(QStringLiteral("carte.reprise.0")) != nullptr; }));
    QQuickItem *carte = item(QStringLiteral("carte.reprise.0"));
    QQuickItem *croix = carte->findChild<QQuickItem *>(QStringLiteral("retirerDeLaReprise"));
    ASSERT_TRUE(croix);
    EXPECT_FALSE(croix->isVisible());
    carte->forceActiveFocus();
    // Holds the key down instead of tapping it; a tap on a resume card opens its title, as
    // CartesAuClavierEtALaSouris shows.
    fenetre().tenir(Qt::Key_Return);
    ASSERT_TRUE(attendreQue([&] { return item(QStringLiteral("entree0")) != nullptr; }, 4000));
    EXPECT_EQ(item(QStringLiteral("entree0"))->property("libelle").toString(), QStringLiteral("Retirer de Reprendre"));
    enregistrerCapture(capturerFenetre(fenetre().fenetre()), QStringLiteral("accueil_reprise_salon"));
    const int version = k().lire(catalogVersionProvider);
    // No arrow is pressed first: the menu must open with its first entry focused, so that a single
    // OK carries out the removal.
    fenetre().taper(Qt::Key_Return);
    EXPECT_TRUE(attendreQue([&] { return k().lire(catalogVersionProvider) == version + 1; }));
}

// Checks that mouse and keyboard both open the title a card stands for, and that the highlight
// follows the focus from one card to the next.
TEST_F(AccueilCompose, CartesAuClavierEtALaSouris)
{
    montrer(instantane(0), 1280);
    ASSERT_TRUE(attendreQue([&] { return item(QStringLiteral("carte.nouveautes.1")) && item(QStringLiteral("carte.reprise.0")); }));
    laisserPoser();
    // A click on a spotlight card opens the film's record page above the home.
    QTest::mouseClick(fenetre().fenetre(), Qt::LeftButton, {}, centre(item(QStringLiteral("carte.nouveautes.1"))).toPoint());
    // The second spotlight card is nouveautes[1], with id 600 + 1.
    EXPECT_TRUE(attendreQue([&] { return routeur().chemin() == QStringLiteral("/movie/601"); }));
    routeur().recommencer();
    routeur().go(QStringLiteral("/"));
    ASSERT_TRUE(attendreQue([&] { return routeur().chemin() == QStringLiteral("/"); }));
    laisserPoser();

    // The keyboard: focus on the resume card, lit by it, OK opens the film.
    QQuickItem *reprise = item(QStringLiteral("carte.reprise.0"));
    ASSERT_TRUE(reprise);
    // The reason given marks the focus as coming from the keyboard, as if Tab had moved it there.
    reprise->forceActiveFocus(Qt::TabFocusReason);
    EXPECT_TRUE(attendreQue([&] { return reprise->property("surlignee").toBool(); }));
    // Focus passing to the next card: the first goes dark, the second lights.
    QQuickItem *suivante = item(QStringLiteral("carte.reprise.1"));
    suivante->forceActiveFocus(Qt::TabFocusReason);
    EXPECT_TRUE(attendreQue([&] { return !reprise->property("surlignee").toBool(); }));
    EXPECT_TRUE(attendreQue([&] { return suivante->property("surlignee").toBool(); }));
    fenetre().taper(Qt::Key_Return);
    // The focused card is the episode's, and it leads to the page of its series: recentSeries[0],
    // id 300.
    EXPECT_TRUE(attendreQue([&] { return routeur().chemin() == QStringLiteral("/series/300"); }));
    routeur().recommencer();
}

// A quick tap would flash too briefly to be seen, so the card holds its pressed look for at least
// 90 ms. The test measures the press with its own clock, then lets the rest of the delay run in
// real time.
TEST_F(AccueilCompose, AppuiGardeLAspectEnfonce90ms)
{
    montrer(instantane(0), 1280);
    ASSERT_TRUE(attendreQue([&] { return item(QStringLiteral("carte.reprise.0")) != nullptr; }));
    QQuickItem *carte = item(QStringLiteral("carte.reprise.0"));
    AppuiCarte *appui = carte->findChild<AppuiCarte *>(QStringLiteral("appuiDeCarte"));
    ASSERT_TRUE(appui);
    qint64 maintenantUs = 1'000'000;
    // Microseconds, read by reference. The press happens at 1,000,000 and the release at
    // 1,040,000, so the card sees a press of exactly 40 ms however slow the machine is.
    appui->definirHorloge([&] { return maintenantUs; });
    QQuickItem *zone = carte->findChild<QQuickItem *>(QStringLiteral("zoneDeCarte"));
    QTest::mousePress(fenetre().fenetre(), Qt::LeftButton, {}, centre(zone).toPoint());
    EXPECT_TRUE(carte->property("enfoncee").toBool());
    maintenantUs += 40'000;
    // Released off the card, so that no record page opens.
    QTest::mouseRelease(fenetre().fenetre(), Qt::LeftButton, {}, QPoint(5, 300));
    // Released 40 ms after the press: still pressed for the 50 ms left.
    EXPECT_TRUE(carte->property("enfoncee").toBool());
    // 90 - 40 leaves 50 ms; the lower bound accepts up to 10 ms less. The clock of the test does
    // not move again, yet the look must still end on its own just below.
    EXPECT_GE(appui->attenteRestanteMs(), 40);
    EXPECT_LE(appui->attenteRestanteMs(), 50);
    EXPECT_TRUE(attendreQue([&] { return !carte->property("enfoncee").toBool(); }));
    routeur().recommencer();
}

// The hero's list button must take effect before the database is written: the snapshot in the
// cache never learns of the change, so the new state can only come from the journal.
TEST_F(AccueilCompose, MaListeDuHerosEtInstantaneSuivant)
{
    montrer(instantane(2), 1280);
    ASSERT_TRUE(attendreQue([&] { return etat()->heros().size() == 2; }));
    // With a profile the hero offers its list button. The list of the snapshot holds only film r1,
    // so no hero starts as a member.
    EXPECT_TRUE(etat()->heros()[0].avecListe);
    EXPECT_FALSE(etat()->heros()[0].dans);
    const int version = k().lire(catalogVersionProvider);
    // The flag passed is the state before the change, here not in the list, and the result is the
    // opposite of it; the last line of the test makes the same call the other way round.
    EXPECT_TRUE(etat()->basculerHeros(0, false));
    EXPECT_EQ(k().lire(catalogVersionProvider), version + 1);
    // The next composition reads the change waiting in the journal.
    const int generation = etat()->generation();
    // A higher generation means that the page has been composed again; before that, heros() would
    // still give the old state.
    ASSERT_TRUE(attendreQue([&] { return etat()->generation() > generation; }));
    EXPECT_TRUE(etat()->heros()[0].dans);
    EXPECT_FALSE(etat()->heros()[1].dans);
    EXPECT_FALSE(etat()->basculerHeros(0, true));
}

// Plays a child who taps the button to the settings. The parental check is replaced by one that
// records what it is asked and refuses, so the test can show both that the question was put and
// that the refusal was obeyed.
TEST_F(AccueilCompose, UnProfilEnfantPasseParLeCodeVersLesReglages)
{
    std::vector<GesteProtege> demandes;
    // Writes to `demandes` by reference, so it is uninstalled at the end of the test, before that
    // vector goes away.
    PreuveParentale::installer([&](GesteProtege g) -> QCoro::Task<bool> {
        demandes.push_back(g);
        co_return false;
    });
    // The child profile is active before the page opens, since both the snapshot's fingerprint and
    // the way to the settings depend on it.
    profil(true, true);
    ConditionsDeRedirection::definirEnMemoire({true, true, true, true, 2});
    HomeData d;
    d.chainesSeules = std::vector<Channel>{};
    d.aDesSources = false;
    montrer(std::move(d), 1000);
    ASSERT_TRUE(attendreQue([&] { return item(QStringLiteral("ouvrirLesReglages")) != nullptr; }));
    laisserPoser();
    QTest::mouseClick(fenetre().fenetre(), Qt::LeftButton, {}, centre(item(QStringLiteral("ouvrirLesReglages"))).toPoint());
    EXPECT_TRUE(attendreQue([&] { return !demandes.empty(); }));
    // Repeats the check above as an ASSERT, because the next line reads the first element and must
    // not run on an empty vector.
    ASSERT_FALSE(demandes.empty());
    EXPECT_EQ(demandes[0], GesteProtege::quitterEnfant);
    // Leaves time for a navigation that should not take place, so that the check on the path is
    // not passed merely by being early.
    QTest::qWait(100);
    EXPECT_NE(routeur().chemin(), QStringLiteral("/settings"));
    PreuveParentale::installer({});
}

// In the Resume row a film (no subtitle line) and an episode card stand on
// one top edge, wide and on a phone, where a film of unknown duration has no
// secondary line at all.
TEST_F(AccueilCompose, LesCartesDeRepriseOntLeMemeHaut)
{
    struct Cas {
        const char *langue;
        double largeur;
        bool sansDuree;
    };
    // The last case is the phone: at a width of 500, and with no duration, the film has neither a
    // subtitle nor a time left, which makes its text block the shortest possible beside an episode
    // card.
    for (const Cas c : {Cas{"fr", 1280, false}, Cas{"en", 1280, false}, Cas{"fr", 500, true}}) {
        SCOPED_TRACE(std::string(c.langue) + " " + std::to_string(int(c.largeur)));
        ReglagesInterface::instance()->definirEnMemoire(QString::fromLatin1(c.langue), QStringLiteral("auto"));
        HomeData d = instantane(0);
        // With a duration of 0 no time left can be worked out, so the card has nothing to put on
        // that line.
        if (c.sansDuree)
            d.resume[0].entry.durationS = 0;
        montrer(std::move(d), c.largeur);
        ASSERT_FALSE(railVisible(QStringLiteral("reprise")).startsWith(u'<'));
        ASSERT_TRUE(attendreQue([&] { return item(QStringLiteral("carte.reprise.1")) != nullptr; }));
        amener(item(QStringLiteral("rail.reprise")));
        // Gives the top edge of the card's frame in the window, or -1 when there is none. The
        // check that the first is at least 0 keeps two missing frames from passing as aligned.
        const auto haut = [&](int i) {
            QQuickItem *cadre = item(QStringLiteral("carte.reprise.%1").arg(i))->findChild<QQuickItem *>(QStringLiteral("cadreDeCarte"));
            return cadre ? cadre->mapToScene(QPointF(0, 0)).y() : -1.0;
        };
        EXPECT_GE(haut(0), 0);
        EXPECT_NEAR(haut(0), haut(1), 0.5);
        // Equal tops alone could hide a shorter card, so the total heights are compared too.
        EXPECT_NEAR(item(QStringLiteral("carte.reprise.0"))->height(), item(QStringLiteral("carte.reprise.1"))->height(), 0.5);
        enregistrerCapture(capturerFenetre(fenetre().fenetre()),
                           QStringLiteral("accueil_reprise_alignee_%1_%2").arg(QLatin1String(c.langue)).arg(int(c.largeur)));
        EXPECT_EQ(fenetre().avertissements(), QStringList());
        m_fenetre.reset();
    }
}

// Below the phone width the cards shrink and their two text lines merge into one, the parts that
// exist being joined by a dot.
TEST_F(AccueilCompose, CartesDeRepriseSurUnTelephone)
{
    montrer(instantane(0), 500);
    ASSERT_FALSE(railVisible(QStringLiteral("reprise")).startsWith(u'<'));
    ASSERT_TRUE(attendreQue([&] { return item(QStringLiteral("carte.reprise.1")) != nullptr; }));
    QQuickItem *film = item(QStringLiteral("carte.reprise.0"));
    QQuickItem *serie = item(QStringLiteral("carte.reprise.1"));
    const double marge = QQmlProperty::read(item(QStringLiteral("accueilNormal")), QStringLiteral("marge")).toDouble();
    // The width is capped at 300 and otherwise lets a little under two cards fit, so the cut
    // second card hints at more. With a margin of 20, for example, (500 - 20) / 1.85 gives about
    // 259.
    EXPECT_NEAR(film->property("largeurCarte").toDouble(), std::min(300.0, (500 - marge) / 1.85), 0.01);
    // One secondary line: the subtitle and the time left joined by " · ".
    const auto secondaire = [](QQuickItem *carte) {
        QQuickItem *ligne = nullptr;
        // Keeps the last match if there are several. A hidden line counts as empty, so the
        // comparisons below are about what the user sees.
        for (QQuickItem *i : carte->findChildren<QQuickItem *>(QStringLiteral("secondaireDeCarte")))
            ligne = i;
        return ligne && ligne->isVisible() ? ligne->property("text").toString() : QString();
    };
    EXPECT_EQ(secondaire(film), QStringLiteral("Encore 70 min"));
    // 2700 - 100 = 2600 s is 43.3 minutes, shown as 43.
    EXPECT_EQ(secondaire(serie), QStringLiteral("S01 · E05 · Encore 43 min"));
    laisserPoser();
    enregistrerCapture(capturerFenetre(fenetre().fenetre()), QStringLiteral("accueil_telephone"));
}

TEST_F(AccueilCompose, ToutVoirVaALOnglet)
{
    struct Cas {
        const char *genre;
        const char *route;
    };
    // Pairs a rail with the tab its link must open. A fresh window and a restarted router for each
    // pair keep the route reached by one from satisfying the next.
    for (const Cas c : {Cas{"television", "/live"}, Cas{"filmsRecents", "/movies"}, Cas{"seriesRecentes", "/series"}}) {
        SCOPED_TRACE(c.genre);
        montrer(instantane(0), 1280);
        ASSERT_FALSE(railVisible(QString::fromLatin1(c.genre)).startsWith(u'<'));
        QQuickItem *rail = item(QStringLiteral("rail.") + QLatin1String(c.genre));
        amener(rail);
        QQuickItem *lien = rail->findChild<QQuickItem *>(QStringLiteral("voirTout"));
        ASSERT_TRUE(lien);
        QTest::mouseClick(fenetre().fenetre(), Qt::LeftButton, {}, centre(lien).toPoint());
        EXPECT_TRUE(attendreQue([&] { return routeur().chemin() == QLatin1String(c.route); }));
        m_fenetre.reset();
        routeur().recommencer();
    }
}

// Where the focus stands on the home: "heros", the genre of its rail, or what
// else holds it; empty when the focus is on no visible element of the page.
QString ouEstLeFocus(QQuickWindow *fenetre)
{
    // Results that begin with '<' stand for a focus the user could not see; the walking tests
    // treat them as failures, like an empty string.
    QQuickItem *f = fenetre->activeFocusItem();
    if (!f || !Parcours::estNoeud(f) || !f->isVisible())
        return QString();
    // An element can hold the focus without showing its ring, and someone with a remote would then
    // be lost. It is reported as its own case so that the failure says so.
    if (auto *e = qobject_cast<EtatFocusable *>(f); e && !e->montre())
        return QStringLiteral("<sans anneau>");
    // Only the vertical position counts here, and an element partly in view is accepted. The place
    // along a rail is checked separately where it matters.
    const QRectF r = Parcours::rect(f);
    if (r.bottom() <= 0 || r.top() >= fenetre->height())
        return QStringLiteral("<hors de la vue>");
    // Climbs from the focused card to the row that holds it. "rangee." has seven characters, so
    // "rangee.television" gives "television", the same word as the genre in rails().
    for (QQuickItem *p = f; p; p = p->parentItem()) {
        if (p->objectName() == u"herosDeLAccueil")
            return QStringLiteral("heros");
        if (p->objectName().startsWith(u"rangee."))
            return p->objectName().mid(7);
    }
    // Reached when the focus is outside the hero and the rails, for instance on the top bar; the
    // name then appears in the failure message.
    return f->objectName();
}

// The remote's road on the home, arrows and OK only: Down from the hero
// reaches every rail in its order, always with one visible focus; Up comes
// back the same way; OK opens the focused card. Desktop and living-room display.
TEST_F(AccueilCompose, ChaqueRailDansLOrdreALaTelecommande)
{
    // The same walk in both display modes; the window is opened anew for each, with the setting
    // made beforehand.
    for (const bool salon : {false, true}) {
        SCOPED_TRACE(salon ? "salon" : "bureau");
        ReglagesInterface::instance()->definirEnMemoire(QStringLiteral("fr"), salon ? QStringLiteral("on") : QStringLiteral("off"));
        montrer(instantane(2), 1280, 740, salon);
        ASSERT_TRUE(attendreQue([&] { return item(QStringLiteral("herosDeLAccueil")) && item(QStringLiteral("carte.nouveautes.0")); }));
        laisserPoser();
        // The expected road is read from the page's own list of rails, with the hero in front, so
        // it follows the snapshot without a second list to maintain.
        QStringList ordre{QStringLiteral("heros")};
        for (const RailDeLAccueil &r : etat()->rails())
            ordre << r.genre;
        QQuickWindow *w = fenetre().fenetre();
        ModeTelecommande::definir(true);

        // The first arrow lands in the page, on the hero.
        fenetre().taper(Qt::Key_Down);
        ASSERT_TRUE(attendreQue([&] { return ouEstLeFocus(w) == u"heros"; }, 3000)) << ouEstLeFocus(w).toStdString();
        QStringList vus{QStringLiteral("heros")};
        // Thirty presses bound the walk, so a focus that gets stuck ends in a failed comparison
        // instead of an endless loop.
        for (int pas = 0; pas < 30 && vus.last() != ordre.last(); ++pas) {
            fenetre().taper(Qt::Key_Down);
            QString la;
            // The result of the wait is ignored on purpose: a press may leave the focus in the
            // same row. The place is read again once the page has settled, and only a change is
            // added to the list.
            attendreQue([&] { la = ouEstLeFocus(w); return !la.isEmpty() && la != vus.last() && !la.startsWith(u'<'); }, 2000);
            laisserPoser();
            la = ouEstLeFocus(w);
            ASSERT_FALSE(la.isEmpty() || la.startsWith(u'<')) << "after " << vus.join(u',').toStdString() << ": " << la.toStdString();
            if (la != vus.last())
                vus << la;
        }
        EXPECT_EQ(vus, ordre);
        if (!salon)
            enregistrerCapture(capturerFenetre(w), QStringLiteral("accueil_focus_bas"));
        // Back up to the hero, rail by rail.
        QStringList remontes{vus.last()};
        for (int pas = 0; pas < 30 && remontes.last() != u"heros"; ++pas) {
            fenetre().taper(Qt::Key_Up);
            laisserPoser();
            const QString la = ouEstLeFocus(w);
            ASSERT_FALSE(la.isEmpty() || la.startsWith(u'<')) << "up after " << remontes.join(u',').toStdString();
            if (la != remontes.last())
                remontes << la;
        }
        // The way up starts from the last rail, so it is turned round before it is compared with
        // the way down. A rail skipped in one direction only would show here.
        std::reverse(remontes.begin(), remontes.end());
        EXPECT_EQ(remontes, ordre);
        // OK on a card of the first rail opens its film.
        fenetre().taper(Qt::Key_Down);
        ASSERT_TRUE(attendreQue([&] { return ouEstLeFocus(w) == u"nouveautes"; }, 3000));
        enregistrerCapture(capturerFenetre(w), QStringLiteral("accueil_focus_") + (salon ? u"salon" : u"bureau"));
        fenetre().taper(Qt::Key_Return);
        EXPECT_TRUE(attendreQue([&] { return routeur().chemin().startsWith(u"/movie/"); }, 3000)) << routeur().chemin().toStdString();
        EXPECT_EQ(fenetre().avertissements(), QStringList());
        m_fenetre.reset();
        routeur().recommencer();
    }
}

// What the focused card shows: a poster's title or a channel's name.
QString carteFocalisee(QQuickWindow *fenetre)
{
    QQuickItem *f = fenetre->activeFocusItem();
    if (!f)
        return QString();
    // Only television cards have a valid `chaine` property, so its presence tells the two kinds of
    // card apart; a poster answers with its title.
    const QVariant chaine = f->property("chaine");
    if (chaine.isValid())
        return qvariant_cast<ChaineDeLAccueil>(chaine).name;
    return f->property("titre").toString();
}

// The remote's walk down the home while new snapshots keep coming, as they do
// while the home fills in: a rail that arrives, channels re-sorted, films in
// another order, the same lists again. Every refresh leaves the focus where
// it was, on the same card (found by what it is, not where it was), with its
// ring; one Down per rail reaches every rail in order.
TEST_F(AccueilCompose, LeFocusGardeSaCartePendantLesRafraichissements)
{
    // Each refresh puts a new snapshot in the cache and rebuilds the page under the focus. The
    // steps go from harmless to hard: the same data, a new rail, cards re-sorted, the focused card
    // removed, and rails above coming and going.
    for (const char *langueDuTest : {"fr", "en"}) {
        SCOPED_TRACE(langueDuTest);
        ReglagesInterface::instance()->definirEnMemoire(QLatin1String(langueDuTest), QStringLiteral("off"));
        const QStringList noms{QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Charlie"),
                               QStringLiteral("Delta")};
        // `ordre` picks the channels, `films` reverses the recent films.
        const auto snapshot = [&](std::vector<int> ordre, bool films, bool nouveautes = true) {
            // An empty `ordre` leaves the channels empty, which is how the walk begins before the
            // television rail has arrived. `nouveautes` removes the first rail through its flag.
            HomeData d = instantane(2);
            d.railNouveautes = nouveautes;
            d.chaines.clear();
            for (int n : ordre) {
                Channel c;
                // The id follows the name, not the place, so Charlie is channel 3 in each snapshot
                // and can be recognised after a re-sort.
                c.id = n + 1;
                c.name = noms[n];
                d.chaines.push_back(c);
            }
            if (films)
                std::reverse(d.recentMovies.begin(), d.recentMovies.end());
            return d;
        };
        montrer(snapshot({}, false), 1280, 740);
        ASSERT_TRUE(attendreQue([&] { return item(QStringLiteral("herosDeLAccueil")) && item(QStringLiteral("carte.nouveautes.0")); }));
        laisserPoser();
        QQuickWindow *w = fenetre().fenetre();
        ModeTelecommande::definir(true);
        const auto rafraichir = [&](HomeData d) {
            poser(std::move(d));
            etat()->reconstruirePage();
        };
        // One Down, a refresh before the key is even handled, then the rail reached.
        const auto bas = [&](const QString &attendu, HomeData d) {
            // The refresh comes straight after the key, before the page has settled, so the move
            // and the rebuild overlap. The wait's own result is dropped, since the EXPECT after
            // settling judges the place and names it on failure.
            fenetre().taper(Qt::Key_Down);
            rafraichir(std::move(d));
            attendreQue([&] { return ouEstLeFocus(w) == attendu; }, 2000);
            laisserPoser();
            EXPECT_EQ(ouEstLeFocus(w), attendu);
        };

        fenetre().taper(Qt::Key_Down);
        ASSERT_TRUE(attendreQue([&] { return ouEstLeFocus(w) == u"heros"; }, 3000)) << ouEstLeFocus(w).toStdString();
        bas(QStringLiteral("nouveautes"), snapshot({}, false));
        bas(QStringLiteral("reprise"), snapshot({}, false));
        // The channels arrive: their rail comes in below, the focus stays.
        rafraichir(snapshot({0, 1, 2, 3}, false));
        laisserPoser();
        ASSERT_EQ(ouEstLeFocus(w), QStringLiteral("reprise"));
        bas(QStringLiteral("maListe"), snapshot({0, 1, 2, 3}, false));
        bas(QStringLiteral("nouveauxEpisodes"), snapshot({0, 1, 2, 3}, false));
        bas(QStringLiteral("television"), snapshot({0, 1, 2, 3}, false));
        fenetre().taper(Qt::Key_Right);
        fenetre().taper(Qt::Key_Right);
        laisserPoser();
        // Two steps to the right from Alpha, the first card, lead to index 2.
        ASSERT_EQ(carteFocalisee(w), QStringLiteral("Charlie"));
        // Re-sorted: Charlie is now second, and a channel is gone.
        rafraichir(snapshot({3, 2, 0}, false));
        laisserPoser();
        // The new order is Delta, Charlie, Alpha. Keeping the place would now give Alpha; keeping
        // the channel gives Charlie at index 1, which the object name confirms.
        EXPECT_EQ(ouEstLeFocus(w), QStringLiteral("television"));
        EXPECT_EQ(carteFocalisee(w), QStringLiteral("Charlie"));
        EXPECT_EQ(w->activeFocusItem()->objectName(), QStringLiteral("carte.television.1"));
        // Charlie gone: the focus stays at its place, on the card now there.
        rafraichir(snapshot({3, 0}, false));
        laisserPoser();
        // Delta and Alpha remain. Charlie was at index 1, and Alpha now stands there.
        EXPECT_EQ(ouEstLeFocus(w), QStringLiteral("television"));
        EXPECT_EQ(carteFocalisee(w), QStringLiteral("Alpha"));

        bas(QStringLiteral("filmsRecents"), snapshot({3, 0}, false));
        fenetre().taper(Qt::Key_Right);
        laisserPoser();
        // Reversed, the recent films r0…r10 put the focused film at 10 - n.
        const QString film = carteFocalisee(w);
        // Which card the rail gives the focus to is left open, so the test works from the title.
        // The number starts at character 6 of "Film r1"; reversing eleven films moves number 1 to
        // 10 - 1 = 9.
        ASSERT_TRUE(film.startsWith(u"Film r")) << film.toStdString();
        const int place = 10 - film.mid(6).toInt();
        rafraichir(snapshot({3, 0}, true));
        laisserPoser();
        EXPECT_EQ(ouEstLeFocus(w), QStringLiteral("filmsRecents"));
        EXPECT_EQ(carteFocalisee(w), film);
        EXPECT_EQ(w->activeFocusItem()->objectName(), QStringLiteral("carte.filmsRecents.%1").arg(place));
        // Following the film may mean scrolling far along the rail, so the card is given up to two
        // seconds to come fully between the left and right edges. The check is repeated afterwards
        // to report the actual position.
        attendreQue([&] { const QRectF r = Parcours::rect(w->activeFocusItem()); return r.left() >= 0 && r.right() <= w->width(); }, 2000);
        const QRectF ici = Parcours::rect(w->activeFocusItem());
        EXPECT_TRUE(ici.left() >= 0 && ici.right() <= w->width()) << ici.left() << " " << ici.right();
        // A rail above goes, then comes back: the list's rows change under the focus.
        rafraichir(snapshot({3, 0}, true, false));
        laisserPoser();
        // The rail now sits one row higher in the page, or back in its old row after the next
        // refresh; a focus kept by row number would jump to a neighbouring rail.
        EXPECT_EQ(ouEstLeFocus(w), QStringLiteral("filmsRecents"));
        EXPECT_EQ(carteFocalisee(w), film);
        rafraichir(snapshot({3, 0}, true));
        laisserPoser();
        EXPECT_EQ(ouEstLeFocus(w), QStringLiteral("filmsRecents"));
        EXPECT_EQ(carteFocalisee(w), film);

        // The rest of the rails, one Down each, a refresh at every step.
        QStringList ordre;
        // Read from the page at this point, because the television rail was not there when the
        // walk began.
        for (const RailDeLAccueil &r : etat()->rails())
            ordre << r.genre;
        // Starts at the rail after the one in focus. The parity of i flips the recent films
        // between their two orders, so the refreshes bring real changes to a rail already passed.
        for (qsizetype i = ordre.indexOf(QStringLiteral("filmsRecents")) + 1; i < ordre.size(); ++i)
            bas(ordre[i], snapshot({3, 0}, i % 2 == 0));
        enregistrerCapture(capturerFenetre(w),
                           QStringLiteral("accueil_focus_apres_rafraichissements_%1").arg(QLatin1String(langueDuTest)));
        EXPECT_EQ(fenetre().avertissements(), QStringList());
        m_fenetre.reset();
        routeur().recommencer();
    }
}

// Drives the staggered growth of a row by hand, one frame at a time, without a window. Four cards
// come at once and two more with each frame, so that a long rail does not cost one long frame.
TEST(RangeeEtalee, QuatrePuisDeuxDePlusParImage)
{
    HorlogeDImagesFactice images;
    // The installed clock is a plain pointer to a local object, so it is taken out again before
    // the test returns.
    poserHorlogeDImages(&images);
    {
        RangeeEtaleeState rangee;
        rangee.setNombre(11);
        QList<int> vus{rangee.visibles()};
        for (int i = 0; i < 6; ++i) {
            images.image();
            vus << rangee.visibles();
        }
        // Growth goes 4, 6, 8, 10, and the fifth value is held at the 11 cards there are instead
        // of reaching 12. The further frames change nothing, and no more growth is then planned.
        EXPECT_EQ(vus, (QList<int>{4, 6, 8, 10, 11, 11, 11}));
        EXPECT_FALSE(rangee.croissancePrevue());
        // A new, shorter configuration keeps the count shown.
        rangee.setNombre(3);
        // Only the number shown is cut to 3; the progress made so far is not lost.
        EXPECT_EQ(rangee.visibles(), 3);
        rangee.setNombre(20);
        // The growth had reached 4 + 4 × 2 = 12, and 11 was only the limit of the earlier count.
        // With 20 cards available the row therefore shows 12 at once instead of starting over at
        // 4.
        EXPECT_EQ(rangee.visibles(), 12);
    }
    // A row gone before its frame is not touched.
    {
        auto rangee = std::make_unique<RangeeEtaleeState>();
        // Nine cards exceed the first four, so a growth step is pending when the row is destroyed;
        // the frame that follows must not call into it.
        rangee->setNombre(9);
        rangee.reset();
        images.image();
    }
    // Removed before `images` goes out of scope, so that no later row asks a destroyed clock for
    // its frames.
    poserHorlogeDImages(nullptr);
}

} // namespace
