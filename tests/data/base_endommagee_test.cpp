// labels: db
// A catalogue file damaged while the program runs: the interface connection
// and the workers keep one file, the requests that meet the damage answer
// nothing, and only the next start-up puts the file aside.
#include "core/connexion_instrumentee.h"
#include "core/db.h"
#include "data/fond/executeur_sur_place.h"
#include "data/fond/isolat_de_fond.h"
#include "support/boucle_du_fil.h"
#include "support/demandes_de_test.h"
#include "support/journal_de_test.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

class BaseEndommagee : public AvecJournal {
protected:
    QString fichier() const { return chemin(QStringLiteral("torv.sqlite")); }
    QStringList misDeCote() const
    {
        return QDir(chemin()).entryList({QStringLiteral("*corrompue*")}, QDir::AllEntries);
    }

    // The interface handle as start-up opens it, then a file whose last pages
    // are destroyed under it, flagged suspect by a read that met them.
    void ouvrirPuisAbimer()
    {
        fil = TorvDb::open(chemin(), ConnexionInstrumentee::enveloppe(), TorvDb::Recuperation::permise);
        Connexion &c = fil->connexion();
        c.executer(QStringLiteral("CREATE TABLE remplissage(x TEXT);"));
        auto insertion = c.preparer(QStringLiteral("INSERT INTO remplissage VALUES (?);"));
        for (int i = 0; i < 400; ++i)
            insertion.executer({QString(200, QLatin1Char('a' + i % 26))});
        c.executer(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE);"));
        QFile f(fichier());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(f.size() - 3 * 4096);
        f.write(QByteArray(4096, '\xff'));
        f.close();
        fil->marquerSuspecte(QStringLiteral("database disk image is malformed"));
    }

    // The interface writes, and a connection opened afresh on the file's name
    // reads what it wrote: both see one and the same file.
    void verifierUnSeulFichier(const QString &valeur)
    {
        fil->setKv(QStringLiteral("ecrit_par_le_fil"), valeur);
        auto lecteur = ConnexionSqlite::ouvrir(fichier(), ConnexionSqlite::Mode::Existant);
        const auto lu = lecteur->valeur(QStringLiteral("SELECT value FROM kv WHERE key = 'ecrit_par_le_fil';"));
        ASSERT_TRUE(lu.has_value());
        EXPECT_EQ(lu->texte(), valeur);
        EXPECT_EQ(misDeCote(), QStringList());
        EXPECT_EQ(fil->getKv(QStringLiteral("base_suspecte")), QStringLiteral("1"));
    }

    // The next start-up: the file goes aside and a sound one takes its place.
    void redemarrer()
    {
        fil.reset();
        auto db = TorvDb::open(chemin(), {}, TorvDb::Recuperation::permise);
        EXPECT_FALSE(misDeCote().isEmpty());
        EXPECT_TRUE(db->getKv(QStringLiteral("db_recovered_file")).has_value());
        EXPECT_EQ(db->getKv(QStringLiteral("base_suspecte")), std::nullopt);
        EXPECT_EQ(db->connexion().valeur(QStringLiteral("PRAGMA integrity_check;"))->texte(), QStringLiteral("ok"));
    }

    std::unique_ptr<TorvDb> fil;
};

TEST_F(BaseEndommagee, UnOuvreurAutreQueLeDemarrageNeMetRienDeCote)
{
    struct Cas {
        const char *nom;
        std::function<void()> ouvrir;
    };
    const std::vector<Cas> cas = {
        {"ouverture directe",
         [&] {
             EXPECT_THROW(TorvDb::open(chemin()), ErreurSql);
         }},
        {"second banc de l executeur sur place",
         [&] {
             EXPECT_THROW(ExecuteurSurPlace{*fil}, ErreurSql);
         }},
        {"isolat de fond, deux demandes",
         [&] {
             IsolatDeFond isolat(chemin(), fil.get());
             // Each request tries to open the file and answers nothing; the
             // worker lives on and tries again at the next one.
             EXPECT_EQ(attendreLeFutur(isolat.demander(DemandeValeur{QStringLiteral("a"), 1}, {})), std::nullopt);
             EXPECT_EQ(attendreLeFutur(isolat.demander(DemandeValeur{QStringLiteral("b"), 2}, {})), std::nullopt);
             EXPECT_EQ(isolat.morts(), 0);
         }},
    };
    for (const auto &k : cas) {
        SCOPED_TRACE(k.nom);
        ouvrirPuisAbimer();
        k.ouvrir();
        verifierUnSeulFichier(QString::fromUtf8(k.nom));
        EXPECT_TRUE(journalContient(QStringLiteral("- laissee en place, recuperation au prochain demarrage")));
        redemarrer();
        for (const QString &nom : QDir(chemin()).entryList({QStringLiteral("torv*")}, QDir::Files))
            QFile::remove(chemin(nom));
    }
}

} // namespace
