// labels: db net
// The comfort passes after an Xtream import skip what did not move: two
// catalogue files take the same panel through the same steps, one with the
// passes free to skip, the other running every pass each time, and after
// every step both files hold exactly the same thing, while the first one's
// log shows which passes were skipped.
#include "core/db.h"
#include "core/sql.h"
#include "data/etiquettes.h"
#include "data/import/passes_de_confort.h"
#include "data/import/xtream_ecriture.h"
#include "data/models.h"
#include "data/naming.h"
#include "support/atelier_d_essai.h"
#include "support/import_jusqu_au_bout.h"
#include "support/journal_de_test.h"
#include "support/panel_genere.h"
#include "support/panel_xtream.h"
#include "support/tables_triees.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>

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
        installerEtiquettesApprises({});
        QDir(chemin()).mkpath(QStringLiteral("libre"));
        QDir(chemin()).mkpath(QStringLiteral("complet"));
    }
    void TearDown() override
    {
        panel_.stop();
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
        atelier_->passes = {};
        importer(true);
        const QStringList lignes = test::lignesDuJournal(dossier(true)).mid(avant);
        ReglagesConfort toutes;
        toutes.sauterLesInchangees = false;
        atelier_->passes = passesDeConfortAvec(toutes);
        importer(false);
        atelier_->passes = {};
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
            test::importerJusquAuBout(dossier(libre) + QStringLiteral("/torv.sqlite"), source(libre), 300'000, {},
                                      atelier_);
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
    const std::shared_ptr<test::AtelierDEssai> atelier_ = std::make_shared<test::AtelierDEssai>();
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
        // A first fill of empty tables writes its search columns with its
        // rows: that pass has nothing to look at.
        // A new source into an empty catalogue: its rows are grouped as they
        // are written too.
        {"fresh", [] {}, {QStringLiteral("regroupement des titres sans annee"), QStringLiteral("colonne de recherche")}},
        {"unchanged", [] {}, kPasses},
        // The channel switch writes the renamed channel's search column with
        // it: nothing is left for that pass either.
        {"one channel renamed",
         [this] {
             const std::string avant = "\"name\":\"FR: Chaine 7 HD\"";
             chaines_.replace(chaines_.find(avant), avant.size(), "\"name\":\"FR: Chaine sept HD\"");
         },
         kPasses},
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
        // Every writer writes the search columns with its rows.
        {"films changed",
         [this] {
             panel_genere_.suffixe = " FHD";
             panel_genere_.films = 1400;
         },
         {QStringLiteral("colonne de recherche")}},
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
// as the one before: the writer still writes that row (with its search
// columns), and every other pass that reads its kind runs again, for the
// works it touched.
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
    EXPECT_EQ(importerLesDeux(), QStringList{QStringLiteral("colonne de recherche")});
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
    EXPECT_EQ(importerLesDeux(), QStringList{QStringLiteral("colonne de recherche")});
    EXPECT_EQ(compte(QStringLiteral("SELECT COUNT(*) FROM series WHERE CAST(series_id AS TEXT) = '2';")), 0);
    EXPECT_EQ(compte(QStringLiteral("SELECT COUNT(*) FROM series;")), 299);
    comparer();

    // The same lists once more: nothing moved, every pass is skipped.
    EXPECT_EQ(importerLesDeux().join(u',').toStdString(), kPasses.join(u',').toStdString());
    comparer();
}

// The grouping pass moves a yearless film or series onto the one dated work
// of the same words. The next import of the same lists leaves it there
// without writing it (it was written back and moved again at every import),
// and lets it go back to its yearless work once a second dated work of those
// words comes: the moved rows are what a run of every pass leaves.
TEST_F(ConfortInchange, LesTitresRegroupesSansAnneeNeSontPasReecrits)
{
    chaines_ = panel_genere_.chainesJson();
    const auto film = [](int id, const std::string &nom) {
        return "{\"num\":" + std::to_string(id) + ",\"name\":\"" + nom + "\",\"stream_type\":\"movie\",\"stream_id\":"
               + std::to_string(id) + ",\"added\":\"" + std::to_string(1500000000 + id)
               + "\",\"category_id\":\"1\",\"container_extension\":\"mkv\"}";
    };
    const auto serie = [](int id, const std::string &nom) {
        return "{\"num\":" + std::to_string(id) + ",\"name\":\"" + nom + "\",\"series_id\":" + std::to_string(id)
               + ",\"cover\":\"http://images.invalid/s" + std::to_string(id) + ".jpg\",\"category_id\":\"1\","
               + "\"last_modified\":\"1500000000\"}";
    };
    const std::string autresFilms = panel_genere_.filmsJson().substr(1);
    const auto films = [&](bool secondeDatee) {
        return "[" + film(900001, "FR - Station a Havane") + "," + film(900002, "Station a Havane (2001) FHD") + ","
               + (secondeDatee ? film(900003, "Station a Havane (2010)") + "," : std::string()) + autresFilms;
    };
    const std::string autresSeries = panel_genere_.seriesJson().substr(1);
    const auto series = [&](bool secondeDatee) {
        return "[" + serie(900001, "Les Quais") + "," + serie(900002, "Les Quais (1998)") + ","
               + (secondeDatee ? serie(900003, "Les Quais (2012)") + "," : std::string()) + autresSeries;
    };
    const auto oeuvre = [this](const QString &sql) {
        auto db = TorvDb::open(dossier(true));
        const std::vector<LigneSql> l = db->connexion().lire(sql);
        return l.empty() ? QString() : l.front()[0].texteOuRien().value_or(QStringLiteral("?")) + u'|'
                                           + QString::number(l.front()[1].entierOuRien().value_or(0));
    };
    films_ = films(false);
    series_ = series(false);
    servir();
    importerLesDeux();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(oeuvre(QStringLiteral("SELECT group_key, year FROM vod WHERE stream_id = '900001';")),
              QStringLiteral("station a havane 2001|2001"));
    EXPECT_EQ(oeuvre(QStringLiteral("SELECT group_key, year FROM series WHERE series_id = '900001';")),
              QStringLiteral("les quais 1998|1998"));
    comparer();

    // The lists' digest left aside, the films and series are known by their
    // entries: none is written.
    dansLesDeux(QStringLiteral("DELETE FROM kv WHERE key GLOB 'memo.import.*';"));
    qsizetype avant = test::lignesDuJournal(dossier(true)).size();
    EXPECT_EQ(importerLesDeux().join(u',').toStdString(), kPasses.join(u',').toStdString());
    QString journal = test::lignesDuJournal(dossier(true)).mid(avant).join(u'\n');
    EXPECT_TRUE(journal.contains(QStringLiteral(" inchanges, 0 mis a jour, 0 ajoutes, 0 retires"))) << journal.toStdString();
    EXPECT_TRUE(journal.contains(QStringLiteral("par la memoire des entrees : 0 relus"))) << journal.toStdString();
    comparer();

    // Their entries' memory left aside too, they are compared.
    dansLesDeux(QStringLiteral("DELETE FROM kv WHERE key GLOB 'memo.import.*';"));
    dansLesDeux(QStringLiteral("DELETE FROM empreintes_des_entrees;"));
    avant = test::lignesDuJournal(dossier(true)).size();
    EXPECT_EQ(importerLesDeux().join(u',').toStdString(), kPasses.join(u',').toStdString());
    journal = test::lignesDuJournal(dossier(true)).mid(avant).join(u'\n');
    EXPECT_TRUE(journal.contains(QStringLiteral(" inchanges, 0 mis a jour, 0 ajoutes, 0 retires"))) << journal.toStdString();
    EXPECT_TRUE(journal.contains(QStringLiteral("1 laisses sur leur oeuvre datee"))) << journal.toStdString();
    comparer();

    // A second dated work of the same words: neither work adopts the yearless one.
    films_ = films(true);
    series_ = series(true);
    servir();
    EXPECT_EQ(importerLesDeux(), QStringList{QStringLiteral("colonne de recherche")});
    EXPECT_EQ(oeuvre(QStringLiteral("SELECT group_key, year FROM vod WHERE stream_id = '900001';")),
              QStringLiteral("station a havane|0"));
    EXPECT_EQ(oeuvre(QStringLiteral("SELECT group_key, year FROM series WHERE series_id = '900001';")),
              QStringLiteral("les quais|0"));
    comparer();
}

namespace {

// A child of this program imports once and ends, as a launch of the program
// does: nothing the process learned survives into the next import.
// QUELSO_ENFANT_IMPORT="<folder>|<server>|<source id>".
class ModeEnfantImport : public ::testing::Environment {
public:
    void SetUp() override
    {
        const QStringList champs = qEnvironmentVariable("QUELSO_ENFANT_IMPORT").split(u'|');
        if (champs.size() != 3)
            return;
        Source s;
        s.id = champs.at(2).toLongLong();
        s.kind = SourceKind::xtream;
        s.server = champs.at(1);
        s.username = QStringLiteral("lea");
        s.password = QStringLiteral("secret");
        const std::optional<ImportProgress> fin =
            test::importerJusquAuBout(champs.at(0) + QStringLiteral("/torv.sqlite"), s, 120'000);
        std::_Exit(fin && fin->stage == u"fini" ? 0 : 3);
    }
};
[[maybe_unused]] auto *const g_modeEnfantImport = ::testing::AddGlobalTestEnvironment(new ModeEnfantImport);

} // namespace

// The same answers imported at the next launch write nothing: the first
// import's rows are final (its labels learned before its titles were cleaned,
// its yearless titles left where the grouping pass put them), and the lists'
// digest kept by the last import tells at once that nothing moved. Without
// the digest (dropped by any write in place), the films and series are
// compared and still none is written.
TEST_F(ConfortInchange, LesMemesReponsesALaRelanceNEcriventRien)
{
    std::string films = "[";
    for (int i = 1; i <= 240; ++i) {
        // A house mark the import learns; yearless titles with one dated work.
        const std::string quai = "|ZQ| Le Quai " + std::to_string(i / 3);
        const std::string nom = i % 3 == 0 ? quai : quai + " (" + std::to_string(1990 + (i / 3) % 20) + ")";
        films += (i > 1 ? "," : "") + std::string("{\"num\":") + std::to_string(i) + ",\"name\":\"" + nom
                 + "\",\"stream_type\":\"movie\",\"stream_id\":" + std::to_string(i) + ",\"added\":\""
                 + std::to_string(1500000000 + i) + "\",\"category_id\":\"1\",\"container_extension\":\"mkv\"}";
    }
    films_ = films + "]";
    series_ = "[]";
    chaines_ = panel_genere_.chainesJson();
    servir();
    const Source s = source(true);
    const auto relancer = [&] {
        QProcess enfant;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUELSO_ENFANT_IMPORT"),
                   dossier(true) + u'|' + panel_.base() + u'|' + QString::number(s.id));
        enfant.setProcessEnvironment(env);
        enfant.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_filter=ConfortInchange.LesMemesReponsesALaRelanceNEcriventRien")});
        EXPECT_TRUE(enfant.waitForFinished(180'000));
        EXPECT_EQ(enfant.exitCode(), 0) << enfant.readAllStandardError().toStdString();
    };
    const auto lignes = [&](const std::function<void()> &faire) {
        const qsizetype avant = test::lignesDuJournal(dossier(true)).size();
        faire();
        return test::lignesDuJournal(dossier(true)).mid(avant).join(u'\n');
    };
    const auto sautees = [](const QString &journal) {
        QStringList out;
        for (const QString &passe : kPasses)
            if (journal.contains(QStringLiteral("confort \"") + passe + QStringLiteral("\" saute")))
                out << passe;
        return out.join(u',').toStdString();
    };

    const QString premier = lignes(relancer);
    ASSERT_TRUE(premier.contains(QStringLiteral("etiquettes: 1 apprises sur 240 titres"))) << premier.toStdString();
    // A new source alone in the catalogue: grouped as it is written.
    ASSERT_TRUE(premier.contains(QStringLiteral("confort \"regroupement des titres sans annee\" saute - ecrit avec les lignes")))
        << premier.toStdString();

    const QString second = lignes(relancer);
    EXPECT_TRUE(second.contains(QStringLiteral("import: listes identiques a celles du dernier import - rien a ecrire")))
        << second.toStdString();
    EXPECT_FALSE(second.contains(QStringLiteral("films en place")));
    EXPECT_EQ(sautees(second), kPasses.join(u',').toStdString()) << second.toStdString();

    dansLesDeux(QStringLiteral("DELETE FROM kv WHERE key GLOB 'memo.import.*';"));
    const QString troisieme = lignes(relancer);
    EXPECT_TRUE(troisieme.contains(QStringLiteral("films en place - 240 inchanges, 0 mis a jour, 0 ajoutes, 0 retires")))
        << troisieme.toStdString();
    EXPECT_TRUE(troisieme.contains(QStringLiteral("import: ce que l ecriture a change, lu en")));
    EXPECT_EQ(sautees(troisieme), kPasses.join(u',').toStdString()) << troisieme.toStdString();
}
