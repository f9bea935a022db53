// labels: db
// A profile's viewing statistics over a real catalogue file: the time
// estimate of each kind of progress row, the films and episodes finished, the
// series started, and the genres, actors and directors of what was watched.
#include "core/db.h"
#include "data/repo/repo.h"
#include "support/oeuvres_de_test.h"

#include <gtest/gtest.h>

using namespace quelso;
namespace {

using namespace quelso::test;

class Statistiques : public AvecCatalogue {
protected:
    void SetUp() override
    {
        AvecCatalogue::SetUp();
        ajouterSource(c(), 1);
        c().executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (1, 'Lea', 0), (2, 'Tom', 0);"));
        repo_ = std::make_unique<Repo>(*db_);
    }
    void TearDown() override
    {
        repo_.reset();
        AvecCatalogue::TearDown();
    }
    void vu(const QString &type, const QString &cle, qint64 position, bool fini)
    {
        c().executer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, watched, updated_at) "
                                    "VALUES (1, ?, ?, ?, ?, 0);"),
                     {type, cle, position, qint64(fini)});
    }
    void personne(const QString &type, const QString &groupe, const QString &role, const QString &nom, int ordre)
    {
        c().executer(QStringLiteral("INSERT INTO people(item_type, group_key, role, name, name_fold, ord) VALUES (?, ?, "
                                    "?, ?, torv_fold(?), ?);"),
                     {type, groupe, role, nom, nom, ordre});
    }

    std::unique_ptr<Repo> repo_;
};

TEST_F(Statistiques, TempsOeuvresEtPersonnes)
{
    // Nothing watched: all zero.
    EXPECT_EQ(repo_->stats(2), StatistiquesDuProfil{});

    ajouterFilm(c(), {.groupKey = QStringLiteral("film a")});  // f1
    ajouterFilm(c(), {.groupKey = QStringLiteral("film b")});  // f2
    ajouterFilm(c(), {.groupKey = QStringLiteral("film c")});  // f3
    const qint64 serie = ajouterSerie(c(), {.groupKey = QStringLiteral("serie d")});
    c().executer(QStringLiteral("INSERT INTO episodes(source_id, series_pk, season, episode, stream_id) VALUES (1, ?, 1, "
                                "1, '10'), (1, ?, 1, 2, '11');"),
                 {serie, serie});
    // Finished with its position kept at 0: 5400 s. Unfinished at 1200: 1200 s.
    // A finished episode at 0: 2520 s. A finished film at 3000: 3000 s.
    vu(QStringLiteral("vod"), QStringLiteral("v:f1"), 0, true);
    vu(QStringLiteral("vod"), QStringLiteral("v:f2"), 1200, false);
    vu(QStringLiteral("episode"), QStringLiteral("e:10"), 0, true);
    vu(QStringLiteral("vod"), QStringLiteral("v:f3"), 3000, true);
    // Live rows count for nothing.
    vu(QStringLiteral("live"), QStringLiteral("l:5"), 900, false);

    ajouterFiche(c(), {.groupKey = QStringLiteral("film a"), .tmdbId = 1, .genres = QStringLiteral("[\"Drame\",\"Action\"]")});
    ajouterFiche(c(), {.groupKey = QStringLiteral("film b"), .tmdbId = 2, .genres = QStringLiteral("[\"Comedie\"]")});
    ajouterFiche(c(), {.groupKey = QStringLiteral("film c"), .tmdbId = 3, .genres = QStringLiteral("pas du json")});
    ajouterFiche(c(), {.groupKey = QStringLiteral("serie d"), .itemType = QStringLiteral("tv"), .tmdbId = 4,
                       .genres = QStringLiteral("[\"Drame\"]")});
    personne(QStringLiteral("movie"), QStringLiteral("film a"), QStringLiteral("director"), QStringLiteral("Jean Real"), 0);
    personne(QStringLiteral("movie"), QStringLiteral("film a"), QStringLiteral("cast"), QStringLiteral("Zoe Actrice"), 0);
    // Billed fifth: not counted.
    personne(QStringLiteral("movie"), QStringLiteral("film a"), QStringLiteral("cast"), QStringLiteral("Paul Cinquieme"), 4);
    personne(QStringLiteral("movie"), QStringLiteral("film c"), QStringLiteral("cast"), QStringLiteral("Zoe Actrice"), 1);
    // The director also plays in another work: once in each tally.
    personne(QStringLiteral("tv"), QStringLiteral("serie d"), QStringLiteral("cast"), QStringLiteral("Jean Real"), 3);
    // Film b was not finished: its people do not count.
    personne(QStringLiteral("movie"), QStringLiteral("film b"), QStringLiteral("cast"), QStringLiteral("Non Vu"), 0);

    const StatistiquesDuProfil s = repo_->stats(1);
    EXPECT_EQ(s.seconds, 5400 + 1200 + 2520 + 3000);
    EXPECT_EQ(s.movies, 2);
    EXPECT_EQ(s.episodes, 1);
    EXPECT_EQ(s.series, 1);
    EXPECT_EQ(s.genres, (std::vector<CompteDeLibelle>{{2, "Drame"}, {1, "Action"}}));
    EXPECT_EQ(s.actors, (std::vector<CompteDeLibelle>{{2, "Zoe Actrice"}, {1, "Jean Real"}}));
    EXPECT_EQ(s.directors, (std::vector<CompteDeLibelle>{{1, "Jean Real"}}));
    EXPECT_EQ(repo_->seriesEntameesGroupKeys(1), QSet<QString>{QStringLiteral("serie d")});
}

// Equal tallies come by name; the lists are cut at 6, 6 and 5.
TEST_F(Statistiques, PremiersParCompteEtParNom)
{
    for (int i = 0; i < 8; ++i) {
        const QString groupe = QStringLiteral("film %1").arg(i);
        ajouterFilm(c(), {.groupKey = groupe});
        vu(QStringLiteral("vod"), QStringLiteral("v:f%1").arg(i + 1), 0, true);
        ajouterFiche(c(), {.groupKey = groupe, .tmdbId = i + 1,
                           .genres = QStringLiteral("[\"G%1\",\"Commun\"]").arg(7 - i)});
        personne(QStringLiteral("movie"), groupe, QStringLiteral("director"), QStringLiteral("R%1").arg(7 - i), 0);
    }
    const StatistiquesDuProfil s = repo_->stats(1);
    EXPECT_EQ(s.genres, (std::vector<CompteDeLibelle>{{8, "Commun"}, {1, "G0"}, {1, "G1"}, {1, "G2"}, {1, "G3"}, {1, "G4"}}));
    EXPECT_EQ(s.directors, (std::vector<CompteDeLibelle>{{1, "R0"}, {1, "R1"}, {1, "R2"}, {1, "R3"}, {1, "R4"}}));
    EXPECT_TRUE(s.actors.empty());
}

} // namespace
