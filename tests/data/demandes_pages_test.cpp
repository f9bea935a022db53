// labels: db
// The browse screens' requests on a real "torv-fond" worker over a real
// catalogue file: grid pages and the refused Bayesian order, the ratings that
// rank a loaded grid, the posters of works matched since, the series page and
// the warm-up of both pages.
#include "core/db.h"
#include "data/demandes/demandes_pages.h"
#include "data/demandes/demandes_reglages.h"
#include "data/etat/pages.h"
#include "data/fond/demandes_kv.h"
#include "data/fond/isolat_de_fond.h"
#include "data/metadata/tmdb_info.h"
#include "support/boucle_du_fil.h"
#include "support/oeuvres_de_test.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace quelso;
namespace {

using namespace quelso::test;

bool ligneSelon(const QStringList &lignes, const QString &motif)
{
    const QRegularExpression re(motif);
    return std::any_of(lignes.begin(), lignes.end(), [&](const QString &l) { return re.match(l).hasMatch(); });
}

class DemandesDesPages : public AvecCatalogue {
protected:
    void SetUp() override
    {
        AvecCatalogue::SetUp();
        ajouterSource(c(), 1);
        c().executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (1, 'Lea', 0);"));
        isolat_ = std::make_unique<IsolatDeFond>(chemin(), nullptr, QStringLiteral("torv-fond"));
    }
    void TearDown() override
    {
        isolat_.reset();
        AvecCatalogue::TearDown();
    }
    template <class D>
    auto demander(D demande)
    {
        return attendreLeFutur(isolat_->demander(std::move(demande), {}));
    }
    // n films of the category "1", and metadata rated for the first `notes` of them.
    void films(int n, int notes)
    {
        for (int i = 0; i < n; ++i) {
            const QString groupe = QStringLiteral("film %1").arg(i, 2, 10, QLatin1Char('0'));
            ajouterFilm(c(), {.groupKey = groupe, .addedTs = 1000 + i, .catId = QStringLiteral("1"), .rating = 5});
            if (i < notes)
                ajouterFiche(c(), {.groupKey = groupe, .tmdbId = i + 1, .rating = 6.0 + i % 3, .voteCount = 100 + i,
                                   .poster = QStringLiteral("/p%1.jpg").arg(i)});
        }
    }

    std::unique_ptr<IsolatDeFond> isolat_;
};

TEST_F(DemandesDesPages, GrillesEtOrdreBayesienRefuse)
{
    films(6, 0);
    const RequeteGrille base{.tri = QStringLiteral("clean_name ASC"), .limit = 4};
    const auto page = demander(DemandeGrilleFilms{base});
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->aSuite);
    EXPECT_FALSE(page->refuse);
    ASSERT_EQ(page->items.size(), 4u);
    EXPECT_EQ(page->items.front().groupKey, QStringLiteral("film 00"));

    // A category and the Bayesian order: no reader serves it, the screen ranks itself.
    RequeteGrille bayes = base;
    bayes.catId = QStringLiteral("1");
    bayes.tri = QStringLiteral("BAYES DESC");
    const auto refusee = demander(DemandeGrilleSeries{bayes});
    ASSERT_TRUE(refusee);
    EXPECT_FALSE(refusee->aSuite);
    EXPECT_TRUE(refusee->items.empty());
    EXPECT_TRUE(refusee->refuse);
    EXPECT_TRUE(ligneSelon(journalDuTest(), QStringLiteral("^grille: classement bayesien refuse par le depot \\(.+\\)$")));

    // Any other failing read is not caught: the request completes with nothing.
    c().executer(QStringLiteral("ALTER TABLE vod RENAME TO vod_ailleurs;"));
    RequeteGrille note = base;
    note.catId = QStringLiteral("1");
    note.tri = QStringLiteral("rating DESC, added_ts DESC");
    EXPECT_FALSE(demander(DemandeGrilleFilms{note}).has_value());
    EXPECT_EQ(journalDuTest().filter(QStringLiteral("grille: classement bayesien refuse")).size(), 1);
}

TEST_F(DemandesDesPages, NotesBayesiennesEtAffichesNeuves)
{
    films(25, 20);
    // Matched, without a poster.
    ajouterFiche(c(), {.groupKey = QStringLiteral("film 22"), .tmdbId = 99});
    QStringList cles;
    for (int i = 0; i < 25; ++i)
        cles << QStringLiteral("film %1").arg(i, 2, 10, QLatin1Char('0'));
    // No rated series at all: no vote floor, nothing read.
    auto notes = demander(DemandeNotesBayesiennes{QStringLiteral("tv"), cles});
    ASSERT_TRUE(notes);
    EXPECT_TRUE(notes->fiches.isEmpty());
    EXPECT_FALSE(notes->parametres);

    // 20 rated films with 100 to 119 votes: the median is the 11th.
    notes = demander(DemandeNotesBayesiennes{QStringLiteral("movie"), cles});
    ASSERT_TRUE(notes);
    ASSERT_TRUE(notes->parametres);
    EXPECT_EQ(notes->parametres->plancher, 110);
    EXPECT_EQ(notes->fiches.size(), 21);
    EXPECT_EQ(notes->fiches.value(QStringLiteral("film 19")).note, 7);
    EXPECT_EQ(notes->fiches.value(QStringLiteral("film 19")).votes, 119);
    EXPECT_EQ(notes->fiches.value(QStringLiteral("film 22")).note, 0);
    EXPECT_FALSE(notes->fiches.contains(QStringLiteral("film 23")));

    // A match with a poster, a match without one, no match.
    const auto affiches = demander(DemandeAffichesNeuves{
        {{QStringLiteral("movie"), {QStringLiteral("film 03"), QStringLiteral("film 22"), QStringLiteral("film 23")}}},
        QStringLiteral("vod")});
    ASSERT_TRUE(affiches);
    EXPECT_EQ(affiches->size(), 1);
    EXPECT_EQ(affiches->value(QStringLiteral("film 03")), tmdbImageUrl(QStringLiteral("/p3.jpg"), u"w500"));
}

TEST_F(DemandesDesPages, ClocheSurUnCatalogueVide)
{
    const auto vide = demander(DemandeNouveautesDeLaCloche{});
    ASSERT_TRUE(vide);
    EXPECT_FALSE(vide->dernierAjout);
    EXPECT_TRUE(vide->films.empty() && vide->series.empty());
}

TEST_F(DemandesDesPages, PageDesFilmsClocheEtSuitesDeLImport)
{
    const qint64 sansFond = ajouterFilm(c(), {.groupKey = QStringLiteral("film a"), .addedTs = 100, .catId = "1"});
    const qint64 avecFond = ajouterFilm(c(), {.groupKey = QStringLiteral("film b"), .addedTs = 300, .catId = "1"});
    ajouterSerie(c(), {.groupKey = QStringLiteral("serie a"), .addedTs = 200});
    c().executer(QStringLiteral("UPDATE vod SET icon = 'http://img/' || group_key || '.jpg';"));
    ajouterCategorie(c(), 1, QStringLiteral("vod"), QStringLiteral("1"), QStringLiteral("Cinema"));
    ajouterFiche(c(), {.groupKey = QStringLiteral("film a"), .tmdbId = 1, .genres = QStringLiteral("[\"Drame\"]")});
    ajouterFiche(c(), {.groupKey = QStringLiteral("film b"), .tmdbId = 2, .backdrop = QStringLiteral("/b.jpg"),
                       .genres = QStringLiteral("[\"Drame\"]")});
    const qint64 maintenant = QDateTime::currentSecsSinceEpoch();
    c().executer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, watched, "
                                "updated_at) VALUES (1, 'vod', ?1, 600, 5400, 0, ?3), (1, 'vod', ?2, 900, 5400, 0, "
                                "?3 - 10);"),
                 {QStringLiteral("v:f%1").arg(sansFond), QStringLiteral("v:f%1").arg(avecFond), maintenant});
    c().executer(QStringLiteral("INSERT INTO favorites(profile_id, item_type, item_key, added_at) VALUES (1, "
                                "'vod', ?, 0);"),
                 Parametres{ValeurSql(QStringLiteral("v:f%1").arg(avecFond))});

    const auto cloche = demander(DemandeNouveautesDeLaCloche{});
    ASSERT_TRUE(cloche);
    EXPECT_EQ(cloche->dernierAjout, 300);
    EXPECT_EQ(cloche->films.size(), 2u);
    EXPECT_EQ(cloche->series.size(), 1u);

    // Without a profile: nothing of the viewer, the catalogue's lists all the same.
    const auto anonyme = demander(DemandePageFilms{});
    ASSERT_TRUE(anonyme);
    EXPECT_TRUE(anonyme->vus.isEmpty());
    EXPECT_TRUE(anonyme->reprises.empty());
    EXPECT_TRUE(anonyme->favoris.empty());
    EXPECT_FALSE(anonyme->categories.empty());
    EXPECT_EQ(anonyme->genres, (std::vector<CompteDeGenre>{{2, QStringLiteral("Drame")}}));
    EXPECT_EQ(anonyme->comptes.total, 2);
    const auto avecProfil = demander(DemandePageFilms{.profileId = 1, .joursDeReprise = 30});
    ASSERT_TRUE(avecProfil);
    EXPECT_EQ(anonyme->top.size(), avecProfil->top.size());
    EXPECT_EQ(anonyme->rangees.empty(), avecProfil->rangees.empty());

    // The resume cards: the backdrop when the metadata has one, else the poster.
    ASSERT_EQ(avecProfil->reprises.size(), 2u);
    QHash<QString, std::optional<QString>> images;
    for (const RepriseDeFilm &r : avecProfil->reprises)
        images.insert(r.vod.groupKey, r.image);
    EXPECT_EQ(images.value(QStringLiteral("film a")), QStringLiteral("http://img/film a.jpg"));
    EXPECT_EQ(images.value(QStringLiteral("film b")), tmdbImageUrl(QStringLiteral("/b.jpg"), u"w1280"));
    ASSERT_EQ(avecProfil->favoris.size(), 1u);
    EXPECT_EQ(avecProfil->favoris[0].groupKey, QStringLiteral("film b"));

    // The import follow-up answers the stored labels even when the projection
    // of hidden categories fails.
    c().executer(QStringLiteral("INSERT INTO kv(key, value) VALUES ('naming_labels', '{\"x\":1}'), "
                                "('pref.cat.a.vod.b', '1');"));
    c().executer(QStringLiteral("ALTER TABLE categories RENAME TO categories_ailleurs;"));
    const auto suites = demander(DemandeSuitesDeLImport{});
    ASSERT_TRUE(suites);
    EXPECT_EQ(*suites, QStringLiteral("{\"x\":1}"));
    EXPECT_TRUE(ligneSelon(journalDuTest(), QStringLiteral("^reglages: projection des categories reportee \\(.+\\)$")));
}

TEST_F(DemandesDesPages, PageDesSeriesEtChauffe)
{
    const qint64 a = ajouterSerie(c(), {.groupKey = QStringLiteral("serie a"), .addedTs = 10});
    ajouterFiche(c(), {.groupKey = QStringLiteral("serie a"), .itemType = QStringLiteral("tv"), .tmdbId = 7,
                       .backdrop = QStringLiteral("/fond.jpg"), .genres = QStringLiteral("[\"Drame\"]")});
    c().executer(QStringLiteral("INSERT INTO episodes(source_id, series_pk, season, episode, stream_id) VALUES (1, ?, 1, "
                                "1, '10'), (1, ?, 1, 2, '11');"),
                 {a, a});
    c().executer(QStringLiteral("INSERT INTO tmdb_episodes(tmdb_id, season, episode, still, fetched_at) VALUES (7, 1, 1, "
                                "'/e1.jpg', 0);"));
    ajouterFilm(c(), {.groupKey = QStringLiteral("film a")});
    const qint64 maintenant = QDateTime::currentSecsSinceEpoch();
    c().executer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, watched, "
                                "updated_at, series_group) VALUES (1, 'episode', 'e:10', 600, 2400, 0, ?, 'serie a'), "
                                "(1, 'vod', 'v:f1', 600, 5400, 0, ?, NULL);"),
                 {maintenant, maintenant});
    c().executer(QStringLiteral("INSERT INTO favorites(profile_id, item_type, item_key, added_at) VALUES (1, "
                                "'series_group', 'serie a', 0);"));

    // Without a profile: nothing of the viewer.
    const auto anonyme = demander(DemandePageSeries{});
    ASSERT_TRUE(anonyme);
    EXPECT_TRUE(anonyme->vues.isEmpty());
    EXPECT_TRUE(anonyme->reprises.empty());
    EXPECT_TRUE(anonyme->favoris.empty());
    EXPECT_EQ(anonyme->genres, (std::vector<CompteDeGenre>{{1, QStringLiteral("Drame")}}));
    EXPECT_EQ(anonyme->comptes, (ComptesDePage{.fiables = true, .sansGenre = 0, .total = 1}));

    // The profile's: the film's resume entry left out, the episode's with the TMDB still.
    const auto page = demander(DemandePageSeries{.profileId = 1, .joursDeReprise = 30});
    ASSERT_TRUE(page);
    ASSERT_EQ(page->reprises.size(), 1u);
    EXPECT_EQ(page->reprises[0].itemKey, QStringLiteral("e:10"));
    EXPECT_EQ(page->reprises[0].series.groupKey, QStringLiteral("serie a"));
    EXPECT_EQ(page->reprises[0].image, tmdbImageUrl(QStringLiteral("/e1.jpg"), u"w300"));
    ASSERT_EQ(page->favoris.size(), 1u);
    EXPECT_EQ(page->favoris[0].groupKey, QStringLiteral("serie a"));

    // The warm-up computes both pages of the profile; it logs once with the
    // rail rows it kept for the next start, once without.
    const auto pages = demander(DemandeChauffePages{.profil = 1, .expiration = 30});
    ASSERT_TRUE(pages && *pages);
    EXPECT_EQ((*pages)->first.comptes.total, 1);
    EXPECT_EQ((*pages)->first.reprises.size(), 1u);
    EXPECT_EQ((*pages)->second.reprises.size(), 1u);
    ASSERT_TRUE(demander(DemandeChauffePages{.profil = 1}));
    const QStringList lignes = journalDuTest().filter(QStringLiteral("films/series: pages calculees HORS DU FIL en "));
    ASSERT_EQ(lignes.size(), 2);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^films/series: pages calculees HORS DU FIL en \\d+ms, memoire des "
                                                  "rangees : [1-9]\\d* entrees rangees$"))
                    .match(lignes[0])
                    .hasMatch())
        << lignes[0].toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^films/series: pages calculees HORS DU FIL en \\d+ms$"))
                    .match(lignes[1])
                    .hasMatch())
        << lignes[1].toStdString();
}

} // namespace
