// labels: ui db
// The films and series tabs' page data over a real container, a real catalogue
// file and the real "torv-fond" worker: the fingerprint with and without a
// resume expiry, data kept on screen while background work raised the
// catalogue version (and the next pages warmed once), the warmed data shown
// on the tab's return without a page request, a poster wave while hidden, a
// profile change, and the card menu's entries and writes.
#include "core/db.h"
#include "data/etat/entrees.h"
#include "data/etat/pages.h"
#include "features/browse/page_du_catalogue.h"
#include "support/boucle_evenements.h"
#include "support/oeuvres_de_test.h"

#include <QCoreApplication>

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

} // namespace
