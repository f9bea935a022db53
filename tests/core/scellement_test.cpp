// labels: unit
// Sealing of credentials and the secure stores that keep its key: round trips,
// values written before sealing, another key, damaged text; the owner-only
// file and the key made once then reused.
#include "core/scellement.h"
#include "platform/coffre_secret.h"
#include "support/journal_de_test.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace quelso;
using namespace quelso::test;

namespace {

class Scellement : public AvecJournal {
protected:
    void TearDown() override
    {
        installerOuvreurDeSecrets(nullptr);
        AvecJournal::TearDown();
    }
};

TEST_F(Scellement, AllerRetourEtValeursAnciennes)
{
    const Scelleur s(Scelleur::nouvelleCle());
    for (const QString &clair : QStringList{QString(), QStringLiteral("hunter2"), QStringLiteral("p/ss?# %41 é 🔑"),
                                 QStringLiteral("qsc1"), QString(QChar(0)) + QStringLiteral("x\r\n")}) {
        const QString scelle = s.sceller(clair);
        EXPECT_TRUE(Scelleur::estScelle(scelle));
        EXPECT_FALSE(scelle.contains(QStringLiteral("hunter2")));
        EXPECT_EQ(s.ouvrir(scelle), clair);
        // A fresh nonce each time: the same value never seals to the same text.
        EXPECT_NE(s.sceller(clair), scelle);
    }
    // Written before sealing existed: read as it is.
    EXPECT_EQ(s.ouvrir(QStringLiteral("motdepasse")), u"motdepasse");
    EXPECT_EQ(s.ouvrir(QString()), u"");
}

TEST_F(Scellement, AutreCleOuTexteAbimeGardeLaValeurEtLeDitUneFois)
{
    const Scelleur a(Scelleur::nouvelleCle());
    const Scelleur b(Scelleur::nouvelleCle());
    const QString scelle = a.sceller(QStringLiteral("hunter2"));
    EXPECT_EQ(b.ouvrir(scelle), scelle);
    QString abime = scelle;
    abime[abime.size() - 3] = abime[abime.size() - 3] == u'A' ? u'B' : u'A';
    EXPECT_EQ(a.ouvrir(abime), abime);
    EXPECT_EQ(a.ouvrir(QStringLiteral("qsc1:!!")), u"qsc1:!!");
    EXPECT_EQ(a.ouvrir(QStringLiteral("qsc1:")), u"qsc1:");
    EXPECT_EQ(journal().filter(QStringLiteral("ECHEC d ouverture")).size(), 2); // once per sealer
    EXPECT_FALSE(journalContient(QStringLiteral("hunter2")));
    EXPECT_THROW(Scelleur(QByteArray(16, 'x')), ErreurEtat);
}

TEST_F(Scellement, SansScellementInstalleRienNEstEcritEnClair)
{
    installerOuvreurDeSecrets(nullptr);
    EXPECT_THROW(scellerSecret(QStringLiteral("hunter2")), ErreurEtat);
    EXPECT_EQ(scellerSecret(std::nullopt), std::nullopt);
}

TEST_F(Scellement, CleCreeeUneFoisPuisReprise)
{
    CoffreEnMemoire coffre;
    const auto premier = installerLeScellement(coffre);
    const std::optional<QByteArray> cle = coffre.lire(kCleDeScellement);
    ASSERT_TRUE(cle);
    EXPECT_EQ(cle->size(), 32);
    const QString scelle = scellerSecret(QStringLiteral("hunter2")).value();
    EXPECT_EQ(ouvreurDeSecrets()->ouvrir(scelle), u"hunter2");
    // Written back as read while its key was away: kept, never sealed twice.
    EXPECT_EQ(scellerSecret(scelle), scelle);

    // Next run: same key, so what was sealed still opens.
    installerOuvreurDeSecrets(nullptr);
    installerLeScellement(coffre);
    EXPECT_EQ(coffre.lire(kCleDeScellement), cle);
    EXPECT_EQ(ouvreurDeSecrets()->ouvrir(scelle), u"hunter2");
    EXPECT_EQ(journal().filter(QStringLiteral("coffre: nouvelle cle de scellement (memoire)")).size(), 1);

    // A key of the wrong size cannot serve: replaced, and said.
    coffre.ecrire(kCleDeScellement, QByteArray(7, 'x'));
    installerLeScellement(coffre);
    EXPECT_EQ(coffre.lire(kCleDeScellement)->size(), 32);
    EXPECT_TRUE(journalContient(QStringLiteral("coffre: cle de scellement illisible (7 octets)")));
}

TEST_F(Scellement, FichierReserveAuProprietaire)
{
    const QString fichier = chemin(QStringLiteral("donnees/secrets.json"));
    CoffreDansUnFichier coffre(fichier);
    EXPECT_EQ(coffre.lire(QStringLiteral("a")), std::nullopt);
    coffre.ecrire(QStringLiteral("a"), QByteArray("\x00\x01zz", 4));
    coffre.ecrire(QStringLiteral("b"), QByteArray("jeton"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(fichier).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(CoffreDansUnFichier(fichier).lire(QStringLiteral("a")), QByteArray("\x00\x01zz", 4));
    coffre.effacer(QStringLiteral("a"));
    coffre.effacer(QStringLiteral("absente"));
    EXPECT_EQ(coffre.lire(QStringLiteral("a")), std::nullopt);
    EXPECT_EQ(coffre.lire(QStringLiteral("b")), QByteArray("jeton"));
    EXPECT_FALSE(QFileInfo::exists(fichier + QStringLiteral(".nouveau")));

    // Loosened by someone: tightened again at the next read.
    QFile(fichier).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    coffre.lire(QStringLiteral("b"));
    ASSERT_EQ(::stat(QFile::encodeName(fichier).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    QFile f(fichier);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{pas du json");
    f.close();
    EXPECT_THROW(coffre.lire(QStringLiteral("b")), ErreurCoffre);
}

TEST_F(Scellement, SansServiceDeSecretsLeFichierDeRepliEstDitUneFoisEtServiraToujours)
{
    // No session bus at all: the secret service cannot answer.
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    QString scelle;
    {
        ScellementEnFond premier(chemin(), QStringLiteral("Quelso-test-sans-bus"));
        ASSERT_TRUE(premier.attendre(std::chrono::seconds(30)));
        EXPECT_EQ(premier.etat(), ScellementEnFond::Etat::pret);
        scelle = scellerSecret(QStringLiteral("hunter2")).value();
    }
    installerOuvreurDeSecrets(nullptr);
    {
        // A second run finds the same key in the file.
        ScellementEnFond second(chemin(), QStringLiteral("Quelso-test-sans-bus"));
        EXPECT_EQ(ouvreurDeSecrets()->ouvrir(scelle), u"hunter2"); // waits for the key
        EXPECT_EQ(second.etat(), ScellementEnFond::Etat::pret);
    }
    if (bus.isNull())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    EXPECT_EQ(journal().filter(QStringLiteral("coffre: pas de service de secrets")).size(), 1);
    EXPECT_EQ(journal().filter(QStringLiteral("coffre: nouvelle cle de scellement (fichier)")).size(), 1);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(chemin(QStringLiteral("secrets.json"))).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

} // namespace
