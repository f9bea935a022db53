// labels: unit
// The pieces of start-up that need no window: the step marker and its 14 ms
// rule, the watchdog on its own thread, the last-chance log, stack traces in
// the log, the bounds text, the brand's minimum time and the lines about the
// screen.
#include "app/demarrage.h"
#include "core/erreur.h"
#include "core/journal.h"
#include "support/journal_de_test.h"
#include "support/surveillance_factice.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace quelso;
using namespace quelso::test;
using namespace std::chrono_literals;
using ::testing::ElementsAre;

namespace {

// Logs what `travail` logs into `dossier`, from a fresh log context.
void journaliserDans(const QString &dossier, const std::function<void()> &travail)
{
    // The log is installed inside the fresh context and before `travail` runs, so its lines go to
    // `dossier` and nothing installed by another test is reused.
    dansUnContexteNeuf([&] {
        installerJournal(dossier);
        travail();
    });
}

} // namespace

// ---- the step marker -----------------------------------------------------------

TEST(SuiviDesEtapes, JournaliseLesEtapesDePlusDe14msAvecLeurNumero)
{
    QTemporaryDir dossier;
    journaliserDans(dossier.path(), [] {
        // Time moves by `avancerMs` alone, so the durations in the expected lines are exact and
        // the test does not wait.
        HorlogeFactice horloge;
        SuiviDesEtapes suivi;
        EXPECT_EQ(suivi.etapeCourante(), kAvantLaPremiereEtape);
        horloge.avancerMs(500); // before the first step: never logged
        suivi.pas(QStringLiteral("dossiers de l application"));
        // Exactly 14 ms is not logged and 15 ms is: the limit is strict.
        horloge.avancerMs(14);
        suivi.pas(QStringLiteral("fenetre"));
        horloge.avancerMs(15);
        suivi.pas(QStringLiteral("ecran de lancement"));
        horloge.avancerMs(1234);
        suivi.pas(QStringLiteral("moteur video"));
        EXPECT_EQ(suivi.etapeCourante(), QStringLiteral("moteur video"));
        EXPECT_EQ(suivi.etapesCommencees(), 4);
        // The last step is never closed, so never logged.
        horloge.avancerMs(100);
    });
    // The unlogged first step still took number 01, so the first line in the file carries 02. A
    // number tells the rank of the step, not the rank of the line.
    EXPECT_THAT(lignesDuJournal(dossier.path()),
                ElementsAre(QStringLiteral("demarrage: 02 fenetre 15ms"),
                            QStringLiteral("demarrage: 03 ecran de lancement 1234ms")));
}

// Two digits are a minimum width and not a limit: 7 becomes "07", while 123 keeps its three
// digits.
TEST(SuiviDesEtapes, NumeroteSurDeuxChiffresAuMoins)
{
    EXPECT_EQ(d2(0), QStringLiteral("00"));
    EXPECT_EQ(d2(7), QStringLiteral("07"));
    EXPECT_EQ(d2(12), QStringLiteral("12"));
    EXPECT_EQ(d2(123), QStringLiteral("123"));
}

// ---- the watchdog ----------------------------------------------------------------

TEST(ChienDeGarde, ArreteLeProcessusEnNommantLEtapeEtJournaliseDansLeDossierDuFil)
{
    QTemporaryDir dossier;
    // The watchdog logs from its own thread, so the directory is published for it rather than
    // installed here. It is withdrawn after the block, otherwise the next tests would start with a
    // directory already published.
    publierDossierDuJournal(dossier.path());
    SurveillanceFactice surveillance(QStringLiteral("ouverture de la base"));
    {
        // The delay is 50 ms and the loop waits up to 200 x 10 ms = 2 s, leaving early once the
        // code is no longer -1. The inner block destroys the watchdog before the results are read.
        ChienDeGarde chien(surveillance, 50ms);
        for (int i = 0; i < 200 && surveillance.code == -1; ++i)
            std::this_thread::sleep_for(10ms);
    }
    publierDossierDuJournal(std::nullopt);
    // The fake records the exit code instead of ending the process; -1 is what it holds as long as
    // the watchdog has not fired.
    EXPECT_EQ(surveillance.code, 3);
    EXPECT_NE(surveillance.filDeLaFin.load(), std::this_thread::get_id()); // its own thread, not the blocked one
    EXPECT_THAT(lignesDuJournal(dossier.path()),
                ElementsAre(QStringLiteral("DEMARRAGE BLOQUE a l etape \"ouverture de la base\" - arret force")));
}

TEST(ChienDeGarde, AnnuleAvantLeDelaiNeFaitRien)
{
    SurveillanceFactice surveillance;
    {
        ChienDeGarde chien(surveillance, 100ms);
        chien.annuler();
        // Twice the delay, so a watchdog that ignored the cancellation would have fired by the
        // time the code is read.
        std::this_thread::sleep_for(200ms);
    }
    EXPECT_EQ(surveillance.code, -1);
    // The program's own delay is checked as a constant, since the tests pass much shorter ones.
    EXPECT_EQ(ChienDeGarde::kDelai, 40s);
}

TEST(ChienDeGarde, SansJournalInstalleLaDerniereChanceLInstalleDansLeDossierDeLaPlateforme)
{
    QTemporaryDir dossier;
    // With no directory published, the remaining way to a log file is the directory that the
    // surveillance gives as the platform's.
    publierDossierDuJournal(std::nullopt);
    SurveillanceFactice surveillance(QStringLiteral("fenetre"), dossier.path());
    {
        ChienDeGarde chien(surveillance, 20ms);
        for (int i = 0; i < 300 && surveillance.code == -1; ++i)
            std::this_thread::sleep_for(10ms);
    }
    // The blocked step is logged before a file exists, so it is held back and written once the
    // last chance installs the log. That is why it comes first, followed by the line that counts
    // it: one held, none lost.
    EXPECT_THAT(lignesDuJournal(dossier.path()),
                ElementsAre(QStringLiteral("DEMARRAGE BLOQUE a l etape \"fenetre\" - arret force"),
                            QStringLiteral("journal: 1 ligne(s) retenue(s) avant installation (0 perdue(s))")));
}

TEST(DerniereChance, UnDossierQuiNeVientPasOuUnJournalDejaInstalleNeChangentRien)
{
    QTemporaryDir dossier;
    dansUnContexteNeuf([&] {
        // Logged with no file installed, this line has to survive the failed attempts below; it is
        // looked for at the head of the file at the end.
        torvJournal(QStringLiteral("en attente"));
        // The lookup needs 500 ms and is given 50 ms, so its answer comes too late and its
        // directory is not used.
        derniereChanceJournal(
            [] {
                std::this_thread::sleep_for(500ms);
                return std::optional<QString>(QStringLiteral("/nulle/part"));
            },
            50ms);
        EXPECT_FALSE(cheminJournal().has_value());
        // An answer in time but without a directory leaves the log uninstalled too, and a later
        // attempt can still succeed.
        derniereChanceJournal([] { return std::optional<QString>(); }, 1s);
        EXPECT_FALSE(cheminJournal().has_value());
        derniereChanceJournal([&] { return std::optional<QString>(dossier.path()); }, 1s);
        EXPECT_TRUE(cheminJournal().has_value());
        // Once a log is installed, a further last chance changes nothing: the path stays in the
        // first directory and "/ailleurs" is ignored.
        derniereChanceJournal([] { return std::optional<QString>(QStringLiteral("/ailleurs")); }, 1s);
        EXPECT_EQ(*cheminJournal(), QDir(dossier.path()).filePath(QStringLiteral("quelso.log")));
    });
    EXPECT_EQ(lignesDuJournal(dossier.path()).first(), QStringLiteral("en attente"));
}

// ---- stack traces ------------------------------------------------------------------

TEST(JournaliserPile, GardeAuPlusSixImagesDuProgramme)
{
    const QString m = marqueurDuProgramme();
    QStringList trace;
    // Each round adds a Qt frame and a program frame, 18 in all with nine from the program.
    // Filtering has to come before the limit of six, or half of the six would be Qt's.
    for (int i = 0; i < 9; ++i)
        trace << QStringLiteral("libQt6Core.so.6 +0x%1").arg(i) << m + QStringLiteral(" +0x%1").arg(i);
    // A blank line among the frames must be neither printed nor counted.
    trace.insert(3, QStringLiteral("   "));
    QTemporaryDir dossier;
    journaliserDans(dossier.path(), [&] { journaliserPile(trace.join(QLatin1Char('\n'))); });
    QStringList attendu;
    // The first six program frames are kept in trace order, +0x0 to +0x5, each indented by three
    // spaces.
    for (int i = 0; i < 6; ++i)
        attendu << QStringLiteral("   ") + m + QStringLiteral(" +0x%1").arg(i);
    EXPECT_EQ(lignesDuJournal(dossier.path()), attendu);
}

TEST(JournaliserPile, SansImageDuProgrammeDonneLaPileBrute)
{
    // No frame here carries the program's marker, so a heading says so and the raw frames follow.
    // The empty line is dropped and the same limit of six applies: +0x7 is cut.
    const QString trace = QStringLiteral("libc.so.6 +0x1\n\nlibc.so.6 +0x2\nlibc.so.6 +0x3\nlibc.so.6 +0x4\n"
                                         "libc.so.6 +0x5\nlibc.so.6 +0x6\nlibc.so.6 +0x7");
    QTemporaryDir dossier;
    journaliserDans(dossier.path(), [&] {
        journaliserPile(trace);
        // An absent trace and one made of white space log nothing, not even the heading.
        journaliserPile(std::nullopt);
        journaliserPile(QStringLiteral(" \n\t\n"));
    });
    EXPECT_THAT(lignesDuJournal(dossier.path()),
                ElementsAre(QStringLiteral("   (aucune image ") + marqueurDuProgramme() + QStringLiteral(" - pile brute)"),
                            QStringLiteral("   libc.so.6 +0x1"), QStringLiteral("   libc.so.6 +0x2"),
                            QStringLiteral("   libc.so.6 +0x3"), QStringLiteral("   libc.so.6 +0x4"),
                            QStringLiteral("   libc.so.6 +0x5"), QStringLiteral("   libc.so.6 +0x6")));
}

namespace {
// Kept out of line so that the throw happens in a frame of its own inside the program.
[[gnu::noinline]] void echouerIci() { throw ErreurEtat(QStringLiteral("rate")); }
} // namespace

// The stack is read from the caught error, after unwinding, so it has to be recorded when the
// error is made. A plain `std::runtime_error` carries none and gives no value.
TEST(JournaliserPile, UneErreurDuProgrammePorteLaPileOuElleEstNee)
{
    try {
        echouerIci();
        FAIL();
    } catch (const std::exception &e) {
        const auto pile = pileDeLErreur(e);
        ASSERT_TRUE(pile.has_value());
        // The innermost frames are the program's own, where the failure was made.
        EXPECT_TRUE(pile->split(QLatin1Char('\n')).first().startsWith(marqueurDuProgramme() + QStringLiteral(" +0x")))
            << qPrintable(*pile);
    }
    EXPECT_FALSE(pileDeLErreur(std::runtime_error("hors du programme")).has_value());
}

// ---- small texts -------------------------------------------------------------------

TEST(Demarrage, LigneDeDemarrageEtDossierDeSecours)
{
    // Month and day are padded to two digits: 7 March gives "2024-03-07".
    EXPECT_EQ(ligneDeDemarrage(QDate(2024, 3, 7)), QStringLiteral("--- demarrage 2024-03-07 v1.44.2+73"));
    EXPECT_EQ(ligneDeDemarrage(QDate(2025, 11, 30)), QStringLiteral("--- demarrage 2025-11-30 v1.44.2+73"));

    // The environment belongs to the whole process, so the value is put back at the end for the
    // tests that follow.
    const QByteArray avant = qgetenv("APPDATA");
    // An empty variable counts as an absent one: both give no fallback directory, rather than a
    // path built on nothing.
    qputenv("APPDATA", "");
    EXPECT_FALSE(dossierJournalDeSecours().has_value());
    qunsetenv("APPDATA");
    EXPECT_FALSE(dossierJournalDeSecours().has_value());
    qputenv("APPDATA", "/home/u/AppData/Roaming");
    EXPECT_EQ(dossierJournalDeSecours(), QStringLiteral("/home/u/AppData/Roaming/Quelso/Quelso"));
    // A null array means the variable was not set, which differs from set but empty, so it is
    // unset again instead of being written as empty.
    if (avant.isNull())
        qunsetenv("APPDATA");
    else
        qputenv("APPDATA", avant);
}

TEST(Demarrage, AttenteDeMarque)
{
    // The wait is what remains of 900 ms: 300 already elapsed leaves 600, 899 leaves 1. From 900
    // on it is 0 and does not go negative. With false as second argument there is no wait, even
    // after 300 ms.
    EXPECT_EQ(attenteDeMarque(300, true), 600);
    EXPECT_EQ(attenteDeMarque(0, true), 900);
    EXPECT_EQ(attenteDeMarque(899, true), 1);
    EXPECT_EQ(attenteDeMarque(900, true), 0);
    EXPECT_EQ(attenteDeMarque(5000, true), 0);
    EXPECT_EQ(attenteDeMarque(300, false), 0);
}

TEST(Demarrage, NoteDeMiseAJourSelonLaLangueDeLaPlateforme)
{
    // French is the fallback: "de" and an empty language read as "fr" does.
    EXPECT_EQ(texteMiseAJourBase(QStringLiteral("fr")), QStringLiteral("Mise à jour de la base…"));
    EXPECT_EQ(texteMiseAJourBase(QStringLiteral("en")), QStringLiteral("Updating the database…"));
    EXPECT_EQ(texteMiseAJourBase(QStringLiteral("de")), QStringLiteral("Mise à jour de la base…"));
    EXPECT_EQ(texteMiseAJourBase(QString()), QStringLiteral("Mise à jour de la base…"));
}

TEST(Demarrage, LignesDeLEcran)
{
    EXPECT_THAT(lignesDeLEcran(std::nullopt, 1, 1, false),
                ElementsAre(QStringLiteral("ecran: aucune vue (mode sans interface)")));
    // The logical size is the physical one divided by the dpr: 2560 / 2 = 1280 and 1600 / 2 = 800.
    // In both cases k equals the logical width over 960: 1280 / 960 = 1.333 and 800 / 960 = 0.833.
    EXPECT_THAT(lignesDeLEcran(QSizeF(2560, 1600), 2, 1, false),
                ElementsAre(QStringLiteral("ecran: physique 2560x1600 px - dpr 2.000 - logique 1280.0x800.0 points - "
                                           "texte systeme x1.00 - estTelevision=false"),
                            QStringLiteral("ecran: loi d echelle k=1.333 si salon, 1,000 sinon")));
    // A television may scale below 1; a dpr of 0 keeps the physical size.
    EXPECT_THAT(lignesDeLEcran(QSizeF(800, 450), 0, 1.3, true),
                ElementsAre(QStringLiteral("ecran: physique 800x450 px - dpr 0.000 - logique 800.0x450.0 points - "
                                           "texte systeme x1.30 - estTelevision=true"),
                            QStringLiteral("ecran: loi d echelle k=0.833 si salon, 1,000 sinon")));
}

// ---- window bounds -------------------------------------------------------------------

TEST(Bornes, LectureDesTextes)
{
    // No value in `attendu` means the whole text is refused, which is not the same as a text that
    // is accepted and falls back to the default bounds.
    struct Cas {
        const char *texte;
        std::optional<BornesSauvees> attendu;
    };
    const QSize defaut = kTailleParDefaut;
    // A size, position or text of the wrong kind has different effects. A non-numeric w or x
    // refuses everything, while a non-boolean max just reads as false. A size out of range gives
    // the whole default size, so 10001 wide also loses its height of 800, but a valid position is
    // kept. A position needs both x and y, and is dropped alone at x -4000 or y -2000; -3999 and
    // -1999 still pass.
    const Cas cas[] = {
        {R"({"w":1300,"h":800,"x":40,"y":30,"max":false})", BornesSauvees{{1300, 800}, QPoint(40, 30), false}},
        {R"({"w":1300.0,"h":800.0,"x":-3999,"y":-1999,"max":true})",
         BornesSauvees{{1300, 800}, QPoint(-3999, -1999), true}},
        {R"({"w":"1200"})", std::nullopt},
        {R"({"w":1200,"x":"40","y":30})", std::nullopt},
        {R"({"w":1000,"h":700,"x":10,"y":20})", BornesSauvees{defaut, QPoint(10, 20), false}},
        {R"({"w":10001,"h":800})", BornesSauvees{defaut, std::nullopt, false}},
        {R"({"w":1024,"h":640})", BornesSauvees{{1024, 640}, std::nullopt, false}},
        {R"({"w":1300,"h":639})", BornesSauvees{defaut, std::nullopt, false}},
        {R"({"h":900})", BornesSauvees{{1180, 900}, std::nullopt, false}},
        {R"({"x":-4000,"y":30})", BornesSauvees{defaut, std::nullopt, false}},
        {R"({"x":0,"y":-2000})", BornesSauvees{defaut, std::nullopt, false}},
        {R"({"x":100})", BornesSauvees{defaut, std::nullopt, false}},
        {R"({"max":"true"})", BornesSauvees{defaut, std::nullopt, false}},
        {R"({"max":1})", BornesSauvees{defaut, std::nullopt, false}},
        {R"({})", BornesSauvees{defaut, std::nullopt, false}},
        {R"({"w":null})", std::nullopt},
        {R"([1300,800])", std::nullopt},
        {R"(1300)", std::nullopt},
        {R"({"w":1300,)", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cas)
        EXPECT_EQ(lireBornes(QString::fromUtf8(c.texte)), c.attendu) << c.texte;
}

TEST(Bornes, TexteEcritRelu)
{
    const QString texte = texteDesBornes(1300, 800, 40, -5.5, false);
    EXPECT_EQ(texte, QString::fromLatin1(R"({"w":1300.0,"h":800.0,"x":40.0,"y":-5.5,"max":false})"));
    // Positions are whole numbers once read: the -5.5 that was written comes back as -6, so
    // writing and reading again is not exact for fractions.
    EXPECT_EQ(lireBornes(texte), (BornesSauvees{{1300, 800}, QPoint(40, -6), false}));
    EXPECT_EQ(texteDesBornes(1920, 1080, 0, 0, true), QString::fromLatin1(R"({"w":1920.0,"h":1080.0,"x":0.0,"y":0.0,"max":true})"));
}
