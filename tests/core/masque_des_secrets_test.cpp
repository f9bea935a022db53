// labels: unit
// Credentials in log lines and error texts: query values of the sensitive
// parameters in any address or excerpt, the secrets a caller names, and those
// a thread was given for every line it logs.
#include "core/http_client.h"
#include "core/journal.h"
#include "core/masque_des_secrets.h"
#include "support/journal_de_test.h"

#include <gtest/gtest.h>

using namespace quelso;

TEST(MasqueDesSecrets, ParametresEtSecretsNommes)
{
    struct Cas {
        QString texte;
        QStringList secrets;
        QString attendu;
    };
    const std::vector<Cas> cas{
        {QStringLiteral("http://h/get.php?username=U1&password=P%26ss&type=m3u"), {},
         QStringLiteral("http://h/get.php?username=***&password=***&type=m3u")},
        {QStringLiteral("GET /x?USER=ab;Pass=cd TOKEN=ef key=gh\"fin"), {},
         QStringLiteral("GET /x?USER=***;Pass=*** TOKEN=*** key=***\"fin")},
        // Words that merely end like a parameter are left alone.
        {QStringLiteral("monkey=1 superuser=2 passe=3"), {}, QStringLiteral("monkey=1 superuser=2 passe=3")},
        {QStringLiteral("<html>Line lea / p&ss#1 blocked, p%26ss%231</html>"),
         {QStringLiteral("lea"), QStringLiteral("p&ss#1")},
         QStringLiteral("<html>Line *** / *** blocked, ***</html>")},
        // One character cannot be hidden without hiding every such letter.
        {QStringLiteral("a b c"), {QStringLiteral("a")}, QStringLiteral("a b c")},
        {QStringLiteral("rien ici"), {}, QStringLiteral("rien ici")},
    };
    for (const Cas &c : cas)
        EXPECT_EQ(masquerSecrets(c.texte, c.secrets), c.attendu) << c.texte.toStdString();
}

namespace {
class MasqueDuFil : public test::DossierTemporaire {};
} // namespace

TEST_F(MasqueDuFil, ChaqueLigneDuFilEtLesErreursHttp)
{
    const QString dossier = chemin();
    test::dansUnContexteNeuf([dossier] {
        installerJournal(dossier);
        {
            const SecretsDuFil secrets({QStringLiteral("marc77"), QStringLiteral("Qw3rty-9")});
            torvJournal(QStringLiteral("panel: page \"Compte marc77 (Qw3rty-9) suspendu\""));
            EXPECT_EQ(masquerSecrets(QStringLiteral("marc77")), QStringLiteral("***"));
        }
        torvJournal(QStringLiteral("apres: marc77"));
        installerJournal(std::nullopt);
        const QStringList lignes = test::lignesDuJournal(dossier);
        EXPECT_TRUE(lignes.contains(QStringLiteral("panel: page \"Compte *** (***) suspendu\""))) << lignes.join(u'\n').toStdString();
        // Outside the thread's work, its secrets are no longer known.
        EXPECT_TRUE(lignes.contains(QStringLiteral("apres: marc77")));
    });

    const ErreurHttp e(GenreErreurHttp::unknown, QStringLiteral("h"),
                       QStringLiteral("redirection vers http://h/x?username=u9&password=p9 refusee"));
    EXPECT_EQ(e.texte(), QStringLiteral("redirection vers http://h/x?username=***&password=*** refusee"));
}
