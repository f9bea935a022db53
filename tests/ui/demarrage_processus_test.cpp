// labels: ui
// The built program started as a user starts it, each run with a data folder
// of its own: its log file from the first line, its window on the X display,
// the schema upgrade off the interface thread, the crash screen, the watchdog's
// exit code and the saved window bounds.
#include "core/db.h"
#include "support/base_ancienne.h"
#include "support/capture_gui.h"
#include "support/journal_de_test.h"
#include "support/processus_quelso.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QThread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

const QString kEnMarche = QStringLiteral("demarrage: logo affiche pendant ");

// "demarrage: NN <step> Xms" lines as (number, step, ms).
struct LigneDEtape {
    int numero;
    QString etape;
    int ms;
};

QList<LigneDEtape> lignesDEtape(const QStringList &journal)
{
    static const QRegularExpression forme(QStringLiteral("^demarrage: (\\d\\d) (.+) (\\d+)ms$"));
    QList<LigneDEtape> lignes;
    for (const auto &l : journal) {
        if (const auto m = forme.match(l); m.hasMatch())
            lignes.push_back({m.captured(1).toInt(), m.captured(2), m.captured(3).toInt()});
    }
    return lignes;
}

// The steps after the schema's version, in order; an upgrade comes between.
const QStringList kEtapesApresLaVersion = {
    QStringLiteral("ouverture de la base"),        QStringLiteral("renormalisation du catalogue"),
    QStringLiteral("projection des oeuvres"),      QStringLiteral("temps de marque sans source"),
    QStringLiteral("detection du televiseur"),     QStringLiteral("premier rendu")};

// How many of those steps were logged, each checked to carry its number
// (the first of them is step `premiere`).
int etapesApresLaVersion(const QStringList &journal, int premiere)
{
    int vues = 0;
    for (const auto &l : lignesDEtape(journal)) {
        if (const qsizetype k = kEtapesApresLaVersion.indexOf(l.etape); k >= 0) {
            EXPECT_EQ(l.numero, premiere + k) << qPrintable(l.etape);
            ++vues;
        }
    }
    return vues;
}

std::optional<LigneDEtape> etape(const QStringList &journal, const QString &nom)
{
    for (const auto &l : lignesDEtape(journal)) {
        if (l.etape == nom)
            return l;
    }
    return std::nullopt;
}

QPoint centreDeLEcran(QSize taille)
{
    const QRect dispo = QGuiApplication::primaryScreen()->availableGeometry();
    return {dispo.x() + (dispo.width() - taille.width()) / 2, dispo.y() + (dispo.height() - taille.height()) / 2};
}

void ecrire(const QString &chemin, const QByteArray &octets)
{
    QDir().mkpath(QFileInfo(chemin).path());
    QFile f(chemin);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(octets);
}

// The screen region of a window, as the display shows it.
QImage capturerEcran(QRect cadre)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, cadre.x(), cadre.y(), cadre.width(), cadre.height()).toImage();
}

} // namespace

TEST(DemarrageDuProgramme, DossierVideFenetreCentreeSansCadreEtJournalDesLaPremiereLigne)
{
    ProcessusQuelso quelso;
    quelso.demarrer();
    ASSERT_TRUE(quelso.attendreLigne(kEnMarche)) << qPrintable(quelso.sortie());
    const auto fenetre = quelso.attendreFenetre();
    ASSERT_TRUE(fenetre.has_value());
    EXPECT_EQ(fenetre->titre, QStringLiteral("Quelso"));
    EXPECT_EQ(fenetre->cadre.size(), QSize(1180, 740));
    EXPECT_EQ(fenetre->cadre.topLeft(), centreDeLEcran({1180, 740}));
    EXPECT_EQ(fenetre->decorations, std::optional<bool>(false)); // no system title bar

    const QStringList journal = quelso.journal();
    ASSERT_GE(journal.size(), 2);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^--- demarrage \\d{4}-\\d\\d-\\d\\d v1\\.44\\.2\\+73$"))
                    .match(journal[0])
                    .hasMatch())
        << qPrintable(journal[0]);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^journal: \\d+ ligne\\(s\\) retenue\\(s\\) avant installation "
                                                  "\\(0 perdue\\(s\\)\\)$"))
                    .match(journal[1])
                    .hasMatch())
        << qPrintable(journal[1]);

    // Steps in order, each logged one over 14 ms, without the upgrade step.
    const QStringList ordre = {QStringLiteral("dossiers de l application"), QStringLiteral("fenetre"),
                               QStringLiteral("ecran de lancement"),        QStringLiteral("moteur video"),
                               QStringLiteral("version du schema"),         QStringLiteral("ouverture de la base"),
                               QStringLiteral("renormalisation du catalogue"), QStringLiteral("projection des oeuvres"),
                               QStringLiteral("temps de marque sans source"), QStringLiteral("detection du televiseur"),
                               QStringLiteral("premier rendu")};
    for (const auto &l : lignesDEtape(journal)) {
        EXPECT_GE(l.ms, 15) << qPrintable(l.etape);
        EXPECT_EQ(l.numero, ordre.indexOf(l.etape) + 1) << qPrintable(l.etape);
    }
    // No source: the brand stays at least 900 ms. The step that waits for it is
    // logged unless the earlier steps alone took that long (a loaded machine),
    // in which case the steps logged before it account for most of the floor.
    if (!etape(journal, QStringLiteral("temps de marque sans source")).has_value()) {
        qint64 avant = 0;
        for (const auto &l : lignesDEtape(journal))
            if (l.numero < ordre.indexOf(QStringLiteral("temps de marque sans source")) + 1)
                avant += l.ms;
        EXPECT_GE(avant, 450) << "the brand step was not logged although the earlier steps were quick";
    }
    EXPECT_FALSE(journal.join(QLatin1Char('\n')).contains(QStringLiteral("montee")));
    const QString derniere = journal.filter(kEnMarche).first();
    const auto m = QRegularExpression(QStringLiteral("^demarrage: logo affiche pendant (\\d+)ms, (\\d+) images \\((\\d+) img/s\\)$"))
                       .match(derniere);
    ASSERT_TRUE(m.hasMatch()) << qPrintable(derniere);
    EXPECT_GE(m.captured(1).toInt(), 900);
    EXPECT_GE(m.captured(2).toInt(), 1);
    // The screen report of a 1180 x 740 window at device pixel ratio 1.
    EXPECT_TRUE(journal.contains(QStringLiteral("ecran: physique 1180x740 px - dpr 1.000 - logique 1180.0x740.0 "
                                                "points - texte systeme x1.00 - estTelevision=false")));
    EXPECT_TRUE(journal.contains(QStringLiteral("ecran: loi d echelle k=1.229 si salon, 1,000 sinon")));
    EXPECT_TRUE(QFile::exists(QDir(quelso.dossierApplication()).filePath(QStringLiteral("torv.sqlite"))));
    EXPECT_TRUE(quelso.enCours());
}

TEST(DemarrageDuProgramme, AvecAPPDATALesPremieresLignesVontDansCeDossierDesLeDebut)
{
    QTemporaryDir appdata;
    ProcessusQuelso quelso;
    quelso.poserVariable(QStringLiteral("APPDATA"), appdata.path());
    quelso.demarrer();
    ASSERT_TRUE(quelso.attendreLigne(kEnMarche));
    const QString secours = QDir(appdata.path()).filePath(QStringLiteral("Quelso/Quelso"));
    const QStringList premieres = lignesDuJournal(secours);
    ASSERT_FALSE(premieres.isEmpty());
    EXPECT_TRUE(premieres[0].startsWith(QStringLiteral("--- demarrage ")));
    // Nothing waited in memory: no count of retained lines, anywhere.
    EXPECT_TRUE(premieres.filter(QStringLiteral("retenue(s)")).isEmpty());
    EXPECT_TRUE(quelso.journal().filter(QStringLiteral("retenue(s)")).isEmpty());
    // From the step that knows the application folder on, the log is there.
    EXPECT_FALSE(quelso.journal().filter(kEnMarche).isEmpty());
}

TEST(DemarrageDuProgramme, UneBaseEnVersion30EstMonteeHorsDuFilAvantDEtreOuverte)
{
    ProcessusQuelso quelso;
    construireBaseALaVersion(quelso.dossierApplication(), 30);
    quelso.demarrer();
    ASSERT_TRUE(quelso.attendreLigne(kEnMarche)) << qPrintable(quelso.sortie());
    const QStringList journal = quelso.journal();
    EXPECT_FALSE(journal.filter(QRegularExpression(QStringLiteral("^schema: montee 30 -> %1 faite hors du fil en \\d+ms$")
                                                       .arg(TorvDb::kVersionSchema)))
                     .isEmpty())
        << qPrintable(journal.join(QLatin1Char('\n')));
    // The step's own line shows only when it lasted over 14 ms (35 ms here,
    // a frame and the upgrade); the numbers of the later steps always show it
    // ran: each is one higher than without the upgrade. Which of them last
    // long enough to be logged depends on the machine; some always do (the
    // base waits for the secret service, the first screen is built).
    if (const auto montee = etape(journal, QStringLiteral("montee du schema (isolat)"))) {
        EXPECT_EQ(montee->numero, 6);
    }
    EXPECT_GE(etapesApresLaVersion(journal, 7), 1);
    quelso.arreter();
    EXPECT_EQ(TorvDb::versionDuFichier(quelso.dossierApplication()), TorvDb::kVersionSchema);

    // The next start finds the current version: no upgrade step.
    ProcessusQuelso suivant;
    QDir().mkpath(suivant.dossierApplication());
    ASSERT_TRUE(QFile::copy(QDir(quelso.dossierApplication()).filePath(QStringLiteral("torv.sqlite")),
                            QDir(suivant.dossierApplication()).filePath(QStringLiteral("torv.sqlite"))));
    suivant.demarrer();
    ASSERT_TRUE(suivant.attendreLigne(kEnMarche));
    EXPECT_TRUE(suivant.journal().filter(QStringLiteral("montee")).isEmpty());
    EXPECT_GE(etapesApresLaVersion(suivant.journal(), 6), 1);
}

TEST(DemarrageDuProgramme, UnEchecAuPremierRenduMontreLEcranDePanneEtLeProcessusReste)
{
    ProcessusQuelso quelso;
    quelso.poserVariable(QStringLiteral("QUELSO_TEST_INCIDENT"), QStringLiteral("echec:premier rendu"));
    quelso.demarrer();
    ASSERT_TRUE(quelso.attendreLigne(QStringLiteral("DEMARRAGE ECHOUE"))) << qPrintable(quelso.sortie());
    QThread::msleep(300);
    const QStringList journal = quelso.journal();
    const qsizetype i = journal.indexOf(
        QStringLiteral("DEMARRAGE ECHOUE a l etape \"premier rendu\" : echec provoque pour essai a l etape premier rendu"));
    ASSERT_GE(i, 0) << qPrintable(journal.join(QLatin1Char('\n')));
    // Then the frames of the program where the failure was made, at most six.
    const QStringList apres = journal.mid(i + 1);
    qsizetype images = 0;
    while (images < apres.size() && apres[images].startsWith(QStringLiteral("   ")))
        ++images;
    EXPECT_GE(images, 1);
    EXPECT_LE(images, 6);
    EXPECT_TRUE(journal.filter(kEnMarche).isEmpty());

    const auto fenetre = quelso.attendreFenetre();
    ASSERT_TRUE(fenetre.has_value());
    // The night background and, in the middle, the error icon's red, once the
    // program has drawn the screen (a busy machine may take a moment).
    const auto rougesDe = [](const QImage &image) {
        int rouges = 0;
        for (int y = image.height() / 3; y < image.height() / 2; ++y) {
            for (int x = image.width() / 2 - 30; x < image.width() / 2 + 30; ++x)
                rouges += pixelProche(image, x, y, QColor(0xFF, 0x5C, 0x5C), 20) ? 1 : 0;
        }
        return rouges;
    };
    QImage image;
    for (int essai = 0; essai < 50; ++essai) {
        image = capturerEcran(fenetre->cadre);
        if (rougesDe(image) > 20)
            break;
        QThread::msleep(100);
    }
    enregistrerCapture(image, QStringLiteral("processus_ecran_de_panne"));
    EXPECT_TRUE(pixelProche(image, 20, 20, QColor(0x0B, 0x0A, 0x0F)));
    EXPECT_GT(rougesDe(image), 20);

    // The process stays up on that screen.
    QThread::msleep(1500);
    EXPECT_TRUE(quelso.enCours());
    EXPECT_TRUE(quelso.fenetre().has_value());
}

TEST(DemarrageDuProgramme, UnEchecAvantLaFenetreMontreLEcranDePanneDansUneFenetreSimple)
{
    ProcessusQuelso quelso;
    quelso.poserVariable(QStringLiteral("QUELSO_TEST_INCIDENT"), QStringLiteral("echec:fenetre"));
    quelso.demarrer();
    ASSERT_TRUE(quelso.attendreLigne(QStringLiteral("DEMARRAGE ECHOUE a l etape \"fenetre\" : ")));
    const auto fenetre = quelso.attendreFenetre();
    ASSERT_TRUE(fenetre.has_value());
    EXPECT_EQ(fenetre->titre, QStringLiteral("Quelso"));
    EXPECT_EQ(fenetre->cadre, QRect(centreDeLEcran({1180, 740}), QSize(1180, 740)));
    EXPECT_EQ(fenetre->decorations, std::optional<bool>(false));
    EXPECT_TRUE(quelso.enCours());
}

TEST(DemarrageDuProgramme, BloqueALOuvertureDeLaBaseLeChienDeGardeSortAvecLeCode3)
{
    ProcessusQuelso quelso;
    quelso.poserVariable(QStringLiteral("QUELSO_TEST_INCIDENT"), QStringLiteral("blocage:ouverture de la base"));
    quelso.demarrer();
    // The step blocks the interface thread for 45 s; the watchdog ends it at 40 s.
    const auto code = quelso.attendreLaFin(44000);
    ASSERT_TRUE(code.has_value()) << "still running after 44 s";
    EXPECT_EQ(*code, 3);
    const QStringList journal = quelso.journal();
    ASSERT_FALSE(journal.isEmpty());
    EXPECT_EQ(journal.last(), QStringLiteral("DEMARRAGE BLOQUE a l etape \"ouverture de la base\" - arret force"));
}

TEST(DemarrageDuProgramme, LaFenetreReprendLesBornesSauveesOuLesIgnoreQuandEllesSontInvalides)
{
    struct Cas {
        QByteArray fichier;
        QRect attendu;
    };
    const Cas cas[] = {
        {R"({"w":1300,"h":800,"x":40,"y":30,"max":false})", QRect(40, 30, 1300, 800)},
        {R"({"w":"1200"})", QRect(centreDeLEcran({1180, 740}), QSize(1180, 740))},
        {R"({"w":1000,"h":700,"x":60,"y":20})", QRect(60, 20, 1180, 740)},
    };
    for (const auto &c : cas) {
        ProcessusQuelso quelso;
        ecrire(QDir(quelso.dossierApplication()).filePath(QStringLiteral("fenetre.json")), c.fichier);
        quelso.demarrer();
        ASSERT_TRUE(quelso.attendreLigne(kEnMarche)) << c.fichier.constData();
        const auto fenetre = quelso.attendreFenetre();
        ASSERT_TRUE(fenetre.has_value()) << c.fichier.constData();
        EXPECT_EQ(fenetre->cadre, c.attendu) << c.fichier.constData();
    }
}

TEST(DemarrageDuProgramme, LeFichierDesBornesDisparuEstRefaitDepuisLaBaseEtServiraAuProchainDemarrage)
{
    ProcessusQuelso quelso;
    const QString copie = QString::fromLatin1(R"({"w":1250.0,"h":780.0,"x":15.0,"y":10.0,"max":false})");
    {
        auto db = TorvDb::open(quelso.dossierApplication());
        db->setKv(QStringLiteral("window_bounds"), copie);
    }
    const QString fichier = QDir(quelso.dossierApplication()).filePath(QStringLiteral("fenetre.json"));
    ASSERT_FALSE(QFile::exists(fichier));
    quelso.demarrer();
    ASSERT_TRUE(quelso.attendreLigne(kEnMarche));
    // This run opened with the defaults (the file was not there yet)…
    const auto fenetre = quelso.attendreFenetre();
    ASSERT_TRUE(fenetre.has_value());
    EXPECT_EQ(fenetre->cadre.size(), QSize(1180, 740));
    // …and wrote the file back for the next one.
    QFile f(fichier);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), copie);
}
