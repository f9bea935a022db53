// labels: ui db net
// The program as a user runs it: closing its window, and the termination
// signals a desktop or a terminal sends, apply the pending writes, log the end
// of the run, ask for a last sync pass and end the process promptly, with no
// failure logged on the way out. A quit while an import or a guide refresh
// runs stops its worker, waits for it and leaves the catalogue file whole.
#include "core/db.h"
#include "core/sql.h"
#include "support/liste_m3u.h"
#include "support/processus_quelso.h"
#include "support/serveur_http.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <signal.h>

using namespace quelso;
namespace {

using namespace test;

// How the run is asked to end: the window's close button, or a signal.
struct FaconDeFinir {
    const char *nom;
    int signal; // 0: the close button
};

void demanderLaFin(ProcessusQuelso &quelso, const FaconDeFinir &facon)
{
    if (facon.signal == 0)
        ASSERT_TRUE(quelso.fermerLaFenetre());
    else
        ASSERT_EQ(::kill(static_cast<pid_t>(quelso.pid()), facon.signal), 0);
}

// The lines that an orderly end never writes.
void verifierUneFinPropre(const QStringList &journal)
{
    for (const QString &ligne : journal) {
        EXPECT_FALSE(ligne.contains(QStringLiteral("conteneur: disposition de"))) << qPrintable(ligne);
        EXPECT_FALSE(ligne.contains(QStringLiteral("encore en marche"))) << qPrintable(ligne);
        EXPECT_FALSE(ligne.contains(QStringLiteral("NON posee"))) << qPrintable(ligne);
    }
}

// The index of the first line that contains `morceau`, else -1.
qsizetype ligneQuiContient(const QStringList &journal, const QString &morceau, qsizetype depuis = 0)
{
    for (qsizetype i = depuis; i < journal.size(); ++i)
        if (journal.at(i).contains(morceau))
            return i;
    return -1;
}

QString derniereLignes(const ProcessusQuelso &quelso)
{
    const QStringList journal = quelso.journal();
    return journal.mid(journal.size() - 15).join('\n');
}

TEST(RacineDuProgramme, FermerOuUnSignalDeFinPoseLesEcrituresPuisArreteEtFinitVite)
{
    const FaconDeFinir facons[] = {
        {"bouton de fermeture", 0}, {"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
    for (const FaconDeFinir &facon : facons) {
        SCOPED_TRACE(facon.nom);
        ProcessusQuelso quelso;
        quelso.demarrer();
        ASSERT_TRUE(quelso.attendreLigne(QStringLiteral("demarrage: logo affiche pendant "))) << qPrintable(quelso.sortie());
        ASSERT_TRUE(quelso.attendreFenetre().has_value());

        QElapsedTimer chrono;
        chrono.start();
        // Asked once: the end is bounded, and nothing is asked twice.
        ASSERT_NO_FATAL_FAILURE(demanderLaFin(quelso, facon));
        const std::optional<int> code = quelso.attendreLaFin(30000);
        ASSERT_TRUE(code.has_value()) << (quelso.enCours() ? "still running after it was asked to end:\n"
                                                            : "ended by the signal itself, with no orderly exit:\n")
                                      << qPrintable(derniereLignes(quelso));
        EXPECT_EQ(*code, 0);
        // Not signed in: no pass waits.
        EXPECT_LT(chrono.elapsed(), 30000);

        const QStringList journal = quelso.journal();
        const auto arret = journal.indexOf(QStringLiteral("--- arret"));
        ASSERT_GE(arret, 0) << qPrintable(journal.join('\n'));
        EXPECT_EQ(journal.value(arret + 1), QStringLiteral("synchro: demandee (fermeture)"));
        EXPECT_EQ(journal.count(QStringLiteral("--- arret")), 1);
        if (facon.signal != 0) {
            const QString recu = QStringLiteral("sortie: ") + QString::fromLatin1(facon.nom)
                                 + QStringLiteral(" recu - fermeture comme par la fenetre");
            const auto ligne = journal.indexOf(recu);
            EXPECT_GE(ligne, 0) << qPrintable(journal.join('\n'));
            EXPECT_LT(ligne, arret);
        }
        verifierUneFinPropre(journal);

        // The profile of the launch, a deferred write, reached the file.
        auto base = ConnexionSqlite::ouvrir(QDir(quelso.dossierApplication()).filePath(QStringLiteral("torv.sqlite")),
                                            ConnexionSqlite::Mode::Existant);
        const auto nom = base->valeur(QStringLiteral("SELECT name FROM profiles ORDER BY id LIMIT 1;"));
        ASSERT_TRUE(nom.has_value());
        EXPECT_EQ(nom->texteOuRien(), std::optional<QString>(QStringLiteral("Moi")));
    }
}

// ---- a quit while a worker writes the catalogue ------------------------------

// A playlist and a guide served on the loopback interface; each answer can be
// held in the middle of its body, as a slow provider holds it.
class PanelLent : public ServeurHttpLocal {
public:
    explicit PanelLent(std::string liste) : liste_(std::move(liste))
    {
        serveur().Get("/liste.m3u", [this](const httplib::Request &, httplib::Response &r) {
            servirEnDeuxMoities(r, liste_, "audio/x-mpegurl", retenirLaListe);
        });
        serveur().Get("/guide.xml", [this](const httplib::Request &, httplib::Response &r) {
            servirEnDeuxMoities(r, guide(), "application/xml", retenirLeGuide);
        });
        start();
    }
    ~PanelLent() override
    {
        lacher = true;
        stop();
    }
    std::string adresse(const char *chemin) const { return base() + chemin; }

    std::atomic<bool> retenirLaListe = false;
    std::atomic<bool> retenirLeGuide = false;
    std::atomic<bool> lacher = false;
    std::atomic<int> moitiesServies = 0;

private:
    // The first half at once, the rest once released (or never, if the
    // client goes first).
    void servirEnDeuxMoities(httplib::Response &r, const std::string &corps, const char *type,
                             std::atomic<bool> &retenir)
    {
        r.set_content_provider(corps.size(), type, [this, &corps, &retenir](size_t depuis, size_t, httplib::DataSink &puits) {
            const size_t moitie = corps.size() / 2;
            if (depuis < moitie)
                return puits.write(corps.data(), moitie);
            ++moitiesServies;
            for (int i = 0; i < 600 && retenir && !lacher; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (retenir && !lacher)
                return false;
            return puits.write(corps.data() + depuis, corps.size() - depuis);
        });
    }
    static const std::string &guide()
    {
        static const std::string xml = [] {
            std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n";
            for (int i = 0; i < 4000; ++i)
                s += "<programme start=\"20240301" + std::string(i % 2 ? "12" : "13") + "0000 +0000\" stop=\"20240301"
                     + std::string(i % 2 ? "13" : "14") + "0000 +0000\" channel=\"c" + std::to_string(i % 40)
                     + "\"><title>Emission " + std::to_string(i) + "</title></programme>\n";
            return s + "</tv>\n";
        }();
        return xml;
    }

    std::string liste_;
};

class QuitterPendantUnTravail : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(quelso_.dossierApplication());
        auto db = TorvDb::open(quelso_.dossierApplication());
        db->connexion().executer(QStringLiteral("INSERT INTO sources(name, kind, m3u_url, epg_url, created_at) "
                                                "VALUES ('Liste', 'm3u', ?, ?, 0);"),
                                 {ValeurSql(QString::fromStdString(panel_.adresse("/liste.m3u"))),
                                  ValeurSql(QString::fromStdString(panel_.adresse("/guide.xml")))});
        // The guide of an earlier refresh.
        db->connexion().executer(QStringLiteral("INSERT INTO epg(source_id, channel_id, start_ts, stop_ts, title) "
                                                "VALUES (1, 'c1', 0, 3600, 'Ancienne emission');"));
    }
    QString fichier() const { return QDir(quelso_.dossierApplication()).filePath(QStringLiteral("torv.sqlite")); }

    // Starts the program and waits until the worker that logs `debut` has
    // received half of its held answer.
    void lancerJusquaLaMoitie(const QString &debut)
    {
        quelso_.demarrer();
        ASSERT_TRUE(quelso_.attendreFenetre(20000).has_value());
        ASSERT_TRUE(quelso_.attendreLigne(debut, 40000)) << qPrintable(derniereLignes(quelso_));
        for (int i = 0; i < 200 && panel_.moitiesServies == 0; ++i)
            QThread::msleep(50);
        ASSERT_GT(panel_.moitiesServies.load(), 0);
    }

    // Closes the window and checks the end: prompt, orderly, the worker told
    // to stop and heard stopping, and the file sound.
    void fermerEtVerifier(const QString &arretDemande, const QString &arretFait)
    {
        ASSERT_TRUE(quelso_.fermerLaFenetre());
        const std::optional<int> code = quelso_.attendreLaFin(30000);
        if (!code) {
            // Tells a lost close from a stuck interface thread: a signal is
            // read by that thread's event loop. The case fails either way.
            ::kill(static_cast<pid_t>(quelso_.pid()), SIGTERM);
            quelso_.attendreLaFin(10000);
        }
        ASSERT_TRUE(code.has_value()) << "still running after the window was closed:\n"
                                      << qPrintable(derniereLignes(quelso_));
        EXPECT_EQ(*code, 0);
        const QStringList journal = quelso_.journal();
        const auto demande = ligneQuiContient(journal, arretDemande);
        ASSERT_GE(demande, 0) << qPrintable(journal.join('\n'));
        EXPECT_GE(ligneQuiContient(journal, arretFait, demande), 0)
            << "the worker's own line, once it unwound:\n" << qPrintable(journal.join('\n'));
        EXPECT_GE(journal.indexOf(QStringLiteral("--- arret")), 0);
        verifierUneFinPropre(journal);

        auto base = ConnexionSqlite::ouvrir(fichier(), ConnexionSqlite::Mode::Existant);
        EXPECT_EQ(base->valeur(QStringLiteral("PRAGMA integrity_check;"))->texte(), QStringLiteral("ok"));
    }

    PanelLent panel_{listeGeneree(400, 300, 200)};
    ProcessusQuelso quelso_;
};

TEST_F(QuitterPendantUnTravail, UnImportEnCoursEstArreteAttenduEtLeCatalogueResteEntier)
{
    // Its download is half done and held.
    panel_.retenirLaListe = true;
    ASSERT_NO_FATAL_FAILURE(lancerJusquaLaMoitie(QStringLiteral("import: debut (source 1")));
    ASSERT_NO_FATAL_FAILURE(fermerEtVerifier(QStringLiteral("import: ARRET a la sortie"),
                                             QStringLiteral("import: ARRETE a l etape")));
    auto base = ConnexionSqlite::ouvrir(fichier(), ConnexionSqlite::Mode::Existant);
    EXPECT_EQ(base->valeur(QStringLiteral("SELECT COUNT(*) FROM live_channels;"))->entier(), 0);
    EXPECT_TRUE(base->valeur(QStringLiteral("SELECT last_import_at FROM sources WHERE id = 1;"))->estNul())
        << "an import stopped by the exit is done again at the next start";
}

TEST_F(QuitterPendantUnTravail, UnGuideEnCoursEstArreteAttenduEtLAncienGuideReste)
{
    // The catalogue comes whole; the guide that follows it is held.
    panel_.retenirLeGuide = true;
    ASSERT_NO_FATAL_FAILURE(lancerJusquaLaMoitie(QStringLiteral("guide: import du guide TV")));
    ASSERT_NO_FATAL_FAILURE(fermerEtVerifier(QStringLiteral("guide: ARRET a la sortie"), QStringLiteral("guide: ARRETE")));
    auto base = ConnexionSqlite::ouvrir(fichier(), ConnexionSqlite::Mode::Existant);
    EXPECT_EQ(base->valeur(QStringLiteral("SELECT COUNT(*) FROM live_channels;"))->entier(), 400);
    EXPECT_EQ(base->valeur(QStringLiteral("SELECT group_concat(title) FROM epg;"))->texte(),
              QStringLiteral("Ancienne emission"));
}

} // namespace
