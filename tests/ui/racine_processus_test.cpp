// labels: ui db
// The program as a user runs it: closing its window applies the pending
// writes, logs the end of the run, asks for a last sync pass and ends the
// process promptly.
#include "core/sql.h"
#include "support/processus_quelso.h"

#include <QDir>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace quelso {
namespace {

using namespace test;

TEST(RacineDuProgramme, FermerLaFenetrePoseLesEcrituresPuisArreteEtFinitVite)
{
    ProcessusQuelso quelso;
    quelso.demarrer();
    ASSERT_TRUE(quelso.attendreLigne(QStringLiteral("demarrage: logo affiche pendant "))) << qPrintable(quelso.sortie());
    ASSERT_TRUE(quelso.attendreFenetre().has_value());

    QElapsedTimer chrono;
    chrono.start();
    // One close asked; should the display lose the message while the program
    // is still settling, it is asked again, as a user would click again.
    ASSERT_TRUE(quelso.fermerLaFenetre());
    std::optional<int> code = quelso.attendreLaFin(10000);
    for (int essai = 0; essai < 2 && !code; ++essai) {
        quelso.fermerLaFenetre();
        code = quelso.attendreLaFin(10000);
    }
    ASSERT_TRUE(code.has_value()) << "still running after the window was closed:\n"
                                  << qPrintable(quelso.journal().mid(quelso.journal().size() - 12).join('\n'));
    EXPECT_EQ(*code, 0);
    // Not signed in: no pass waits.
    EXPECT_LT(chrono.elapsed(), 30000);

    const QStringList journal = quelso.journal();
    const auto arret = journal.indexOf(QStringLiteral("--- arret"));
    ASSERT_GE(arret, 0) << qPrintable(journal.join('\n'));
    EXPECT_EQ(journal.value(arret + 1), QStringLiteral("synchro: demandee (fermeture)"));
    EXPECT_EQ(journal.count(QStringLiteral("--- arret")), 1);

    // The profile of the launch, a deferred write, reached the file.
    auto base = ConnexionSqlite::ouvrir(QDir(quelso.dossierApplication()).filePath(QStringLiteral("torv.sqlite")),
                                        ConnexionSqlite::Mode::Existant);
    const auto nom = base->valeur(QStringLiteral("SELECT name FROM profiles ORDER BY id LIMIT 1;"));
    ASSERT_TRUE(nom.has_value());
    EXPECT_EQ(nom->texteOuRien(), std::optional<QString>(QStringLiteral("Moi")));
}

} // namespace
} // namespace quelso
