// labels: db
// The viewer's writes on a real catalogue file: favourites, marks, resets and
// removals from the resume rail queued on the interface connection, shown by
// its reads at once, then applied in order by another thread's connection
// through the journal pose; the resume rail, the history and the profile
// writes.
#include "core/db.h"
#include "core/pose_du_carnet.h"
#include "data/carnet_visionnage.h"
#include "data/demandes/demandes_reglages.h"
#include "data/fond/isolat_de_fond.h"
#include "data/repo/repo.h"
#include "support/boucle_du_fil.h"
#include "support/catalogue_scelle.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

constexpr qint64 kMaintenant = 1'700'000'000;

class GestesDuSpectateur : public AvecCatalogueScelle {
protected:
    void SetUp() override
    {
        AvecCatalogueScelle::SetUp();
        c().executer(QStringLiteral("INSERT INTO profiles(id, name, created_at, updated_at) VALUES (1, 'Moi', 0, 11), "
                                    "(2, 'Léa', 0, 22), (3, 'Zoe', 0, 33), (7, 'Zoé bis', 0, 77);"));
        ajouterSource(c(), 1);
    }
    // Applies the pending writes on a connection of another thread, as the
    // background pump does, and drops them from the queue. `ici`: on a second
    // connection of this thread, whose log lines the test reads.
    void pomper(bool ici = false)
    {
        const std::vector<GesteDiffere> gestes = db_->gestesAPoser();
        const QString seance = db_->seance();
        std::vector<qint64> traites;
        const auto poser = [&](Connexion &autre) {
            traites = poserLeCarnet(autre, gestes, QStringLiteral("fond"), 5000, seance).traites;
        };
        if (ici)
            poser(TorvDb::open(QFileInfo(fichier()).absolutePath())->connexion());
        else
            dansUnAutreFil(fichier(), poser);
        db_->gestesPoses(traites);
    }
    void watch(const QString &type, const QString &cle, qint64 position, qint64 duree, qint64 vu, qint64 quand,
               std::optional<QString> groupe = std::nullopt, qint64 profil = 1)
    {
        c().executer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, "
                                    "watched, updated_at, series_group) VALUES (?, ?, ?, ?, ?, ?, ?, ?);"),
                     {profil, type, cle, position, duree, vu, quand, groupe});
    }
    QStringList cles() const
    {
        QStringList l;
        for (const GesteDiffere &g : db_->gestesEnAttente())
            l.append(g.cle);
        return l;
    }
    HorlogeMuraleFactice horloge_{QDateTime::fromSecsSinceEpoch(kMaintenant)};
};

// ---- Favourites --------------------------------------------------------------------------

TEST_F(GestesDuSpectateur, FavorisEnOrdreAvantEtApresLaPose)
{
    db_->poserModeDiffere(true);
    Repo repo(*db_);
    int notifications = 0;
    repo.poserOnWatchChanged([&] { ++notifications; });
    c().executer(QStringLiteral("INSERT INTO sync_tombes(kind, profile, item_type, item_key, at) VALUES "
                                "('favorite', 'Moi', 'vod', 'v:42', 5);"));
    EXPECT_EQ(repo.favoriAuCarnet(1, QStringLiteral("vod"), QStringLiteral("v:42")), std::nullopt);
    EXPECT_TRUE(repo.toggleFavorite(1, QStringLiteral("vod"), QStringLiteral("v:42"), false));
    EXPECT_TRUE(repo.isFavorite(1, QStringLiteral("vod"), QStringLiteral("v:42")));
    EXPECT_FALSE(repo.toggleFavorite(1, QStringLiteral("vod"), QStringLiteral("v:42"), true));
    EXPECT_FALSE(repo.isFavorite(1, QStringLiteral("vod"), QStringLiteral("v:42")));
    EXPECT_EQ(repo.favoriAuCarnet(1, QStringLiteral("vod"), QStringLiteral("v:42")), false);
    EXPECT_TRUE(repo.toggleFavorite(1, QStringLiteral("vod"), QStringLiteral("v:42"), false));
    EXPECT_EQ(repo.favoriAuCarnet(1, QStringLiteral("vod"), QStringLiteral("v:42")), true);
    EXPECT_EQ(cles(), QStringList(3, QStringLiteral("fav|1|vod|v:42")));
    EXPECT_EQ(notifications, 3);
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM favorites;")), 0); // nothing written yet

    pomper();
    EXPECT_TRUE(db_->gestesEnAttente().empty());
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM favorites WHERE profile_id = 1 AND item_key = 'v:42';")), 1);
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM sync_tombes;")), 0);
    EXPECT_TRUE(repo.isFavorite(1, QStringLiteral("vod"), QStringLiteral("v:42")));
}

TEST_F(GestesDuSpectateur, RetraitDUneOeuvreFilmEtDUneSerie)
{
    db_->poserModeDiffere(true);
    Repo repo(*db_);
    for (const char *flux : {"11", "12"})
        c().executer(QStringLiteral("INSERT INTO vod(source_id, stream_id, name, clean_name, group_key) VALUES (1, ?, "
                                    "'F', 'F', 'film-f');"),
                     {QString::fromLatin1(flux)});
    c().executer(QStringLiteral("INSERT INTO favorites(profile_id, item_type, item_key, added_at) VALUES "
                                "(1, 'vod_group', 'film-f', 1), (1, 'vod', 'v:11', 1), (1, 'vod', 'v:12', 1), "
                                "(1, 'vod', 'v:99', 1), (2, 'vod', 'v:11', 1), (1, 'series_group', 'serie-s', 1);"));
    int notifications = 0;
    repo.poserOnWatchChanged([&] { ++notifications; });
    repo.removeFromMyList(1, QStringLiteral("film-f"), QStringLiteral("serie-s"));
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(cles(), (QStringList{"fav|1|vod_group|film-f", "fav|1|series_group|serie-s"}));
    EXPECT_FALSE(repo.isMovieFavorite(1, QStringLiteral("film-f"), {}));
    pomper();
    EXPECT_EQ(lignesDe(c(), QStringLiteral("favorites"), QStringLiteral("profile_id, item_key")),
              (QStringList{"1|vod|v:99|1", "2|vod|v:11|1"}));
    EXPECT_EQ(lignesDe(c(), QStringLiteral("sync_tombes"), QStringLiteral("item_key")),
              (QStringList{"favorite|Moi|vod_group|film-f|1700000000|0", "favorite|Moi|series_group|serie-s|1700000000|0",
                           "favorite|Moi|vod|v:11|1700000000|0", "favorite|Moi|vod|v:12|1700000000|0"}));
}

TEST_F(GestesDuSpectateur, RenumerotationDesParametres)
{
    const struct {
        const char *avant;
        const char *apres;
    } cas[] = {
        {"profile_id = ? AND item_type = ? AND item_key = ?", "profile_id = ?3 AND item_type = ?4 AND item_key = ?5"},
        {"profile_id = ?1 AND (item_key = ?2 OR k IN (SELECT x WHERE g = ?2))",
         "profile_id = ?3 AND (item_key = ?4 OR k IN (SELECT x WHERE g = ?4))"},
        {"a = ?12 AND b = ?", "a = ?14 AND b = ?3"},
        {"sans parametre", "sans parametre"},
    };
    for (const auto &k : cas)
        EXPECT_EQ(Repo::decalerParametres(QString::fromLatin1(k.avant)), QString::fromLatin1(k.apres)) << k.avant;
}

// ---- Marks, resets and removal from resume ---------------------------------------------------

TEST_F(GestesDuSpectateur, CochesMontreesPuisPosees)
{
    db_->poserModeDiffere(true);
    Repo repo(*db_);
    int notifications = 0;
    repo.poserOnWatchChanged([&] { ++notifications; });
    watch(QStringLiteral("vod"), QStringLiteral("v:9"), 1200, 5000, 0, 1);
    watch(QStringLiteral("episode"), QStringLiteral("e:501"), 1200, 1500, 0, 1);

    repo.markEpisodesWatched(1, {}, QStringLiteral("G"), true);
    EXPECT_TRUE(db_->gestesEnAttente().empty());
    EXPECT_EQ(notifications, 0);

    repo.markWatched(1, QStringLiteral("vod"), QStringLiteral("v:9"), false);
    repo.markEpisodesWatched(1, {QStringLiteral("e:501"), QStringLiteral("e:502")}, QStringLiteral("G"), false);
    repo.markEpisodesWatched(1, {QStringLiteral("e:601"), QStringLiteral("e:602")}, QStringLiteral("G"), true);
    repo.markWatched(1, QStringLiteral("vod"), QStringLiteral("v:8"), true);
    EXPECT_EQ(notifications, 4);
    // Same second, same number of keys: one key, both kept.
    EXPECT_EQ(cles(), (QStringList{"vu|1|vod|v:9", "episodes|1|G|1700000000|2", "episodes|1|G|1700000000|2",
                                   "vu|1|vod|v:8"}));

    const auto lu = [&](const QString &type, const QString &cle) {
        const auto e = repo.progressOf(1, type, cle);
        return e ? QStringLiteral("%1/%2 vu=%3").arg(e->positionS).arg(e->durationS).arg(e->watched) : QString();
    };
    const auto enBase = [&](const QString &cle) {
        const auto l = c().lire(QStringLiteral("SELECT position_s, duration_s, watched, series_group FROM watch WHERE "
                                               "profile_id = 1 AND item_key = ?;"),
                                {cle});
        return l.empty() ? QString()
                         : QStringLiteral("%1/%2 vu=%3 %4")
                               .arg(l[0][0].entier())
                               .arg(l[0][1].entier())
                               .arg(l[0][2].entier())
                               .arg(l[0][3].estNul() ? QStringLiteral("-") : l[0][3].texte());
    };
    const struct {
        const char *type;
        const char *cle;
        const char *lu;
        const char *pose;
    } cas[] = {
        {"vod", "v:9", "1200/5000 vu=0", "1200/5000 vu=0 -"},
        {"episode", "e:501", "0/0 vu=0", "0/0 vu=0 G"},
        {"episode", "e:602", "0/0 vu=1", "0/0 vu=1 G"},
        {"vod", "v:8", "0/0 vu=1", "0/0 vu=1 -"},
    };
    for (const auto &k : cas)
        EXPECT_EQ(lu(QString::fromLatin1(k.type), QString::fromLatin1(k.cle)), QString::fromLatin1(k.lu)) << k.cle;
    pomper();
    for (const auto &k : cas) {
        EXPECT_EQ(enBase(QString::fromLatin1(k.cle)), QString::fromLatin1(k.pose)) << k.cle;
        EXPECT_EQ(lu(QString::fromLatin1(k.type), QString::fromLatin1(k.cle)), QString::fromLatin1(k.lu)) << k.cle;
    }
}

TEST_F(GestesDuSpectateur, OeuvreCocheeEffaceeEtRetiree)
{
    db_->poserModeDiffere(true);
    Repo repo(*db_);
    const qint64 s = ajouterSerie(c(), {.groupKey = QStringLiteral("G")});
    for (int i = 1; i <= 2; ++i)
        c().executer(QStringLiteral("INSERT INTO episodes(source_id, series_pk, season, episode, stream_id) VALUES "
                                    "(1, ?, 1, ?, ?);"),
                     {s, i, QString::number(500 + i)});
    watch(QStringLiteral("episode"), QStringLiteral("e:501"), 300, 1500, 0, 1, QStringLiteral("G"));
    watch(QStringLiteral("episode"), QStringLiteral("e:777"), 300, 1500, 0, 1, QStringLiteral("G"));
    watch(QStringLiteral("vod"), QStringLiteral("v:9"), 0, 5000, 1, 1);
    watch(QStringLiteral("vod"), QStringLiteral("v:5"), 700, 5000, 1, 1);

    repo.hideFromResume(1, QStringLiteral("v:9"), QStringLiteral("vod"));
    repo.clearProgress(1, QStringLiteral("vod"), QStringLiteral("v:5"));
    repo.hideFromResume(1, QStringLiteral("e:501"), QStringLiteral("episode"), s, QString());
    EXPECT_EQ(cles(), (QStringList{"reprise|1|vod|v:9||", "efface|1|vod|v:5", QStringLiteral("reprise|1|episode|e:501|%1|").arg(s)}));
    EXPECT_EQ(repo.progressOf(1, QStringLiteral("episode"), QStringLiteral("e:777"), QStringLiteral("G"), s)->positionS, 0);
    pomper(true);
    EXPECT_EQ(journalDuTest().filter(QStringLiteral("reprendre: retrait SANS EFFET (profil 1, entree vod:v:9)")).size(),
              1);
    EXPECT_EQ(journalDuTest().filter(QStringLiteral("SANS EFFET (profil 1, serie")).size(), 0);
    EXPECT_EQ(lignesDe(c(), QStringLiteral("watch"), QStringLiteral("item_key")).filter(QStringLiteral("|300|")).size(),
              0);
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM watch WHERE updated_at = 1700000000;")), 3);
    EXPECT_EQ(nombre(QStringLiteral("SELECT watched FROM watch WHERE item_key = 'v:5';")), 1);

    repo.markWorkWatched(1, QStringLiteral("G"), false, true);
    EXPECT_EQ(repo.watchedEpisodeKeys(1, s), (QStringList{"e:501", "e:502"}));
    pomper();
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM watch WHERE item_type = 'episode' AND watched = 1 AND "
                                    "series_group = 'G';")),
              2);
}

TEST_F(GestesDuSpectateur, ComptesDesEpisodes)
{
    const auto ep = [](qint64 saison, const char *flux) {
        Episode e;
        e.season = saison;
        e.streamId = QString::fromLatin1(flux);
        return e;
    };
    const struct {
        std::vector<Episode> episodes;
        QSet<QString> vus;
        const char *texte;
        bool complete;
    } cas[] = {
        {{ep(0, "1"), ep(0, "2"), ep(0, "3")}, {"e:1", "e:2", "e:3"}, "ComptesDeSerie(3/3, réels 0/0)", true},
        {{ep(0, "1"), ep(1, "2"), ep(1, "3")}, {"e:2", "e:3"}, "ComptesDeSerie(2/3, réels 2/2)", true},
        {{ep(0, "1"), ep(1, "2"), ep(1, "3")}, {"e:1", "e:2"}, "ComptesDeSerie(2/3, réels 1/2)", false},
        {{}, {}, "ComptesDeSerie(0/0, réels 0/0)", false},
    };
    for (const auto &k : cas) {
        const ComptesDeSerie n = comptesDesEpisodes(k.episodes, k.vus);
        EXPECT_EQ(n.toString(), QString::fromUtf8(k.texte));
        EXPECT_EQ(n.complete(), k.complete) << k.texte;
    }
}

// ---- Resume rail and history -------------------------------------------------------------

TEST_F(GestesDuSpectateur, RailDeReprise)
{
    Repo repo(*db_);
    const auto film = [&](const char *flux, const char *groupe) {
        c().executer(QStringLiteral("INSERT INTO vod(source_id, stream_id, name, clean_name, group_key) VALUES (1, ?, "
                                    "'F', 'F', ?);"),
                     {QString::fromLatin1(flux), QString::fromLatin1(groupe)});
    };
    film("1", "a");
    film("2", "b");
    film("3", "c");
    film("4", "d");
    film("5", "e");
    film("6", "e");
    const qint64 s = ajouterSerie(c(), {.groupKey = QStringLiteral("G")});
    Q_UNUSED(s);
    watch(QStringLiteral("vod"), QStringLiteral("v:1"), 4, 0, 0, kMaintenant - 10);       // 4 s: no
    watch(QStringLiteral("vod"), QStringLiteral("v:2"), 5, 100, 0, kMaintenant - 20);     // 5 s: yes
    watch(QStringLiteral("vod"), QStringLiteral("v:3"), 92, 100, 0, kMaintenant - 30);    // 92 %: no
    watch(QStringLiteral("vod"), QStringLiteral("v:4"), 5, 0, 0, kMaintenant - 40);       // no duration: yes
    watch(QStringLiteral("vod"), QStringLiteral("v:5"), 50, 100, 0, kMaintenant - 50);    // newer version
    watch(QStringLiteral("vod"), QStringLiteral("v:6"), 50, 100, 0, kMaintenant - 60);    // same work
    watch(QStringLiteral("episode"), QStringLiteral("e:1234"), 60, 1500, 0, kMaintenant - 70, QStringLiteral("G"));
    watch(QStringLiteral("episode"), QStringLiteral("e:1235"), 60, 1500, 0, kMaintenant - 80, QStringLiteral("G"));
    watch(QStringLiteral("episode"), QStringLiteral("e:9"), 60, 1500, 0, kMaintenant - 90, QStringLiteral("perdu"));
    watch(QStringLiteral("vod"), QStringLiteral("v:2"), 50, 100, 0, kMaintenant - 31 * 86'400, std::nullopt, 2);

    const std::vector<ResumeEntry> cartes = repo.continueWatching(1);
    QStringList vues;
    for (const ResumeEntry &e : cartes)
        vues.append(e.itemKey + (e.series ? QStringLiteral("@") + e.series->groupKey : QString()));
    EXPECT_EQ(vues, (QStringList{"v:2", "v:4", "v:5", "e:1234@G"}));
    EXPECT_FALSE(cartes.back().episode.has_value());
    EXPECT_FALSE(cartes.back().sondageEpuise);
    const QStringList j = journalDuTest();
    EXPECT_EQ(j.filter(QStringLiteral("reprendre: e:1234 rendu par son ancre \"G\" (episode pas encore en base)")).size(),
              1);
    EXPECT_EQ(j.filter(QStringLiteral("reprendre: rien de connu pour e:9 (ancre=perdu, absente du catalogue)")).size(),
              1);
    EXPECT_EQ(j.filter(QStringLiteral("reprendre: 7 lignes retenues par SQL -> 4 cartes (dont 1 par ancre)")).size(), 1)
        << j.join(u'\n').toStdString();

    // Every version of the group fetched: the lost episode is reported so.
    c().executer(QStringLiteral("UPDATE series SET episodes_loaded_at = 5;"));
    EXPECT_TRUE(repo.continueWatching(1).back().sondageEpuise);

    // Expiry of 30 days against a row of 31 days.
    EXPECT_EQ(repo.continueWatching(2).size(), 1u);
    EXPECT_EQ(repo.continueWatching(2, 30).size(), 0u);

    // 25 works: 20 cards.
    for (int i = 0; i < 25; ++i) {
        film(QByteArray::number(100 + i).constData(), QByteArray("w").append(QByteArray::number(i)).constData());
        watch(QStringLiteral("vod"), QStringLiteral("v:%1").arg(100 + i), 50, 100, 0, kMaintenant - i, std::nullopt,
              3);
    }
    EXPECT_EQ(repo.continueWatching(3).size(), 20u);
}

TEST_F(GestesDuSpectateur, RepriseIrresolueAilleursEtPurge)
{
    Repo repo(*db_);
    watch(QStringLiteral("episode"), QStringLiteral("e:1"), 60, 1500, 0, 5, QStringLiteral("G"));
    watch(QStringLiteral("episode"), QStringLiteral("e:2"), 2, 1500, 0, 9);
    const auto [dansLaPlage, lues] = repo.reprisesIrresolues();
    EXPECT_EQ(lues, 1);
    EXPECT_EQ(dansLaPlage, (std::vector<RepriseIrresolue>{{QStringLiteral("G"), QStringLiteral("e:1"), true}}));
    const auto [toutes, n] = repo.reprisesIrresolues({.toutesProgressions = true});
    EXPECT_EQ(n, 2);
    EXPECT_EQ(toutes.back(), (RepriseIrresolue{std::nullopt, QStringLiteral("e:2"), false}));
    EXPECT_EQ(repo.episodesEnCoursIrresolus(), 1);

    const struct {
        const char *avant;
        const char *apres;
    } cles[] = {{"e:", "e:"}, {"e:3:1234", "e:1234"}, {"v:9", "v:9"}, {"sansdeuxpoints", "sansdeuxpoints"}};
    for (const auto &k : cles)
        EXPECT_EQ(Repo::normalizeKey(QString::fromLatin1(k.avant)), QString::fromLatin1(k.apres));
    db_->setKv(QStringLiteral("sync_from_other_device"), QStringLiteral("episode|e:3:1234\n\n"));
    EXPECT_EQ(repo.resumedElsewhere(), QSet<QString>{QStringLiteral("episode|e:1234")});

    const qint64 vieux = kMaintenant - 200 * 86'400;
    c().executer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, watched, "
                                "play_count, updated_at) VALUES (1, 'vod', 'v:a', 0, 0, 0, 0, ?), "
                                "(1, 'vod', 'v:b', 0, 0, 0, 1, ?), (1, 'vod', 'v:c', 0, 0, 0, 0, ?);"),
                 {vieux, vieux, kMaintenant - 100 * 86'400});
    EXPECT_EQ(repo.purgerProgressionVide(), 1);
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM watch WHERE item_key IN ('v:b', 'v:c');")), 2);
}

TEST_F(GestesDuSpectateur, Historique)
{
    Repo repo(*db_);
    for (int i = 0; i < 250; ++i) {
        if (i != 3)
            c().executer(QStringLiteral("INSERT INTO vod(source_id, stream_id, name, clean_name, group_key) VALUES "
                                        "(1, ?, 'F', 'F', 'g');"),
                         {QString::number(i)});
        watch(QStringLiteral("vod"), QStringLiteral("v:%1").arg(i), i % 2 ? 0 : 10, 100, i % 2, kMaintenant - i);
    }
    watch(QStringLiteral("vod"), QStringLiteral("v:0"), 0, 100, 0, kMaintenant, std::nullopt, 2);
    // An episode whose series row is gone.
    c().executer(QStringLiteral("PRAGMA foreign_keys = OFF;"));
    c().executer(QStringLiteral("INSERT INTO episodes(source_id, series_pk, season, episode, stream_id) VALUES "
                                "(1, 999, 1, 1, '77');"));
    c().executer(QStringLiteral("PRAGMA foreign_keys = ON;"));
    watch(QStringLiteral("episode"), QStringLiteral("e:77"), 10, 100, 0, kMaintenant + 1);
    const std::vector<HistoryEntry> h = repo.watchHistory(1);
    ASSERT_EQ(h.size(), 199u); // 200 read, the film gone skipped
    EXPECT_EQ(h[0].itemKey, u"e:77");
    EXPECT_FALSE(h[0].series.has_value());
    EXPECT_TRUE(h[0].episode.has_value());
    EXPECT_EQ(h[3].itemKey, u"v:2");
    EXPECT_EQ(h[4].itemKey, u"v:4");
    EXPECT_TRUE(h[2].entry.watched);
    EXPECT_TRUE(repo.watchHistory(2).empty());
}

// ---- Profiles ----------------------------------------------------------------------------

TEST_F(GestesDuSpectateur, RenommagesDeProfils)
{
    db_->chargerLeMiroir();
    db_->poserModeDiffere(true);
    Repo repo(*db_);
    const auto moi = [&] {
        for (const Profile &p : repo.profiles())
            if (p.id == 1)
                return p;
        return Profile{};
    };
    // Another profile's name, in another case or with accents: refused.
    for (const char *nom : {"LÉA", "lea", " Léa "}) {
        EXPECT_FALSE(repo.updateProfile(moi().copyWith({.name = QString::fromUtf8(nom)})));
        EXPECT_TRUE(db_->gestesEnAttente().empty()) << nom;
    }
    EXPECT_EQ(journalDuTest().filter(QStringLiteral("profils: renommage REFUSE, « ")).size(), 3);
    EXPECT_EQ(journalDuTest().filter(QStringLiteral("profils: renommage REFUSE, « Léa » appartient deja a un autre profil"))
                  .size(),
              1);
    // Its own name in another case: passes, with the alias entries.
    c().executer(QStringLiteral("INSERT INTO sync_tombes(kind, profile, item_type, item_key, at) VALUES ('favorite', "
                                "'Moi', 'vod', 'v:1', 1);"));
    EXPECT_TRUE(repo.updateProfile(moi().copyWith({.name = QStringLiteral("MOI")})));
    EXPECT_EQ(cles(), (QStringList{"kv:profil_alias:Moi", "kv:profil_alias_ts:Moi", "tombe-profil|Moi", "profil-ecrit|1"}));
    EXPECT_EQ(moi().name, u"MOI");
    EXPECT_EQ(db_->getKv(QStringLiteral("profil_alias:Moi")), QStringLiteral("MOI"));
    pomper();
    EXPECT_EQ(c().valeur(QStringLiteral("SELECT name FROM profiles WHERE id = 1;"))->texte(), u"MOI");
    EXPECT_EQ(c().valeur(QStringLiteral("SELECT profile FROM sync_tombes;"))->texte(), u"MOI");
    EXPECT_EQ(kv(c(), QStringLiteral("profil_alias_ts:Moi")), QStringLiteral("1700000000"));
}

TEST_F(GestesDuSpectateur, CodeParentalScelleEtDates)
{
    db_->chargerLeMiroir();
    db_->poserModeDiffere(true);
    Repo repo(*db_);
    const auto profil = [&](qint64 id) {
        for (const Profile &p : repo.profiles())
            if (p.id == id)
                return p;
        return Profile{};
    };
    const auto dates = [&] {
        const auto l = c().lire(QStringLiteral("SELECT pin_at, kids_at FROM profiles WHERE id = 2;"));
        return QStringLiteral("%1 %2").arg(l[0][0].estNul() ? -1 : l[0][0].entier()).arg(
            l[0][1].estNul() ? -1 : l[0][1].entier());
    };
    EXPECT_TRUE(repo.updateProfile(profil(2).copyWith({.pin = QStringLiteral("4821")})));
    EXPECT_EQ(profil(2).pin, QStringLiteral("4821")); // shown at once, opened
    pomper();
    EXPECT_EQ(dates(), u"1700000000 0");
    const QString stocke = c().valeur(QStringLiteral("SELECT pin FROM profiles WHERE id = 2;"))->texte();
    EXPECT_FALSE(stocke.contains(QStringLiteral("4821")));
    EXPECT_EQ(profil(2).pin, QStringLiteral("4821"));

    // The same code again (sealed anew) and an avatar change: pin_at kept.
    horloge_.poser(QDateTime::fromSecsSinceEpoch(kMaintenant + 50));
    EXPECT_TRUE(repo.updateProfile(profil(2).copyWith({.avatar = QStringLiteral("renard")})));
    pomper();
    EXPECT_EQ(dates(), u"1700000000 0");
    // copyWith() keeps the code; an explicit none removes it, which counts as a change.
    EXPECT_EQ(profil(2).copyWith({}).pin, QStringLiteral("4821"));
    horloge_.poser(QDateTime::fromSecsSinceEpoch(kMaintenant + 90));
    EXPECT_TRUE(repo.updateProfile(profil(2).copyWith({.pin = std::optional<QString>{}, .isKids = true})));
    EXPECT_EQ(profil(2).pin, std::nullopt);
    pomper();
    EXPECT_EQ(dates(), u"1700000090 1700000090");
    EXPECT_TRUE(c().valeur(QStringLiteral("SELECT pin FROM profiles WHERE id = 2;"))->estNul());
    EXPECT_EQ(journalDuTest().filter(QStringLiteral("4821")).size(), 0);
}

TEST_F(GestesDuSpectateur, SuppressionFusionEtSelection)
{
    db_->chargerLeMiroir();
    db_->poserModeDiffere(true);
    Repo repo(*db_);
    c().executer(QStringLiteral("INSERT INTO sync_tombes(kind, profile, item_type, item_key, at) VALUES ('favorite', "
                                "'Zoe', 'vod', 'v:1', 1), ('favorite', 'Moi', 'vod', 'v:1', 1);"));
    repo.deleteProfile(3);
    EXPECT_EQ(repo.profilParNom(QStringLiteral("zoe")), std::nullopt); // its name is free at once
    EXPECT_EQ(repo.profiles().size(), 3u);
    repo.setActiveProfile(2);
    EXPECT_EQ(repo.activeProfileId(), 2);
    pomper();
    EXPECT_EQ(lignesDe(c(), QStringLiteral("sync_tombes"), QStringLiteral("profile")),
              (QStringList{"favorite|Moi|vod|v:1|1|0", "profile|Zoe|||1700000000|33"}));
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM profiles WHERE id = 3;")), 0);

    // The merge runs at once on a worker connection.
    c().executer(QStringLiteral("INSERT INTO favorites(profile_id, item_type, item_key, added_at) VALUES "
                                "(7, 'vod', 'v:1', 4), (1, 'vod', 'v:1', 9), (7, 'vod', 'v:2', 4);"));
    watch(QStringLiteral("vod"), QStringLiteral("v:1"), 100, 900, 0, 50, std::nullopt, 1);
    watch(QStringLiteral("vod"), QStringLiteral("v:1"), 300, 900, 0, 80, std::nullopt, 7);
    watch(QStringLiteral("vod"), QStringLiteral("v:2"), 300, 900, 0, 10, std::nullopt, 1);
    watch(QStringLiteral("vod"), QStringLiteral("v:2"), 200, 900, 0, 5, std::nullopt, 7);
    c().executer(QStringLiteral("INSERT OR REPLACE INTO kv(key, value) VALUES ('active_profile', '7');"));
    const std::unique_ptr<TorvDb> ouvrier = TorvDb::open(QFileInfo(fichier()).absolutePath());
    Repo r(*ouvrier);
    r.fusionnerProfils(1, 1);
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM profiles;")), 3);
    r.fusionnerProfils(1, 7);
    EXPECT_EQ(kv(c(), QStringLiteral("active_profile")), QStringLiteral("1"));
    EXPECT_EQ(lignesDe(c(), QStringLiteral("favorites"), QStringLiteral("item_key")),
              (QStringList{"1|vod|v:1|9", "1|vod|v:2|4"}));
    const auto l = c().lire(QStringLiteral("SELECT item_key, position_s, updated_at FROM watch ORDER BY item_key;"));
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0][1].entier(), 300); // the newer row of 7 wins
    EXPECT_EQ(l[0][2].entier(), 80);
    EXPECT_EQ(l[1][1].entier(), 300); // the newer row of 1 stays
    EXPECT_EQ(l[1][2].entier(), 10);
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM profiles WHERE id = 7;")), 0);
}

TEST_F(GestesDuSpectateur, CreationSurLeFilDesGestesApresLesEcrituresEnAttente)
{
    db_->chargerLeMiroir();
    db_->poserModeDiffere(true);
    Repo repo(*db_);
    IsolatDeFond geste(chemin(), nullptr, QStringLiteral("torv-geste"));
    // A deletion of "Léa" still pending: the worker applies it first, so the
    // name is free for the new profile.
    repo.deleteProfile(2);
    repo.setActiveProfile(1);
    ASSERT_EQ(db_->gestesEnAttente().size(), 2u);
    const std::optional<qint64> id = attendreLaTache(ajouterProfilHorsDuFil(
        geste, *db_, {}, QStringLiteral("lea"), QStringLiteral("renard"), QStringLiteral("1234"), true, false));
    ASSERT_TRUE(id.has_value());
    EXPECT_NE(*id, 2);
    EXPECT_TRUE(db_->gestesEnAttente().empty());
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM profiles WHERE id = 2;")), 0);
    const auto l = c().lire(QStringLiteral("SELECT name, avatar, pin, is_kids, spoiler_guard FROM profiles WHERE id = ?;"),
                            {*id});
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0][0].texte(), u"lea");
    EXPECT_FALSE(l[0][2].texte().contains(QStringLiteral("1234")));
    EXPECT_EQ(l[0][3].entier(), 1);
    EXPECT_EQ(l[0][4].entier(), 0);
    // A name taken in folded form answers the existing profile.
    EXPECT_EQ(attendreLaTache(ajouterProfilHorsDuFil(geste, *db_, {}, QStringLiteral("MOI"), QStringLiteral("star"),
                                                     std::nullopt, false, true)),
              1);
}

} // namespace
