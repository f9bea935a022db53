// labels: ui net
// The whole program started under Xvfb with a catalogue holding one M3U source
// due for import: it imports the playlist served on the loopback interface
// during the launch, logs its summary and stores the launch history; with the
// server stopped, it ends on the catalogue it had, deleting nothing.
#include "core/db.h"
#include "core/sql.h"
#include "support/liste_m3u.h"
#include "support/processus_quelso.h"
#include "support/serveur_http.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <gtest/gtest.h>
#include <httplib.h>

using namespace quelso;
using namespace quelso::test;

namespace {

qint64 compte(TorvDb &db, const char *table)
{
    return db.connexion().lire(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table) + u';')[0][0].entier();
}

class LancementProcessus : public ::testing::Test {
protected:
    void SetUp() override
    {
        serveur_.serveur().Get("/liste.m3u", [](const httplib::Request &, httplib::Response &r) {
            r.set_content(listeGeneree(25, 12, 30), "audio/x-mpegurl");
        });
        serveur_.start();
        QDir().mkpath(quelso_.dossierApplication());
        auto db = TorvDb::open(quelso_.dossierApplication());
        // Written as an earlier version wrote it, in the clear: the program's
        // own sealing key lives in its secure store, out of this test's reach.
        db->connexion().executer(QStringLiteral("INSERT INTO sources(name, kind, m3u_url, created_at) "
                                                "VALUES ('Liste', 'm3u', ?, 0);"),
                                 {ValeurSql(QString::fromStdString(serveur_.base()) + QStringLiteral("/liste.m3u"))});
    }
    QString resume() const
    {
        for (const QString &l : quelso_.journal())
            if (l.startsWith(QStringLiteral("chargement: ecran montre ")) && l.contains(QStringLiteral("sortie=")))
                return l;
        return {};
    }

    ServeurHttpLocal serveur_;
    ProcessusQuelso quelso_;
};

TEST_F(LancementProcessus, ImporteLaSourceDuePendantLeLancement)
{
    quelso_.demarrer();
    ASSERT_TRUE(quelso_.attendreLigne(QStringLiteral("sortie="), 60000)) << quelso_.sortie().toStdString();
    const QString ligne = resume();
    EXPECT_TRUE(ligne.contains(QStringLiteral("; import source 1 "))) << quelso_.journal().join(u'\n').toStdString();
    EXPECT_TRUE(ligne.contains(QStringLiteral("; sortie=fini ;"))) << ligne.toStdString();
    // The history write goes through the bulk worker: give it its turn.
    QThread::msleep(1500);
    quelso_.arreter();

    auto db = TorvDb::open(quelso_.dossierApplication());
    EXPECT_EQ(compte(*db, "live_channels"), 25);
    EXPECT_EQ(compte(*db, "vod"), 12);
    EXPECT_EQ(compte(*db, "series"), 3);
    const std::optional<QString> histoire = db->getKv(QStringLiteral("chargement.histoire"));
    ASSERT_TRUE(histoire.has_value());
    const QJsonObject objet = QJsonDocument::fromJson(histoire->toUtf8()).object();
    EXPECT_TRUE(objet.contains(QStringLiteral("durees")));
    EXPECT_TRUE(objet.contains(QStringLiteral("comptes")));
}

TEST_F(LancementProcessus, ServeurArreteLeCatalogueResteEntier)
{
    // A first catalogue, then the import falls due again with the server gone.
    {
        auto db = TorvDb::open(quelso_.dossierApplication());
        db->connexion().executer(QStringLiteral("INSERT INTO categories(source_id, kind, cat_id, name) VALUES (1, 'live', 'c', 'Direct');"));
        db->connexion().executer(QStringLiteral("INSERT INTO live_channels(source_id, stream_id, name, cat_id, url) "
                                                "VALUES (1, 's1', 'Chaine ancienne', 'c', 'http://h/1.ts');"));
    }
    serveur_.stop();
    quelso_.demarrer();
    ASSERT_TRUE(quelso_.attendreLigne(QStringLiteral("sortie="), 90000)) << quelso_.sortie().toStdString();
    quelso_.arreter();
    auto db = TorvDb::open(quelso_.dossierApplication());
    EXPECT_EQ(compte(*db, "live_channels"), 1);
    EXPECT_TRUE(resume().contains(QStringLiteral("import source 1"))) << resume().toStdString();
}

} // namespace
