// labels: db
// The journal writer and the mirror through a real "torv-fond" worker on one
// real WAL file: the 60 ms pump against a third connection holding the write
// lock, reads of a request under the pending writes, snapshots sent back to
// the interface mirror, and a child process killed by SIGKILL while it
// applies its journal.
#include "core/db.h"
#include "core/sql.h"
#include "core/pose_du_carnet.h"
#include "data/fond/demande_miroir.h"
#include "data/fond/isolat_de_fond.h"
#include "data/fond/pose_des_gestes.h"
#include "support/boucle_du_fil.h"
#include "support/demandes_de_test.h"
#include "support/journal_de_test.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstdlib>

using namespace quelso;
using namespace quelso::test;
using ::testing::Optional;

namespace {

const QString kProgression = QStringLiteral(
    "INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, updated_at) VALUES (1, 'vod', ?, ?, "
    "100, 0) ON CONFLICT(profile_id, item_type, item_key) DO UPDATE SET position_s = excluded.position_s;");

// What the worker's connection says.
struct DemandeSql {
    QString sql;
    QString cle = QStringLiteral("sql");
    QString file() const { return cle; }
    qint64 executer(EnvironnementDeFond &env)
    {
        const auto v = env.db.connexion().valeur(sql);
        return v && v->type() == ValeurSql::Type::Entier ? v->entier() : -1;
    }
};

// The worker's connection's wait for the lock.
struct DemandeAttente {
    QString file() const { return QStringLiteral("attente"); }
    qint64 executer(EnvironnementDeFond &env) { return attenteDeVerrou(env.db.connexion()); }
};

// Runs statements on the worker's connection.
struct DemandeEcriture {
    QStringList sql;
    bool sousLeCarnet() const { return false; }
    QString file() const { return QStringLiteral("ecriture"); }
    bool executer(EnvironnementDeFond &env)
    {
        for (const QString &s : sql)
            env.db.connexion().executer(s);
        return true;
    }
};

// Writes favourites while reading under the journal.
struct DemandeQuiEcrit {
    QString file() const { return QStringLiteral("favoris.lecture"); }
    bool executer(EnvironnementDeFond &env)
    {
        env.db.connexion().executer(QStringLiteral(
            "INSERT INTO favorites(profile_id, item_type, item_key, added_at) VALUES (1, 'vod', 'f', 0);"));
        return true;
    }
};

class PoseDesGestesTest : public AvecJournal {
protected:
    void SetUp() override
    {
        AvecJournal::SetUp();
        db = TorvDb::open(chemin());
        db->connexion().executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (1, 'Lea', 0);"));
        db->poserModeDiffere(true);
        isolat = std::make_unique<IsolatDeFond>(chemin(), db.get());
    }
    void TearDown() override
    {
        isolat.reset();
        db.reset();
        AvecJournal::TearDown();
    }
    ContexteDeFond contexte() const { return {.enAttente = db->gestesAPoser(), .seance = db->seance()}; }
    FournisseurDeContexte fournisseur() const
    {
        return [this] { return contexte(); };
    }
    template <class D>
    auto demander(D demande)
    {
        return attendreLeFutur(isolat->demander(std::move(demande), contexte()));
    }
    void progression(const QString &cle, int position)
    {
        db->ecrireGeste(QStringLiteral("watch|1|vod|") + cle, {{kProgression, {cle, position}}},
                        {.remplacement = Remplacement::progression, .visionnage = true});
    }
    QString kvEnBase(const QString &cle)
    {
        auto v = db->connexion().valeur(QStringLiteral("SELECT value FROM kv WHERE key = ?;"), {cle});
        return v ? v->texte() : QStringLiteral("<absent>");
    }

    std::unique_ptr<TorvDb> db;
    std::unique_ptr<IsolatDeFond> isolat;
};

TEST_F(PoseDesGestesTest, LaPompeAttendLeVerrouPuisPose)
{
    auto tiers = ConnexionSqlite::ouvrir(*db->chemin());
    tiers->executer(QStringLiteral("BEGIN IMMEDIATE;"));

    db->setKv(QStringLiteral("pref.a"), QStringLiteral("1"));
    progression(QStringLiteral("x"), 40);
    db->setKv(QStringLiteral("pref.b"), QStringLiteral("2"));
    const std::vector<GesteDiffere> lot = db->gestesAPoser();

    // The worker's attempt returns at once with nothing, its wait back to 5000.
    EXPECT_THAT(demander(PoserGestes{lot, db->seance()}), Optional(ResultatDePose{}));
    EXPECT_THAT(demander(DemandeAttente{}), Optional(5000));

    PoseDesGestes pompe(*db, *isolat, fournisseur());
    db->poserReveil([&] { pompe.reveiller(); });
    pompe.reveiller();
    EXPECT_TRUE(pompe.eveillee());
    // Refused attempts are retried on the timer; the journal stays whole.
    ASSERT_TRUE(tournerJusqua([&] { return pompe.tentatives() >= 5; }));
    EXPECT_EQ(db->gestesEnAttente().size(), 3u);
    EXPECT_TRUE(pompe.eveillee());

    tiers->executer(QStringLiteral("COMMIT;"));
    QElapsedTimer apresLiberation;
    apresLiberation.start();
    ASSERT_TRUE(tournerJusqua([&] { return db->gestesEnAttente().empty(); }));
    // Within a tick or so of the release (generous for a loaded machine).
    EXPECT_LT(apresLiberation.elapsed(), 1000);
    EXPECT_EQ(kvEnBase(QStringLiteral("gestes.fil")), db->seance() + QStringLiteral(":3"));
    EXPECT_EQ(kvEnBase(QStringLiteral("pref.b")), QStringLiteral("2"));
    EXPECT_TRUE(journalContient(QStringLiteral(" ecriture(s) differee(s) posee(s) par l isolat de fond (tentative ")));
    // Asleep once the journal is empty.
    ASSERT_TRUE(tournerJusqua([&] { return !pompe.eveillee(); }));

    // The same batch again applies nothing.
    tiers->executer(QStringLiteral("UPDATE watch SET position_s = 1;"));
    EXPECT_THAT(demander(PoserGestes{lot, db->seance()}), Optional(ResultatDePose{3, {1, 2, 3}}));
    EXPECT_THAT(demander(DemandeSql{QStringLiteral("SELECT position_s FROM watch WHERE item_key = 'x';")}),
                Optional(1));

    // A new write wakes it through the handle.
    db->setKv(QStringLiteral("pref.c"), QStringLiteral("3"));
    EXPECT_TRUE(pompe.eveillee());
    ASSERT_TRUE(tournerJusqua([&] { return db->gestesEnAttente().empty(); }));
    EXPECT_EQ(kvEnBase(QStringLiteral("gestes.fil")), db->seance() + QStringLiteral(":4"));
    db->poserReveil({});
}

TEST_F(PoseDesGestesTest, UneReponseVideEndortLaPompe)
{
    PoseDesGestes pompe(*db, *isolat, fournisseur());
    db->setKv(QStringLiteral("pref.a"), QStringLiteral("1"));
    isolat->fermer();
    pompe.reveiller();
    ASSERT_TRUE(tournerJusqua([&] { return !pompe.eveillee(); }));
    EXPECT_FALSE(pompe.enVol());
    EXPECT_EQ(journal().filter(QStringLiteral("geste: pose par l isolat ECHOUEE - le carnet attend le prochain geste "
                                              "ou la mise en arriere-plan"))
                  .size(),
              1);
    EXPECT_EQ(db->gestesEnAttente().size(), 1u);
    pompe.arreter();
    pompe.reveiller();
    EXPECT_FALSE(pompe.eveillee());
}

TEST_F(PoseDesGestesTest, UneReponseQuiArriveApresLaPompeNeLaTouchePas)
{
    // The worker is held: the pump's batch waits in the executor's queue.
    auto loquet = std::make_shared<Loquet>();
    auto retenue = isolat->demander(DemandeRetenue{QStringLiteral("retenue"), loquet, 1}, {});
    ASSERT_TRUE(loquet->attendreEntree());
    db->setKv(QStringLiteral("pref.a"), QStringLiteral("1"));
    {
        PoseDesGestes pompe(*db, *isolat, fournisseur());
        pompe.reveiller();
        EXPECT_TRUE(pompe.enVol());
    }
    // As at exit: the pump goes first, then the executor, whose closing
    // completes the batch it still holds.
    loquet->ouvrir();
    isolat.reset();
    EXPECT_TRUE(retenue.isFinished());
    EXPECT_EQ(db->gestesEnAttente().size(), 1u);
    EXPECT_EQ(kvEnBase(QStringLiteral("pref.a")), QStringLiteral("<absent>"));
}

TEST_F(PoseDesGestesTest, UneDemandeLitSousLeCarnet)
{
    progression(QStringLiteral("x"), 40);
    const QString position = QStringLiteral("SELECT position_s FROM watch WHERE item_key = 'x';");
    EXPECT_THAT(demander(DemandeSql{position}), Optional(40));
    // Nothing reached the file.
    EXPECT_EQ(db->connexion().valeur(QStringLiteral("SELECT COUNT(*) FROM watch;"))->entier(), 0);

    EXPECT_THAT(demander(DemandeQuiEcrit{}), Optional(true));
    EXPECT_TRUE(journalContient(QStringLiteral("geste: la demande favoris.lecture a ECRIT pendant une lecture sous le "
                                               "carnet (1 ligne(s)) - ce qui touchait le visionnage est perdu")));
    EXPECT_EQ(db->connexion().valeur(QStringLiteral("SELECT COUNT(*) FROM favorites;"))->entier(), 0);

    // Pending key-value writes only: no copies.
    db->gestesPoses({db->dernierNumero()});
    db->setKv(QStringLiteral("pref.a"), QStringLiteral("1"));
    EXPECT_THAT(demander(DemandeSql{QStringLiteral("SELECT COUNT(*) FROM sqlite_temp_master WHERE name = 'watch';")}),
                Optional(0));
}

TEST_F(PoseDesGestesTest, LesInstantanesRevienentAuMiroir)
{
    db->fermerLaPorte();
    MiroirDuFil &miroir = *db->miroir();
    int changements = 0;
    miroir.surChangement = [&] { ++changements; };

    // A request that writes nothing mirrored sends nothing back.
    EXPECT_THAT(demander(DemandeSql{QStringLiteral("SELECT 1;")}), Optional(1));
    EXPECT_EQ(changements, 0);

    EXPECT_THAT(demander(DemandeEcriture{{QStringLiteral("INSERT INTO kv(key, value) VALUES ('pref.y', 'oui');"),
                                          QStringLiteral("INSERT INTO kv(key, value) VALUES ('memo.z', 'non');")}}),
                Optional(true));
    EXPECT_EQ(miroir.kv(QStringLiteral("pref.y")), QStringLiteral("oui"));
    EXPECT_EQ(miroir.kv(QStringLiteral("memo.z")), std::nullopt);
    EXPECT_EQ(changements, 1);

    // Written by someone the worker's counters do not see: the refresh request.
    auto tiers = ConnexionSqlite::ouvrir(*db->chemin());
    tiers->executer(QStringLiteral("INSERT INTO sources(id, name, kind, created_at) VALUES (7, 'S', 'm3u', 0);"));
    const qint64 horloge = miroir.horloge();
    const auto instantane = attendreLeFutur(isolat->demander(DemandeMiroir{}, contexte()));
    ASSERT_TRUE(instantane && instantane->sources);
    EXPECT_FALSE(instantane->telechargements);
    miroir.appliquer(*instantane, horloge);
    ASSERT_EQ(miroir.sources().size(), 1u);
    EXPECT_EQ(miroir.sources()[0][QStringLiteral("id")].entier(), 7);
    EXPECT_EQ(changements, 2);
}

// ---- crash safety ----------------------------------------------------------

// The child process: this same program started with QUELSO_ENFANT_DOSSIER.
// Before any test runs, it queues numbered inserts one after another while
// the pump applies them, until it is killed.
void poserJusquALaMort(const QString &dossier)
{
    auto db = TorvDb::open(dossier);
    db->connexion().executer(QStringLiteral("CREATE TABLE IF NOT EXISTS compte_test(n INTEGER NOT NULL);"));
    db->poserModeDiffere(true);
    IsolatDeFond isolat(dossier, db.get());
    PoseDesGestes pompe(*db, isolat,
                        [&] { return ContexteDeFond{.enAttente = db->gestesAPoser(), .seance = db->seance()}; });
    db->poserReveil([&] { pompe.reveiller(); });
    std::printf("ENFANT seance=%s\n", qPrintable(db->seance()));
    std::fflush(stdout);
    bool enRoute = false;
    for (int i = 1; i <= 100000; ++i) {
        db->ecrireGeste(QStringLiteral("test|") + QString::number(i),
                        {{QStringLiteral("INSERT INTO compte_test(n) VALUES (?);"), {i}}},
                        {.remplacement = Remplacement::jamais});
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(300);
        // The parent kills the child only once the pump has put some of the
        // stream in the file: a loaded machine may take far longer than the
        // first 200 writes to commit a batch.
        if (!enRoute && i >= 200
            && db->connexion().valeur(QStringLiteral("SELECT COUNT(*) FROM compte_test;"))->entier() > 0) {
            enRoute = true;
            std::printf("ENFANT en route\n");
            std::fflush(stdout);
        }
    }
}

class ModeEnfant : public ::testing::Environment {
public:
    void SetUp() override
    {
        const QString dossier = qEnvironmentVariable("QUELSO_ENFANT_DOSSIER");
        if (dossier.isEmpty())
            return;
        poserJusquALaMort(dossier);
        std::_Exit(0);
    }
};
[[maybe_unused]] auto *const g_modeEnfant = ::testing::AddGlobalTestEnvironment(new ModeEnfant);

TEST(CarnetApresSigkill, RienNEstCorrompuNiPoseDeuxFois)
{
    for (int essai = 0; essai < 3; ++essai) {
        SCOPED_TRACE(essai);
        QTemporaryDir dossier;
        ASSERT_TRUE(dossier.isValid());
        QProcess enfant;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUELSO_ENFANT_DOSSIER"), dossier.path());
        enfant.setProcessEnvironment(env);
        enfant.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_filter=CarnetApresSigkill.*")});
        ASSERT_TRUE(enfant.waitForStarted(10000));
        QString seance;
        QByteArray sortie;
        QElapsedTimer limite;
        limite.start();
        while (!sortie.contains("ENFANT en route") && limite.elapsed() < 30000) {
            enfant.waitForReadyRead(100);
            sortie += enfant.readAllStandardOutput();
        }
        ASSERT_TRUE(sortie.contains("ENFANT en route")) << sortie.toStdString();
        const auto m = QRegularExpression(QStringLiteral("ENFANT seance=(\\S+)")).match(QString::fromUtf8(sortie));
        ASSERT_TRUE(m.hasMatch());
        seance = m.captured(1);
        // Killed at a different point of its stream of batches each time.
        QThread::msleep(37 + 91 * essai);
        ::kill(static_cast<pid_t>(enfant.processId()), SIGKILL);
        ASSERT_TRUE(enfant.waitForFinished(10000));

        // Restart: the file opens, is whole, holds a prefix of the writes, each once.
        auto db = TorvDb::open(dossier.path());
        Connexion &c = db->connexion();
        EXPECT_EQ(c.valeur(QStringLiteral("PRAGMA integrity_check;"))->texte(), QStringLiteral("ok"));
        const qint64 lignes = c.valeur(QStringLiteral("SELECT COUNT(*) FROM compte_test;"))->entier();
        const qint64 distinctes = c.valeur(QStringLiteral("SELECT COUNT(DISTINCT n) FROM compte_test;"))->entier();
        const qint64 plusHaut = c.valeur(QStringLiteral("SELECT COALESCE(MAX(n), 0) FROM compte_test;"))->entier();
        EXPECT_GT(lignes, 0);
        EXPECT_EQ(lignes, distinctes);
        EXPECT_EQ(lignes, plusHaut);
        EXPECT_EQ(poseJusqua(c, seance), plusHaut);

        // Whatever would send that run's journal again skips what the file holds.
        std::vector<GesteDiffere> journal;
        for (qint64 i = 1; i <= plusHaut + 10; ++i)
            journal.push_back({.cle = QStringLiteral("test|") + QString::number(i), .numero = i,
                               .ecritures = {{QStringLiteral("INSERT INTO compte_test(n) VALUES (?);"), {i}}}});
        const ResultatDePose r = poserLeCarnet(c, journal, QStringLiteral("isolat"), 0, seance);
        EXPECT_EQ(r.sautes, plusHaut);
        EXPECT_EQ(c.valeur(QStringLiteral("SELECT COUNT(*) FROM compte_test;"))->entier(), plusHaut + 10);
        EXPECT_EQ(c.valeur(QStringLiteral("SELECT COUNT(DISTINCT n) FROM compte_test;"))->entier(), plusHaut + 10);
        db.reset();
    }
}

} // namespace
