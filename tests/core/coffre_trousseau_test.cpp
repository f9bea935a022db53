// labels: unit
// The secure store against the desktop's real secret service (gnome-keyring
// on a private session bus, as the test script starts it). Without one this
// test fails: it must never pass by skipping.
#include "core/scellement.h"
#include "platform/coffre_secret.h"
#include "support/journal_de_test.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUuid>

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

class Trousseau : public AvecJournal {
protected:
    void SetUp() override
    {
        AvecJournal::SetUp();
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            << "no session bus: run under scripts/test.sh (dbus-run-session with an unlocked gnome-keyring)";
    }
    void TearDown() override
    {
        installerOuvreurDeSecrets(nullptr);
        AvecJournal::TearDown();
    }
    // A service name of this run only, so that runs never see each other's entries.
    const QString service_ = QStringLiteral("Quelso-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
};

TEST_F(Trousseau, LireEcrireEffacerDansLeServiceDeSecrets)
{
    // On the store's own thread, as the program does: the keychain library
    // answers only the thread that first used it, and the next cases of this
    // process use it from there.
    surLeFilDuCoffre([this] {
        CoffreDuTrousseau coffre(service_);
        EXPECT_EQ(coffre.lire(QStringLiteral("jeton")), std::nullopt);
        const QByteArray binaire("\x00\xff\x10 jeton", 9);
        coffre.ecrire(QStringLiteral("jeton"), binaire);
        EXPECT_EQ(CoffreDuTrousseau(service_).lire(QStringLiteral("jeton")), binaire);
        coffre.effacer(QStringLiteral("jeton"));
        coffre.effacer(QStringLiteral("jeton"));
        EXPECT_EQ(coffre.lire(QStringLiteral("jeton")), std::nullopt);
    });
}

TEST_F(Trousseau, LaCleDuFichierDeRepliPasseDansLeServiceEtYEstRetrouvee)
{
    // A run without a secret service left the key in the fallback file.
    CoffreDansUnFichier repli(chemin(CoffreDansUnFichier::kNomDeFichier));
    installerLeScellement(repli);
    const QString scelle = scellerSecret(QStringLiteral("hunter2")).value();
    installerOuvreurDeSecrets(nullptr);

    {
        ScellementEnFond scellement(chemin(), service_);
        ASSERT_TRUE(scellement.attendre(std::chrono::seconds(30)));
        EXPECT_EQ(scellement.etat(), ScellementEnFond::Etat::pret);
    }
    EXPECT_FALSE(QFileInfo::exists(repli.chemin()));
    EXPECT_TRUE(journalContient(QStringLiteral("coffre: fichier de repli verse dans le trousseau (1 entree(s))")));
    EXPECT_TRUE(journalContient(QStringLiteral("coffre: cle de scellement prete (trousseau)")));
    EXPECT_FALSE(journalContient(QStringLiteral("pas de service de secrets")));
    // The key came over: what was sealed under it still opens.
    EXPECT_EQ(ouvreurDeSecrets()->ouvrir(scelle), u"hunter2");
    EXPECT_EQ(journal().filter(QStringLiteral("nouvelle cle de scellement (trousseau)")).size(), 0);
    installerOuvreurDeSecrets(nullptr);

    // The next run reads it from the service.
    {
        ScellementEnFond scellement(chemin(), service_);
        EXPECT_EQ(ouvreurDeSecrets()->ouvrir(scelle), u"hunter2");
        const QString autre = scellerSecret(QStringLiteral("1234")).value();
        EXPECT_EQ(ouvreurDeSecrets()->ouvrir(autre), u"1234");
    }
    EXPECT_EQ(journal().filter(QStringLiteral("nouvelle cle de scellement (trousseau)")).size(), 0);
    EXPECT_FALSE(QFileInfo::exists(repli.chemin()));

    // Removed from the service: a first run again, whose new key goes there.
    surLeFilDuCoffre([this] { CoffreDuTrousseau(service_).effacer(kCleDeScellement); });
    installerOuvreurDeSecrets(nullptr);
    {
        ScellementEnFond scellement(chemin(), service_);
        ASSERT_TRUE(scellement.attendre(std::chrono::seconds(30)));
    }
    EXPECT_EQ(journal().filter(QStringLiteral("coffre: nouvelle cle de scellement (trousseau)")).size(), 1);
    std::optional<QByteArray> cle;
    surLeFilDuCoffre([&] {
        cle = CoffreDuTrousseau(service_).lire(kCleDeScellement);
        CoffreDuTrousseau(service_).effacer(kCleDeScellement);
    });
    EXPECT_TRUE(cle.has_value());
    EXPECT_FALSE(QFileInfo::exists(repli.chemin()));
}

} // namespace
