// labels: db net
// What an import leaves in the catalogue file, whole: real playlists and panel
// answers, and the generated catalogues the benchmarks import, each imported
// by the real "torv-import" worker into a fresh file (then again, unchanged
// and changed, where a second import has its own path). Every table is read
// back sorted, every column, and compared with the recorded fingerprints of
// resultats_stockes/: a faster import must store exactly the same thing.
//
// QUELSO_RESULTATS_ECRIRE=1 records the fingerprints anew (only after a change
// meant to move stored values); QUELSO_RESULTATS_VIDAGE=<folder> writes the
// sorted tables there as text, to diff two builds when a fingerprint moves.
#include "core/db.h"
#include "core/sql.h"
#include "data/etiquettes.h"
#include "data/import/crochets_import.h"
#include "data/import/import_worker.h"
#include "data/import/m3u_import.h"
#include "data/import/passes_de_confort.h"
#include "data/import/xtream_ecriture.h"
#include "data/models.h"
#include "data/naming.h"
#include "support/dossier_temporaire.h"
#include "support/import_jusqu_au_bout.h"
#include "support/journal_de_test.h"
#include "support/liste_de_banc.h"
#include "support/liste_m3u.h"
#include "support/panel_genere.h"
#include "support/panel_xtream.h"
#include "support/tables_triees.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace quelso;

namespace {

QString dossierDesResultats()
{
    // Beside this file.
    return test::fichierDesSources(QStringLiteral("tests/data/resultats_stockes"));
}

// "<table> <rows> <sha-256 of the sorted lines>" per table.
QStringList empreintes(const std::map<QString, QStringList> &tables)
{
    QStringList out;
    for (const auto &[table, lignes] : tables) {
        QCryptographicHash h(QCryptographicHash::Sha256);
        for (const QString &l : lignes) {
            h.addData(l.toUtf8());
            h.addData("\n");
        }
        out << table + QLatin1Char(' ') + QString::number(lignes.size()) + QLatin1Char(' ')
                   + QString::fromLatin1(h.result().toHex());
    }
    return out;
}

class ResultatStocke : public test::AvecJournal {
protected:
    void SetUp() override
    {
        AvecJournal::SetUp();
        installerImportM3u();
        installerEcritureXtream();
        installerEtiquettesApprises({});
    }
    void TearDown() override
    {
        panel_.stop();
        retablirCrochetsDImport();
        retablirPassesDeConfort();
        installerEtiquettesApprises({});
        AvecJournal::TearDown();
    }

    QString base() const { return chemin(QStringLiteral("torv.sqlite")); }

    Source sourceM3u(const QString &adresse)
    {
        auto db = TorvDb::open(chemin());
        db->connexion().executer(
            QStringLiteral("INSERT INTO sources(name, kind, m3u_url, created_at) VALUES ('liste', 'm3u', ?, 0);"),
            {adresse});
        Source s;
        s.id = db->connexion().dernierIdInsere();
        s.kind = SourceKind::m3u;
        s.m3uUrl = adresse;
        return s;
    }

    Source sourceXtream()
    {
        auto db = TorvDb::open(chemin());
        db->connexion().executer(QStringLiteral("INSERT INTO sources(name, kind, server, username, password, "
                                                "created_at) VALUES ('panel', 'xtream', ?, 'lea', 'secret', 0);"),
                                 {panel_.base()});
        Source s;
        s.id = db->connexion().dernierIdInsere();
        s.kind = SourceKind::xtream;
        s.server = panel_.base();
        s.username = QStringLiteral("lea");
        s.password = QStringLiteral("secret");
        return s;
    }

    // Lists go out labelled "+json", which the loopback server leaves uncompressed.
    void servirPanel(const std::map<std::string, std::string> &reponses)
    {
        panel_.repondre("", R"({"user_info":{"auth":1},"server_info":{}})");
        for (const auto &[action, corps] : reponses)
            panel_.repondre(action, corps, "application/x-panel+json");
    }
    void servirPanel(const test::PanelGenere &p)
    {
        servirPanel({{"get_live_categories", p.categoriesJson("Direct")},
                     {"get_vod_categories", p.categoriesJson("Films")},
                     {"get_series_categories", p.categoriesJson("Series")},
                     {"get_live_streams", p.chainesJson()},
                     {"get_vod_streams", p.filmsJson()},
                     {"get_series", p.seriesJson()}});
    }
    void servirPanelReel(const QString &fournisseur)
    {
        std::map<std::string, std::string> r;
        for (const char *action : {"get_live_categories", "get_vod_categories", "get_series_categories",
                                   "get_live_streams", "get_vod_streams", "get_series"}) {
            QFile f(test::donneeDeTest(QStringLiteral("xtream/tellytv_") + fournisseur + QLatin1Char('_')
                                       + QString::fromLatin1(action) + QStringLiteral(".json")));
            EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
            r[action] = f.readAll().toStdString();
        }
        servirPanel(r);
    }

    void importer(const Source &s, int delaiMs = 300'000)
    {
        const std::optional<ImportProgress> fin = test::importerJusquAuBout(base(), s, delaiMs);
        ASSERT_TRUE(fin.has_value()) << "no end";
        ASSERT_EQ(fin->stage.toStdString(), "fini") << fin->error.value_or(QString()).toStdString();
    }

    // Compares the catalogue file with the recorded fingerprints of `cas`.
    void comparer(const QString &cas)
    {
        std::map<QString, QStringList> tables;
        {
            auto db = TorvDb::open(chemin());
            tables = test::tablesTriees(db->connexion(), debut_ - 60 * 86400, QDateTime::currentSecsSinceEpoch() + 86400);
        }
        const QStringList obtenues = empreintes(tables);
        const QString vidage = qEnvironmentVariable("QUELSO_RESULTATS_VIDAGE");
        if (!vidage.isEmpty()) {
            QDir(vidage).mkpath(cas);
            for (const auto &[table, lignes] : tables) {
                QFile f(QDir(vidage).filePath(cas + QLatin1Char('/') + table + QStringLiteral(".txt")));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                for (const QString &l : lignes)
                    f.write(l.toUtf8() + '\n');
            }
        }
        QFile fichier(QDir(dossierDesResultats()).filePath(cas + QStringLiteral(".txt")));
        if (qEnvironmentVariableIntValue("QUELSO_RESULTATS_ECRIRE") == 1) {
            QDir().mkpath(dossierDesResultats());
            ASSERT_TRUE(fichier.open(QIODevice::WriteOnly | QIODevice::Truncate));
            fichier.write((obtenues.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
            return;
        }
        ASSERT_TRUE(fichier.open(QIODevice::ReadOnly)) << "no recorded result " << fichier.fileName().toStdString();
        const QStringList attendues = QString::fromUtf8(fichier.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_EQ(obtenues.join(QLatin1Char('\n')).toStdString(), attendues.join(QLatin1Char('\n')).toStdString())
            << cas.toStdString();
    }

    test::PanelXtreamLocal panel_;
    const qint64 debut_ = QDateTime::currentSecsSinceEpoch();
};

} // namespace

TEST_F(ResultatStocke, ListesReelles)
{
    for (const char *fichier :
         {"iptv-org_channels-hk_2019-08-10_malformed.m3u", "iptv-org_channels-unsorted_2020-01-30_extgrp.m3u",
          "iptv-org_channels-us_2021-06-18_crlf.m3u", "iptv-org_streams-ru_2023-01-31.m3u"}) {
        SCOPED_TRACE(fichier);
        QFile::remove(base());
        QFile::remove(base() + QStringLiteral("-wal"));
        QFile::remove(base() + QStringLiteral("-shm"));
        const Source s = sourceM3u(test::donneeDeTest(QStringLiteral("m3u/") + QString::fromUtf8(fichier)));
        importer(s);
        comparer(QStringLiteral("m3u_") + QString::fromUtf8(fichier).section(QLatin1Char('_'), 1, 1));
    }
}

TEST_F(ResultatStocke, PanneauxReelsNeufsPuisInchanges)
{
    for (const char *fournisseur : {"eternal", "hellraiser"}) {
        SCOPED_TRACE(fournisseur);
        QFile::remove(base());
        QFile::remove(base() + QStringLiteral("-wal"));
        QFile::remove(base() + QStringLiteral("-shm"));
        servirPanelReel(QString::fromLatin1(fournisseur));
        const Source s = sourceXtream();
        importer(s);
        comparer(QStringLiteral("xtream_") + QString::fromLatin1(fournisseur));
        importer(s);
        comparer(QStringLiteral("xtream_") + QString::fromLatin1(fournisseur) + QStringLiteral("_encore"));
    }
}

TEST_F(ResultatStocke, ListeGenereeNeuvePuisInchangee)
{
    const QString fichier = chemin(QStringLiteral("liste.m3u"));
    {
        QFile f(fichier);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(test::listeGeneree(4000, 12000, 4000)));
    }
    const Source s = sourceM3u(fichier);
    importer(s);
    comparer(QStringLiteral("m3u_generee"));
    importer(s);
    comparer(QStringLiteral("m3u_generee_encore"));
}

TEST_F(ResultatStocke, PanneauGenereNeufInchangePuisChange)
{
    test::PanelGenere p{.chaines = 1000, .films = 20000, .series = 3000, .categories = 40};
    servirPanel(p);
    const Source s = sourceXtream();
    importer(s);
    comparer(QStringLiteral("xtream_genere"));
    importer(s);
    comparer(QStringLiteral("xtream_genere_encore"));
    p.suffixe = " FHD";
    p.films = 19000;
    servirPanel(p);
    importer(s);
    comparer(QStringLiteral("xtream_genere_change"));
}

// The benchmarks' own catalogues, at their size.
TEST_F(ResultatStocke, CataloguesDesBancs)
{
    {
        const QString fichier = chemin(QStringLiteral("liste.m3u"));
        QFile f(fichier);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(test::listeDeBanc(40000, 120000, 40000)));
        f.close();
        importer(sourceM3u(fichier), 600'000);
        comparer(QStringLiteral("banc_m3u"));
    }
    QFile::remove(base());
    QFile::remove(base() + QStringLiteral("-wal"));
    QFile::remove(base() + QStringLiteral("-shm"));
    servirPanel(test::PanelGenere{.chaines = 10000, .films = 200000, .series = 30000, .categories = 40});
    importer(sourceXtream(), 600'000);
    comparer(QStringLiteral("banc_xtream"));
}
