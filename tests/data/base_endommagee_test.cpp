// labels: db
// A catalogue file damaged while the program runs: the interface connection
// and the workers keep one file, the requests that meet the damage answer
// nothing, and only the next start-up puts the file aside. The damage is told
// once, and the user's writes queued from then on come back into the file
// the next start-up opens.
#include "core/connexion_instrumentee.h"
#include "core/db.h"
#include "core/ecritures_de_secours.h"
#include "core/pose_du_carnet.h"
#include "data/fond/executeur_sur_place.h"
#include "data/fond/isolat_de_fond.h"
#include "data/fond/pose_des_gestes.h"
#include "support/boucle_du_fil.h"
#include "support/demandes_de_test.h"
#include "support/journal_de_test.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

class BaseEndommagee : public AvecJournal {
protected:
    void SetUp() override
    {
        AvecJournal::SetUp();
        oublierLeDommage();
    }
    void TearDown() override
    {
        poserEcouteDeDommage({});
        oublierLeDommage();
        AvecJournal::TearDown();
    }

    QString fichier() const { return chemin(QStringLiteral("torv.sqlite")); }
    QStringList misDeCote() const
    {
        return QDir(chemin()).entryList({QStringLiteral("*corrompue*")}, QDir::AllEntries);
    }

    // The interface handle as start-up opens it, then a file whose last pages
    // are destroyed under it, flagged suspect by a read that met them.
    void ouvrirPuisAbimer()
    {
        fil = TorvDb::open(chemin(), ConnexionInstrumentee::enveloppe(), TorvDb::Recuperation::permise);
        Connexion &c = fil->connexion();
        c.executer(QStringLiteral("CREATE TABLE remplissage(x TEXT);"));
        auto insertion = c.preparer(QStringLiteral("INSERT INTO remplissage VALUES (?);"));
        for (int i = 0; i < 400; ++i)
            insertion.executer({QString(200, QLatin1Char('a' + i % 26))});
        c.executer(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE);"));
        QFile f(fichier());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(f.size() - 3 * 4096);
        f.write(QByteArray(4096, '\xff'));
        f.close();
        fil->marquerSuspecte(QStringLiteral("database disk image is malformed"));
    }

    // The interface writes, and a connection opened afresh on the file's name
    // reads what it wrote: both see one and the same file.
    void verifierUnSeulFichier(const QString &valeur)
    {
        fil->setKv(QStringLiteral("ecrit_par_le_fil"), valeur);
        auto lecteur = ConnexionSqlite::ouvrir(fichier(), ConnexionSqlite::Mode::Existant);
        const auto lu = lecteur->valeur(QStringLiteral("SELECT value FROM kv WHERE key = 'ecrit_par_le_fil';"));
        ASSERT_TRUE(lu.has_value());
        EXPECT_EQ(lu->texte(), valeur);
        EXPECT_EQ(misDeCote(), QStringList());
        EXPECT_EQ(fil->getKv(QStringLiteral("base_suspecte")), QStringLiteral("1"));
    }

    // The next start-up: the file goes aside and a sound one takes its place.
    void redemarrer()
    {
        fil.reset();
        auto db = TorvDb::open(chemin(), {}, TorvDb::Recuperation::permise);
        EXPECT_FALSE(misDeCote().isEmpty());
        EXPECT_TRUE(db->getKv(QStringLiteral("db_recovered_file")).has_value());
        EXPECT_EQ(db->getKv(QStringLiteral("base_suspecte")), std::nullopt);
        EXPECT_EQ(db->connexion().valeur(QStringLiteral("PRAGMA integrity_check;"))->texte(), QStringLiteral("ok"));
    }

    std::unique_ptr<TorvDb> fil;
};

TEST_F(BaseEndommagee, UnOuvreurAutreQueLeDemarrageNeMetRienDeCote)
{
    struct Cas {
        const char *nom;
        std::function<void()> ouvrir;
    };
    const std::vector<Cas> cas = {
        {"ouverture directe",
         [&] {
             EXPECT_THROW(TorvDb::open(chemin()), ErreurSql);
         }},
        {"second banc de l executeur sur place",
         [&] {
             EXPECT_THROW(ExecuteurSurPlace{*fil}, ErreurSql);
         }},
        {"isolat de fond, deux demandes",
         [&] {
             IsolatDeFond isolat(chemin(), fil.get());
             // Each request tries to open the file and answers nothing; the
             // worker lives on and tries again at the next one.
             EXPECT_EQ(attendreLeFutur(isolat.demander(DemandeValeur{QStringLiteral("a"), 1}, {})), std::nullopt);
             EXPECT_EQ(attendreLeFutur(isolat.demander(DemandeValeur{QStringLiteral("b"), 2}, {})), std::nullopt);
             EXPECT_EQ(isolat.morts(), 0);
         }},
    };
    for (const auto &k : cas) {
        SCOPED_TRACE(k.nom);
        ouvrirPuisAbimer();
        k.ouvrir();
        verifierUnSeulFichier(QString::fromUtf8(k.nom));
        EXPECT_TRUE(journalContient(QStringLiteral("- laissee en place, recuperation au prochain demarrage")));
        redemarrer();
        for (const QString &nom : QDir(chemin()).entryList({QStringLiteral("torv*")}, QDir::Files))
            QFile::remove(chemin(nom));
    }
}

TEST_F(BaseEndommagee, LesEcrituresFaitesApresLeDommageReviennentApresLeRedemarrage)
{
    struct Cas {
        const char *nom;
        bool abimer;       // the file really damaged (else a false alarm the next check clears)
        int poseesAvant;   // writes the run still applied to the file before it ended
    };
    const std::vector<Cas> cas = {
        {"fichier abime, rien de pose", true, 0},
        {"fichier abime, une ecriture posee", true, 1},
        {"fausse alerte, deux ecritures posees", false, 2},
    };
    for (const Cas &k : cas) {
        SCOPED_TRACE(k.nom);
        oublierLeDommage();
        int avis = 0;
        poserEcouteDeDommage([&](const QString &) { ++avis; });
        if (k.abimer) {
            ouvrirPuisAbimer();
        } else {
            fil = TorvDb::open(chemin(), ConnexionInstrumentee::enveloppe(), TorvDb::Recuperation::permise);
            fil->marquerSuspecte(QStringLiteral("database disk image is malformed"));
        }
        fil->poserModeDiffere(true);
        // Three writes of the user after the damage was found, two of them
        // on the same counter key so that a write applied twice shows.
        fil->setKv(QStringLiteral("pref.langue"), QStringLiteral("en"));
        for (int i = 1; i <= 2; ++i)
            fil->ecrireGeste(QStringLiteral("compte"),
                             {{QStringLiteral("INSERT INTO kv(key, value) VALUES ('compte', '1') ON CONFLICT(key) DO "
                                              "UPDATE SET value = value + 1;"),
                               {}}},
                             {.remplacement = Remplacement::jamais});
        ASSERT_EQ(fil->gestesEnAttente().size(), 3u);
        if (k.poseesAvant > 0) {
            std::vector<GesteDiffere> debut(fil->gestesEnAttente().begin(),
                                            fil->gestesEnAttente().begin() + k.poseesAvant);
            const ResultatDePose pose = poserLeCarnet(fil->connexion(), debut, QStringLiteral("test"), 2000, fil->seance());
            fil->gestesPoses(pose.traites);
        }
        // Another reader meets the damage: told to nobody a second time.
        fil->marquerSuspecte(QStringLiteral("database disk image is malformed"));
        EXPECT_EQ(avis, 1);
        EXPECT_TRUE(QFile::exists(cheminDesEcrituresDeSecours(fichier())));

        // The run ends without applying the rest (killed, or its workers dead).
        fil.reset();
        auto db = TorvDb::open(chemin(), {}, TorvDb::Recuperation::permise);
        EXPECT_EQ(misDeCote().isEmpty(), !k.abimer);
        EXPECT_EQ(rejouerLesEcrituresDeSecours(*db), 3 - (k.abimer ? 0 : k.poseesAvant));
        EXPECT_EQ(db->getKv(QStringLiteral("pref.langue")), QStringLiteral("en"));
        EXPECT_EQ(db->getKv(QStringLiteral("compte")), QStringLiteral("2")) << "each write once";
        EXPECT_FALSE(QFile::exists(cheminDesEcrituresDeSecours(fichier())));
        EXPECT_EQ(rejouerLesEcrituresDeSecours(*db), 0) << "nothing twice";
        db.reset();
        for (const QString &nom : QDir(chemin()).entryList({QStringLiteral("torv*")}, QDir::Files))
            QFile::remove(chemin(nom));
    }
}

// ---- killed while it runs on a damaged file ---------------------------------

// Destroys the last pages of the file, where the filler table lies.
void abimerLaFin(const QString &fichier)
{
    QFile f(fichier);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(f.size() - 3 * 4096);
    f.write(QByteArray(4096, '\xff'));
}

// A fresh file whose filler table is damaged on disk, its counted table sound.
void preparerUneBaseAbimee(const QString &dossier)
{
    {
        auto db = TorvDb::open(dossier, {}, TorvDb::Recuperation::permise);
        Connexion &c = db->connexion();
        c.executer(QStringLiteral("CREATE TABLE compte_test(n INTEGER NOT NULL);"));
        c.executer(QStringLiteral("CREATE TABLE remplissage(x TEXT);"));
        auto insertion = c.preparer(QStringLiteral("INSERT INTO remplissage VALUES (?);"));
        for (int i = 0; i < 400; ++i)
            insertion.executer({QString(200, QLatin1Char('a' + i % 26))});
        c.executer(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE);"));
    }
    abimerLaFin(QDir(dossier).filePath(QStringLiteral("torv.sqlite")));
}

// Reads the damaged table, and flags the file as the repository's reads do.
struct DemandeLectureAbimee {
    QString file() const { return QStringLiteral("lecture.abimee"); }
    bool executer(EnvironnementDeFond &env)
    {
        try {
            env.db.connexion().lire(QStringLiteral("SELECT COUNT(*), MAX(length(x)) FROM remplissage;"));
            return true;
        } catch (const ErreurSql &e) {
            env.db.marquerSuspecte(e.messageSqlite());
            return false;
        }
    }
};

// The child process: this same program started with QUELSO_ENFANT_ABIME.
// Opened as start-up opens, it reads the damaged page on one worker, has a
// second worker open the file after that, then keeps queuing numbered
// progress writes that the first worker applies, saying after each event
// loop turn how far the file holds them, until it is killed.
void ecrireSurUneBaseAbimee(const QString &dossier)
{
    auto db = TorvDb::open(dossier, {}, TorvDb::Recuperation::permise);
    db->poserModeDiffere(true);
    IsolatDeFond fond(dossier, db.get());
    IsolatDeFond geste(dossier, db.get(), QStringLiteral("torv-geste"));
    const auto lu = attendreLeFutur(fond.demander(DemandeLectureAbimee{}, {}), 30000);
    std::printf("ENFANT lecture=%d\n", lu && *lu ? 1 : 0);
    const auto ouvert = attendreLeFutur(geste.demander(DemandeValeur{QStringLiteral("v"), 1}, {}), 30000);
    std::printf("ENFANT second=%d\n", ouvert ? 1 : 0);
    std::fflush(stdout);
    PoseDesGestes pompe(*db, fond, [&] { return ContexteDeFond{.enAttente = db->gestesAPoser(), .seance = db->seance()}; });
    db->poserReveil([&] { pompe.reveiller(); });
    for (int i = 1; i <= 100000; ++i) {
        db->ecrireGeste(QStringLiteral("test|") + QString::number(i),
                        {{QStringLiteral("INSERT INTO compte_test(n) VALUES (?);"), {i}}},
                        {.remplacement = Remplacement::jamais});
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(300);
        const auto &enAttente = db->gestesEnAttente();
        const qint64 acquis = enAttente.empty() ? db->dernierNumero() : enAttente.front().numero - 1;
        std::printf("ACQUIS %lld\n", static_cast<long long>(acquis));
        if (i == 200)
            std::printf("ENFANT en route\n");
        std::fflush(stdout);
    }
}

class ModeEnfantAbime : public ::testing::Environment {
public:
    void SetUp() override
    {
        const QString dossier = qEnvironmentVariable("QUELSO_ENFANT_ABIME");
        if (dossier.isEmpty())
            return;
        ecrireSurUneBaseAbimee(dossier);
        std::_Exit(0);
    }
};
[[maybe_unused]] auto *const g_modeEnfantAbime = ::testing::AddGlobalTestEnvironment(new ModeEnfantAbime);

TEST(BaseAbimeeTueeEnCours, UnSeulFichierEtRienDAcquisNeManque)
{
    for (int essai = 0; essai < 20; ++essai) {
        SCOPED_TRACE(essai);
        QTemporaryDir dossier;
        ASSERT_TRUE(dossier.isValid());
        preparerUneBaseAbimee(dossier.path());
        QProcess enfant;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUELSO_ENFANT_ABIME"), dossier.path());
        enfant.setProcessEnvironment(env);
        enfant.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=BaseAbimeeTueeEnCours.*")});
        ASSERT_TRUE(enfant.waitForStarted(10000));
        QByteArray sortie;
        QElapsedTimer limite;
        limite.start();
        const auto lireLaSortie = [&](int ms) {
            enfant.waitForReadyRead(ms);
            sortie += enfant.readAllStandardOutput();
        };
        while (!sortie.contains("ENFANT en route") && limite.elapsed() < 60000)
            lireLaSortie(100);
        ASSERT_TRUE(sortie.contains("ENFANT en route")) << sortie.right(2000).toStdString();
        // The damaged page was met, and the worker opened after it got nothing.
        ASSERT_TRUE(sortie.contains("ENFANT lecture=0"));
        ASSERT_TRUE(sortie.contains("ENFANT second=0"));
        // Killed at a different point of its stream each time.
        QThread::msleep(QRandomGenerator::global()->bounded(20, 400));
        ::kill(static_cast<pid_t>(enfant.processId()), SIGKILL);
        ASSERT_TRUE(enfant.waitForFinished(10000));
        sortie += enfant.readAllStandardOutput();
        qint64 acquis = 0;
        const auto lignes = QRegularExpression(QStringLiteral("ACQUIS (\\d+)\n")).globalMatch(QString::fromUtf8(sortie));
        for (auto it = lignes; it.hasNext();)
            acquis = it.next().captured(1).toLongLong();
        EXPECT_GT(acquis, 0);

        // One file in use all along: nothing was put aside while it ran, and
        // the file holds every acknowledged write once.
        EXPECT_EQ(QDir(dossier.path()).entryList({QStringLiteral("*corrompue*")}, QDir::Files), QStringList());
        {
            auto c = ConnexionSqlite::ouvrir(QDir(dossier.path()).filePath(QStringLiteral("torv.sqlite")),
                                             ConnexionSqlite::Mode::Existant);
            const qint64 lignesPosees = c->valeur(QStringLiteral("SELECT COUNT(*) FROM compte_test;"))->entier();
            const qint64 distinctes = c->valeur(QStringLiteral("SELECT COUNT(DISTINCT n) FROM compte_test;"))->entier();
            const qint64 jusqua = c->valeur(QStringLiteral("SELECT COUNT(*) FROM compte_test WHERE n <= ?;"), {acquis})->entier();
            EXPECT_EQ(lignesPosees, distinctes);
            EXPECT_EQ(jusqua, acquis);
            EXPECT_EQ(c->valeur(QStringLiteral("SELECT value FROM kv WHERE key = 'base_suspecte';"))->texte(),
                      QStringLiteral("1"));
        }

        // The next start-up puts it aside and goes on with a sound file.
        auto db = TorvDb::open(dossier.path(), {}, TorvDb::Recuperation::permise);
        EXPECT_EQ(db->connexion().valeur(QStringLiteral("PRAGMA integrity_check;"))->texte(), QStringLiteral("ok"));
        EXPECT_EQ(QDir(dossier.path()).entryList({QStringLiteral("*corrompue*.sqlite")}, QDir::Files).size(), 1);
    }
}

} // namespace
