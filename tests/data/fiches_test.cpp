// labels: db
// The film and series records: the version a record opens on, honest series
// labels, and whole records read on a real "torv-geste" worker or on a watched
// connection, from real catalogue files and the metadata cache only.
#include "core/db.h"
#include "data/demandes/demandes_fiches.h"
#include "data/fond/isolat_de_fond.h"
#include "support/boucle_du_fil.h"
#include "support/depot_observe.h"
#include "support/oeuvres_de_test.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;
using ::testing::ElementsAre;

namespace {

// A null label leaves versionLabel as VodItem sets it by default, which is how the tests build a
// version without a label.
VodItem film(qint64 id, const char *libelle)
{
    VodItem f;
    f.id = id;
    if (libelle)
        f.versionLabel = QString::fromUtf8(libelle);
    return f;
}

// Same rule as film(): a null label is left unset.
SeriesItem serie(qint64 id, const char *libelle)
{
    SeriesItem s;
    s.id = id;
    if (libelle)
        s.versionLabel = QString::fromUtf8(libelle);
    return s;
}

TEST(VersionsParDefaut, JetonsEtLibellesHonnetes)
{
    // Labels are read by whole words, whatever their case: "VOSTFR" and "FRANCE" contain FR
    // without being French, while "vf" is. A French word outweighs a foreign one, so "FR EN" is
    // not foreign, and "MULTI" is neither.
    const struct {
        const char *libelle;
        bool fr;
        bool etranger;
    } jetons[] = {
        {"VOSTFR", false, true}, {"FR", true, false},   {"vf", true, false},      {"MULTI", false, false},
        {"EN 4K", false, true},  {"FR EN", true, false}, {"TRUEFRENCH", true, false}, {"FRANCE", false, false},
    };
    for (const auto &k : jetons) {
        EXPECT_EQ(estFr(QString::fromUtf8(k.libelle)), k.fr) << k.libelle;
        EXPECT_EQ(marqueEtranger(QString::fromUtf8(k.libelle)), k.etranger) << k.libelle;
    }

    // A label changes once more than half of the episodes are subtitled: 6 of 10 does it, 5 of 10
    // does not. The word FR is replaced in place ("FR 4K" gives "VOSTFR 4K"), other labels get
    // "VOSTFR · " in front, and "VOSTA" stays. With 0 episodes nothing changes.
    const struct {
        const char *libelle;
        qint64 total, vost;
        const char *attendu;
    } honnetes[] = {
        {"FR", 10, 6, "VOSTFR"},      {"FR", 10, 5, "FR"},           {"4K", 10, 6, "VOSTFR · 4K"},
        {"VOSTA", 10, 9, "VOSTA"},    {"FR 4K", 3, 2, "VOSTFR 4K"},  {"FR", 0, 0, "FR"},
        {"FRENCH", 4, 3, "VOSTFR · FRENCH"},
    };
    for (const auto &k : honnetes)
        EXPECT_EQ(libelleHonnete(QString::fromUtf8(k.libelle), {k.total, k.vost}), QString::fromUtf8(k.attendu))
            << k.libelle;
}

// The asked row is kept unless it is foreign, or a mostly subtitled "FR" for a series, and a
// French version exists to take its place.
TEST(VersionsParDefaut, FilmsEtSeries)
{
    const std::vector<VodItem> films{film(1, "VOSTFR"), film(2, nullptr), film(3, "FR"), film(4, "VF")};
    // Ids 3 and 4 are both French; the first in the list wins, and the unlabelled id 2 is passed
    // over.
    EXPECT_EQ(versionFilmParDefaut(films, films[0]).id, 3);
    EXPECT_EQ(versionFilmParDefaut({film(1, "VOSTFR"), film(2, "EN")}, film(1, "VOSTFR")).id, 1);
    // "MULTI" is not foreign, so the asked row stays although the list has French versions and
    // does not even contain it.
    EXPECT_EQ(versionFilmParDefaut(films, film(9, "MULTI")).id, 9);

    // Two French versions of 12 episodes: the first; a mostly subtitled "FR"
    // version is not French; the asked row when nothing is.
    const std::vector<SeriesItem> series{serie(1, "VOSTFR"), serie(2, "FR"), serie(3, "VF"), serie(4, "FR")};
    // Each pair is the total, then the subtitled episodes. Version 4 has the most episodes, 20,
    // but 15 are subtitled, so its "FR" does not count as French.
    QHash<qint64, ComptesDeVersion> comptes{{2, {12, 0}}, {3, {12, 1}}, {4, {20, 15}}};
    EXPECT_EQ(versionSerieParDefaut(series, series[0], comptes).id, 2);
    // With 11 episodes against 12, version 2 loses to version 3: among French versions the fuller
    // one wins, and list order settles ties.
    comptes[2] = {11, 0};
    EXPECT_EQ(versionSerieParDefaut(series, series[0], comptes).id, 3);
    // The asked "FR" version, mostly subtitled, gives way.
    EXPECT_EQ(versionSerieParDefaut(series, series[3], comptes).id, 3);
    // Version 2 is asked for and is French itself, so it stays although version 3 has one more
    // episode.
    EXPECT_EQ(versionSerieParDefaut(series, series[1], comptes).id, 2);
    EXPECT_EQ(versionSerieParDefaut({serie(1, "VOSTFR"), serie(5, "VO")}, serie(1, "VOSTFR"), {}).id, 1);
    // A French version without episodes still qualifies.
    EXPECT_EQ(versionSerieParDefaut({serie(1, "VOSTFR"), serie(6, "FR")}, serie(1, "VOSTFR"), {}).id, 6);
}

TEST(VersionsParDefaut, CleEtApercu)
{
    // The key holds the kind, the row, the pinned version and the profile, in that order, with "-"
    // for an absent one. Keeping the dash stops a version and a profile of the same number from
    // giving the same key.
    EXPECT_EQ(cleDeFiche(u"film", 412, std::nullopt, std::nullopt), u"film:412:-:-");
    const DemandeFicheFilm demande{.pk = 412, .profileId = 3};
    EXPECT_EQ(demande.file(), u"fiche:film:412:-:3");

    VodItem f = film(1, "FR");
    f.cleanName = QStringLiteral("Dune");
    f.icon = QStringLiteral("p.jpg");
    f.backdrop = QStringLiteral("b.jpg");
    f.year = 2021;
    const ApercuFiche a = ApercuFiche::film(f);
    EXPECT_EQ(a.titre, u"Dune");
    EXPECT_EQ(a.visuel, QStringLiteral("p.jpg"));
    EXPECT_EQ(a.fond, QStringLiteral("b.jpg"));
    EXPECT_EQ(a.annee, 2021);
    // A field the list row does not carry stays empty in the preview.
    EXPECT_EQ(a.synopsis, std::nullopt);
    SeriesItem s = serie(2, nullptr);
    s.cover = QStringLiteral("c.jpg");
    s.rating = 8.5;
    // A series takes its picture from cover, where a film takes it from icon.
    EXPECT_EQ(ApercuFiche::serie(s).visuel, QStringLiteral("c.jpg"));
    EXPECT_EQ(ApercuFiche::serie(s).note, 8.5);
}

// Three versions of one film share the group key "dune", which is what makes them versions of each
// other. The subtitled one comes first and the French one second, so a record that opens on the
// French one has really chosen it.
class Fiches : public AvecDepot {
protected:
    void SetUp() override
    {
        AvecDepot::SetUp();
        ajouterCategorie(c(), 1, QStringLiteral("vod"), QStringLiteral("c1"), QStringLiteral("SCIENCE FICTION"));
        vost_ = ajouterFilm(c(), {.groupKey = QStringLiteral("dune"), .addedTs = 1,
                                  .versionLabel = QStringLiteral("VOSTFR"), .catId = QStringLiteral("c1"),
                                  .cleanName = QStringLiteral("Dune"), .year = 2021});
        fr_ = ajouterFilm(c(), {.groupKey = QStringLiteral("dune"), .addedTs = 2,
                                .versionLabel = QStringLiteral("FR"), .catId = QStringLiteral("c1"),
                                .cleanName = QStringLiteral("Dune"), .year = 2021});
        multi_ = ajouterFilm(c(), {.groupKey = QStringLiteral("dune"), .addedTs = 3,
                                   .versionLabel = QStringLiteral("MULTI"), .catId = QStringLiteral("c1"),
                                   .cleanName = QStringLiteral("Dune"), .year = 2021});
        // The metadata is tied to the group key and not to a row, so the three versions share it.
        ajouterFiche(c(), {.groupKey = QStringLiteral("dune"), .tmdbId = 438631, .title = QStringLiteral("Dune"),
                           .genres = QStringLiteral(R"(["SF"])")});
        // The id is set by hand because the tests write profile 3 literally in their requests and
        // inserts.
        c().executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (3, 'Ana', 0);"));
    }

    qint64 vost_ = 0;
    qint64 fr_ = 0;
    qint64 multi_ = 0;
};

TEST_F(Fiches, FicheFilmSurLeFilDesGestes)
{
    IsolatDeFond geste(chemin(), nullptr, QStringLiteral("torv-geste"));
    // The outer optional is empty when the worker gives no answer, the inner one when the row does
    // not exist. Both come back as nullopt, so the EXPECT is what tells a lost answer from a
    // missing row. ASSERT cannot be used here, as it returns nothing from a lambda that must
    // return a value.
    const auto demander = [&](DemandeFicheFilm d) {
        const std::optional<std::optional<FicheFilm>> r = attendreLeFutur(geste.demander(d, {}));
        EXPECT_TRUE(r.has_value());
        return r.value_or(std::nullopt);
    };
    const struct {
        qint64 pk;
        std::optional<qint64> versionPk;
        qint64 version;
    } cas[] = {
        {vost_, std::nullopt, fr_}, // the French twin
        {multi_, std::nullopt, multi_},
        {vost_, vost_, vost_},      // asked for by its page
        {vost_, 999, fr_},          // a deleted version
    };
    for (const auto &k : cas) {
        const std::optional<FicheFilm> f = demander({.pk = k.pk, .versionPk = k.versionPk});
        ASSERT_TRUE(f.has_value());
        // demande stays the row that was asked for, even when version moves to its twin.
        EXPECT_EQ(f->demande.id, k.pk);
        EXPECT_EQ(f->version.id, k.version) << k.pk;
        EXPECT_EQ(f->versions.size(), 3u);
    }

    const std::optional<FicheFilm> f = demander({.pk = vost_});
    ASSERT_TRUE(f.has_value());
    EXPECT_TRUE(f->tmdb.existe);
    ASSERT_TRUE(f->tmdb.info.has_value());
    // The category is stored in capitals and comes out in title case.
    EXPECT_EQ(f->categorie, QStringLiteral("Science Fiction"));
    EXPECT_EQ(f->profileId, std::nullopt);
    EXPECT_TRUE(f->vus.empty());
    EXPECT_EQ(f->progression, std::nullopt);
    EXPECT_FALSE(f->favori);
    // A favourite toggle or a metadata refresh replaces only that.
    const FicheFilm copie = f->copie({.favori = true});
    EXPECT_TRUE(copie.favori);
    EXPECT_TRUE(copie.tmdb.existe);
    // An empty FicheTmdb that is passed in does replace the old one; only a field left out is
    // kept.
    EXPECT_FALSE(f->copie({.tmdb = FicheTmdb{}}).tmdb.existe);

    // A row that is gone gives nothing.
    EXPECT_EQ(demander({.pk = 4242}), std::nullopt);
}

// Without a profile the record must not touch the viewer's tables at all, which the recorded SQL
// proves better than empty results would.
TEST_F(Fiches, ProfilEtTablesDuSpectateur)
{
    // The favourite is held by the group, so it shows on a record asked for through any of the
    // three rows.
    c().executer(QStringLiteral("INSERT INTO favorites(profile_id, item_type, item_key, added_at) "
                                "VALUES (3, 'vod_group', 'dune', 0);"));
    const QStringList tablesDuSpectateur{QStringLiteral("FROM watch"), QStringLiteral("FROM favorites")};
    // Adds one for each fragment found in a statement, so a query reading both tables counts
    // twice.
    const auto lit = [&](const DepotObserve &d) {
        int n = 0;
        for (const auto &[sql, args] : d.instructions()) {
            for (const QString &t : tablesDuSpectateur)
                n += sql.contains(t) ? 1 : 0;
        }
        return n;
    };
    {
        DepotObserve d(chemin());
        TmdbClient tmdb(d.db());
        const std::optional<FicheFilm> f = lireFicheFilm(d.repo(), tmdb, vost_, std::nullopt, std::nullopt);
        ASSERT_TRUE(f.has_value());
        // The favourite of profile 3 exists at this point, so false here comes from the absent
        // profile and not from an empty table.
        EXPECT_EQ(lit(d), 0);
        EXPECT_FALSE(f->favori);
    }
    DepotObserve d(chemin());
    TmdbClient tmdb(d.db());
    const std::optional<FicheFilm> f = lireFicheFilm(d.repo(), tmdb, vost_, 3, std::nullopt);
    ASSERT_TRUE(f.has_value());
    // This also guards the zero above: if the fragments no longer matched the repository's SQL,
    // the count would be 0 here and the test would fail.
    EXPECT_GT(lit(d), 0);
    EXPECT_TRUE(f->favori);
    EXPECT_EQ(f->profileId, 3);
}

TEST_F(Fiches, FicheSerieEtEpisodesSousTitres)
{
    // Both versions carry the label "FR", so their episode counts are what can tell them apart.
    const auto version = [&](const char *libelle, qint64 ajout) {
        return ajouterSerie(c(), {.groupKey = QStringLiteral("got"), .addedTs = ajout,
                                  .versionLabel = QString::fromUtf8(libelle),
                                  .cleanName = QStringLiteral("Game of Thrones"), .year = 2011});
    };
    const qint64 sousTitree = version("FR", 1);
    const qint64 doublee = version("FR", 2);
    // The first vost titles of n are marked VOSTFR. The stream id, such as "e7-3" for series row 7
    // and episode 3, is the base of the watch key "e:e7-3" used further down.
    const auto episodes = [&](qint64 serie, int n, int vost) {
        for (int i = 1; i <= n; ++i)
            c().executer(QStringLiteral("INSERT INTO episodes(source_id, series_pk, season, episode, title, stream_id) "
                                        "VALUES (1, ?, 1, ?, ?, ?);"),
                         {serie, i,
                          i <= vost ? QStringLiteral("Episode %1 VOSTFR").arg(i) : QStringLiteral("Episode %1").arg(i),
                          QStringLiteral("e%1-%2").arg(serie).arg(i)});
    };
    episodes(sousTitree, 10, 6);
    episodes(doublee, 8, 0);

    IsolatDeFond geste(chemin(), nullptr, QStringLiteral("torv-geste"));
    const std::optional<std::optional<FicheSerie>> r =
        attendreLeFutur(geste.demander(DemandeFicheSerie{.pk = sousTitree, .profileId = 3}, {}));
    ASSERT_TRUE(r.has_value() && r->has_value());
    const FicheSerie &f = **r;
    EXPECT_EQ(f.demandee.id, sousTitree);
    EXPECT_EQ(f.comptes.value(sousTitree).total, 10);
    EXPECT_EQ(f.comptes.value(sousTitree).vost, 6);
    EXPECT_EQ(f.comptes.value(doublee).total, 8);
    // 6 subtitled episodes of 10 make the asked version not French, so the dubbed one opens with
    // only 8 episodes.
    EXPECT_EQ(f.version.id, doublee);
    // The episodes belong to the version that opens, not to the row that was asked for.
    EXPECT_EQ(f.episodes.size(), 8u);
    ASSERT_TRUE(f.source.has_value());
    EXPECT_EQ(f.source->id, 1);
    EXPECT_EQ(f.profileId, 3);
    EXPECT_TRUE(f.episodesVus.empty());

    // With five subtitled episodes of ten the asked version stays.
    c().executer(QStringLiteral("UPDATE episodes SET title = 'Episode' WHERE series_pk = ? AND episode = 6;"),
                 {sousTitree});
    // The same worker is asked again after a write made through another connection, so it must
    // read the file anew and not repeat its first answer.
    const std::optional<std::optional<FicheSerie>> moitie =
        attendreLeFutur(geste.demander(DemandeFicheSerie{.pk = sousTitree}, {}));
    ASSERT_TRUE(moitie.has_value() && moitie->has_value());
    EXPECT_EQ((*moitie)->version.id, sousTitree);
    EXPECT_EQ((*moitie)->episodes.size(), 10u);
    EXPECT_EQ((*moitie)->vuParEpisode, std::vector<bool>(10, false)) << "no profile: nothing watched";

    // The profile's watched flags come with the record, one per episode in its order.
    c().executer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, watched, "
                                "updated_at) VALUES (3, 'episode', ?, 0, 100, 1, 0), (3, 'episode', ?, 40, 100, 0, 0);"),
                 {QStringLiteral("e:e%1-3").arg(sousTitree), QStringLiteral("e:e%1-4").arg(sousTitree)});
    const std::optional<std::optional<FicheSerie>> vue =
        attendreLeFutur(geste.demander(DemandeFicheSerie{.pk = sousTitree, .profileId = 3}, {}));
    ASSERT_TRUE(vue.has_value() && vue->has_value());
    const FicheSerie &v = **vue;
    // The watch keys were written for this version's episodes; on the other one the flags below
    // would mean nothing.
    ASSERT_EQ(v.version.id, sousTitree);
    // Checked with ASSERT because the loop indexes both vectors with the same i.
    ASSERT_EQ(v.vuParEpisode.size(), v.episodes.size());
    // Episode 4 was left at 40 of 100 with watched at 0, so its flag stays false: progress alone
    // does not count as watched.
    for (size_t i = 0; i < v.episodes.size(); ++i)
        EXPECT_EQ(v.vuParEpisode[i], v.episodes[i].episode == 3) << i;
    EXPECT_EQ(v.episodesVus, QSet<QString>{QStringLiteral("e:e%1-3").arg(sousTitree)});
}

} // namespace
