// labels: db
// Watch progress on a real catalogue file: the watched rule and the 30 s floor
// inside the upsert, the suspicious-write line, and the pending effects folded
// into reads while writes wait in the interface's journal.
#include "core/db.h"
#include "data/carnet_visionnage.h"
#include "data/repo/repo.h"
#include "support/oeuvres_de_test.h"

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

class Visionnage : public AvecCatalogue {
protected:
    void SetUp() override
    {
        AvecCatalogue::SetUp();
        c().executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (1, 'Moi', 0), (2, 'Lea', 0);"));
        ajouterSource(c(), 1);
    }
    // A series of group "G" with three episodes of streams 501..503; its id.
    qint64 serieG()
    {
        const qint64 s = ajouterSerie(c(), {.groupKey = QStringLiteral("G")});
        for (int i = 1; i <= 3; ++i)
            c().executer(QStringLiteral("INSERT INTO episodes(source_id, series_pk, season, episode, stream_id) "
                                        "VALUES (1, ?, 1, ?, ?);"),
                         {s, i, QString::number(500 + i)});
        return s;
    }
    void queue(const QString &cle, std::shared_ptr<const EtatDeGeste> etat)
    {
        OptionsDeGeste o;
        o.etat = std::move(etat);
        o.visionnage = true;
        db_->ecrireGeste(cle, {EcritureSql{QStringLiteral("DELETE FROM watch WHERE 0;"), {}}}, o);
    }
    QString ligneWatch(const QString &cle)
    {
        const auto l = c().lire(QStringLiteral("SELECT position_s, duration_s, watched, updated_at FROM watch WHERE "
                                               "profile_id = 1 AND item_key = ?;"),
                                {cle});
        if (l.empty())
            return QStringLiteral("aucune");
        return QStringLiteral("%1/%2 vu=%3 t=%4")
            .arg(l[0][0].entier())
            .arg(l[0][1].entier())
            .arg(l[0][2].entier())
            .arg(l[0][3].entier());
    }
};

TEST_F(Visionnage, RegleDuVuEtDureeMinimale)
{
    Repo repo(*db_);
    int notifications = 0;
    repo.poserOnWatchChanged([&] { ++notifications; });
    HorlogeMuraleFactice horloge(QDateTime::fromSecsSinceEpoch(1'700'000'000));
    struct Cas {
        const char *cle;
        qint64 position;
        qint64 duree;
        const char *attendu;
    };
    const Cas cas[] = {
        {"v:1", 50, 59, "aucune"},
        {"v:2", 55, 60, "55/60 vu=1 t=1700000000"},
        {"v:3", 6624, 7200, "6624/7200 vu=1 t=1700000000"},
        {"v:4", 6000, 7200, "6000/7200 vu=0 t=1700000000"},
        // The three minutes of credits are a film's: a short stream keeps
        // only its last tenth as such, so that half of it is not "seen".
        {"v:5", 150, 300, "150/300 vu=0 t=1700000000"},
        {"v:6", 149, 300, "149/300 vu=0 t=1700000000"},
        {"v:11", 270, 300, "270/300 vu=1 t=1700000000"},
        {"v:7", 68, 90, "68/90 vu=0 t=1700000000"},
        {"v:8", 81, 90, "81/90 vu=1 t=1700000000"},
        {"v:9", 1620, 1800, "1620/1800 vu=1 t=1700000000"},
        {"v:10", 1619, 1800, "1619/1800 vu=0 t=1700000000"},
    };
    for (const Cas &k : cas) {
        repo.saveProgress(1, QStringLiteral("vod"), QString::fromUtf8(k.cle), k.position, k.duree);
        EXPECT_EQ(ligneWatch(QString::fromUtf8(k.cle)), QString::fromUtf8(k.attendu)) << k.cle;
    }
    EXPECT_EQ(notifications, 10);
}

TEST_F(Visionnage, PlancherDeTrenteSecondesDansLUpsert)
{
    Repo repo(*db_);
    HorlogeMuraleFactice horloge(QDateTime::fromSecsSinceEpoch(1'700'000'000));
    repo.saveProgress(1, QStringLiteral("vod"), QStringLiteral("v:42"), 1200, 5000);
    horloge.poser(QDateTime::fromSecsSinceEpoch(1'700'000'100));
    repo.saveProgress(1, QStringLiteral("vod"), QStringLiteral("v:42"), 12, 5400);
    EXPECT_EQ(ligneWatch(QStringLiteral("v:42")), u"1200/5000 vu=0 t=1700000100");
    horloge.poser(QDateTime::fromSecsSinceEpoch(1'700'000'200));
    repo.saveProgress(1, QStringLiteral("vod"), QStringLiteral("v:42"), 12, 5400);
    EXPECT_EQ(ligneWatch(QStringLiteral("v:42")), u"1200/5000 vu=0 t=1700000200");
    const QString ligne =
        QStringLiteral("progression SUSPECTE refusee vod v:42 : 12s proposees, 1200s tenues (plancher 30s)");
    EXPECT_EQ(journalDuTest().filter(ligne).size(), 1) << journalDuTest().join(u'\n').toStdString();
    repo.saveProgress(1, QStringLiteral("vod"), QStringLiteral("v:42"), 30, 5400);
    EXPECT_EQ(ligneWatch(QStringLiteral("v:42")), u"30/5400 vu=0 t=1700000200");
    // Under the floor with nothing larger stored: written.
    repo.saveProgress(1, QStringLiteral("vod"), QStringLiteral("v:43"), 10, 5400);
    EXPECT_EQ(ligneWatch(QStringLiteral("v:43")), u"10/5400 vu=0 t=1700000200");
}

TEST_F(Visionnage, GroupeDeSerieDeLEpisodeJamaisEfface)
{
    Repo repo(*db_);
    serieG();
    repo.saveProgress(1, QStringLiteral("episode"), QStringLiteral("e:502"), 100, 1500);
    const auto groupe = [&] {
        return c().valeur(QStringLiteral("SELECT series_group FROM watch WHERE item_key = 'e:502';"))->texte();
    };
    EXPECT_EQ(groupe(), u"G");
    c().executer(QStringLiteral("DELETE FROM episodes;"));
    repo.saveProgress(1, QStringLiteral("episode"), QStringLiteral("e:502"), 200, 1500);
    EXPECT_EQ(groupe(), u"G");
}

TEST_F(Visionnage, EcrituresEnAttentePliees)
{
    db_->poserModeDiffere(true);
    Repo repo(*db_);
    c().executer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, watched, "
                                "updated_at) VALUES (1, 'vod', 'v:9', 900, 5000, 0, 1);"));
    repo.saveProgress(1, QStringLiteral("vod"), QStringLiteral("v:9"), 10, 5000);
    repo.saveProgress(1, QStringLiteral("vod"), QStringLiteral("v:8"), 10, 5000);
    EXPECT_EQ(db_->gestesEnAttente().size(), 2u);
    EXPECT_EQ(db_->gestesEnAttente()[0].cle, u"watch|1|vod|v:9");
    EXPECT_TRUE(db_->gestesEnAttente()[0].constat.has_value());
    EXPECT_EQ(repo.progressOf(1, QStringLiteral("vod"), QStringLiteral("v:9"))->positionS, 900);
    EXPECT_EQ(repo.progressOf(1, QStringLiteral("vod"), QStringLiteral("v:8"))->positionS, 10);
    EXPECT_EQ(ligneWatch(QStringLiteral("v:8")), u"aucune"); // nothing reached the file

    // A run of progress writes of one item keeps only the newest pending.
    repo.saveProgress(1, QStringLiteral("vod"), QStringLiteral("v:7"), 100, 5000);
    repo.saveProgress(1, QStringLiteral("vod"), QStringLiteral("v:7"), 110, 5000);
    EXPECT_EQ(db_->gestesEnAttente().size(), 3u);
    EXPECT_EQ(repo.progressOf(1, QStringLiteral("vod"), QStringLiteral("v:7"))->positionS, 110);
    EXPECT_FALSE(db_->gestesEnAttente().back().constat.has_value());
}

TEST_F(Visionnage, SerieCocheeEtProfilSupprime)
{
    db_->poserModeDiffere(true);
    Repo repo(*db_);
    const qint64 s = serieG();
    c().executer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, watched, "
                                "updated_at) VALUES (1, 'episode', 'e:501', 300, 1500, 0, 1), "
                                "(1, 'episode', 'e:503', 1500, 1500, 1, 1), (1, 'episode', 'e:999', 1, 1500, 1, 1);"));
    EXPECT_EQ(repo.watchedEpisodeKeys(1, s), QStringList{"e:503"});

    queue(QStringLiteral("oeuvre|1|serie|G"),
          std::make_shared<EffetCoches>(1, QStringLiteral("episode"), true, QSet<QString>{}, QStringLiteral("G")));
    EXPECT_EQ(repo.watchedEpisodeKeys(1, s), (QStringList{"e:501", "e:502", "e:503"}));
    const auto e501 = repo.progressOf(1, QStringLiteral("episode"), QStringLiteral("e:501"), QStringLiteral("G"), s);
    ASSERT_TRUE(e501);
    EXPECT_TRUE(e501->watched);
    EXPECT_EQ(e501->positionS, 300); // position kept
    EXPECT_FALSE(repo.progressOf(1, QStringLiteral("episode"), QStringLiteral("e:501"))->watched); // no group given
    EXPECT_EQ(repo.watchedEpisodeKeys(2, s), QStringList{}); // another profile

    // Then unmarked: position 0, duration 0, not watched.
    queue(QStringLiteral("oeuvre|1|serie|G"),
          std::make_shared<EffetCoches>(1, QStringLiteral("episode"), false, QSet<QString>{}, QStringLiteral("G")));
    const auto retire = repo.progressOf(1, QStringLiteral("episode"), QStringLiteral("e:503"), QStringLiteral("G"), s);
    EXPECT_EQ(retire->positionS, 0);
    EXPECT_FALSE(retire->watched);
    EXPECT_EQ(repo.watchedEpisodeKeys(1, s), QStringList{});

    // A pending deletion of the profile: every read absent, whatever follows.
    queue(QStringLiteral("profil|1"), std::make_shared<EffetProfilSupprime>(1));
    queue(QStringLiteral("vu|1|episode|e:501"),
          std::make_shared<EffetCoche>(1, QStringLiteral("episode"), QStringLiteral("e:501"), true));
    EXPECT_EQ(repo.progressOf(1, QStringLiteral("episode"), QStringLiteral("e:501"), QStringLiteral("G"), s),
              std::nullopt);
    EXPECT_EQ(repo.watchedEpisodeKeys(1, s), QStringList{});
    EXPECT_EQ(repo.profiles().size(), 1u);
    EXPECT_EQ(repo.profiles().at(0).id, 2);
}

TEST(Carnet, EffetsUnParUn)
{
    const QString v = QStringLiteral("vod");
    const QString e = QStringLiteral("episode");
    const WatchEntry commence{QStringLiteral("e:1"), 400, 1500, false, {}};
    const WatchEntry fini{QStringLiteral("e:1"), 1500, 1500, true, {}};
    const auto plie = [](std::optional<WatchEntry> stocke, std::shared_ptr<const EtatDeGeste> etat,
                         const QString &type, const QString &cle, std::optional<QString> groupe,
                         std::optional<qint64> pk) {
        return plierLeCarnet(stocke, {std::move(etat)}, cle, groupe, 1, pk, type);
    };
    // Removal from the resume rail by series pk resets unwatched started episodes only.
    const auto retrait = std::make_shared<EffetRetrait>(1, e, QStringLiteral("e:9"), 7, std::nullopt);
    EXPECT_EQ(plie(commence, retrait, e, QStringLiteral("e:1"), std::nullopt, 7)->positionS, 0);
    EXPECT_EQ(plie(fini, retrait, e, QStringLiteral("e:1"), std::nullopt, 7)->positionS, 1500);
    EXPECT_EQ(plie(commence, retrait, e, QStringLiteral("e:1"), std::nullopt, 8)->positionS, 400);
    const auto retraitFilm = std::make_shared<EffetRetrait>(1, v, QStringLiteral("v:1"), 7, QStringLiteral("G"));
    WatchEntry film = commence;
    film.itemKey = QStringLiteral("v:2");
    EXPECT_EQ(plie(film, retraitFilm, v, QStringLiteral("v:2"), QStringLiteral("G"), 7)->positionS, 400);
    EXPECT_EQ(plie(commence, retraitFilm, e, QStringLiteral("e:1"), QStringLiteral("G"), std::nullopt)->positionS, 0);

    // Reset keeps the watched flag; on no entry, nothing.
    const auto efface = std::make_shared<EffetEffacement>(1, e, QStringLiteral("e:1"));
    const auto apres = plie(fini, efface, e, QStringLiteral("e:1"), std::nullopt, std::nullopt);
    EXPECT_EQ(apres->positionS, 0);
    EXPECT_TRUE(apres->watched);
    EXPECT_EQ(plie(std::nullopt, efface, e, QStringLiteral("e:1"), std::nullopt, std::nullopt), std::nullopt);

    // One mark over nothing, and a listed-episode mark.
    const auto coche = std::make_shared<EffetCoche>(1, e, QStringLiteral("e:1"), true);
    EXPECT_TRUE(plie(std::nullopt, coche, e, QStringLiteral("e:1"), std::nullopt, std::nullopt)->watched);
    const auto liste = std::make_shared<EffetCoches>(1, e, true, QSet<QString>{QStringLiteral("e:1")}, std::nullopt);
    EXPECT_TRUE(plie(commence, liste, e, QStringLiteral("e:1"), std::nullopt, std::nullopt)->watched);
    EXPECT_EQ(plie(commence, liste, e, QStringLiteral("e:2"), std::nullopt, std::nullopt)->positionS, 400);

    // Another profile's states are not applied; deletions are collected.
    const auto autre = std::make_shared<EffetCoche>(2, e, QStringLiteral("e:1"), true);
    EXPECT_FALSE(plierLeCarnet(commence, {autre}, QStringLiteral("e:1"), std::nullopt, 1, std::nullopt, e)->watched);
    EXPECT_EQ(profilsSupprimesAuCarnet({autre, std::make_shared<EffetProfilSupprime>(3), nullptr}), QSet<qint64>{3});
}

TEST_F(Visionnage, LigneRepriseAilleursRetiree)
{
    Repo repo(*db_);
    db_->setKv(QStringLiteral("sync_from_other_device"), QStringLiteral("vod|v:1\nepisode|e:2\nvod|v:3"));
    repo.clearResumedElsewhere(QStringLiteral("episode"), QStringLiteral("e:2"));
    EXPECT_EQ(kv(c(), QStringLiteral("sync_from_other_device")), u"vod|v:1\nvod|v:3");
    repo.clearResumedElsewhere(QStringLiteral("vod"), QStringLiteral("v:7"));
    EXPECT_EQ(kv(c(), QStringLiteral("sync_from_other_device")), u"vod|v:1\nvod|v:3");

    // Queued on the interface: its reads drop the line at once.
    db_->poserModeDiffere(true);
    repo.clearResumedElsewhere(QStringLiteral("vod"), QStringLiteral("v:1"));
    EXPECT_EQ(db_->gestesEnAttente().back().cle, u"kv-ligne|sync_from_other_device|vod|v:1");
    EXPECT_EQ(db_->getKv(QStringLiteral("sync_from_other_device")), u"vod|v:3");
    EXPECT_EQ(kv(c(), QStringLiteral("sync_from_other_device")), u"vod|v:1\nvod|v:3");
}

} // namespace
