// labels: ui net
// The built program against the secret services a user may have, each on a
// session bus of the test's own: none at all, one that never answers, one
// that answers after 5 s, the real gnome-keyring unlocked and then locked.
// Start-up never waits on it for a second, the launch screen keeps its pace,
// the program always has a sealing key, a source added at once is saved and
// imported, and a key kept in a locked keyring is never replaced.
#include "core/db.h"
#include "core/ouvreur_secrets.h"
#include "core/scellement.h"
#include "data/repo/repo.h"
#include "platform/coffre_secret.h"
#include "support/journal_de_test.h"
#include "support/panel_xtream.h"
#include "support/processus_quelso.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <httplib.h>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

#include <sys/stat.h>

using namespace quelso;
using namespace quelso::test;

namespace {

const QString kEnMarche = QStringLiteral("demarrage: logo affiche pendant ");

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

// A secret service of the test's own on `bus`: it answers each call after
// `delaiMs` and notes each call in a file.
class ServiceLent {
public:
    ServiceLent(const QString &bus, int delaiMs)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
        service_.setProcessEnvironment(env);
        service_.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("service_de_secrets_lent")),
                       {QString::number(delaiMs), appels()});
        // Its name is taken once it says so.
        pret_ = service_.waitForStarted(10'000) && service_.waitForReadyRead(10'000)
                && service_.readLine().trimmed() == "pret";
    }
    ~ServiceLent()
    {
        service_.kill();
        service_.waitForFinished(5000);
    }
    bool pret() const { return pret_; }
    QStringList appelsRecus() const
    {
        QFile f(appels());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QString appels() const { return QDir(dossier_.path()).filePath(QStringLiteral("appels")); }

    QTemporaryDir dossier_;
    QProcess service_;
    bool pret_ = false;
};

// Index of the first line holding `morceau`, -1 without one.
qsizetype premiere(const QStringList &journal, const QString &morceau)
{
    for (qsizetype i = 0; i < journal.size(); ++i)
        if (journal[i].contains(morceau))
            return i;
    return -1;
}

// The start-up as a user lives it, told by the order of its log rather than by
// times a crowded machine stretches (its speed is the start-up bench's): the
// launch screen ends, and nothing that ends a wait on the service (a call's
// time-out, the keyring unlocked) comes before it. With a slow service, the
// start opens its database and goes on before the key's verdict, or says it
// goes on without the key.
void verifierUnDemarrageFluide(const QStringList &journal, bool serviceLent = false)
{
    const qsizetype fin = premiere(journal, kEnMarche);
    ASSERT_GE(fin, 0) << journal.join(u'\n').toStdString();
    if (serviceLent) {
        const qsizetype verdict = premiere(journal, QStringLiteral("coffre: pas de service de secrets"));
        const qsizetype base = premiere(journal, QStringLiteral(" ouverture de la base "));
        const qsizetype sansLaCle = premiere(journal, QStringLiteral("la cle de scellement arrive en fond, le demarrage continue"));
        EXPECT_TRUE(sansLaCle >= 0 || verdict < 0 || (base >= 0 && base < verdict))
            << "the start waited on a slow secret service: " << journal.join(u'\n').toStdString();
    }
    // A slow service's probe times out in the background, whenever the launch ends.
    QStringList attentes{QStringLiteral("coffre: trousseau deverrouille")};
    if (!serviceLent)
        attentes << QStringLiteral("pas de reponse en ");
    for (const QString &attente : attentes) {
        const qsizetype i = premiere(journal, attente);
        EXPECT_TRUE(i < 0 || i > fin) << "the launch screen waited on the secret service: " << journal[i].toStdString();
    }
}

// A panel that accepts its one user and lists a small catalogue.
void preparerLePanel(PanelXtreamLocal &panel)
{
    panel.repondre("", [](const httplib::Request &r, httplib::Response &reponse) {
        const bool bon = r.get_param_value("username") == "lea" && r.get_param_value("password") == "Zx9-tr0ub4dor";
        reponse.set_content(bon ? R"({"user_info":{"auth":1,"status":"Active"},"server_info":{"timezone":"UTC"}})"
                                : R"({"user_info":{"auth":0}})",
                            "application/json");
    });
    panel.repondre("get_live_categories", R"([{"category_id":"1","category_name":"Infos"}])");
    panel.repondre("get_vod_categories", R"([{"category_id":"2","category_name":"Films"}])");
    panel.repondre("get_series_categories", "[]");
    panel.repondre("get_live_streams",
                   R"([{"stream_id":1,"name":"Info 1","category_id":"1"},{"stream_id":2,"name":"Info 2","category_id":"1"}])");
    panel.repondre("get_vod_streams",
                   R"j([{"stream_id":7,"name":"Un film (2019)","category_id":"2","container_extension":"mp4"}])j");
    panel.repondre("get_series", "[]");
}

// From the welcome page, with the keyboard: past the account step, then an
// Xtream source on the panel, saved.
void ajouterUneSourceAuClavier(const ProcessusQuelso &quelso, const PanelXtreamLocal &panel)
{
    constexpr quint32 kEntree = 0xff0d;
    constexpr quint32 kTab = 0xff09;
    constexpr quint32 kBas = 0xff54;
    // Each step is told by its light pixels: the welcome page's wide "Get
    // started" button (about 22,000), the account step's narrower "Create
    // account" (about 11,000), the source step's wide "Sign in and import"
    // (about 21,000); the launch screen has letters only. A step drawn has
    // placed its fields and given the focus; keys sent before would miss it.
    const auto attendreUnEcran = [&](const std::function<bool(int)> &voulu) {
        QElapsedTimer chrono;
        chrono.start();
        while (!voulu(quelso.pixelsClairs().value_or(0)) && chrono.elapsed() < 15'000)
            QThread::msleep(20);
        return voulu(quelso.pixelsClairs().value_or(0));
    };
    ASSERT_TRUE(attendreUnEcran([](int clairs) { return clairs > 18'000; }));
    ASSERT_TRUE(quelso.touche(kEntree));
    ASSERT_TRUE(attendreUnEcran([](int clairs) { return clairs < 15'000; }));
    // E-mail, password, the account step's two buttons, then "continue
    // without an account".
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(quelso.touche(kTab));
    ASSERT_TRUE(quelso.touche(kEntree));
    ASSERT_TRUE(attendreUnEcran([](int clairs) { return clairs > 18'000; }));
    // The source step, on its server field.
    ASSERT_TRUE(quelso.taper(panel.base().mid(7)));
    ASSERT_TRUE(quelso.touche(kBas));
    ASSERT_TRUE(quelso.taper(QStringLiteral("lea")));
    ASSERT_TRUE(quelso.touche(kBas));
    ASSERT_TRUE(quelso.taper(QStringLiteral("Zx9-tr0ub4dor")));
    ASSERT_TRUE(quelso.touche(kEntree));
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

    verifierUnDemarrageFluide(journal);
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
        verifierUnDemarrageFluide(journal, true);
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
        verifierUnDemarrageFluide(journal);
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

// A new user's desktop without a usable secret service, and one with an
// unlocked keyring: the same quick start-up, and a source added on the
// welcome page at once is saved sealed and imported from the panel.
TEST_F(Coffre, UnNouvelUtilisateurDemarreSansAttenteEtSaPremiereSourceSImporte)
{
    enum class Bureau { sansBus, serviceLent, trousseauVerrouille, trousseauOuvert };
    const struct {
        const char *nom;
        Bureau bureau;
        const char *coffre;
    } cas[] = {
        {"sans bus de session", Bureau::sansBus, "fichier"},
        {"un service qui repond en 5 s", Bureau::serviceLent, "fichier"},
        {"un trousseau verrouille", Bureau::trousseauVerrouille, "fichier"},
        {"un trousseau ouvert", Bureau::trousseauOuvert, "trousseau"},
    };
    for (const auto &k : cas) {
        SCOPED_TRACE(k.nom);
        PanelXtreamLocal panel;
        preparerLePanel(panel);
        ProcessusQuelso quelso;
        std::optional<BusPrive> bus;
        std::optional<ServiceLent> service;
        QTemporaryDir trousseaux;
        QString adresse = QStringLiteral("unix:path=") + quelso.dossierDonnees() + QStringLiteral("/aucun-bus");
        if (k.bureau != Bureau::sansBus) {
            bus.emplace();
            ASSERT_FALSE(bus->adresse().isEmpty());
            adresse = bus->adresse();
        }
        if (k.bureau == Bureau::serviceLent) {
            service.emplace(adresse, 5000);
            ASSERT_TRUE(service->pret());
        } else if (k.bureau == Bureau::trousseauVerrouille) {
            ASSERT_TRUE(bus->lancerLeTrousseau(trousseaux.path(), std::nullopt));
        } else if (k.bureau == Bureau::trousseauOuvert) {
            ASSERT_TRUE(bus->lancerLeTrousseau(trousseaux.path(), QByteArray("mot-de-passe-du-test")));
        }

        const QStringList journal = jusquEnMarche(quelso, adresse);
        // For whoever reads the run: the start-up as this desktop gave it.
        for (const QString &l : journal.filter(QRegularExpression(QStringLiteral("^(demarrage|coffre): "))))
            std::cout << k.nom << " | " << l.toStdString() << std::endl;
        verifierUnDemarrageFluide(journal, k.bureau == Bureau::serviceLent);
        ASSERT_TRUE(quelso.attendreFenetre());
        ASSERT_TRUE(quelso.attendreLeClavier());
        ajouterUneSourceAuClavier(quelso, panel);
        ASSERT_TRUE(quelso.attendreLigne(QStringLiteral("import: fin"), 60'000))
            << quelso.journal().join(u'\n').toStdString();
        const QString pret = QStringLiteral("coffre: cle de scellement prete (") + QLatin1String(k.coffre) + u')';
        ASSERT_TRUE(quelso.attendreLigne(pret)) << quelso.journal().join(u'\n').toStdString();
        quelso.arreter();

        const QStringList tout = quelso.journal();
        EXPECT_EQ(compte(tout, QStringLiteral("import: source 1 non importee")), 0);
        // The panel was asked with the plain credentials, never a sealed form.
        bool identifiantsClairs = false;
        for (const auto &appel : panel.appels()) {
            const auto mdp = appel.parametres.find("password");
            ASSERT_NE(mdp, appel.parametres.end());
            EXPECT_FALSE(Scelleur::estScelle(QString::fromStdString(mdp->second))) << mdp->second;
            identifiantsClairs = identifiantsClairs || mdp->second == "Zx9-tr0ub4dor";
        }
        EXPECT_TRUE(identifiantsClairs);

        auto db = TorvDb::open(quelso.dossierApplication());
        const auto sources = db->connexion().lire(QStringLiteral("SELECT username, password FROM sources;"));
        ASSERT_EQ(sources.size(), 1u);
        EXPECT_TRUE(Scelleur::estScelle(sources[0][0].texte()));
        EXPECT_TRUE(Scelleur::estScelle(sources[0][1].texte()));
        EXPECT_EQ(db->connexion().lire(QStringLiteral("SELECT COUNT(*) FROM live_channels;"))[0][0].entier(), 2);
        EXPECT_EQ(db->connexion().lire(QStringLiteral("SELECT COUNT(*) FROM vod;"))[0][0].entier(), 1);

        const QString fichier = QDir(quelso.dossierApplication()).filePath(CoffreDansUnFichier::kNomDeFichier);
        if (k.bureau == Bureau::trousseauOuvert) {
            EXPECT_FALSE(QFileInfo::exists(fichier));
            continue;
        }
        EXPECT_EQ(modeDe(fichier), 0600u);
        const std::optional<QByteArray> cle = CoffreDansUnFichier(fichier).lire(kCleDeScellement);
        ASSERT_TRUE(cle.has_value());
        EXPECT_EQ(Scelleur(*cle).ouvrir(sources[0][1].texte()), QStringLiteral("Zx9-tr0ub4dor"));
        EXPECT_EQ(compte(tout, QStringLiteral("coffre: pas de service de secrets")), 1);
        // Once the file was chosen, the service was not asked again.
        if (service) {
            EXPECT_EQ(service->appelsRecus(), QStringList{QStringLiteral("SearchItems")});
        }
    }
}

} // namespace
