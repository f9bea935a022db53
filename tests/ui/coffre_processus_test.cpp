// labels: ui
// The built program against the secret services a user may have, each on a
// session bus of the test's own: none at all, one that never answers, the
// real gnome-keyring unlocked and then locked. Start-up never waits on it for
// a second, the program always has a sealing key, and a key kept in a locked
// keyring is never replaced.
#include "core/db.h"
#include "core/ouvreur_secrets.h"
#include "data/repo/repo.h"
#include "platform/coffre_secret.h"
#include "support/journal_de_test.h"
#include "support/processus_quelso.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quelso;
using namespace quelso::test;

namespace {

const QString kEnMarche = QStringLiteral("demarrage: logo affiche pendant ");

// Milliseconds of a "demarrage: NN <step> Xms" line; a step that short that
// it was not logged has none.
std::optional<int> dureeDeLEtape(const QStringList &journal, const QString &etape)
{
    const QRegularExpression forme(QStringLiteral("^demarrage: \\d\\d ") + QRegularExpression::escape(etape)
                                   + QStringLiteral(" (\\d+)ms$"));
    for (const QString &l : journal) {
        if (const auto m = forme.match(l); m.hasMatch())
            return m.captured(1).toInt();
    }
    return std::nullopt;
}

qsizetype compte(const QStringList &journal, const QString &morceau) { return journal.filter(morceau).size(); }

// A session bus of this test: no service but those it is given, no activation
// of the system's (so no prompt window ever opens on the shared display).
class BusPrive {
public:
    // `servicesActivables`: file name -> content of D-Bus service files.
    explicit BusPrive(const QMap<QString, QByteArray> &servicesActivables = {})
    {
        QDir(dossier_.path()).mkpath(QStringLiteral("services"));
        QDir(dossier_.path()).mkpath(QStringLiteral("execution"));
        QFile::setPermissions(chemin(QStringLiteral("execution")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        for (auto it = servicesActivables.begin(); it != servicesActivables.end(); ++it)
            ecrire(chemin(QStringLiteral("services/") + it.key()), it.value());
        ecrire(chemin(QStringLiteral("bus.conf")),
               QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                              "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                              "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                              "<servicedir>%2</servicedir><policy context=\"default\">"
                              "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                              "<allow own=\"*\"/></policy></busconfig>\n")
                   .arg(dossier_.path(), chemin(QStringLiteral("services")))
                   .toUtf8());
        demon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                                                     QStringLiteral("--config-file=") + chemin(QStringLiteral("bus.conf"))});
        if (demon_.waitForStarted(10'000)) {
            while (!demon_.canReadLine() && demon_.waitForReadyRead(10'000)) {
            }
            adresse_ = QString::fromUtf8(demon_.readLine()).trimmed();
        }
    }
    ~BusPrive()
    {
        demon_.kill();
        demon_.waitForFinished(5000);
    }

    const QString &adresse() const { return adresse_; }

    // Starts gnome-keyring on this bus, its keyrings in `donnees`: unlocked
    // with `motDePasse`, or locked when there is none.
    bool lancerLeTrousseau(const QString &donnees, const std::optional<QByteArray> &motDePasse)
    {
        QProcess trousseau;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), adresse_);
        env.insert(QStringLiteral("XDG_DATA_HOME"), donnees);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), chemin(QStringLiteral("execution")));
        trousseau.setProcessEnvironment(env);
        trousseau.setStandardOutputFile(QProcess::nullDevice());
        trousseau.setStandardErrorFile(QProcess::nullDevice());
        QStringList arguments{QStringLiteral("--components=secrets")};
        if (motDePasse)
            arguments.prepend(QStringLiteral("--unlock"));
        trousseau.start(QStringLiteral("gnome-keyring-daemon"), arguments);
        if (!trousseau.waitForStarted(10'000))
            return false;
        if (motDePasse)
            trousseau.write(*motDePasse + '\n');
        trousseau.closeWriteChannel();
        return trousseau.waitForFinished(20'000) && trousseau.exitCode() == 0;
    }

private:
    QString chemin(const QString &nom) const { return QDir(dossier_.path()).filePath(nom); }
    static void ecrire(const QString &chemin, const QByteArray &octets)
    {
        QFile f(chemin);
        if (f.open(QIODevice::WriteOnly))
            f.write(octets);
    }

    QTemporaryDir dossier_;
    QProcess demon_;
    QString adresse_;
};

// Waits until the log holds more lines containing `morceau` than `avant`.
bool attendreDePlus(const ProcessusQuelso &quelso, const QString &morceau, qsizetype avant, int limiteMs = 30'000)
{
    QElapsedTimer chrono;
    chrono.start();
    while (chrono.elapsed() < limiteMs) {
        if (compte(quelso.journal(), morceau) > avant)
            return true;
        QThread::msleep(50);
    }
    return false;
}

// Runs the program (again) on `bus`, an address, until it is in use; returns
// the log of this run.
QStringList jusquEnMarche(ProcessusQuelso &quelso, const QString &bus)
{
    const qsizetype avant = quelso.journal().size();
    quelso.poserVariable(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
    quelso.demarrer();
    const bool enMarche = attendreDePlus(quelso, kEnMarche, compte(quelso.journal().mid(0, avant), kEnMarche), 60'000);
    EXPECT_TRUE(enMarche) << qPrintable(quelso.sortie());
    return quelso.journal().mid(avant);
}

mode_t modeDe(const QString &chemin)
{
    struct stat info {};
    if (::stat(QFile::encodeName(chemin).constData(), &info) != 0)
        return 0;
    return info.st_mode & 0777;
}

class Coffre : public ::testing::Test {
protected:
    void TearDown() override { installerOuvreurDeSecrets(nullptr); }
};

TEST_F(Coffre, SansServiceLeFichierDeRepliServEtUneSourceSEnregistre)
{
    ProcessusQuelso quelso;
    const QStringList journal =
        jusquEnMarche(quelso, QStringLiteral("unix:path=") + quelso.dossierDonnees() + QStringLiteral("/aucun-bus"));
    ASSERT_TRUE(quelso.attendreLigne(QStringLiteral("coffre: cle de scellement prete (fichier)")));
    quelso.arreter();

    EXPECT_LT(dureeDeLEtape(journal, QStringLiteral("ouverture de la base")).value_or(0), 1000);
    EXPECT_EQ(compte(journal, QStringLiteral("coffre: pas de service de secrets (pas de bus de session) - repli sur "
                                             "un fichier reserve au proprietaire")),
              1);
    EXPECT_EQ(compte(journal, QStringLiteral("coffre: nouvelle cle de scellement (fichier)")), 1);
    const QString fichier = QDir(quelso.dossierApplication()).filePath(CoffreDansUnFichier::kNomDeFichier);
    EXPECT_EQ(modeDe(fichier), 0600u);
    const std::optional<QByteArray> cle = CoffreDansUnFichier(fichier).lire(kCleDeScellement);
    ASSERT_TRUE(cle.has_value());

    // The program's key seals a source password on its own catalogue and it
    // reads back; the save itself waits for the key still on its way (here it
    // moves into the test's keyring, under a service name of this run).
    const QString service = QStringLiteral("Quelso-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        auto db = TorvDb::open(quelso.dossierApplication());
        ScellementEnFond scellement(quelso.dossierApplication(), service);
        Repo repo(*db);
        const qint64 id = repo.addSource(ChampsDeSource{QStringLiteral("Panel"), SourceKind::xtream,
                                                        QStringLiteral("http://panel.example"), QStringLiteral("alice"),
                                                        QStringLiteral("Zx9-tr0ub4dor"), std::nullopt, std::nullopt});
        EXPECT_EQ(scellement.etat(), ScellementEnFond::Etat::pret);
        EXPECT_EQ(repo.sourceParId(id)->password, u"Zx9-tr0ub4dor");
    }
    std::optional<QByteArray> deplacee;
    surLeFilDuCoffre([&] {
        deplacee = CoffreDuTrousseau(service).lire(kCleDeScellement);
        CoffreDuTrousseau(service).effacer(kCleDeScellement);
    });
    EXPECT_EQ(deplacee, cle);
}

TEST_F(Coffre, UnServiceMuetNeRetientPasLeDemarrageEtSaCleVaPlusTardAuTrousseau)
{
    // The secret service is there to be started but never comes: every call
    // waits for an answer that never arrives.
    BusPrive muet({{QStringLiteral("org.freedesktop.secrets.service"),
                    "[D-BUS Service]\nName=org.freedesktop.secrets\nExec=/bin/sleep 15\n"}});
    ASSERT_FALSE(muet.adresse().isEmpty());
    ProcessusQuelso quelso;
    {
        const QStringList journal = jusquEnMarche(quelso, muet.adresse());
        EXPECT_LT(dureeDeLEtape(journal, QStringLiteral("ouverture de la base")).value_or(0), 1000);
        ASSERT_TRUE(quelso.attendreLigne(QStringLiteral("coffre: cle de scellement prete (fichier)"), 30'000));
        quelso.arreter();
    }
    QStringList journal = quelso.journal();
    EXPECT_EQ(compte(journal, QStringLiteral("coffre: pas de service de secrets")), 1);
    const QString fichier = QDir(quelso.dossierApplication()).filePath(CoffreDansUnFichier::kNomDeFichier);
    EXPECT_EQ(modeDe(fichier), 0600u);
    const std::optional<QByteArray> cle = CoffreDansUnFichier(fichier).lire(kCleDeScellement);
    ASSERT_TRUE(cle.has_value());

    // A later start with a working keyring: the file's key moves into it.
    QTemporaryDir trousseaux;
    BusPrive bus;
    ASSERT_TRUE(bus.lancerLeTrousseau(trousseaux.path(), QByteArray("mot-de-passe-du-test")));
    jusquEnMarche(quelso, bus.adresse());
    ASSERT_TRUE(attendreDePlus(quelso, QStringLiteral("coffre: cle de scellement prete (trousseau)"), 0));
    quelso.arreter();
    journal = quelso.journal();
    EXPECT_EQ(compte(journal, QStringLiteral("coffre: fichier de repli verse dans le trousseau (1 entree(s))")), 1);
    EXPECT_EQ(compte(journal, QStringLiteral("coffre: nouvelle cle de scellement")), 1); // the first run's only
    EXPECT_FALSE(QFileInfo::exists(fichier));
}

TEST_F(Coffre, UnTrousseauVerrouilleNeRecoitJamaisDeNouvelleCle)
{
    QTemporaryDir trousseaux;
    const QByteArray motDePasse("mot-de-passe-du-test");
    ProcessusQuelso quelso;
    {
        BusPrive bus;
        ASSERT_TRUE(bus.lancerLeTrousseau(trousseaux.path(), motDePasse));
        jusquEnMarche(quelso, bus.adresse());
        ASSERT_TRUE(quelso.attendreLigne(QStringLiteral("coffre: cle de scellement prete (trousseau)"), 30'000));
        quelso.arreter();
    }
    EXPECT_EQ(compte(quelso.journal(), QStringLiteral("coffre: nouvelle cle de scellement (trousseau)")), 1);

    // The same keyring, locked, its unlock prompt unanswerable.
    {
        BusPrive bus;
        ASSERT_TRUE(bus.lancerLeTrousseau(trousseaux.path(), std::nullopt));
            const QStringList journal = jusquEnMarche(quelso, bus.adresse());
        EXPECT_LT(dureeDeLEtape(journal, QStringLiteral("ouverture de la base")).value_or(0), 1000);
        ASSERT_TRUE(quelso.attendreLigne(QStringLiteral("coffre: trousseau verrouille"), 30'000));
        quelso.arreter();
    }
    QStringList journal = quelso.journal();
    EXPECT_EQ(compte(journal, QStringLiteral("coffre: nouvelle cle de scellement")), 1);
    EXPECT_EQ(compte(journal, QStringLiteral("pas de service de secrets")), 0);
    EXPECT_FALSE(QFileInfo::exists(QDir(quelso.dossierApplication()).filePath(CoffreDansUnFichier::kNomDeFichier)));

    // Unlocked again: the first key is there, still the only one.
    {
        BusPrive bus;
        ASSERT_TRUE(bus.lancerLeTrousseau(trousseaux.path(), motDePasse));
            jusquEnMarche(quelso, bus.adresse());
        ASSERT_TRUE(attendreDePlus(quelso, QStringLiteral("coffre: cle de scellement prete (trousseau)"), 1));
        quelso.arreter();
    }
    journal = quelso.journal();
    EXPECT_EQ(compte(journal, QStringLiteral("coffre: cle de scellement prete (trousseau)")), 2);
    EXPECT_EQ(compte(journal, QStringLiteral("coffre: nouvelle cle de scellement")), 1);
}

} // namespace
