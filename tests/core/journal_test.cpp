// labels: unit
// The diagnostic log: line shape, the waiting buffer, rotation, lost lines,
// forced writes, timing helpers, and whole lines from concurrent writers.
#include "core/journal.h"
#include "support/journal_de_test.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

using namespace quelso;
using namespace quelso::test;

namespace {

// Fills the file with exactly that many bytes and no newline, replacing what was there. A failed
// ASSERT leaves only this helper, not the calling test, and needs it to return void.
void ecrireFichier(const QString &chemin, qint64 taille, char octet = 'x')
{
    QFile f(chemin);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(taille, octet));
}

// A missing file gives 0, the same as an empty one, so the tests compare with sizes above zero.
qint64 taille(const QString &chemin) { return QFileInfo(chemin).size(); }

class Journal : public DossierTemporaire {
protected:
    // The path is put together here, apart from the journal's own code, so a change of file name
    // or folder there breaks the tests.
    QString log() const { return chemin(QStringLiteral("quelso.log")); }
};

} // namespace

TEST_F(Journal, UneLigneEstLHeureLocaleUnBlancEtLeTexte)
{
    dansUnContexteNeuf([&] {
        // Hour 9, minute 5, second 3 and millisecond 7 each need padding: the expected stamp is
        // 09:05:03.007.
        HorlogeMuraleFactice murale(QDateTime(QDate(2024, 3, 1), QTime(9, 5, 3, 7)));
        installerJournal(chemin());
        torvJournal(QStringLiteral("base: ouverte"));
        murale.poser(QDateTime(QDate(2024, 3, 1), QTime(23, 59, 59, 999)));
        torvJournal(QStringLiteral("schema: rien a faire"));
        EXPECT_EQ(cheminJournal(), log());
    });
    // The raw reader keeps the time stamps; lignesDuJournal, used by other tests, gives the text
    // without them.
    EXPECT_EQ(lignesBrutesDuJournal(chemin()),
              (QStringList{QStringLiteral("09:05:03.007 base: ouverte"),
                           QStringLiteral("23:59:59.999 schema: rien a faire")}));
    // The list of lines cannot show whether the last one was closed. Without that newline the next
    // append would continue the same line.
    QFile f(log());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().endsWith("faire\n"));
}

TEST_F(Journal, LesLignesEnAttenteGardentLeurHeureEtLaPlusAncienneCedeAuDelaDe400)
{
    dansUnContexteNeuf([&] {
        HorlogeMuraleFactice murale(QDateTime(QDate(2024, 3, 1), QTime(8, 0, 0, 0)));
        EXPECT_FALSE(cheminJournal().has_value());
        // One line more than the buffer holds: when i reaches 400, "ligne 0" is dropped and
        // counted as lost, which leaves 1 to 400.
        for (int i = 0; i < 401; ++i)
            torvJournal(QStringLiteral("ligne ") + QString::number(i));
        // The clock moves before the installation, so a stamp taken at writing time would read
        // 10:00. The kept lines must still say 08:00, and only the summary line carries the new
        // hour.
        murale.poser(QDateTime(QDate(2024, 3, 1), QTime(10, 0, 0, 0)));
        installerJournal(chemin());
        EXPECT_EQ(rapportDInstallation().retenuesAvantInstallation, 400);
        EXPECT_EQ(rapportDInstallation().perduesAvantInstallation, 1);
    });
    const QStringList lignes = lignesBrutesDuJournal(chemin());
    // The 401 lines are the 400 kept ones plus the summary, not the 401 that were logged. Index 0
    // is "ligne 1", index 399 is "ligne 400", and the summary comes last.
    ASSERT_EQ(lignes.size(), 401);
    EXPECT_EQ(lignes.first(), QStringLiteral("08:00:00.000 ligne 1"));
    EXPECT_EQ(lignes.at(399), QStringLiteral("08:00:00.000 ligne 400"));
    EXPECT_EQ(lignes.last(),
              QStringLiteral("10:00:00.000 journal: 400 ligne(s) retenue(s) avant installation (1 perdue(s))"));
}

TEST_F(Journal, UneInstallationSansLigneEnAttenteNEcritRienEtGardeLeRapport)
{
    dansUnContexteNeuf([&] {
        torvJournal(QStringLiteral("avant"));
        installerJournal(chemin(QStringLiteral("a")));
        EXPECT_EQ(rapportDInstallation().retenuesAvantInstallation, 1);
        // Nothing waits any more, so this switch of folder must leave the report at 1 kept line
        // and write no summary into "b".
        installerJournal(chemin(QStringLiteral("b")));
        torvJournal(QStringLiteral("apres"));
        EXPECT_EQ(rapportDInstallation().retenuesAvantInstallation, 1);
        EXPECT_EQ(rapportDInstallation().perduesAvantInstallation, 0);
        // Uninstalled again: lines wait in memory.
        installerJournal(std::nullopt);
        EXPECT_FALSE(cheminJournal().has_value());
        torvJournal(QStringLiteral("en attente"));
    });
    // An exact comparison: it rules out a summary line, the earlier "avant", and "en attente",
    // which was logged after the uninstall.
    EXPECT_EQ(lignesDuJournal(chemin(QStringLiteral("b"))), QStringList{QStringLiteral("apres")});
}

TEST_F(Journal, UneInstallationQuiNePeutEcrireLaPremiereLigneGardeLAttente)
{
    // A folder that cannot be made (a file stands where it should be).
    ecrireFichier(chemin(QStringLiteral("bouche")), 1);
    dansUnContexteNeuf([&] {
        torvJournal(QStringLiteral("une"));
        torvJournal(QStringLiteral("deux"));
        // The installation tries to write the waiting lines and fails. It must then count as not
        // installed, with both lines still held for the next attempt.
        installerJournal(chemin(QStringLiteral("bouche/sous")));
        EXPECT_FALSE(cheminJournal().has_value());
        installerJournal(chemin(QStringLiteral("ok")));
    });
    // Both lines arrive in their first order, ahead of the summary, and the failed attempt adds
    // nothing to the lost count.
    EXPECT_EQ(lignesDuJournal(chemin(QStringLiteral("ok"))),
              (QStringList{QStringLiteral("une"), QStringLiteral("deux"),
                           QStringLiteral("journal: 2 ligne(s) retenue(s) avant installation (0 perdue(s))")}));
}

TEST_F(Journal, AuDelaDe524288OctetsLeFichierPasseEnPointUnALaPremiereEcriture)
{
    struct Cas {
        qint64 octets;
        bool deplace;
    };
    // 524288 is 512 × 1024. A file of exactly that size stays in place; one byte more moves it.
    for (const Cas cas : {Cas{524288, false}, Cas{524289, true}}) {
        SCOPED_TRACE(cas.octets);
        // Clears the log left by the previous case. The ".1" file needs no removal, since writing
        // it again truncates it.
        QFile::remove(log());
        ecrireFichier(log(), cas.octets);
        // Its 10 bytes tell the two outcomes apart: still 10 means no rotation took place, while
        // the size of the case means the old log replaced it.
        ecrireFichier(log() + QStringLiteral(".1"), 10, 'p'); // an older predecessor
        dansUnContexteNeuf([&] {
            // In the 524288 case the first line adds 22 bytes and takes the file to 524310, over
            // the limit. If the size were tested for each line, "seconde" would trigger a rotation
            // and the sizes below would not match.
            installerJournal(chemin());
            torvJournal(QStringLiteral("premiere"));
            // Resolved once: later lines do not test the size again.
            torvJournal(QStringLiteral("seconde"));
        });
        // The stamp is always 12 characters wide, so zeros can stand for the real time when only
        // the length counts: 22 + 21 = 43 bytes.
        const qint64 lignes = static_cast<qint64>(QByteArray("00:00:00.000 premiere\n00:00:00.000 seconde\n").size());
        if (cas.deplace) {
            EXPECT_EQ(taille(log() + QStringLiteral(".1")), cas.octets);
            EXPECT_EQ(taille(log()), lignes);
        } else {
            EXPECT_EQ(taille(log() + QStringLiteral(".1")), 10);
            EXPECT_EQ(taille(log()), cas.octets + lignes);
        }
    }
}

TEST_F(Journal, UneRotationImpossibleVideLeFichierAuLieuDeLeLaisserGrossir)
{
    // Well above the 524288 limit, so the first write has to attempt a rotation.
    ecrireFichier(log(), 600000);
    // A predecessor that cannot be deleted: a folder that is not empty.
    ASSERT_TRUE(QDir().mkpath(log() + QStringLiteral(".1/garde")));
    dansUnContexteNeuf([&] {
        installerJournal(chemin());
        torvJournal(QStringLiteral("apres rotation ratee"));
    });
    // The filler has no newline; had any of it been kept, it would stand in front of this text and
    // the comparison would fail.
    EXPECT_EQ(lignesDuJournal(chemin()), QStringList{QStringLiteral("apres rotation ratee")});
}

TEST_F(Journal, LesLignesPerduesSontAnnonceesParLaLigneSuivante)
{
    dansUnContexteNeuf([&] {
        installerJournal(chemin());
        // A folder standing where the file should be: appends fail.
        ASSERT_TRUE(QDir().mkpath(log()));
        // Both appends fail. Their texts are not kept for later, only their number is.
        torvJournal(QStringLiteral("a"));
        torvJournal(QStringLiteral("b"));
        // rmdir removes only an empty folder, so this also shows that the failed appends left
        // nothing inside. The path is then free for a real file.
        ASSERT_TRUE(QDir().rmdir(log()));
        torvJournal(QStringLiteral("c"));
        torvJournal(QStringLiteral("d"));
    });
    // The count of 2 goes in front of the first line that can be written and is then back to zero,
    // so "d" has no prefix.
    EXPECT_EQ(lignesDuJournal(chemin()),
              (QStringList{QStringLiteral("[2 ligne(s) perdue(s)] c"), QStringLiteral("d")}));
}

TEST(JournalIncidents, LesMotsDIncidentDecidentSaufAvisContraireDeLAppelant)
{
    struct Cas {
        const char *texte;
        bool incident;
    };
    // Case matters: "impossible" is an incident but "Impossible" is not, and "GEL" is one but
    // "gel" is not. Changing the capitals of a logged message can therefore change whether it is
    // forced.
    for (const Cas cas : {Cas{"schema: montee ECHOUEE", true}, Cas{"ECHECS en serie", true},
                          Cas{"ouverture impossible", true}, Cas{"Impossible d ouvrir", false},
                          Cas{"LENT ecriture 300ms", true}, Cas{"journal: 3 ligne(s) perdue(s)", true},
                          Cas{"gel", false}, Cas{"GEL de l image", true}, Cas{"LECTURE 2", true},
                          Cas{"base: ouverte", false}}) {
        SCOPED_TRACE(cas.texte);
        EXPECT_EQ(TorvJournal::estIncident(QString::fromUtf8(cas.texte)), cas.incident);
        // With no opinion from the caller the words decide; an explicit false or true wins over
        // them in both directions, for incidents and plain lines alike.
        EXPECT_EQ(TorvJournal::doitForcer(QString::fromUtf8(cas.texte), std::nullopt), cas.incident);
        EXPECT_FALSE(TorvJournal::doitForcer(QString::fromUtf8(cas.texte), false));
        EXPECT_TRUE(TorvJournal::doitForcer(QString::fromUtf8(cas.texte), true));
    }
}

TEST(JournalDurees, DureeCourte)
{
    // Durations are cut, not rounded: 59999 gives 59s. The smaller unit has two digits, as in
    // 125000, 2min05s. Hours do not roll over into days: 90000000 gives 25h00.
    const std::vector<std::pair<qint64, const char *>> cas = {
        {0, "0ms"},          {850, "850ms"},        {999, "999ms"},         {1000, "1s"},    {42000, "42s"},
        {59999, "59s"},      {60000, "1min00s"},    {125000, "2min05s"},    {3599999, "59min59s"},
        {3600000, "1h00"},   {3900000, "1h05"},     {90000000, "25h00"},
    };
    for (const auto &[ms, texte] : cas)
        EXPECT_EQ(dureeCourte(ms), QString::fromUtf8(texte)) << ms;
}

TEST(JournalLieu, SuffixeSelonLeLieuEtLaDemande)
{
    dansUnContexteNeuf([] {
        EXPECT_EQ(suffixeLieuSql(), QString());
        // A request alone gives no suffix; a place must be set as well.
        poserDemandeEnCours(QStringLiteral("gestes"));
        EXPECT_EQ(suffixeLieuSql(), QString());
        // The request is still set, yet it does not appear for "fil". It shows only with the
        // "torv-fond" place below.
        poserLieuSql(QStringLiteral("fil"));
        EXPECT_EQ(suffixeLieuSql(), QStringLiteral(" (fil)"));
        poserLieuSql(QStringLiteral("torv-fond"));
        EXPECT_EQ(suffixeLieuSql(), QStringLiteral(" (isolat torv-fond : gestes)"));
        poserDemandeEnCours(std::nullopt);
        EXPECT_EQ(suffixeLieuSql(), QStringLiteral(" (isolat torv-fond)"));
    });
    // Another context does not see this one's place.
    dansUnContexteNeuf([] { EXPECT_EQ(suffixeLieuSql(), QString()); });
}

TEST_F(Journal, TorvChronoJournaliseAPartirDuSeuilMemeQuandLeTravailEchoue)
{
    dansUnContexteNeuf([&] {
        installerJournal(chemin());
        // The work moves this clock by hand, so the measured durations are exact and nothing
        // sleeps.
        HorlogeFactice horloge;
        // The limit is inclusive: 249 logs nothing, 250 on the next line does. The value of the
        // work comes back to the caller in both cases.
        EXPECT_EQ(torvChrono(QStringLiteral("rangee top"), [&] { horloge.avancerMs(249); return 7; }, 250), 7);
        EXPECT_EQ(torvChrono(QStringLiteral("rangee top"), [&] { horloge.avancerMs(250); return 8; }, 250), 8);
        // The exception must reach the caller unchanged, and the 251 ms spent before it are still
        // logged.
        EXPECT_THROW(torvChrono(
                         QStringLiteral("plan des rangees movie"),
                         [&]() -> int {
                             horloge.avancerMs(251);
                             throw std::runtime_error("panne");
                         },
                         250),
                     std::runtime_error);
        torvChrono(QStringLiteral("recherche"), [&] { horloge.avancerMs(130); }, 120, false);
        poserLieuSql(QStringLiteral("torv-geste"));
        poserDemandeEnCours(QStringLiteral("fiche"));
        // No limit is passed here: 249 stays silent and 250 is logged, so the loop version has its
        // own limit of 250.
        torvChronoBoucle(QStringLiteral("personnes"), 3, [&] { horloge.avancerMs(249); });
        torvChronoBoucle(QStringLiteral("personnes"), 3, [&] { horloge.avancerMs(250); });
    });
    // The first three lines were logged before the place and request were set; only the loop line
    // ends with them.
    EXPECT_EQ(lignesDuJournal(chemin()),
              (QStringList{QStringLiteral("LENT rangee top 250ms"), QStringLiteral("LENT plan des rangees movie 251ms"),
                           QStringLiteral("LENT recherche 130ms"),
                           QStringLiteral("LENT lecture 250ms : personnes (3 requetes) (isolat torv-geste : fiche)")}));
}

TEST_F(Journal, DeuxFilsQuiJournalisentEnsembleNeMelangentJamaisUneLigne)
{
    constexpr int kFils = 4;
    // The longest line is 123 bytes: 13 for stamp and blank, 9 for "fil0 999 ", 100 letters and
    // the newline. 4000 of them make at most 492000 bytes, under 524288. Raising either constant
    // needs this sum done again.
    constexpr int kLignes = 1000; // stays under the rotation size
    std::vector<std::thread> fils;
    for (int f = 0; f < kFils; ++f) {
        fils.emplace_back([&, f] {
            // Each thread installs the same folder with no line waiting, so no summary line is
            // added and the total is exactly 4 × 1000.
            installerJournal(chemin());
            // Long lines make a torn write visible.
            const QString corps = QString(100, QChar(u'a' + f));
            for (int i = 0; i < kLignes; ++i)
                torvJournal(QStringLiteral("fil%1 %2 ").arg(f).arg(i) + corps);
        });
    }
    // The file may be read only once every writer has finished, and a std::thread still joinable
    // when destroyed ends the program.
    for (auto &t : fils)
        t.join();
    // The last group accepts a mix of the four letters, so this pattern alone would let mingled
    // bodies through; the count below settles that.
    const QRegularExpression forme(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} fil(\\d) \\d+ ([a-d])+$"));
    const QStringList lignes = lignesBrutesDuJournal(chemin());
    ASSERT_EQ(lignes.size(), kFils * kLignes);
    for (const auto &l : lignes) {
        const auto m = forme.match(l);
        ASSERT_TRUE(m.hasMatch()) << l.left(80).toStdString();
        // Thread 2 must have written "c". The "fil" prefix holds none of the letters a to d, so
        // the count is 100 exactly when the body is whole.
        const QChar lettre = QChar(u'a' + m.captured(1).toInt());
        EXPECT_EQ(l.count(lettre), 100) << l.left(80).toStdString();
    }
}
