// labels: ui db
// The films and series tabs' page data over a real container, a real catalogue
// file and the real "torv-fond" worker: the fingerprint with and without a
// resume expiry, data kept on screen while background work raised the
// catalogue version (and the next pages warmed once), the warmed data shown
// on the tab's return without a page request, a poster wave while hidden, a
// profile change, the card menu's entries and writes, and the editorial rails'
// headings in either language.
#include "core/db.h"
#include "data/etat/entrees.h"
#include "data/etat/pages.h"
#include "features/browse/page_du_catalogue.h"
#include "features/browse/titre_de_rangee.h"
#include "support/boucle_evenements.h"
#include "support/oeuvres_de_test.h"

#include <QCoreApplication>
#include <QDateTime>

#include <gtest/gtest.h>

#include <atomic>

using namespace quelso;
namespace {

using test::attendre;

class PageDuCatalogueTest : public test::AvecCatalogue {
protected:
    void SetUp() override
    {
        AvecCatalogue::SetUp();
        test::ajouterSource(c(), 1);
        c().executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (4, 'Lea', 0);"));
        test::ajouterFilm(c(), {.groupKey = QStringLiteral("dune"), .addedTs = 1'700'000'000, .rating = 7.4,
                                .cleanName = QStringLiteral("Dune"), .year = 2021});
        conteneur_ = std::make_unique<Conteneur>();
        donnerLesValeurs(*conteneur_, chemin(), chemin(QStringLiteral("tmp")), *db_);
        installerCalculDesPages([this](EnvironnementDeFond &env, qint64 profil, std::optional<int> expiration) {
            ++chauffes_;
            return std::optional<PagesCalculees>(
                PagesCalculees{calculerPageFilms(env, expiration, profil), calculerPageSeries(env, expiration, profil)});
        });
    }
    void TearDown() override
    {
        page_.reset();
        conteneur_.reset();
        installerCalculDesPages({});
        AvecCatalogue::TearDown();
    }
    Conteneur &k() { return *conteneur_; }
    PageDuCatalogue &page(GenreDePage genre = GenreDePage::films)
    {
        if (!page_)
            page_ = std::make_unique<PageDuCatalogue>(k(), genre);
        return *page_;
    }
    // Builds and waits until the shown data carries the current fingerprint.
    bool construireEtAttendre()
    {
        page().construire();
        return attendre([&] { return page().empreinteMontree() == page().empreinte() && !page().empreinteEnVol(); },
                        10000);
    }
    void tourner()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    std::unique_ptr<Conteneur> conteneur_;
    std::unique_ptr<PageDuCatalogue> page_;
    std::atomic<int> chauffes_{0};
    const Profile lea_{.id = 4, .name = QStringLiteral("Lea")};
};

TEST_F(PageDuCatalogueTest, EmpreinteSansEtAvecExpiration)
{
    k().poser(activeProfileProvider, std::optional<Profile>(lea_));
    EXPECT_EQ(page().empreinte().split(u'|').value(3), QStringLiteral("null"));
    EXPECT_EQ(page().expiration(), std::nullopt);
    ASSERT_TRUE(construireEtAttendre());
    EXPECT_EQ(page().demandesEnvoyees(), 1);
    ASSERT_TRUE(page().pageMontree());
    // The answer is kept for the next visit of the tab.
    EXPECT_EQ(k().lire(memoirePagesProvider).empreinteFilms, page().empreinte());
    const auto p = page().parametres(true);
    EXPECT_FALSE(p.pending);

    k().lire(prefsProvider).set(QStringLiteral("pref.resume_expiry_days"), 30);
    EXPECT_EQ(page().empreinte().split(u'|').value(3), QStringLiteral("30"));
    EXPECT_EQ(page().expiration(), 30);
}

TEST_F(PageDuCatalogueTest, VersionsDeFondGardentLaPageEtLeRetourMontreLaChauffe)
{
    k().poser(activeProfileProvider, std::optional<Profile>(lea_));
    ASSERT_TRUE(construireEtAttendre());
    const QString montree = *page().empreinteMontree();
    ASSERT_EQ(page().demandesEnvoyees(), 1);

    // Background work raised the catalogue version: the data stays, the next pages warm once.
    monterDeFond(k());
    page().construire();
    page().construire();
    EXPECT_EQ(page().empreinteMontree(), montree);
    EXPECT_NE(page().empreinte(), montree);
    ASSERT_TRUE(attendre([&] { return k().lire(memoirePagesProvider).empreinteFilms == page().empreinte(); }, 10000));
    tourner();
    EXPECT_EQ(page().chauffesLancees(), 1);
    EXPECT_EQ(chauffes_.load(), 1);
    EXPECT_EQ(page().demandesEnvoyees(), 1);
    EXPECT_EQ(page().empreinteMontree(), montree);

    // Away and back: the warmed data shows, without another page request.
    page().definirVisible(false);
    page().definirVisible(true);
    EXPECT_EQ(page().empreinteMontree(), page().empreinte());
    tourner();
    EXPECT_EQ(page().demandesEnvoyees(), 1);

    // A version the user raised may not wait.
    k().monter(catalogVersionProvider);
    ASSERT_TRUE(construireEtAttendre());
    EXPECT_EQ(page().demandesEnvoyees(), 2);
}

TEST_F(PageDuCatalogueTest, VagueCompleteCacheePuisRetour)
{
    k().poser(activeProfileProvider, std::optional<Profile>(lea_));
    ASSERT_TRUE(construireEtAttendre());
    page().definirVisible(false);
    k().poser(vagueAffichesProvider, VagueAffiches{.numero = 1, .cles = {}});
    tourner();
    EXPECT_TRUE(page().affichesPerimees());
    EXPECT_EQ(page().demandesEnvoyees(), 1);
    // Same fingerprint, stale posters: showing the tab asks again.
    page().definirVisible(true);
    ASSERT_TRUE(attendre([&] { return page().demandesEnvoyees() == 2 && !page().affichesPerimees(); }, 10000));

    // A wave about other keys does nothing; one touching a top title asks at once.
    const bool toucheLeTop = !page().parametres(true).topItems.empty();
    k().poser(vagueAffichesProvider, VagueAffiches{.numero = 2, .cles = {QStringLiteral("autre")}});
    tourner();
    EXPECT_FALSE(page().affichesPerimees());
    if (toucheLeTop) {
        k().poser(vagueAffichesProvider, VagueAffiches{.numero = 3, .cles = {QStringLiteral("dune")}});
        ASSERT_TRUE(attendre([&] { return page().demandesEnvoyees() == 3; }, 10000));
    }
}

TEST_F(PageDuCatalogueTest, ProfilChangeEtMenu)
{
    k().poser(activeProfileProvider, std::optional<Profile>(lea_));
    ASSERT_TRUE(construireEtAttendre());
    BrowseItem dune;
    dune.groupKey = QStringLiteral("dune");
    dune.itemType = QStringLiteral("movie");
    auto menu = page().menuFor(dune, true);
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_EQ(menu[0].libelle, QStringLiteral("Marquer comme vu"));
    EXPECT_EQ(menu[1].libelle, QStringLiteral("Ajouter à Ma liste"));
    EXPECT_EQ(page().menuFor(dune.avecVu(true), false)[0].libelle, QStringLiteral("Mark as unwatched"));
    const int version = k().lire(catalogVersionProvider);
    menu[1].agir();
    EXPECT_EQ(k().lire(catalogVersionProvider), version + 1);
    // The list now holds the film: the rail and the menu say so after the refresh.
    ASSERT_TRUE(construireEtAttendre());
    const auto p = page().parametres(false);
    ASSERT_FALSE(p.rails.empty());
    EXPECT_EQ(p.rails[0].key, QStringLiteral("mylist"));
    EXPECT_EQ(p.rails[0].title, QStringLiteral("My list"));
    EXPECT_EQ(page().menuFor(dune, false)[1].libelle, QStringLiteral("Remove from My list"));

    // Another profile drops the shown data at once; none gives no menu, resumes or list.
    k().poser(activeProfileProvider, std::optional<Profile>());
    page().construire();
    EXPECT_FALSE(page().pageMontree() && page().empreinteMontree() != page().empreinte()
                 && !empreinteMontrable(page().empreinteMontree(), page().empreinte()));
    EXPECT_TRUE(page().menuFor(dune, true).empty());
    ASSERT_TRUE(construireEtAttendre());
    const auto sans = page().parametres(true);
    EXPECT_TRUE(sans.resumes.empty());
    for (const auto &r : sans.rails)
        EXPECT_NE(r.key, QStringLiteral("mylist"));
}

// Six rated, voted, old "Drame" films added today: the page shows the week,
// gems, classics and genre rails, titled in the language asked.
TEST_F(PageDuCatalogueTest, TitresDesRangeesDansLesDeuxLangues)
{
    const qint64 maintenant = QDateTime::currentSecsSinceEpoch();
    for (int i = 0; i < 6; ++i) {
        const QString cle = QStringLiteral("drame%1").arg(i);
        test::ajouterFilm(c(), {.groupKey = cle, .addedTs = maintenant, .cleanName = cle});
        test::ajouterFiche(c(), {.groupKey = cle, .tmdbId = 500 + i, .title = cle, .rating = 8, .voteCount = 500,
                                 .genres = QStringLiteral("[\"Drame\"]"), .releaseDate = QStringLiteral("1960-05-01")});
    }
    ASSERT_TRUE(construireEtAttendre());
    struct Cas {
        const char16_t *cle;
        const char16_t *francais;
        const char16_t *anglais;
    };
    const Cas cas[] = {
        {u"week", u"Ajoutés cette semaine", u"Added this week"},
        {u"gems", u"Pépites méconnues", u"Hidden gems"},
        {u"classics", u"Les classiques", u"The classics"},
        {u"genre:Drame", u"Films Drame", u"Drame movies"},
    };
    for (const bool francais : {true, false}) {
        QHash<QString, QString> titres;
        for (const BrowseRail &r : page().parametres(francais).rails)
            titres.insert(r.key, r.title);
        for (const Cas &k : cas)
            EXPECT_EQ(titres.value(QString::fromUtf16(k.cle)), QString::fromUtf16(francais ? k.francais : k.anglais))
                << QString::fromUtf16(k.cle).toStdString() << (francais ? " fr" : " en");
    }
}

// Every rail key the plan gives, films and series, with its parameter: the
// French heading reads as the plan's own label; an unknown key keeps it.
TEST(TitreDeRangee, ParCleEtParametre)
{
    struct Cas {
        const char16_t *cle;
        const char16_t *parametre;
        bool films;
        const char16_t *francais;
        const char16_t *anglais;
    };
    const Cas cas[] = {
        {u"because", u"Titre r1", true, u"Parce que vous avez regardé « Titre r1 »", u"Because you watched “Titre r1”"},
        {u"because", u"Le Feuilleton", false, u"Dans l'esprit de « Le Feuilleton »", u"In the spirit of “Le Feuilleton”"},
        {u"taste:G5", u"G5", true, u"Vous aimez le G5", u"Because you like G5"},
        {u"taste:Drame", u"Drame", false, u"Vos séries Drame", u"Your Drame series"},
        {u"actor", u"Élodie Actrice", true, u"Avec Élodie Actrice", u"Starring Élodie Actrice"},
        {u"director", u"Réal", true, u"Signé Réal", u"Directed by Réal"},
        {u"week", u"", true, u"Ajoutés cette semaine", u"Added this week"},
        {u"week", u"", false, u"Ajoutées cette semaine", u"Added this week"},
        {u"gems", u"", false, u"Pépites méconnues", u"Hidden gems"},
        {u"short", u"", true, u"Moins de 90 minutes", u"Under 90 minutes"},
        {u"newEpisodes", u"", false, u"Nouveaux épisodes", u"New episodes"},
        {u"classics", u"", false, u"Les grandes séries d'avant", u"Great series of the past"},
        {u"fresh", u"", true, u"Sorties récentes", u"Recent releases"},
        {u"fresh", u"", false, u"Séries de l'année", u"This year's series"},
        {u"genre:Science-Fiction", u"Science-Fiction", false, u"Séries Science-Fiction", u"Science-Fiction series"},
        {u"inconnue", u"", true, u"Titre du plan", u"Titre du plan"},
    };
    for (const Cas &k : cas) {
        const QString cle = QString::fromUtf16(k.cle);
        const QString parametre = QString::fromUtf16(k.parametre);
        EXPECT_EQ(titreDeRangee(cle, parametre, k.films, true, QStringLiteral("Titre du plan")),
                  QString::fromUtf16(k.francais))
            << cle.toStdString();
        EXPECT_EQ(titreDeRangee(cle, parametre, k.films, false, QStringLiteral("Titre du plan")),
                  QString::fromUtf16(k.anglais))
            << cle.toStdString();
    }
}

} // namespace
