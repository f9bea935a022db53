// labels: db net
// The episodes of a season through a loopback stand-in of the TMDB relay, on a
// real file: the 30-day cache, the sentinel rows after a failure, the stale
// episodes kept, the interface client whose reads and writes run on a real
// "torv-fond", and the re-keying onto the panel's numbers.
#include "core/db.h"
#include "data/fond/isolat_de_fond.h"
#include "data/metadata/tmdb_client.h"
#include "support/boucle_du_fil.h"
#include "support/connexion_epiee.h"
#include "support/journal_de_test.h"
#include "support/relais_tmdb.h"

#include <QDateTime>

#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;
using ::testing::ElementsAre;

namespace {

constexpr qint64 kMaintenant = 1'750'000'000;
constexpr qint64 kJour = 86'400;

const std::string kSaison = R"({"episodes": [
    {"episode_number": 1, "name": "Pilote", "overview": "Tout commence.", "still_path": "/a.jpg", "runtime": 58},
    {"episode_number": 2, "name": "Suite", "overview": null, "still_path": null, "runtime": null},
    {"name": "Sans numero"},
    {"episode_number": 2, "name": "Suite bis", "runtime": 47}]})";

class SaisonsTmdb : public AvecJournal {
protected:
    void SetUp() override
    {
        AvecJournal::SetUp();
        horloge_ = std::make_unique<HorlogeMuraleFactice>(QDateTime::fromSecsSinceEpoch(kMaintenant));
        db_ = TorvDb::open(chemin());
        client_ = std::make_unique<TmdbClient>(*db_, relais_.adresseDuService());
    }
    void TearDown() override
    {
        client_.reset();
        db_.reset();
        horloge_.reset();
        AvecJournal::TearDown();
    }
    QMap<qint64, TmdbEpisode> saison(qint64 id, qint64 numero)
    {
        return attendreLaTache(client_->seasonEpisodes(id, numero));
    }
    void aLInstant(qint64 t) { horloge_->poser(QDateTime::fromSecsSinceEpoch(t)); }
    // (episode, fetched_at) of every row of the season.
    std::vector<std::pair<qint64, qint64>> lignes(qint64 id, qint64 numero)
    {
        std::vector<std::pair<qint64, qint64>> r;
        for (const LigneSql &l : db_->connexion().lire(
                 "SELECT episode, fetched_at FROM tmdb_episodes WHERE tmdb_id = ? AND season = ? ORDER BY episode;",
                 {id, numero}))
            r.emplace_back(l[0].entier(), l[1].entier());
        return r;
    }

    RelaisTmdbLocal relais_;
    std::unique_ptr<HorlogeMuraleFactice> horloge_;
    std::unique_ptr<TorvDb> db_;
    std::unique_ptr<TmdbClient> client_;
};

TEST_F(SaisonsTmdb, UneSaisonLueRangeeEtServieTrenteJours)
{
    relais_.repondre("/tv/1396/season/2", kSaison);
    const QMap<qint64, TmdbEpisode> eps = saison(1396, 2);
    EXPECT_THAT(relais_.requetes(), ElementsAre("/tv/1396/season/2?language=fr-FR"));
    ASSERT_EQ(eps.keys(), (QList<qint64>{1, 2}));
    EXPECT_EQ(eps[1], (TmdbEpisode{1, "Pilote", "Tout commence.", "/a.jpg", 58, std::nullopt, std::nullopt}));
    // The later object with the same number wins; missing fields stay empty.
    EXPECT_EQ(eps[2], (TmdbEpisode{2, "Suite bis", std::nullopt, std::nullopt, 47, std::nullopt, std::nullopt}));
    EXPECT_EQ(lignes(1396, 2), (std::vector<std::pair<qint64, qint64>>{{1, kMaintenant}, {2, kMaintenant}}));

    // 29 days later: the cache. 30 days later: fetched again.
    aLInstant(kMaintenant + 29 * kJour);
    EXPECT_EQ(saison(1396, 2), eps);
    EXPECT_EQ(relais_.nombre(), 1);
    aLInstant(kMaintenant + 30 * kJour);
    EXPECT_EQ(saison(1396, 2), eps);
    EXPECT_EQ(relais_.nombre(), 2);
    EXPECT_EQ(client_->lireSaison(1396, 2).fetchedAt, kMaintenant + 30 * kJour);

    // An answer without episodes: a sentinel dated now, empty for 30 days.
    relais_.repondre("/tv/1396/season/9", R"({"id": 9})");
    EXPECT_TRUE(saison(1396, 9).isEmpty());
    EXPECT_EQ(lignes(1396, 9), (std::vector<std::pair<qint64, qint64>>{{-1, kMaintenant + 30 * kJour}}));
    aLInstant(kMaintenant + 59 * kJour);
    EXPECT_TRUE(saison(1396, 9).isEmpty());
    EXPECT_EQ(relais_.nombre(), 3);
}

TEST_F(SaisonsTmdb, LesEchecsMarquentLaSaisonSelonLeurGenre)
{
    struct Cas {
        const char *nom;
        int statut; // 0: an answer that is not JSON
        qint64 sentinelle;
        qint64 prochainEssai;
    };
    const Cas cas[] = {
        {"404", 404, kMaintenant, kMaintenant + 30 * kJour},
        {"503", 503, kMaintenant - 2'591'400, kMaintenant + 600},
        {"illisible", 0, kMaintenant - 2'591'400, kMaintenant + 600},
    };
    qint64 id = 10;
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        ++id;
        aLInstant(kMaintenant);
        relais_.oublierLesRequetes();
        const std::string chemin = "/tv/" + std::to_string(id) + "/season/1";
        if (c.statut)
            relais_.repondreStatut(chemin, c.statut);
        else
            relais_.repondre(chemin, "pas du json");
        EXPECT_TRUE(saison(id, 1).isEmpty());
        EXPECT_EQ(lignes(id, 1), (std::vector<std::pair<qint64, qint64>>{{-1, c.sentinelle}}));
        // Just before the next try: no request; at it: one.
        aLInstant(c.prochainEssai - 1);
        EXPECT_TRUE(saison(id, 1).isEmpty());
        EXPECT_EQ(relais_.nombre(), 1);
        relais_.repondre(chemin, kSaison);
        aLInstant(c.prochainEssai);
        EXPECT_EQ(saison(id, 1).keys(), (QList<qint64>{1, 2}));
        EXPECT_EQ(relais_.nombre(), 2);
        // The sentinel went with the old rows.
        EXPECT_EQ(lignes(id, 1).front().first, 1);
    }

    // A stale season with episodes: a failure writes nothing and answers them.
    aLInstant(kMaintenant);
    relais_.repondre("/tv/50/season/1", kSaison);
    const QMap<qint64, TmdbEpisode> anciens = saison(50, 1);
    aLInstant(kMaintenant + 31 * kJour);
    relais_.stop();
    EXPECT_EQ(saison(50, 1), anciens);
    EXPECT_EQ(lignes(50, 1), (std::vector<std::pair<qint64, qint64>>{{1, kMaintenant}, {2, kMaintenant}}));
}

TEST_F(SaisonsTmdb, DesLignesSansSaisonNiNumeroSontIgnorees)
{
    // Another season and another series never mix with the one asked.
    client_->ecrireSaison(7, 1, {QJsonObject{{"episode_number", 3}, {"name", "x"}}}, kMaintenant);
    client_->ecrireSaison(8, 2, {QJsonObject{{"episode_number", 4}}}, kMaintenant - 5);
    client_->ecrireSaison(7, 2, {QJsonObject{{"name", "sans numero"}}}, kMaintenant - 9);
    EXPECT_EQ(client_->lireSaison(7, 1).eps.keys(), (QList<qint64>{3}));
    const EtatDeSaison vide = client_->lireSaison(7, 2);
    EXPECT_TRUE(vide.eps.isEmpty());
    EXPECT_EQ(vide.fetchedAt, kMaintenant - 9);
    EXPECT_EQ(client_->lireSaison(9, 9).fetchedAt, 0);
    EXPECT_EQ(relais_.nombre(), 0);
}

// ---- The interface client, its reads and writes on "torv-fond" ---------------------------

class SaisonsTmdbDeLInterface : public SaisonsTmdb {
protected:
    void SetUp() override
    {
        SaisonsTmdb::SetUp();
        client_.reset();
        db_.reset();
        interface_ = std::make_unique<TorvDb>(
            std::make_unique<ConnexionEpiee>(ConnexionSqlite::ouvrir(chemin("torv.sqlite"))), chemin("torv.sqlite"));
        fond_ = std::make_unique<IsolatDeFond>(chemin(), interface_.get(), QStringLiteral("torv-fond"));
        client_ = std::make_unique<TmdbClient>(*interface_, relais_.adresseDuService());
        client_->poserExecuteur(fond_.get(), [] { return ContexteDeFond{}; });
        db_ = TorvDb::open(chemin());
    }
    void TearDown() override
    {
        client_.reset();
        fond_.reset();
        interface_.reset();
        SaisonsTmdb::TearDown();
    }
    int instructionsDeLInterface() { return static_cast<ConnexionEpiee &>(interface_->connexion()).instructions; }

    std::unique_ptr<TorvDb> interface_;
    std::unique_ptr<IsolatDeFond> fond_;
};

TEST_F(SaisonsTmdbDeLInterface, LeCacheEtLaSentinelleSansSqlSurLInterface)
{
    const int avant = instructionsDeLInterface();
    relais_.repondre("/tv/1396/season/1", kSaison);
    EXPECT_EQ(saison(1396, 1).keys(), (QList<qint64>{1, 2}));
    EXPECT_EQ(saison(1396, 1).keys(), (QList<qint64>{1, 2}));
    EXPECT_EQ(relais_.nombre(), 1);

    // The sentinel is sent without waiting; it lands on the worker.
    EXPECT_TRUE(saison(1396, 4).isEmpty());
    ASSERT_TRUE(tournerJusqua([&] { return !lignes(1396, 4).empty(); }));
    EXPECT_EQ(lignes(1396, 4), (std::vector<std::pair<qint64, qint64>>{{-1, kMaintenant}}));
    EXPECT_TRUE(saison(1396, 4).isEmpty());
    EXPECT_EQ(relais_.nombre(), 2);
    EXPECT_EQ(instructionsDeLInterface(), avant);
}

// Numbers no episode can have are skipped like a missing one, whatever JSON
// spells them; so are runtimes beyond any programme.
TEST_F(SaisonsTmdb, NumerosHorsDePorteeIgnores)
{
    relais_.repondre("/tv/1396/season/3", R"({"episodes": [
        {"episode_number": 1e300, "name": "a"}, {"episode_number": 9223372036854775808, "name": "b"},
        {"episode_number": -3, "name": "c"}, {"episode_number": 1000000, "name": "d"},
        {"episode_number": 2.5, "name": "e"}, {"episode_number": 999999, "name": "f", "runtime": 1e300},
        {"episode_number": 4.0, "name": "g", "runtime": -5}, {"episode_number": 5, "name": "h", "runtime": 61}]})");
    const QMap<qint64, TmdbEpisode> eps = saison(1396, 3);
    EXPECT_EQ(eps.keys(), (QList<qint64>{4, 5, 999999}));
    EXPECT_EQ(eps.value(999999).runtime, std::nullopt);
    EXPECT_EQ(eps.value(4).runtime, std::nullopt);
    EXPECT_EQ(eps.value(5).runtime, 61);
    EXPECT_EQ(lignes(1396, 3).size(), 3u);
}

TEST(AlignementDesEpisodes, UnDecalageConstantOuRien)
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    const auto tmdb = [](qint64 de, qint64 a) {
        QMap<qint64, TmdbEpisode> m;
        for (qint64 n = de; n <= a; ++n)
            m.insert(n, TmdbEpisode{n, QStringLiteral("e%1").arg(n)});
        return m;
    };
    const auto episodes = [](std::initializer_list<qint64> numeros) {
        QMap<qint64, TmdbEpisode> m;
        for (const qint64 n : numeros)
            m.insert(n, TmdbEpisode{n, QStringLiteral("e%1").arg(n)});
        return m;
    };
    const auto panel = [](qint64 de, qint64 a) {
        QList<qint64> l;
        for (qint64 n = a; n >= de; --n) // unsorted on purpose
            l.append(n);
        return l;
    };
    struct Cas {
        const char *nom;
        QMap<qint64, TmdbEpisode> tmdb;
        QList<qint64> panel;
        QList<qint64> cles;
        qint64 decalage; // panel n finds TMDB n + decalage
    };
    const Cas cas[] = {
        {"13-24 contre 1-12", tmdb(1, 12), panel(13, 24), panel(13, 24), -12},
        {"1-10 contre 1-8", tmdb(1, 8), panel(1, 10), {1, 2, 3, 4, 5, 6, 7, 8}, 0},
        {"exactement la moitie", tmdb(1, 2), panel(1, 4), {1, 2}, 0},
        {"moins de la moitie", tmdb(1, 2), panel(1, 5), {}, 0},
        {"rien ne correspond", tmdb(1, 3), {10, 20, 50}, {}, 0},
        {"panneau vide", tmdb(1, 3), {}, {1, 2, 3}, 0},
        {"tmdb vide", {}, panel(1, 3), {}, 0},
        // An offset beyond 64 bits matches nothing, rather than wrapping onto
        // an unrelated episode.
        {"decalage au-dela de 2^63", episodes({kMax}), {-1}, {}, 0},
        {"decalage en deca de -2^63", episodes({kMin}), {1}, {}, 0},
        {"numeros voisins des bornes", episodes({kMax - 1, kMax}), {kMax - 1, kMax}, {kMax - 1, kMax}, 0},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        const QMap<qint64, TmdbEpisode> aligne = alignerLesEpisodesTmdb(c.tmdb, c.panel);
        QList<qint64> cles = aligne.keys();
        QList<qint64> attendues = c.cles;
        std::sort(attendues.begin(), attendues.end());
        EXPECT_EQ(cles, attendues);
        for (auto it = aligne.begin(); it != aligne.end(); ++it)
            EXPECT_EQ(it.value().episode, it.key() + c.decalage);
    }
}

} // namespace
