// labels: unit
#include "core/journal.h"
#include "core/journal_masque.h"
#include "core/resume_journal.h"
#include "support/journal_de_test.h"

#include <QTemporaryDir>

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace quelso;

namespace {

// Feeds log lines to ResumeJournal and checks the counters, the worst values and the verdict drawn
// from them, then the lines kept for the last run. The counters cover the whole input, while
// lignesDeLaSession starts at the last start marker. Lines are kept as written and masked when
// lignesMasquees is asked for a page. The last test goes through real files, where an unreadable
// one gives an empty summary. This helper uses a default MasqueJournal, with no hosts or secrets
// given to it.
ResumeJournal lire(const QStringList &lignes)
{
    return ResumeJournal::lire(lignes, MasqueJournal());
}

TEST(ResumeJournal, CompteursParLigne)
{
    // nom names the failing case through SCOPED_TRACE, verifier checks the fields that the case is
    // about, and verdict is compared for each case in the loop.
    struct Cas {
        const char *nom;
        QStringList lignes;
        std::function<void(const ResumeJournal &)> verifier;
        VerdictDiagnostic verdict;
    };
    const std::vector<Cas> cas = {
        {"gel juste sous la veille", {"10:00:00.000 GEL interface 299999ms"},
         [](const ResumeJournal &r) {
             // The limit is 300000 ms: 299999 still counts as a freeze, while 300000 in the next
             // case is set aside as sleep.
             EXPECT_EQ(r.nombreGels, 1);
             EXPECT_EQ(r.pireGelMs, 299999);
             EXPECT_EQ(r.nombreEcartes, 0);
         },
         VerdictDiagnostic::gels},
        {"gel d'une veille", {"GEL interface 300000ms", "veille: 12s"},
         [](const ResumeJournal &r) {
             EXPECT_EQ(r.nombreGels, 0);
             EXPECT_EQ(r.nombreEcartes, 2);
         },
         VerdictDiagnostic::rienASignaler},
        {"image lente au dessin", {"IMAGE LENTE construction 12ms dessin 30ms"},
         [](const ResumeJournal &r) {
             EXPECT_EQ(r.nombreImagesLentes, 1);
             // Drawing took 30 ms against 12 for building, so the slow frame is also counted as a
             // drawing one.
             EXPECT_EQ(r.nombreImagesDessin, 1);
         },
         VerdictDiagnostic::saccades},
        {"image lente horodatee", {"IMAGE LENTE ~10:00:01.250 C40 D5", "IMAGE LENTE 10:00:01.250 C4 D50"},
         [](const ResumeJournal &r) {
             EXPECT_EQ(r.nombreImagesLentes, 2);
             // Only the second line has a D value above its C value, so one of the two counts as
             // drawing.
             EXPECT_EQ(r.nombreImagesDessin, 1);
         },
         VerdictDiagnostic::saccades},
        {"image hors mesure mise a part, sans lecture lente",
         {"IMAGE LENTE construction 10000ms dessin 3ms LENT lecture 900ms"},
         [](const ResumeJournal &r) {
             EXPECT_EQ(r.nombreImagesLentes, 0);
             EXPECT_EQ(r.nombreEcartes, 1);
             // A line set aside is dropped whole, so its 900 ms read is not counted either.
             EXPECT_EQ(r.nombreLecturesLentes, 0);
         },
         VerdictDiagnostic::rienASignaler},
        {"lectures lentes et leur nature",
         {"LENT lecture 249ms", "LENT ecriture 250ms", "LENT lecture 260ms (fil)", "LENT ecriture 255ms"},
         [](const ResumeJournal &r) {
             // The limit is 250 ms and includes it, so 249 is left out. The nature comes from the
             // worst one, 260, not from the last line.
             EXPECT_EQ(r.nombreLecturesLentes, 3);
             EXPECT_EQ(r.pireLectureMs, 260);
             EXPECT_EQ(r.natureLectureLente, QString("lecture"));
         },
         VerdictDiagnostic::saccades},
        {"abandon et echec sur une ligne", {"LECTURE ABANDON apres ECHEC du flux"},
         [](const ResumeJournal &r) {
             EXPECT_EQ(r.nombreAbandons, 1);
             EXPECT_EQ(r.nombreEchecs, 1);
             EXPECT_EQ(r.nombrePannes, 0);
         },
         VerdictDiagnostic::saccades},
        {"une panne seule ne leve pas le verdict", {"LECTURE panne en fin code 4"},
         [](const ResumeJournal &r) { EXPECT_EQ(r.nombrePannes, 1); }, VerdictDiagnostic::rienASignaler},
        {"mesures de defilement", {"defilement: /movies 12 images (0,42/image)", "defilement: x (1.5/image)"},
         [](const ResumeJournal &r) {
             EXPECT_EQ(r.nombreDefilements, 2);
             // Both decimal signs are read, 0,42 as well as 1.5, and the larger is kept.
             EXPECT_DOUBLE_EQ(r.pireDefilement, 1.5);
         },
         VerdictDiagnostic::saccades},
        {"nombre trop long pour 64 bits: resume vide",
         {"--- demarrage", "GEL interface 12ms", "LENT lecture 99999999999999999999ms"},
         [](const ResumeJournal &r) {
             // One number that does not fit empties the whole summary, so the valid freeze line
             // before it is lost too.
             EXPECT_EQ(r.lignes, 0);
             EXPECT_EQ(r.nombreGels, 0);
             EXPECT_TRUE(r.lignesDeLaSession.isEmpty());
         },
         VerdictDiagnostic::rienASignaler},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        const ResumeJournal r = lire(c.lignes);
        c.verifier(r);
        EXPECT_EQ(verdictDiagnostic(r), c.verdict);
    }
}

// Every line of the last run, masked a page at a time.
QStringList toutes(const ResumeJournal &r) { return r.lignesMasquees(0, r.lignesDeLaSession.size()); }

TEST(ResumeJournal, SessionsEtFenetre)
{
    // Without a start marker the whole file is the run.
    const ResumeJournal sans = lire({"a", "b", "c"});
    EXPECT_EQ(sans.demarrages, 0);
    EXPECT_EQ(sans.lignesSession, 3);
    EXPECT_EQ(toutes(sans), QStringList({"a", "b", "c"}));

    // Two runs: counters cover the file, the window the last run.
    QStringList deux{"--- demarrage 2026-01-01 v1", "GEL interface 40ms", "--- demarrage 2026-01-02 v1", "x"};
    const ResumeJournal r = lire(deux);
    EXPECT_EQ(r.demarrages, 2);
    EXPECT_EQ(r.lignes, 4);
    EXPECT_EQ(r.lignesSession, 2);
    // The freeze belongs to the first run, yet it is counted; the window holds just the two lines
    // from the second marker on.
    EXPECT_EQ(r.nombreGels, 1);
    EXPECT_EQ(toutes(r), QStringList({"--- demarrage 2026-01-02 v1", "x"}));

    // A run of 300 lines keeps every one, down to its start marker; a page
    // asked past either end holds what there is.
    QStringList longue{"--- demarrage"};
    for (int i = 2; i <= 300; ++i)
        longue << QStringLiteral("ligne %1").arg(i);
    const ResumeJournal l = lire(QStringList{"avant"} + longue);
    // The line before the marker is no part of the run, hence 300 and not 301.
    EXPECT_EQ(l.lignesSession, 300);
    ASSERT_EQ(l.lignesDeLaSession.size(), 300);
    EXPECT_EQ(l.lignesMasquees(0, 2), QStringList({"--- demarrage", "ligne 2"}));
    EXPECT_EQ(l.lignesMasquees(288, 12).size(), 12);
    EXPECT_EQ(l.lignesMasquees(288, 12).last(), "ligne 300");
    EXPECT_EQ(l.lignesMasquees(298, 12), QStringList({"ligne 299", "ligne 300"}));
    EXPECT_TRUE(l.lignesMasquees(300, 12).isEmpty());
    EXPECT_EQ(l.lignesMasquees(-3, 4), QStringList({"--- demarrage"}));
}

TEST(ResumeJournal, SecretsMasquesDansLaFenetreSeulement)
{
    const MasqueJournal masque({"panel.example", "tom"}, {"abc", "bob", "4321"});
    const QStringList lignes{
        "--- demarrage",
        "import panel.example user bob mot abc",
        "GET http://panel.example:8080/get.php?username=bob&password=abc",
        "code 4321 pour « Bob »; 43210 reste",
        "http://h/p",
    };
    const ResumeJournal resume = ResumeJournal::lire(lignes, masque);
    // The lines as written stay in the summary: only what is shown is masked.
    EXPECT_EQ(resume.lignesDeLaSession, lignes);
    const QStringList m = toutes(resume);
    ASSERT_EQ(m.size(), 5);
    const QString hote = MasqueJournal::jeton("hote", "panel.example");
    EXPECT_TRUE(m[1].contains(hote)) << m[1].toStdString();
    EXPECT_TRUE(m[1].contains("<masque>"));
    // Port, path and query go, with the user name and password in them; the scheme and a host
    // token stay.
    EXPECT_TRUE(m[2].startsWith("GET http://" + hote + "/…")) << m[2].toStdString();
    // The host h is not in the mask's lists: a host in a URL is replaced all the same.
    EXPECT_EQ(m[4], "http://" + MasqueJournal::jeton("hote", "h") + "/…");
    for (const QString &l : m) {
        SCOPED_TRACE(l.toStdString());
        // The spaces keep the search to the word alone: 43210 may stay in the text, 4321 may not.
        for (const char *secret : {"panel.example", " bob", " abc", "4321 "})
            EXPECT_FALSE(l.contains(QString::fromLatin1(secret)));
    }
}

TEST(ResumeJournal, FichierReelDuJournal)
{
    QTemporaryDir tmp;
    const auto chemin_ = [&](const char *nom) { return QDir(tmp.path()).filePath(QString::fromLatin1(nom)); };
    // Absent path, missing file, bad UTF-8: the empty summary.
    EXPECT_EQ(ResumeJournal::lignesDuFichier(std::nullopt), std::nullopt);
    EXPECT_EQ(ResumeJournal::lignesDuFichier(chemin_("absent.log")), std::nullopt);
    {
        QFile f(chemin_("casse.log"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 0xC3 opens a two-byte sequence that 0x28 cannot continue, so the file is refused whole,
        // freeze line included.
        f.write("--- demarrage\nGEL interface 50ms \xC3\x28\n");
    }
    EXPECT_EQ(ResumeJournal::lignesDuFichier(chemin_("casse.log")), std::nullopt);
    EXPECT_EQ(ResumeJournal::lireFichier(chemin_("casse.log"), MasqueJournal()).nombreGels, 0);

    // The program's own log, written by its writer.
    std::optional<QString> chemin;
    test::dansUnContexteNeuf([&] {
        installerJournal(tmp.path());
        torvJournal("--- demarrage 2026-12-15 v1.44.2+73");
        torvJournal("GEL interface 1200ms");
        torvJournal("LENT ecriture 400ms");
        torvJournal(QString::fromUtf8("réseau « Île » prêt"));
        // Asked for while the log is still installed in tmp, before the call that removes it.
        chemin = cheminJournal();
        installerJournal(std::nullopt);
    });
    ASSERT_TRUE(chemin.has_value());
    const ResumeJournal r = ResumeJournal::lireFichier(chemin, MasqueJournal());
    EXPECT_GE(r.demarrages, 1);
    EXPECT_EQ(r.nombreGels, 1);
    EXPECT_EQ(r.pireGelMs, 1200);
    EXPECT_EQ(r.natureLectureLente, QString("ecriture"));
    ASSERT_FALSE(r.lignesDeLaSession.isEmpty());
    // Even a mask without secrets hides the name between quotation marks.
    EXPECT_FALSE(toutes(r).join('\n').contains(u"Île"));
}

} // namespace
