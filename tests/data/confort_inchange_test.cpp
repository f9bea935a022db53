// labels: db net
// The comfort passes after an Xtream import skip what did not move: two
// catalogue files take the same panel through the same steps, one with the
// passes free to skip, the other running every pass each time, and after
// every step both files hold exactly the same thing, while the first one's
// log shows which passes were skipped.
#include "core/db.h"
#include "core/sql.h"
#include "data/etiquettes.h"
#include "data/import/crochets_import.h"
#include "data/import/passes_de_confort.h"
#include "data/import/xtream_ecriture.h"
#include "data/models.h"
#include "data/naming.h"
#include "support/import_jusqu_au_bout.h"
#include "support/journal_de_test.h"
#include "support/panel_genere.h"
#include "support/panel_xtream.h"
#include "support/tables_triees.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace quelso;

namespace {

const QStringList kPasses{QStringLiteral("regroupement des titres sans annee"), QStringLiteral("colonne de recherche"),
                          QStringLiteral("date de nouveaute"), QStringLiteral("projection des oeuvres"),
                          QStringLiteral("projection des croisements")};

class ConfortInchange : public test::AvecJournal {
protected:
    void SetUp() override
    {
        AvecJournal::SetUp();
        installerEcritureXtream();
        installerEtiquettesApprises({});
        QDir(chemin()).mkpath(QStringLiteral("libre"));
        QDir(chemin()).mkpath(QStringLiteral("complet"));
    }
    void TearDown() override
    {
        panel_.stop();
        retablirCrochetsDImport();
        retablirPassesDeConfort();
        installerEtiquettesApprises({});
        AvecJournal::TearDown();
    }

    QString dossier(bool libre) const { return chemin(libre ? QStringLiteral("libre") : QStringLiteral("complet")); }

    void servir()
    {
        panel_.repondre("", R"({"user_info":{"auth":1},"server_info":{}})");
        const std::map<std::string, std::string> r{{"get_live_categories", panel_genere_.categoriesJson("Direct")},
                                                   {"get_vod_categories", panel_genere_.categoriesJson("Films")},
                                                   {"get_series_categories", panel_genere_.categoriesJson("Series")},
                                                   {"get_live_streams", chaines_},
                                                   {"get_vod_streams", films_.empty() ? panel_genere_.filmsJson() : films_},
                                                   {"get_series", series_.empty() ? panel_genere_.seriesJson() : series_}};
        for (const auto &[action, corps] : r)
            panel_.repondre(action, corps, "application/x-panel+json");
    }

    Source source(bool libre)
    {
        auto db = TorvDb::open(dossier(libre));
        Connexion &c = db->connexion();
        if (const auto id = c.valeur(QStringLiteral("SELECT id FROM sources;")))
            return sourceDe(id->entier());
        c.executer(QStringLiteral("INSERT INTO sources(name, kind, server, username, password, created_at) "
                                  "VALUES ('panel', 'xtream', ?, 'lea', 'secret', 0);"),
                   {panel_.base()});
        return sourceDe(c.dernierIdInsere());
    }
    Source sourceDe(qint64 id) const
    {
        Source s;
        s.id = id;
        s.kind = SourceKind::xtream;
        s.server = panel_.base();
        s.username = QStringLiteral("lea");
        s.password = QStringLiteral("secret");
        return s;
    }

    // One import into each file; the passes skipped in the free one.
    QStringList importerLesDeux()
    {
        const qsizetype avant = test::lignesDuJournal(dossier(true)).size();
        retablirPassesDeConfort();
        importer(true);
        const QStringList lignes = test::lignesDuJournal(dossier(true)).mid(avant);
        ReglagesConfort toutes;
        toutes.sauterLesInchangees = false;
        poserPassesDeConfort(passesDeConfortAvec(toutes));
        importer(false);
        retablirPassesDeConfort();
        QStringList sautees;
        for (const QString &passe : kPasses)
            for (const QString &l : lignes)
                if (l.contains(QStringLiteral("confort \"") + passe + QStringLiteral("\" saute")))
                    sautees << passe;
        return sautees;
    }
    void importer(bool libre)
    {
        const std::optional<ImportProgress> fin =
            test::importerJusquAuBout(dossier(libre) + QStringLiteral("/torv.sqlite"), source(libre), 300'000);
        ASSERT_TRUE(fin.has_value()) << "no end";
        ASSERT_EQ(fin->stage.toStdString(), "fini") << fin->error.value_or(QString()).toStdString();
    }

    void dansLesDeux(const QString &sql)
    {
        for (const bool libre : {true, false}) {
            auto db = TorvDb::open(dossier(libre));
            db->connexion().executer(sql);
        }
    }

    void comparer()
    {
        std::map<QString, QStringList> tables[2];
        for (const bool libre : {true, false}) {
            auto db = TorvDb::open(dossier(libre));
            tables[libre ? 0 : 1] =
                test::tablesTriees(db->connexion(), debut_ - 60 * 86400, QDateTime::currentSecsSinceEpoch() + 86400);
        }
        ASSERT_EQ(tables[0].size(), tables[1].size());
        for (const auto &[table, lignes] : tables[1]) {
            SCOPED_TRACE(table.toStdString());
            EXPECT_EQ(tables[0][table].join(u'\n').toStdString(), lignes.join(u'\n').toStdString());
        }
        // Nothing is left owed once the passes ended.
        EXPECT_FALSE(tables[0][QStringLiteral("kv")].join(u'\n').contains(QStringLiteral("import_confort")));
    }

    test::PanelXtreamLocal panel_;
    test::PanelGenere panel_genere_{.chaines = 60, .films = 1500, .series = 300, .categories = 12};
    std::string chaines_;
    // When set, served instead of the generated lists.
    std::string films_;
    std::string series_;
    const qint64 debut_ = QDateTime::currentSecsSinceEpoch();
};

} // namespace

TEST_F(ConfortInchange, SauteCeQuiNAPasBougeEtStockeLaMemeChose)
{
    chaines_ = panel_genere_.chainesJson();
    struct Etape {
        const char *nom;
        std::function<void()> changer;
        QStringList sautees;
    };
    const std::vector<Etape> etapes{
        {"fresh", [] {}, {}},
        {"unchanged", [] {}, kPasses},
        {"one channel renamed",
         [this] {
             const std::string avant = "\"name\":\"FR: Chaine 7 HD\"";
             chaines_.replace(chaines_.find(avant), avant.size(), "\"name\":\"FR: Chaine sept HD\"");
         },
         {QStringLiteral("regroupement des titres sans annee"), QStringLiteral("date de nouveaute"),
          QStringLiteral("projection des oeuvres"), QStringLiteral("projection des croisements")}},
        {"a TMDB note written between imports",
         [this] {
             dansLesDeux(QStringLiteral("INSERT INTO tmdb_cache(item_type, group_key, tmdb_id, rating, vote_count) "
                                        "SELECT 'movie', group_key, 7, 7.5, 900 FROM oeuvres_vod "
                                        "ORDER BY group_key LIMIT 1;"));
         },
         {QStringLiteral("regroupement des titres sans annee"), QStringLiteral("colonne de recherche"),
          QStringLiteral("date de nouveaute")}},
        {"a category hidden between imports",
         [this] { dansLesDeux(QStringLiteral("INSERT INTO hidden_categories VALUES (1, 'vod', '3');")); },
         {QStringLiteral("regroupement des titres sans annee"), QStringLiteral("colonne de recherche"),
          QStringLiteral("date de nouveaute")}},
        {"films changed",
         [this] {
             panel_genere_.suffixe = " FHD";
             panel_genere_.films = 1400;
         },
         {}},
        {"unchanged again", [] {}, kPasses},
    };
    for (const Etape &e : etapes) {
        SCOPED_TRACE(e.nom);
        e.changer();
        servir();
        const QStringList sautees = importerLesDeux();
        if (HasFatalFailure())
            return;
        EXPECT_EQ(sautees.join(u',').toStdString(), e.sautees.join(u',').toStdString())
            << test::lignesDuJournal(dossier(true)).join(u'\n').toStdString();
        comparer();
    }
}

// An import cut before its passes leaves them owed: the next one, though it
// changes nothing, runs them all.
TEST_F(ConfortInchange, PassesDuesApresUnImportInterrompu)
{
    chaines_ = panel_genere_.chainesJson();
    servir();
    importer(true);
    // What an import that died after its first write leaves behind.
    dansLesDeux(QStringLiteral("INSERT OR REPLACE INTO kv(key, value) VALUES ('import_confort_du', '1');"));
    const qsizetype avant = test::lignesDuJournal(dossier(true)).size();
    importer(true);
    for (const QString &l : test::lignesDuJournal(dossier(true)).mid(avant))
        EXPECT_FALSE(l.contains(QStringLiteral("\" saute"))) << l.toStdString();
    auto db = TorvDb::open(dossier(true));
    EXPECT_FALSE(db->connexion().valeur(QStringLiteral("SELECT 1 FROM kv WHERE key = 'import_confort_du';")));
    // The one after it may skip again.
    const qsizetype ensuite = test::lignesDuJournal(dossier(true)).size();
    importer(true);
    EXPECT_TRUE(test::lignesDuJournal(dossier(true)).mid(ensuite).join(u'\n').contains(
        QStringLiteral("confort \"projection des oeuvres\" saute")));
}

// One film changed, then one series gone, each in a list otherwise the same
// as the one before: the writer still writes that row, and every pass that
// reads its kind runs again.
TEST_F(ConfortInchange, UneSeuleLigneChangeeFaitTournerSesPasses)
{
    chaines_ = panel_genere_.chainesJson();
    servir();
    importerLesDeux();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(importerLesDeux().join(u',').toStdString(), kPasses.join(u',').toStdString());

    const auto remplacer = [](std::string &texte, const std::string &avant, const std::string &apres) {
        const std::size_t a = texte.find(avant);
        ASSERT_NE(a, std::string::npos) << avant;
        texte.replace(a, avant.size(), apres);
    };
    const auto compte = [this](const QString &sql) {
        auto db = TorvDb::open(dossier(true));
        return db->connexion().valeur(sql)->entier();
    };

    films_ = panel_genere_.filmsJson();
    remplacer(films_, "\"added\":\"1500000007\"", "\"added\":\"1600000007\"");
    servir();
    const qsizetype avant = test::lignesDuJournal(dossier(true)).size();
    EXPECT_TRUE(importerLesDeux().isEmpty());
    EXPECT_TRUE(test::lignesDuJournal(dossier(true)).mid(avant).join(u'\n').contains(
        QStringLiteral("films en place - 1499 inchanges, 1 mis a jour, 0 ajoutes, 0 retires")));
    EXPECT_EQ(compte(QStringLiteral("SELECT added_ts FROM vod WHERE CAST(stream_id AS TEXT) = '7';")), 1600000007);
    comparer();

    series_ = panel_genere_.seriesJson();
    const std::size_t debut = series_.find(",{\"num\":2,");
    const std::size_t fin = series_.find(",{\"num\":3,");
    ASSERT_TRUE(debut != std::string::npos && fin != std::string::npos);
    series_.erase(debut, fin - debut);
    servir();
    EXPECT_TRUE(importerLesDeux().isEmpty());
    EXPECT_EQ(compte(QStringLiteral("SELECT COUNT(*) FROM series WHERE CAST(series_id AS TEXT) = '2';")), 0);
    EXPECT_EQ(compte(QStringLiteral("SELECT COUNT(*) FROM series;")), 299);
    comparer();

    // The same lists once more: nothing moved, every pass is skipped.
    EXPECT_EQ(importerLesDeux().join(u',').toStdString(), kPasses.join(u',').toStdString());
    comparer();
}
