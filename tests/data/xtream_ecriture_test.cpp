// labels: db net
// The Xtream writer: whole imports by the real "torv-import" worker from a
// panel served on the loopback interface into a real catalogue file, and its
// parts (channel switch, film plan, series writer, lock breathing) on real
// connections.
#include "core/db.h"
#include "core/sql.h"
#include "data/etiquettes.h"
#include "data/import/etape_import.h"
#include "data/import/garde_effacement.h"
#include "data/import/import_worker.h"
#include "data/import/passes_de_confort.h"
#include "data/import/xtream_ecriture.h"
#include "data/import/ecriture_du_catalogue.h"
#include "data/import/ecriture_films_xtream.h"
#include "data/import/ecriture_series_xtream.h"
#include "data/import/lecture_xtream.h"
#include "data/import/memoire_des_entrees.h"
#include "data/models.h"
#include "data/naming.h"
#include "data/projection/projection_oeuvres.h"
#include "data/repo/repo.h"
#include "support/atelier_d_essai.h"
#include "support/boucle_evenements.h"
#include "support/import_jusqu_au_bout.h"
#include "support/journal_de_test.h"
#include "support/lecteur_pendant_l_import.h"
#include "support/panel_genere.h"
#include "support/panel_xtream.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

using namespace quelso;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;

namespace {

std::vector<std::string> std_(const QStringList &l)
{
    std::vector<std::string> out;
    for (const QString &s : l)
        out.push_back(s.toStdString());
    return out;
}

// A catalogue file with one Xtream source, the writer installed, a panel.
class EcritureXtream : public test::AvecJournal {
protected:
    void SetUp() override
    {
        AvecJournal::SetUp();
        installerEtiquettesApprises({});
        db_ = TorvDb::open(chemin());
        c().executer(QStringLiteral("INSERT INTO sources(name, kind, server, username, password, created_at) "
                                    "VALUES ('panel', 'xtream', ?, 'lea', 'secret', 0);"),
                     {panel_.base()});
        idSource_ = c().dernierIdInsere();
        panel_.repondre("", R"({"user_info":{"auth":1},"server_info":{}})");
        servir(test::PanelGenere{});
    }
    void TearDown() override
    {
        panel_.stop();
        installerEtiquettesApprises({});
        db_.reset();
        AvecJournal::TearDown();
    }
    Connexion &c() { return db_->connexion(); }
    // Applies a film plan under the write lock, as the import's film step does.
    void appliquerPlan(PlanFilms plan, const QList<QJsonObject> &films)
    {
        if (!trousDesFilms_)
            trousDesFilms_ = std::make_unique<TrousDuVerrou>();
        c().executer("BEGIN IMMEDIATE");
        RespirationVerrou r(c(), *trousDesFilms_);
        appliquerPlanFilms(c(), idSource_, plan, films, r);
        r.valider(QStringLiteral("films de test"));
    }
    // Plans the films against the catalogue, then applies the plan.
    PlanFilms appliquerFilms(const QList<QJsonObject> &films)
    {
        const PlanFilms plan = planifierFilmsXtream(c(), idSource_, films);
        appliquerPlan(plan, films);
        return plan;
    }

    // Lists go out labelled "+json": the loopback server leaves such bodies
    // uncompressed, which keeps it from spending the test's time in brotli.
    void servir(const test::PanelGenere &p)
    {
        const std::string json = "application/x-panel+json";
        panel_.repondre("get_live_categories", p.categoriesJson("Direct"), json);
        panel_.repondre("get_vod_categories", p.categoriesJson("Films"), json);
        panel_.repondre("get_series_categories", p.categoriesJson("Series"), json);
        panel_.repondre("get_live_streams", p.chainesJson(), json);
        panel_.repondre("get_vod_streams", p.filmsJson(), json);
        panel_.repondre("get_series", p.seriesJson(), json);
    }

    Source source()
    {
        Source s;
        s.id = idSource_;
        s.kind = SourceKind::xtream;
        s.server = panel_.base();
        s.username = QStringLiteral("lea");
        s.password = QStringLiteral("secret");
        return s;
    }

    // Runs one import to its end; its end event.
    ImportProgress importer()
    {
        const std::optional<ImportProgress> fin =
            test::importerJusquAuBout(chemin("torv.sqlite"), source(), 60000, {}, atelier_);
        EXPECT_TRUE(fin.has_value()) << "no end within 60 s";
        return fin.value_or(ImportProgress{});
    }

    // Row ids by panel id.
    std::map<QString, qint64> identifiants(const QString &table, const QString &colonne)
    {
        std::map<QString, qint64> out;
        for (const LigneSql &l : c().lire(QStringLiteral("SELECT id, ") + colonne + QStringLiteral(" FROM ") + table))
            out[l[1].texte()] = l[0].entier();
        return out;
    }
    qint64 compte(const QString &sql) { return c().valeur(sql)->entier(); }
    std::vector<std::string> lignes() const { return std_(journal()); }

    test::PanelXtreamLocal panel_;
    std::unique_ptr<TorvDb> db_;
    std::unique_ptr<TrousDuVerrou> trousDesFilms_;
    const std::shared_ptr<test::AtelierDEssai> atelier_ = std::make_shared<test::AtelierDEssai>();
    qint64 idSource_ = 0;
};

} // namespace

TEST_F(EcritureXtream, UnReimportInchangeGardeChaqueIdentifiantEtNEcritRien)
{
    servir({.chaines = 3000, .films = 20000, .series = 4000});
    const ImportProgress premier = importer();
    ASSERT_EQ(premier.stage, QStringLiteral("fini")) << premier.error.value_or("").toStdString();
    EXPECT_EQ(compte("SELECT COUNT(*) FROM live_channels"), 3000);
    EXPECT_EQ(compte("SELECT COUNT(*) FROM vod"), 20000);
    EXPECT_EQ(compte("SELECT COUNT(*) FROM series"), 4000);
    EXPECT_EQ(compte("SELECT COUNT(*) FROM categories"), 72);
    EXPECT_THAT(lignes(), Contains(HasSubstr("identifiants gardes : 0, mises a jour 0, ajoutees 3000, retirees 0")));
    EXPECT_THAT(lignes(), Contains(HasSubstr("import: films en place - 0 inchanges, 0 mis a jour, 20000 ajoutes, 0 retires")));
    const auto chaines = identifiants("live_channels", "stream_id");
    const auto films = identifiants("vod", "stream_id");
    const auto series = identifiants("series", "series_id");
    const qint64 epoque = c().valeur("SELECT value FROM kv WHERE key = 'catalogue.epoque'")->texte().toLongLong();

    // The lists' digest left aside, the writers compare the rows themselves.
    c().executer("DELETE FROM kv WHERE key GLOB 'memo.import.*';");
    const ImportProgress second = importer();
    ASSERT_EQ(second.stage, QStringLiteral("fini")) << second.error.value_or("").toStdString();
    EXPECT_EQ(identifiants("live_channels", "stream_id"), chaines);
    EXPECT_EQ(identifiants("vod", "stream_id"), films);
    EXPECT_EQ(identifiants("series", "series_id"), series);
    EXPECT_THAT(lignes(), Contains(HasSubstr("identifiants gardes : 3000, mises a jour 0, ajoutees 0, retirees 0")));
    EXPECT_THAT(lignes(), Contains(HasSubstr("import: films en place - 20000 inchanges, 0 mis a jour, 0 ajoutes, 0 retires")));
    EXPECT_THAT(lignes(), Contains("import: series en place - 4000 recues, 4000 avant, 4000 apres"));
    // Nothing changed in place: the catalogue's change counter stays.
    EXPECT_EQ(c().valeur("SELECT value FROM kv WHERE key = 'catalogue.epoque'")->texte().toLongLong(), epoque);

    // A changed panel: every film and series renamed, ids still kept.
    test::PanelGenere change{.chaines = 3000, .films = 20000, .series = 4000};
    change.suffixe = " VF";
    servir(change);
    ASSERT_EQ(importer().stage, QStringLiteral("fini"));
    EXPECT_EQ(identifiants("vod", "stream_id"), films);
    EXPECT_EQ(identifiants("series", "series_id"), series);
    EXPECT_THAT(lignes(), Contains(HasSubstr("import: films en place - 0 inchanges, 20000 mis a jour, 0 ajoutes, 0 retires")));
    EXPECT_EQ(compte("SELECT COUNT(*) FROM series WHERE name LIKE '% VF'"), 4000);
}

TEST_F(EcritureXtream, RapprochementDesChaines)
{
    std::vector<ChaineNouvelle> n{{.streamId = "1", .catId = "A"}, {.streamId = "2", .catId = "B"},
                                  {.streamId = "2", .catId = "A"}, {.streamId = "3", .catId = "A"},
                                  {.streamId = "3", .catId = "A"}, {.streamId = "4"}};
    std::vector<ChaineAncienne> a{{.id = 10, .streamId = "2", .catId = "A"}, {.id = 11, .streamId = "1", .catId = "C"},
                                  {.id = 12, .streamId = "3", .catId = "A"}, {.id = 13, .streamId = "5"},
                                  {.id = 14, .streamId = "2", .catId = "B"}};
    rapprocherChaines(n, a);
    // First pass by stream and category in the new rows' order: 2/B-14, 2/A-10,
    // 3/A-12; second pass by stream: 1-11; the rest unpaired.
    std::vector<qint64> kn, ka;
    for (const auto &x : n)
        kn.push_back(x.k);
    for (const auto &x : a) {
        ka.push_back(x.k);
        EXPECT_FALSE(x.catId.has_value());
    }
    EXPECT_EQ(kn, (std::vector<qint64>{3, 0, 1, 2, -1, -2}));
    EXPECT_EQ(ka, (std::vector<qint64>{1, 3, 2, -3, 0}));
}

TEST_F(EcritureXtream, BasculeDesChainesEnPlace)
{
    const auto entree = [](const char *id, const char *nom, const char *cat) {
        return QJsonObject{{"stream_id", id}, {"name", nom}, {"category_id", cat}};
    };
    const QList<QJsonObject> cats{{{"category_id", "A"}, {"category_name", "Infos"}},
                                  {{"category_id", "B"}, {"category_name", "Sport"}},
                                  {{"category_id", "A"}, {"category_name", "Infos bis"}},
                                  {{"category_id", "C"}}};
    basculerChainesXtream(*db_, idSource_,
                          {entree("1", "Une", "A"), entree("2", "Deux", "A"), entree("3", "Trois", "A"),
                           entree("3", "Trois", "B"), entree("4", "Quatre", "A")},
                          cats, {}, {});
    c().executer("UPDATE live_channels SET name_fold = 'plie'");
    const auto avant = identifiants("live_channels", "stream_id || '/' || cat_id");
    EXPECT_EQ(c().lire("SELECT name, sort FROM categories WHERE kind = 'live' AND cat_id = 'A'")[0][0].texte(),
              QStringLiteral("Infos bis"));
    EXPECT_EQ(compte("SELECT COUNT(*) FROM categories"), 2);

    // 1 moves to B, 2 is renamed, 3 stays twice, 4 now twice (A kept, B new), 5 is new.
    const BilanChaines b = basculerChainesXtream(
        *db_, idSource_,
        {entree("1", "Une", "B"), entree("2", "Deux bis", "A"), entree("3", "Trois", "B"), entree("3", "Trois", "A"),
         entree("4", "Quatre", "B"), entree("4", "Quatre", "A"), entree("5", "Cinq", "A"),
         QJsonObject{{"stream_id", "6"}, {"name", "null"}}, QJsonObject{{"name", "Sans flux"}}},
        cats, {}, {});
    const auto apres = identifiants("live_channels", "stream_id || '/' || COALESCE(cat_id, '-')");
    EXPECT_EQ(apres.at("1/B"), avant.at("1/A"));
    EXPECT_EQ(apres.at("2/A"), avant.at("2/A"));
    EXPECT_EQ(apres.at("3/A"), avant.at("3/A"));
    EXPECT_EQ(apres.at("3/B"), avant.at("3/B"));
    EXPECT_EQ(apres.at("4/A"), avant.at("4/A"));
    EXPECT_GT(apres.at("4/B"), avant.at("4/A"));
    // A channel without a name is kept under its stream id.
    EXPECT_EQ(c().valeur("SELECT name FROM live_channels WHERE stream_id = '6'")->texte(), QStringLiteral("Chaîne 6"));
    EXPECT_EQ(apres.size(), 8u);
    // A renamed channel and a new one get the search column the search pass would work out.
    EXPECT_EQ(compte("SELECT COUNT(*) FROM live_channels WHERE name_fold IS torv_fold(name) AND stream_id IN ('2', '6')"),
              2);
    EXPECT_EQ(c().valeur("SELECT name_fold FROM live_channels WHERE stream_id = '1'")->texte(), QStringLiteral("plie"));
    EXPECT_EQ(b.lignes, 8);
    EXPECT_EQ(b.gardees, 5);
    EXPECT_EQ(b.misesAJour, 2);
    EXPECT_EQ(b.ajoutees, 3);
    EXPECT_EQ(b.retirees, 0);
    EXPECT_EQ(b.sansNom, 1);
    EXPECT_THAT(lignes(), Contains(HasSubstr("(8 lignes, 2 categories) - identifiants gardes : 5, mises a jour 2, "
                                             "ajoutees 3, retirees 0, sans nom (titre de remplacement) 1")));
    EXPECT_EQ(compte("SELECT COUNT(*) FROM sqlite_temp_master WHERE name LIKE 'imp_%'"), 0);

    // Archive: the duration first, then the flag, else 0.
    basculerChainesXtream(*db_, idSource_,
                          {QJsonObject{{"stream_id", "a"}, {"name", "x"}, {"tv_archive_duration", "3"}, {"tv_archive", 1}},
                           QJsonObject{{"stream_id", "b"}, {"name", "x"}, {"tv_archive", 1}, {"num", "12"}},
                           QJsonObject{{"stream_id", "c"}, {"name", "x"}}},
                          {}, {}, {});
    EXPECT_EQ(compte("SELECT archive FROM live_channels WHERE stream_id = 'a'"), 3);
    EXPECT_EQ(compte("SELECT archive FROM live_channels WHERE stream_id = 'b'"), 1);
    EXPECT_EQ(compte("SELECT num FROM live_channels WHERE stream_id = 'b'"), 12);
    EXPECT_EQ(compte("SELECT archive FROM live_channels WHERE stream_id = 'c'"), 0);
    EXPECT_EQ(compte("SELECT COUNT(*) FROM live_channels"), 3);
}

TEST_F(EcritureXtream, InsertionParLotsDansUneTableTemporaire)
{
    c().executer("CREATE TEMP TABLE t(a, b, c, d)");
    std::vector<ValeurSql> v;
    for (int i = 0; i < 1000 * 4; ++i)
        v.push_back(i);
    insererEnTempParLots(c(), "INSERT INTO temp.t(a, b, c, d)", 4, v);
    EXPECT_EQ(compte("SELECT COUNT(*) FROM temp.t"), 1000);
    EXPECT_EQ(compte("SELECT SUM(a + b + c + d) FROM temp.t"), qint64(3999) * 4000 / 2);
}

TEST_F(EcritureXtream, EmpreinteEtValeursDUnFilm)
{
    std::vector<ValeurSql> a(colonnesDesFilms().size());
    a[4] = qint64(2020);
    std::vector<ValeurSql> b = a;
    b[4] = 2020.0;
    std::vector<ValeurSql> t = a;
    t[4] = QStringLiteral("2020");
    EXPECT_EQ(empreinteFilm(a), empreinteFilm(b));
    EXPECT_NE(empreinteFilm(a), empreinteFilm(t));
    EXPECT_NE(empreinteFilm(a), empreinteFilm(std::vector<ValeurSql>(a.size())));

    EXPECT_EQ(rating5(QJsonObject{{"rating_5based", "3.5"}}), 3.5);
    EXPECT_EQ(rating5(QJsonObject{{"rating", "7"}}), 3.5);
    EXPECT_EQ(rating5(QJsonObject{{"rating", "7,4"}, {"rating_5based", ""}}), 3.7);
    EXPECT_EQ(rating5(QJsonObject{{"rating", "nan"}}), std::nullopt);
    EXPECT_EQ(rating5(QJsonObject{{"rating", QJsonValue()}}), std::nullopt);

    EXPECT_FALSE(filmDuPanel(QJsonObject{{"name", "x"}}).has_value());
    EXPECT_FALSE(filmDuPanel(QJsonObject{{"stream_id", "null"}, {"name", "x"}}).has_value());
    const auto f = filmDuPanel(QJsonObject{{"stream_id", 7}, {"name", " Le Film (2019) FHD "}, {"year", "1990"},
                                           {"added", "1535126376"}, {"category_id", 12}, {"stream_icon", ""}});
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->streamId, QStringLiteral("7"));
    EXPECT_EQ(f->valeur(u"name"), ValeurSql(QStringLiteral("Le Film (2019) FHD")));
    EXPECT_EQ(f->valeur(u"year"), ValeurSql(2019)) << "the title's year first";
    EXPECT_EQ(f->valeur(u"icon"), ValeurSql());
    EXPECT_EQ(f->valeur(u"cat_id"), ValeurSql(QStringLiteral("12")));
    EXPECT_EQ(f->valeur(u"added_ts"), ValeurSql(1535126376));
    EXPECT_EQ(filmDuPanel(QJsonObject{{"stream_id", 8}, {"name", "Sans annee"}, {"year", "1990"}})->valeur(u"year"),
              ValeurSql(1990));
}

// The plan reads stored rows from their bytes and takes back what it knows of
// unchanged panel entries: values of every type (whole and real numbers, a
// blob, text beyond the basic plane) read as unchanged, and entries it has
// already cleaned are cleaned again once the installed labels change what
// cleaning makes of them.
TEST_F(EcritureXtream, LePlanReconnaitLesFilmsEtSuitLesEtiquettes)
{
    installerEtiquettesApprises({});
    const QList<QJsonObject> films{
        {{"stream_id", "1"}, {"name", "ZZ | Le Col"}, {"rating_5based", 3.25}, {"added", 1535126376}},
        {{"stream_id", "2"}, {"name", "Amélie 🎬 (2001)"}, {"category_id", 4}, {"stream_icon", "http://x/é.png"}},
        {{"stream_id", "3"}, {"name", "Sans rien"}, {"year", "1990"}, {"container_extension", "mkv"}}};
    const auto planifierEtAppliquer = [&] { return appliquerFilms(films); };
    planifierEtAppliquer();
    EXPECT_EQ(planifierEtAppliquer().inchanges, 3);
    // The same values stored under other types: a blob for a text, a real
    // for a whole number.
    c().executer("UPDATE vod SET icon = CAST(icon AS BLOB), added_ts = CAST(added_ts AS REAL) WHERE stream_id = '2'");
    EXPECT_EQ(planifierEtAppliquer().inchanges, 3);

    installerEtiquettesApprises({QStringLiteral("ZZ")});
    const PlanFilms plan = planifierEtAppliquer();
    EXPECT_EQ(plan.inchanges, 2);
    ASSERT_EQ(plan.miseAJour.size(), 1u);
    EXPECT_EQ(c().valeur("SELECT clean_name FROM vod WHERE stream_id = '1'")->texte(), QStringLiteral("Le Col"));
    EXPECT_EQ(planifierEtAppliquer().inchanges, 3);
    installerEtiquettesApprises({});
}

// Series names already cleaned are taken back from memory while the labels
// stay; a change of labels cleans them again, and back.
TEST_F(EcritureXtream, LesSeriesSuiventLesEtiquettes)
{
    const QList<QJsonObject> series{{{"series_id", 1}, {"name", "ZZ | Le Col (2001)"}, {"cover", "c"}},
                                    {{"series_id", 2}, {"name", "Sans rien"}}};
    auto trous = std::make_unique<TrousDuVerrou>();
    const auto ecrire = [&] {
        c().executer("BEGIN IMMEDIATE");
        RespirationVerrou r(c(), *trous);
        const qint64 ecrites = ecrireSeriesXtreamEnRespirant(*db_, idSource_, series, true, r, [] {});
        r.valider(QStringLiteral("series"));
        return std::pair(ecrites, c().valeur("SELECT clean_name || '|' || group_key FROM series WHERE series_id = '1'")
                                      ->texte());
    };
    const std::pair<qint64, QString> sansEtiquette{0, QStringLiteral("ZZ Le Col|zz le col 2001")};
    const std::pair<qint64, QString> avecZZ{1, QStringLiteral("Le Col|le col 2001")};
    installerEtiquettesApprises({});
    const auto premiere = ecrire();
    EXPECT_EQ(premiere.second, sansEtiquette.second);
    struct Cas {
        QStringList etiquettes;
        std::pair<qint64, QString> attendu;
    };
    for (const Cas &cas : {Cas{{}, sansEtiquette}, Cas{{QStringLiteral("ZZ")}, avecZZ},
                           Cas{{QStringLiteral("ZZ")}, {0, avecZZ.second}}, Cas{{}, {1, sansEtiquette.second}}}) {
        SCOPED_TRACE(cas.etiquettes.join(u',').toStdString());
        installerEtiquettesApprises(cas.etiquettes);
        EXPECT_EQ(ecrire(), cas.attendu);
    }
    installerEtiquettesApprises({});
}

// The plan remembers the films it cleaned by the bytes of their entries, read
// under the members of their list: the same bytes under other members are
// another film.
TEST_F(EcritureXtream, LaMemoireDesFilmsSuitLesMembresDeLaListe)
{
    // Members sort as "category_id" or "added", "name", "stream_id": both
    // entries pack into the same bytes.
    const QList<QJsonObject> rangee{{{"category_id", "1990"}, {"name", "Un"}, {"stream_id", "1"}}};
    const QList<QJsonObject> datee{{{"added", "1990"}, {"name", "Un"}, {"stream_id", "1"}}};
    ASSERT_EQ(EntreesDuPanel(rangee).at(0).octets(), EntreesDuPanel(datee).at(0).octets());
    appliquerFilms(rangee);
    EXPECT_EQ(appliquerFilms(rangee).inchanges, 1);
    const PlanFilms plan = appliquerFilms(datee);
    EXPECT_EQ(plan.inchanges, 0);
    EXPECT_EQ(plan.miseAJour.size(), 1u);
    EXPECT_EQ(compte("SELECT added_ts FROM vod"), 1990);
    EXPECT_TRUE(c().valeur("SELECT cat_id FROM vod")->estNul());
}

// Labels learned from the same titles and category names are taken back; a
// title or a category name that moves, or a title that goes, learns again.
TEST_F(EcritureXtream, LesEtiquettesNeSontReprisesQueSurLesMemesTitres)
{
    const auto reprises = [this] {
        const std::vector<std::string> l = lignes();
        return std::count(l.begin(), l.end(), "import: etiquettes reprises - titres et categories inchanges");
    };
    const std::string films = R"([{"stream_id":1,"name":"ZQ | Un"},{"stream_id":2,"name":"Deux"}])";
    const std::string series = R"([{"series_id":1,"name":"Serie"}])";
    const std::string categories = R"([{"category_id":"1","category_name":"Films"}])";
    struct Cas {
        const char *nom;
        std::string films;
        std::string series;
        std::string categories;
        bool reprises;
    };
    const std::vector<Cas> cas{
        {"the same", films, series, categories, true},
        {"a film title", R"([{"stream_id":1,"name":"ZQ | Un"},{"stream_id":2,"name":"Trois"}])", series, categories,
         false},
        {"a series title", films, R"([{"series_id":1,"name":"Serie bis"}])", categories, false},
        {"a title gone", R"([{"stream_id":1,"name":"ZQ | Un"},{"stream_id":2}])", series, categories, false},
        {"a category name", films, series, R"([{"category_id":"1","category_name":"Cinema"}])", false},
    };
    panel_.repondre("get_live_streams", "[]");
    for (const Cas &k : cas) {
        SCOPED_TRACE(k.nom);
        panel_.repondre("get_vod_streams", films);
        panel_.repondre("get_series", series);
        panel_.repondre("get_vod_categories", categories);
        ASSERT_EQ(importer().stage, QStringLiteral("fini"));
        const auto avant = reprises();
        // The lists' digest left aside: the same lists are learned from again.
        c().executer("DELETE FROM kv WHERE key GLOB 'memo.import.*';");
        panel_.repondre("get_vod_streams", k.films);
        panel_.repondre("get_series", k.series);
        panel_.repondre("get_vod_categories", k.categories);
        ASSERT_EQ(importer().stage, QStringLiteral("fini"));
        EXPECT_EQ(reprises() - avant, k.reprises ? 1 : 0);
    }
}

TEST_F(EcritureXtream, PlanDesFilmsEnPlace)
{
    const QList<QJsonObject> premiere{
        {{"stream_id", "1"}, {"name", "Un"}, {"rating_5based", 3.5}, {"container_extension", "mkv"}},
        {{"stream_id", "2"}, {"name", "Deux"}, {"rating", "7"}},
        {{"stream_id", "3"}, {"name", "Trois"}},
        {{"stream_id", "4"}, {"name", "Quatre"}}};
    const auto appliquer = [&](const QList<QJsonObject> &films) { return appliquerFilms(films); };
    appliquer(premiere);
    c().executer("UPDATE vod SET name_fold = 'plie'");
    const auto ids = identifiants("vod", "stream_id");

    // The rating is given as text now: same value, unchanged. Only the
    // container of 1 changes; 3 is gone; 4 is deleted under our feet after the
    // plan; 5 is new; 2 is listed twice.
    QList<QJsonObject> seconde{
        {{"stream_id", "1"}, {"name", "Un"}, {"rating_5based", "3.5"}, {"container_extension", "mp4"}},
        {{"stream_id", "2"}, {"name", "Deux"}, {"rating", 7}},
        {{"stream_id", "2"}, {"name", "Deux"}, {"rating", 7}},
        {{"stream_id", "4"}, {"name", "Quatre bis"}},
        {{"stream_id", "5"}, {"name", "Cinq"}}};
    const PlanFilms plan = planifierFilmsXtream(c(), idSource_, seconde);
    EXPECT_EQ(plan.inchanges, 1);
    EXPECT_EQ(plan.miseAJour.size(), 2u);
    EXPECT_EQ(plan.ajouts.size(), 2u);
    EXPECT_EQ(plan.retraits, std::vector<qint64>{ids.at("3")});
    c().executer("DELETE FROM vod WHERE stream_id = '4'");
    appliquerPlan(plan, seconde);
    EXPECT_THAT(lignes(), Contains("import: films en place - 1 inchanges, 1 mis a jour, 3 ajoutes, 1 retires "
                                   "(lecture et plan " + std::to_string(plan.planMs) + " ms hors verrou)"));
    EXPECT_THAT(lignes(), Contains(HasSubstr("import: etape \"films de test\" - verrou tenu au plus ")));
    const auto apres = identifiants("vod", "stream_id || '/' || id");
    EXPECT_EQ(compte("SELECT COUNT(*) FROM vod"), 5);
    EXPECT_EQ(c().valeur("SELECT container FROM vod WHERE stream_id = '1'")->texte(), QStringLiteral("mp4"));
    // The written row's search and saga columns are what the search pass would work out.
    EXPECT_EQ(compte("SELECT COUNT(*) FROM vod WHERE name_fold IS (torv_fold(clean_name) || ' ' || torv_fold(name)) "
                     "AND saga_key IS torv_saga(clean_name) AND stream_id IN ('1', '5')"),
              2);
    EXPECT_EQ(c().valeur("SELECT name_fold FROM vod WHERE stream_id = '2' ORDER BY id")->texte(), QStringLiteral("plie"));
    EXPECT_EQ(compte("SELECT id FROM vod WHERE stream_id = '1'"), ids.at("1"));
    EXPECT_EQ(c().valeur("SELECT name FROM vod WHERE stream_id = '4'")->texte(), QStringLiteral("Quatre bis"));
}

// Each panel film is paired with the earliest stored film of its stream not
// yet taken, whether the list keeps the stored order, leaves it, ends early or
// goes on past it; a stream may be listed more than once.
TEST_F(EcritureXtream, LePlanAppareilleLesFilmsDansLOrdreOuNon)
{
    const auto film = [](const QJsonValue &flux, const char *nom) {
        return QJsonObject{{"stream_id", flux}, {"name", QString::fromUtf8(nom)}};
    };
    appliquerFilms({film("7", "Sept"), film("b", "Bee"), film(7, "Sept encore"), film("c", "Cee")});
    std::vector<qint64> ids;
    for (const LigneSql &l : c().lire("SELECT id FROM vod ORDER BY id"))
        ids.push_back(l[0].entier());
    ASSERT_EQ(ids.size(), 4u);
    const qint64 a1 = ids[0], b = ids[1], a2 = ids[2], cc = ids[3];

    struct Cas {
        const char *nom;
        std::vector<QJsonValue> flux;          // every film renamed, so each pair is an update
        std::vector<qint64> paires;            // stored id by position, 0 for a new row
        std::vector<qint64> retraits;
    };
    const std::vector<Cas> cas{
        {"same order", {"7", "b", 7, "c"}, {a1, b, a2, cc}, {}},
        {"another order", {"b", 7, "7", "c"}, {b, a1, a2, cc}, {}},
        {"shorter", {7, "b"}, {a1, b}, {a2, cc}},
        {"longer", {"7", "b", "7", "c", "7"}, {a1, b, a2, cc, 0}, {}},
        {"left the order early", {"7", "7", "b"}, {a1, a2, b}, {cc}},
    };
    for (const Cas &k : cas) {
        SCOPED_TRACE(k.nom);
        QList<QJsonObject> films;
        for (const QJsonValue &f : k.flux)
            films.append(film(f, "Autre nom"));
        const PlanFilms plan = planifierFilmsXtream(c(), idSource_, films);
        std::vector<qint64> paires(k.flux.size(), 0);
        for (const PlanFilms::MiseAJour &m : plan.miseAJour)
            paires[std::size_t(m.position)] = m.id;
        EXPECT_EQ(paires, k.paires);
        EXPECT_EQ(plan.inchanges, 0);
        EXPECT_EQ(plan.ajouts.size(), std::size_t(std::count(k.paires.begin(), k.paires.end(), 0)));
        EXPECT_EQ(plan.retraits, k.retraits);
    }
}

TEST_F(EcritureXtream, RespirationDuVerrou)
{
    c().executer("CREATE TABLE t(x)");
    test::HorlogeFactice horloge;
    auto trous = std::make_unique<TrousDuVerrou>();
    c().executer("BEGIN IMMEDIATE");
    RespirationVerrou r(c(), *trous);
    constexpr int n = RespirationVerrou::kLignesParControle;
    for (int i = 0; i < n - 1; ++i)
        r.peutSouffler();
    horloge.avancerMs(39);
    r.peutSouffler(); // last row of a check, held 39 ms: no breath
    EXPECT_EQ(r.respirations(), 0);
    horloge.avancerMs(1);
    for (int i = 0; i < n - 1; ++i)
        r.peutSouffler();
    EXPECT_EQ(r.respirations(), 0) << "checked every n rows only";
    r.peutSouffler();
    EXPECT_EQ(r.respirations(), 1);
    EXPECT_FALSE(c().autocommit()) << "a new transaction is open";
    EXPECT_EQ(r.tenuAuPlusMs(), 40);
    horloge.avancerMs(50);
    for (int i = 0; i < n; ++i)
        r.peutSouffler();
    EXPECT_EQ(r.respirations(), 2);
    r.valider(QStringLiteral("essai"));
    EXPECT_TRUE(c().autocommit());
    EXPECT_THAT(lignes(), Contains(HasSubstr("import: etape \"essai\" - verrou tenu au plus 50 ms, 2 respirations, ")));
}

// A known series is written again only when the panel changes one of its
// values; an absent cover, backdrop or plot keeps the stored one.
TEST_F(EcritureXtream, UneSerieConnueNEstReecriteQueSiUneValeurChange)
{
    const QJsonObject base{{"series_id", 1},         {"name", "Le Col (2001)"}, {"cover", "c"},
                           {"backdrop_path", QJsonArray{"b1", "b2"}},           {"plot", "p"},
                           {"category_id", "7"},    {"rating", "8"},           {"last_modified", "100"}};
    const QJsonObject autre{{"series_id", 2}, {"name", "Autre"}};
    auto trous = std::make_unique<TrousDuVerrou>();
    const auto ecrire = [&](const QList<QJsonObject> &series) {
        c().executer("BEGIN IMMEDIATE");
        RespirationVerrou r(c(), *trous);
        const qint64 ecrites = ecrireSeriesXtreamEnRespirant(*db_, idSource_, series, true, r, [] {});
        r.valider(QStringLiteral("series"));
        return ecrites;
    };
    const auto ligne = [&] {
        return c().valeur("SELECT name || '|' || ifnull(cover, '-') || '|' || ifnull(backdrop, '-') || '|' || "
                          "ifnull(plot, '-') || '|' || ifnull(rating, '-') || '|' || ifnull(added_ts, '-') || '|' || "
                          "ifnull(cat_id, '-') || '|' || ifnull(year, '-') FROM series WHERE series_id = '1'")
            ->texte();
    };
    const auto avec = [&](const QString &cle, const QJsonValue &valeur) {
        QJsonObject e = base;
        if (valeur.isUndefined())
            e.remove(cle);
        else
            e.insert(cle, valeur);
        return e;
    };
    ASSERT_EQ(ecrire({base, autre}), 2);
    const QString stockee = QStringLiteral("Le Col (2001)|c|b1|p|4.0|100|7|2001");
    ASSERT_EQ(ligne(), stockee);
    struct Cas {
        const char *nom;
        QList<QJsonObject> liste;
        qint64 ecrites;
        QString apres;
    };
    const Cas cas[] = {
        {"the same", {base, autre}, 0, stockee},
        {"no cover", {avec("cover", QJsonValue::Undefined), autre}, 0, stockee},
        {"no backdrop", {avec("backdrop_path", QJsonArray{}), autre}, 0, stockee},
        {"no plot", {avec("plot", QJsonValue::Undefined), autre}, 0, stockee},
        {"cover", {avec("cover", "c2"), autre}, 1, QStringLiteral("Le Col (2001)|c2|b1|p|4.0|100|7|2001")},
        {"backdrop", {avec("backdrop_path", QJsonArray{"b9"}), autre}, 1,
         QStringLiteral("Le Col (2001)|c|b9|p|4.0|100|7|2001")},
        {"plot", {avec("plot", "q"), autre}, 1, QStringLiteral("Le Col (2001)|c|b1|q|4.0|100|7|2001")},
        {"rating", {avec("rating", "9"), autre}, 1, QStringLiteral("Le Col (2001)|c|b1|p|4.5|100|7|2001")},
        {"no rating", {avec("rating", QJsonValue::Undefined), autre}, 1,
         QStringLiteral("Le Col (2001)|c|b1|p|-|100|7|2001")},
        {"date", {avec("last_modified", "101"), autre}, 1, QStringLiteral("Le Col (2001)|c|b1|p|4.0|101|7|2001")},
        {"category", {avec("category_id", "8"), autre}, 1, QStringLiteral("Le Col (2001)|c|b1|p|4.0|100|8|2001")},
        {"name", {avec("name", "Le Col (2002)"), autre}, 1, QStringLiteral("Le Col (2002)|c|b1|p|4.0|100|7|2002")},
        {"listed twice, the second changed", {base, autre, avec("cover", "c3")}, 1,
         QStringLiteral("Le Col (2001)|c3|b1|p|4.0|100|7|2001")},
    };
    const auto sequence = [&] { return compte("SELECT seq FROM sqlite_sequence WHERE name = 'series'"); };
    for (const Cas &k : cas) {
        SCOPED_TRACE(k.nom);
        ecrire({base, autre});
        ASSERT_EQ(ligne(), stockee);
        const qint64 sequenceAvant = sequence();
        EXPECT_EQ(ecrire(k.liste), k.ecrites);
        EXPECT_EQ(ligne(), k.apres);
        // Each listed series draws one number, written or not.
        EXPECT_EQ(sequence() - sequenceAvant, k.liste.size());
        EXPECT_EQ(compte("SELECT COUNT(*) FROM series WHERE name = 'Autre'"), 1);
    }
}

// With the memory of the entries the last import wrote, an unchanged entry is
// skipped on the values it keeps alone and a changed one is compared with its
// whole row: a cover the series page wrote since stays while the panel gives
// none, whatever else the entry changed.
TEST_F(EcritureXtream, LaMemoireDesSeriesGardeCeQueLaPageAEcrit)
{
    const QJsonObject col{{"series_id", 1}, {"name", "Le Col (2001)"}, {"plot", "p"}, {"rating", "8"}};
    const QJsonObject autre{{"series_id", 2}, {"name", "Autre"}, {"cover", "a"}};
    const QJsonObject neuve{{"series_id", 3}, {"name", "Neuve"}};
    const QString forme = QStringLiteral("forme de test");
    auto trous = std::make_unique<TrousDuVerrou>();
    // Writes the list with the memory the last write kept, and keeps its own.
    const auto ecrire = [&](const QList<QJsonObject> &series) {
        std::optional<MemoireDesEntrees> memoire = MemoireDesEntrees::lire(c(), idSource_, "series", forme);
        c().executer("BEGIN IMMEDIATE");
        RespirationVerrou r(c(), *trous);
        std::vector<EntreeEcrite> ecrites;
        const qint64 n = ecrireSeriesXtreamEnRespirant(*db_, idSource_, series, true, r, [] {}, std::move(memoire),
                                                       &ecrites);
        garderLesEntrees(c(), idSource_, "series", forme, std::move(ecrites));
        r.valider(QStringLiteral("series"));
        return n;
    };
    const auto ligne = [&](const char *seriesId) {
        return c().valeur(QStringLiteral("SELECT ifnull(cover, '-') || '|' || ifnull(plot, '-') || '|' || "
                                         "ifnull(rating, '-') || '|' || clean_name FROM series WHERE series_id = ?"),
                          {QString::fromLatin1(seriesId)})
            .value_or(ValeurSql(QStringLiteral("absente")))
            .texte();
    };
    const auto avec = [](QJsonObject e, const QString &cle, const QJsonValue &valeur) {
        e.insert(cle, valeur);
        return e;
    };
    struct Cas {
        const char *nom;
        QList<QJsonObject> liste;
        qint64 ecrites;
        QString col;
        QString autre;
    };
    const Cas cas[] = {
        {"the same", {col, autre}, 0, QStringLiteral("page|p|4.0|Le Col"), QStringLiteral("a|-|-|Autre")},
        {"another rating", {avec(col, "rating", "9"), autre}, 1, QStringLiteral("page|p|4.5|Le Col"),
         QStringLiteral("a|-|-|Autre")},
        {"another name", {avec(col, "name", "Le Col (2002)"), autre}, 1, QStringLiteral("page|p|4.0|Le Col"),
         QStringLiteral("a|-|-|Autre")},
        {"the panel's cover", {avec(col, "cover", "c"), autre}, 1, QStringLiteral("c|p|4.0|Le Col"),
         QStringLiteral("a|-|-|Autre")},
        {"a new series", {col, autre, neuve}, 1, QStringLiteral("page|p|4.0|Le Col"), QStringLiteral("a|-|-|Autre")},
    };
    for (const Cas &k : cas) {
        SCOPED_TRACE(k.nom);
        c().executer("DELETE FROM series");
        c().executer("DELETE FROM empreintes_des_entrees");
        ASSERT_EQ(ecrire({col, autre}), 2);
        // Twice, the second time with the memory the first kept.
        ASSERT_EQ(ecrire({col, autre}), 0);
        c().executer("UPDATE series SET cover = 'page' WHERE series_id = '1'");
        EXPECT_EQ(ecrire(k.liste), k.ecrites);
        EXPECT_EQ(ligne("1"), k.col);
        EXPECT_EQ(ligne("2"), k.autre);
        // The memory kept now holds the rows as written: the same list again
        // writes nothing.
        EXPECT_EQ(ecrire(k.liste), 0);
        EXPECT_EQ(ligne("1"), k.col);
    }
}

TEST_F(EcritureXtream, SeriesGardeesQuandLePanelEnRendTropPeu)
{
    QList<QJsonObject> toutes;
    for (int i = 1; i <= 500; ++i)
        toutes.append(QJsonObject{{"series_id", i}, {"name", QStringLiteral("S %1").arg(i)}, {"cover", "c"}});
    auto trous = std::make_unique<TrousDuVerrou>();
    bool confirme = false;
    const auto ecrire = [&](const QList<QJsonObject> &series) {
        c().executer("BEGIN IMMEDIATE");
        RespirationVerrou r(c(), *trous);
        ecrireSeriesXtreamEnRespirant(*db_, idSource_, series, true, r, [&] { confirme = true; });
        r.valider(QStringLiteral("series"));
    };
    ecrire(toutes);
    EXPECT_EQ(compte("SELECT COUNT(*) FROM series"), 500);
    QList<QJsonObject> dix = toutes.mid(0, 10);
    dix[0]["name"] = QStringLiteral("Nouveau nom");
    ecrire(dix);
    EXPECT_EQ(compte("SELECT COUNT(*) FROM series"), 500) << "absent series kept the first time";
    EXPECT_EQ(c().valeur("SELECT name FROM series WHERE series_id = '1'")->texte(), QStringLiteral("Nouveau nom"));
    EXPECT_FALSE(confirme);
    EXPECT_THAT(lignes(), Contains(HasSubstr("garde-fou: series source 1 rend 10 pour 500 en base - effacement REFUSE")));
    ecrire(dix);
    EXPECT_EQ(compte("SELECT COUNT(*) FROM series"), 10) << "confirmed by a second answer";
    EXPECT_TRUE(confirme);
    EXPECT_THAT(lignes(), Contains("import: series en place - 10 recues, 500 avant, 10 apres"));
}

TEST_F(EcritureXtream, LeGardeFouRefuseUnPanelQuiRendTropPeuEtNEffaceRien)
{
    // 10,000 rows in base, written as an import would.
    servir({.chaines = 5000, .films = 5000, .series = 0, .categories = 4});
    ASSERT_EQ(importer().stage, QStringLiteral("fini"));
    servir({.chaines = 50, .films = 50, .series = 0, .categories = 4});
    const ImportProgress refus = importer();
    EXPECT_EQ(refus.stage, QStringLiteral("erreur"));
    EXPECT_THAT(refus.error.value_or("").toStdString(),
                HasSubstr("Le panel ne rend que 100 éléments pour 10000 déjà en base"));
    EXPECT_EQ(compte("SELECT COUNT(*) FROM live_channels"), 5000);
    EXPECT_EQ(compte("SELECT COUNT(*) FROM vod"), 5000);
    EXPECT_EQ(c().valeur("SELECT value FROM kv WHERE key = 'garde_effacement:chaines xtream source 1'")->texte(),
              QStringLiteral("50"));
    EXPECT_EQ(c().valeur("SELECT value FROM kv WHERE key = 'garde_effacement:films xtream source 1'")->texte(),
              QStringLiteral("50"));

    // A second answer of about the same size confirms it.
    servir({.chaines = 60, .films = 90, .series = 0, .categories = 4});
    const ImportProgress accepte = importer();
    EXPECT_EQ(accepte.stage, QStringLiteral("fini")) << accepte.error.value_or("").toStdString();
    EXPECT_EQ(compte("SELECT COUNT(*) FROM live_channels"), 60);
    EXPECT_EQ(compte("SELECT COUNT(*) FROM vod"), 90);

    // A list answered with an HTML page: refused at once, whatever the rest.
    panel_.repondre("get_live_streams", "<html>502</html>", "text/html");
    const ImportProgress illisible = importer();
    EXPECT_EQ(illisible.stage, QStringLiteral("erreur"));
    EXPECT_THAT(illisible.error.value_or("").toStdString(),
                HasSubstr("1 des listes du panel sont revenues illisibles"));
    EXPECT_EQ(compte("SELECT COUNT(*) FROM live_channels"), 60);
}

TEST_F(EcritureXtream, UnSecondEcrivainNAttendJamaisLongtempsPendantLesFilms)
{
    servir({.chaines = 10, .films = 60000, .series = 10});
    std::atomic<bool> fini{false};
    // The writes, not the comfort passes after them (their holds are theirs).
    atelier_->passes = [&fini](TorvDb &db, Etape &etape, qint64 id, TrousDuVerrou &trous) {
        fini = true;
        passesDeConfortApresImport(db, etape, id, trous);
    };
    std::atomic<qint64> pireAttente{0};
    std::atomic<int> ecritures{0};
    std::thread ecrivain([&] {
        auto autre = ConnexionSqlite::ouvrir(chemin("torv.sqlite"));
        poserAttenteDeVerrou(*autre, 10000);
        while (!fini) {
            const auto debut = std::chrono::steady_clock::now();
            autre->executer("BEGIN IMMEDIATE;");
            const qint64 attente =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - debut).count();
            autre->executer("INSERT OR REPLACE INTO kv(key, value) VALUES ('autre', 'x');");
            autre->executer("COMMIT;");
            pireAttente = std::max<qint64>(pireAttente, attente);
            ++ecritures;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    const ImportProgress fin = importer();
    fini = true;
    ecrivain.join();
    ASSERT_EQ(fin.stage, QStringLiteral("fini")) << fin.error.value_or("").toStdString();
    // The step holds the lock for seconds without its breathing; the bounds
    // leave room for a loaded machine descheduling the importer mid-hold.
    EXPECT_LE(pireAttente.load(), 1200) << "the longest wait of the other writer";
    EXPECT_GT(ecritures.load(), 5);
    const QRegularExpression ligne(
        QStringLiteral("^import: etape \"ecriture des films\" - verrou tenu au plus (\\d+) ms, (\\d+) respirations?, "
                       "(\\d+) vrai\\(s\\) trou\\(s\\) depuis le debut de l import$"));
    std::optional<QRegularExpressionMatch> m;
    for (const QString &l : journal())
        if (const auto x = ligne.match(l); x.hasMatch())
            m = x;
    ASSERT_TRUE(m.has_value());
    EXPECT_GE(m->captured(2).toInt(), 1);
    EXPECT_GE(m->captured(3).toInt(), 1);
    EXPECT_LE(m->captured(1).toInt(), 900) << journal().join(u'\n').toStdString();
}

TEST_F(EcritureXtream, EtiquettesApprisesEtSeriesGardeesAvecLeursEpisodes)
{
    std::string films = "[";
    for (int i = 1; i <= 390; ++i) {
        if (i > 1)
            films += ',';
        const std::string nom = i <= 300 ? "|ZQ| Film numero " + std::to_string(i) : "Autre titre " + std::to_string(i);
        films += "{\"stream_id\":" + std::to_string(i) + ",\"name\":\"" + nom + "\"}";
    }
    films += "]";
    panel_.repondre("get_vod_streams", films);
    std::string series = "[";
    for (int i = 1; i <= 10; ++i)
        series += std::string(i > 1 ? "," : "") + "{\"series_id\":\"" + std::to_string(i) + "\",\"name\":\"Serie " +
                  std::to_string(i) + "\",\"cover\":\"http://images.invalid/" + std::to_string(i) +
                  ".jpg\",\"backdrop_path\":[\"http://images.invalid/f.jpg\"],\"plot\":\"Histoire\"}";
    panel_.repondre("get_series", series + "]");
    panel_.repondre("get_live_streams", "[]");
    ASSERT_EQ(importer().stage, QStringLiteral("fini"));
    EXPECT_THAT(lignes(), Contains("etiquettes: 1 apprises sur 400 titres (barre 25) - ZQ(catalogue)"));
    EXPECT_EQ(c().valeur("SELECT value FROM kv WHERE key = 'naming_labels'")->texte(), QStringLiteral("ZQ"));
    EXPECT_EQ(c().valeur("SELECT clean_name FROM vod WHERE stream_id = '12'")->texte(), QStringLiteral("Film numero 12"));

    const qint64 pk = compte("SELECT id FROM series WHERE series_id = '3'");
    for (int e = 1; e <= 10; ++e)
        c().executer("INSERT INTO episodes(source_id, series_pk, season, episode, stream_id) VALUES (?, ?, 1, ?, ?)",
                     {idSource_, pk, e, QString::number(1000 + e)});
    // The panel now sends neither cover nor backdrop nor plot for series 3.
    panel_.repondre("get_series", series.replace(series.find("\"cover\":\"http://images.invalid/3.jpg\""),
                                                 std::string("\"cover\":\"http://images.invalid/3.jpg\"").size(),
                                                 "\"cover\":\"\"") + "]");
    ASSERT_EQ(importer().stage, QStringLiteral("fini"));
    EXPECT_EQ(compte("SELECT id FROM series WHERE series_id = '3'"), pk);
    EXPECT_EQ(compte("SELECT COUNT(*) FROM episodes WHERE series_pk = " + QString::number(pk)), 10);
    EXPECT_EQ(c().valeur("SELECT cover FROM series WHERE series_id = '3'")->texte(),
              QStringLiteral("http://images.invalid/3.jpg"));
}

TEST_F(EcritureXtream, SansIndexUniqueLesSeriesSontReecrites)
{
    panel_.repondre("get_series", R"([{"series_id":1,"name":"Une"},{"series_id":2,"name":"Deux"}])");
    ASSERT_EQ(importer().stage, QStringLiteral("fini"));
    const qint64 pk = compte("SELECT id FROM series WHERE series_id = '1'");
    c().executer("INSERT INTO episodes(source_id, series_pk, season, episode, stream_id) VALUES (?, ?, 1, 1, 'e')",
                 {idSource_, pk});
    c().executer("DROP INDEX idx_series_unique");
    ASSERT_EQ(importer().stage, QStringLiteral("fini"));
    EXPECT_THAT(lignes(), Contains("import: idx_series_unique ABSENT - series effacees/reinserees (les episodes deja "
                                   "charges seront perdus)"));
    EXPECT_EQ(compte("SELECT COUNT(*) FROM series"), 2);
    EXPECT_NE(compte("SELECT id FROM series WHERE series_id = '1'"), pk);
    EXPECT_EQ(compte("SELECT COUNT(*) FROM episodes"), 0);
}

// The panel's synopsis of a film is kept with its row, as the panel sends it:
// a film page without a metadata record shows it. A plot that changes, or a
// catalogue written without plots, is written again.
TEST_F(EcritureXtream, LeSynopsisDuPanelEstGardeAvecLeFilm)
{
    panel_.repondre("get_vod_streams",
                    R"j([{"stream_id":1,"name":"Le Passeur (2020)","plot":"Un passeur fait traverser la montagne."},)j"
                    R"j({"stream_id":2,"name":"Sans histoire"},)j"
                    R"j({"stream_id":3,"name":"Vide","plot":""},)j"
                    R"j({"stream_id":4,"name":"Accents","plot":"Été <b>brûlant</b> à Zürich 🎬"}])j");
    ASSERT_EQ(importer().stage, QStringLiteral("fini"));
    const auto synopsis = [&] {
        std::map<QString, QString> out;
        for (const LigneSql &l : c().lire("SELECT stream_id, ifnull(plot, '-') FROM vod"))
            out[l[0].texte()] = l[1].texte();
        return out;
    };
    const std::map<QString, QString> attendus{{"1", "Un passeur fait traverser la montagne."},
                                              {"2", "-"},
                                              {"3", "-"},
                                              {"4", "Été <b>brûlant</b> à Zürich 🎬"}};
    EXPECT_EQ(synopsis(), attendus);
    // As the film page reads it.
    Repo repo(*db_);
    const std::optional<VodItem> lu = repo.vodByPk(compte("SELECT id FROM vod WHERE stream_id = '1'"));
    ASSERT_TRUE(lu.has_value());
    EXPECT_EQ(lu->plot, QStringLiteral("Un passeur fait traverser la montagne."));

    // A catalogue written before plots were kept (by a writer of another
    // form, whose memories of the lists do not hold): its films are written
    // again.
    c().executer("UPDATE vod SET plot = NULL;");
    c().executer("DELETE FROM kv WHERE key GLOB 'memo.import.*';");
    c().executer("DELETE FROM empreintes_des_entrees;");
    ASSERT_EQ(importer().stage, QStringLiteral("fini"));
    EXPECT_THAT(lignes(), Contains(HasSubstr("import: films en place - 2 inchanges, 2 mis a jour, 0 ajoutes, 0 retires")));
    EXPECT_EQ(synopsis(), attendus);

    // The panel's plot changed, or went.
    panel_.repondre("get_vod_streams",
                    R"j([{"stream_id":1,"name":"Le Passeur (2020)","plot":"Un autre récit."},)j"
                    R"j({"stream_id":2,"name":"Sans histoire"},)j"
                    R"j({"stream_id":3,"name":"Vide","plot":""},)j"
                    R"j({"stream_id":4,"name":"Accents"}])j");
    ASSERT_EQ(importer().stage, QStringLiteral("fini"));
    EXPECT_THAT(lignes(), Contains(HasSubstr("import: films en place - 2 inchanges, 2 mis a jour, 0 ajoutes, 0 retires")));
    EXPECT_EQ(synopsis(), (std::map<QString, QString>{{"1", "Un autre récit."}, {"2", "-"}, {"3", "-"}, {"4", "-"}}));
}

// Films, series and channels are written with the search and saga columns the
// search pass works out: after a first import and after one that renames
// rows, that pass finds nothing of them to rewrite.
TEST_F(EcritureXtream, LaColonneDeRechercheEstEcriteAvecLesLignes)
{
    const auto servirNoms = [&](const std::string &suite) {
        const char *noms[] = {"Le Seigneur des Anneaux 2 (2002) FHD", "L'Été meurtrier", "ALIEN³ – la résurrection",
                              "Ça 2", "Œdipe roi [VOSTFR]", "Star Wars: Épisode IV (1977)", "Amélie 🎬", "x"};
        std::string films = "[", series = "[", chaines = "[";
        int i = 0;
        for (const char *nom : noms) {
            ++i;
            const std::string n = std::string(nom) + suite;
            const std::string sep = i > 1 ? "," : "";
            films += sep + "{\"stream_id\":" + std::to_string(i) + ",\"name\":\"" + n + "\",\"added\":\"" +
                     std::to_string(1600000000 + i) + "\"}";
            series += sep + "{\"series_id\":" + std::to_string(i) + ",\"name\":\"" + n + "\"}";
            chaines += sep + "{\"stream_id\":" + std::to_string(i) + ",\"name\":\"" + n + "\"}";
        }
        panel_.repondre("get_vod_streams", films + "]");
        panel_.repondre("get_series", series + "]");
        panel_.repondre("get_live_streams", chaines + "]");
    };
    int imports = 0;
    for (const std::string suite : {"", " VF"}) {
        SCOPED_TRACE(suite);
        servirNoms(suite);
        ASSERT_EQ(importer().stage, QStringLiteral("fini"));
        ++imports;
        // Each import's pass states its five columns; none had a row to rewrite.
        QStringList reecrites;
        int nulles = 0;
        static const QRegularExpression colonne(QStringLiteral("import: (name_fold|saga_key) [a-z_]+ - ([0-9]+) lignes"));
        for (const QString &l : journal()) {
            const QRegularExpressionMatch m = colonne.match(l);
            if (!m.hasMatch())
                continue;
            if (m.captured(2) == u"0")
                ++nulles;
            else
                reecrites << l;
        }
        EXPECT_EQ(reecrites, QStringList{});
        // The first import filled empty tables: its pass had nothing to look
        // at. The second wrote the renamed rows with their columns: neither
        // had a row to look at.
        EXPECT_EQ(nulles, 0);
        EXPECT_EQ(journal().filter(QStringLiteral("import: confort \"colonne de recherche\" saute")).size(), imports);
        // Each row holds what the search pass works out.
        EXPECT_EQ(compte("SELECT (SELECT COUNT(*) FROM vod WHERE name_fold IS NOT torv_fold(clean_name) || ' ' || "
                         "torv_fold(name) OR saga_key IS NOT torv_saga(clean_name)) + (SELECT COUNT(*) FROM series "
                         "WHERE name_fold IS NOT torv_fold(clean_name) || ' ' || torv_fold(name) OR saga_key IS NOT "
                         "torv_saga(clean_name)) + (SELECT COUNT(*) FROM live_channels WHERE name_fold IS NOT "
                         "torv_fold(name))"),
                  0);
        EXPECT_EQ(compte("SELECT COUNT(*) FROM vod WHERE name LIKE '%" + QString::fromStdString(suite) + "'"), 8);
        EXPECT_GT(compte("SELECT COUNT(*) FROM vod WHERE saga_key IS NOT NULL"), 0);
    }
}

// A new source's films and series go in with their work's novelty date: the
// earliest added date among the work's versions, a film stream listed twice
// counting its earliest row, a series listed twice its last entry (the row
// the upsert leaves), a version without a date its first sight, now. The
// novelty pass that follows then has nothing to do.
TEST_F(EcritureXtream, UnPremierImportEcritLaDateDeNouveauteDeChaqueOeuvre)
{
    panel_.repondre("get_vod_streams", R"j([
        {"stream_id":1,"name":"Dune (2021) FHD","added":"1600000300"},
        {"stream_id":2,"name":"Dune (2021) 4K","added":"1600000100"},
        {"stream_id":3,"name":"Dune (2021) VOSTFR"},
        {"stream_id":4,"name":"Alien (1979)","added":"1600000200"},
        {"stream_id":4,"name":"Alien (1979) HD","added":"1500000000"},
        {"stream_id":6,"name":"Heat (1995)","added":"1600000400"}])j");
    panel_.repondre("get_series", R"j([
        {"series_id":10,"name":"Dark (2017)","last_modified":"1600000300"},
        {"series_id":11,"name":"Dark (2017) VOSTFR","last_modified":"1600000100"},
        {"series_id":12,"name":"Dark (2017) 4K"},
        {"series_id":13,"name":"Lost (2004)","last_modified":"1500000000"},
        {"series_id":13,"name":"Lost (2004) HD","last_modified":"1400000000"},
        {"series_id":14,"name":"Fargo (2014)","last_modified":"1600000400"},
        {"series_id":15,"name":"Fargo (2014) HD"}])j");
    panel_.repondre("get_live_streams", "[]");
    // What the film and series steps wrote, read before the comfort passes run.
    std::map<qint64, std::optional<qint64>> ecrites;
    std::map<QString, std::optional<qint64>> seriesEcrites;
    QStringList vuesEcrites;
    const QString vues = QStringLiteral("SELECT item_type || ' ' || flux_id || ' ' || first_seen_ts FROM "
                                        "catalog_first_seen WHERE item_type LIKE 'series%' ORDER BY 1");
    atelier_->passes = [&](TorvDb &db, Etape &etape, qint64 id, TrousDuVerrou &trous) {
        for (const LigneSql &l : db.connexion().lire("SELECT id, work_added_ts FROM vod"))
            ecrites[l[0].entier()] = l[1].entierOuRien();
        for (const LigneSql &l : db.connexion().lire("SELECT series_id, work_added_ts FROM series"))
            seriesEcrites[l[0].texte()] = l[1].entierOuRien();
        for (const LigneSql &l : db.connexion().lire(vues))
            vuesEcrites << l[0].texte();
        passesDeConfortApresImport(db, etape, id, trous);
    };
    ASSERT_EQ(importer().stage, QStringLiteral("fini"));
    ASSERT_EQ(compte("SELECT COUNT(DISTINCT group_key) FROM vod"), 3);

    const std::map<qint64, std::optional<qint64>> attendues = {
        {1, 1600000100}, {2, 1600000100}, {3, 1600000100}, {4, 1500000000}, {5, 1500000000}, {6, 1600000400}};
    std::map<qint64, std::optional<qint64>> stockees;
    for (const LigneSql &l : c().lire("SELECT id, work_added_ts FROM vod"))
        stockees[l[0].entier()] = l[1].entierOuRien();
    EXPECT_EQ(stockees, attendues);
    EXPECT_EQ(ecrites, attendues);

    ASSERT_EQ(compte("SELECT COUNT(DISTINCT group_key) FROM series"), 3);
    std::map<QString, std::optional<qint64>> seriesStockees;
    for (const LigneSql &l : c().lire("SELECT series_id, work_added_ts FROM series"))
        seriesStockees[l[0].texte()] = l[1].entierOuRien();
    const std::map<QString, std::optional<qint64>> seriesAttendues = {
        {QStringLiteral("10"), 1600000100}, {QStringLiteral("11"), 1600000100}, {QStringLiteral("12"), 1600000100},
        {QStringLiteral("13"), 1400000000}, {QStringLiteral("14"), 1600000400}, {QStringLiteral("15"), 1600000400}};
    EXPECT_EQ(seriesStockees, seriesAttendues);
    EXPECT_EQ(seriesEcrites, seriesAttendues);
    // Every series stream and work has its first sight, written with the rows.
    QStringList vuesStockees;
    for (const LigneSql &l : c().lire(vues))
        vuesStockees << l[0].texte();
    EXPECT_EQ(vuesStockees.size(), 6 + 3);
    EXPECT_EQ(vuesEcrites, vuesStockees);
    EXPECT_TRUE(vuesStockees.contains(QStringLiteral("series 13 1400000000")));
    EXPECT_TRUE(vuesStockees.contains(QStringLiteral("series:oeuvre lost 2004 1400000000")));
    // The dates went in with the rows: the pass has nothing to read.
    EXPECT_THAT(lignes(), Contains(HasSubstr("import: nouveaute vod - ecrite avec les lignes")));
    EXPECT_THAT(lignes(), Contains(HasSubstr("import: nouveaute series - ecrite avec les lignes")));
}

// A large list is cleaned ahead of the writer on threads of its own: every
// film, whichever thread cleaned it, is cleaned under the labels the import
// learned, and the rows keep the list's order.
TEST_F(EcritureXtream, UneGrandeListeEstNettoyeeSousLesEtiquettesApprises)
{
    constexpr int kFilms = 5000;
    std::string films = "[";
    for (int i = 1; i <= kFilms; ++i) {
        if (i > 1)
            films += ',';
        const std::string nom = i % 5 != 0 ? "|ZQ| Film numero " + std::to_string(i) : "Autre titre " + std::to_string(i);
        films += "{\"stream_id\":" + std::to_string(i) + ",\"name\":\"" + nom + "\",\"plot\":\"Histoire " +
                 std::to_string(i) + "\"}";
    }
    panel_.repondre("get_vod_streams", films + "]");
    panel_.repondre("get_series", "[]");
    panel_.repondre("get_live_streams", "[]");
    ASSERT_EQ(importer().stage, QStringLiteral("fini"));
    ASSERT_EQ(c().valeur("SELECT value FROM kv WHERE key = 'naming_labels'")->texte(), QStringLiteral("ZQ"));
    EXPECT_EQ(compte("SELECT COUNT(*) FROM vod"), kFilms);
    EXPECT_EQ(compte("SELECT COUNT(*) FROM vod WHERE clean_name LIKE '%ZQ%' OR group_key LIKE '%zq%'"), 0);
    EXPECT_EQ(compte("SELECT COUNT(*) FROM vod WHERE clean_name = 'Film numero ' || stream_id"), kFilms * 4 / 5);
    // Row ids follow the list, and each row has its own film's values.
    EXPECT_EQ(compte("SELECT COUNT(*) FROM (SELECT CAST(stream_id AS INTEGER) AS n, "
                     "LAG(CAST(stream_id AS INTEGER)) OVER (ORDER BY id) AS avant FROM vod) WHERE n <= avant"),
              0);
    EXPECT_EQ(compte("SELECT COUNT(*) FROM vod WHERE plot = 'Histoire ' || stream_id"), kFilms);
}

namespace {

// Every index of the catalogue's film and series tables, with its SQL.
std::vector<std::string> indexDesFilmsEtSeries(Connexion &c)
{
    std::vector<std::string> out;
    for (const LigneSql &l : c.lire("SELECT name, sql FROM sqlite_schema WHERE type = 'index' AND sql IS NOT NULL "
                                    "AND tbl_name IN ('vod', 'series') ORDER BY name"))
        out.push_back(QString(l[0].texte() + u'|' + l[1].texte()).toStdString());
    return out;
}

} // namespace

// A source's first import: a screen reading meanwhile finds none of its rows
// until all of them are in (channels, films and series together), and the
// indexes of the empty tables are built once, after the rows.
TEST_F(EcritureXtream, UnPremierImportNApparaitQuEntierEtBatitSesIndexApres)
{
    constexpr qint64 kChaines = 40, kFilms = 20000, kSeries = 400;
    servir({.chaines = int(kChaines), .films = int(kFilms), .series = int(kSeries)});
    const std::vector<std::string> index = indexDesFilmsEtSeries(c());
    ASSERT_GE(index.size(), 8u);
    test::LecteurPendantLImport lecteur(chemin("torv.sqlite"), QStringLiteral("vod"));
    // The writes, not the comfort passes after them.
    atelier_->passes = [&lecteur](TorvDb &db, Etape &etape, qint64 id, TrousDuVerrou &trous) {
        lecteur.signalerLaFin();
        passesDeConfortApresImport(db, etape, id, trous);
    };
    const ImportProgress fin = importer();
    const auto &vues = lecteur.arreter();
    ASSERT_EQ(fin.stage, QStringLiteral("fini")) << fin.error.value_or("").toStdString();

    int enCours = 0;
    for (const auto &v : vues) {
        const bool rien = v.chaines == 0 && v.films == 0 && v.series == 0;
        const bool tout = v.chaines == kChaines && v.films == kFilms && v.series == kSeries;
        EXPECT_TRUE(rien || tout) << v.chaines << " channels, " << v.films << " films, " << v.series
                                  << " series seen with " << v.ecrits << " films written";
        enCours += v.ecrits > 0 && rien ? 1 : 0;
    }
    // The reader did look while the rows were going in.
    EXPECT_GT(enCours, 0) << vues.size() << " looks";
    EXPECT_EQ(indexDesFilmsEtSeries(c()), index);
    EXPECT_EQ(compte("SELECT COUNT(*) FROM kv WHERE key IN ('memo.remplissage', 'memo.index_a_rebatir')"), 0);
    EXPECT_EQ(compte(QStringLiteral("SELECT COUNT(*) FROM vod v WHERE ") + visibiliteDeLigne(Genre::vod, "v")), kFilms);
    EXPECT_THAT(lignes(), Contains(HasSubstr("import: premier remplissage - ")));
    EXPECT_THAT(lignes(), Contains(HasSubstr("ajoutes, 0 retires")));
}

// The program dies during a source's first write: the next open builds the
// indexes it had dropped, what it wrote stays out of sight, and the source's
// next import, whole, shows it.
TEST_F(EcritureXtream, UnPremierImportInterrompuResteCacheJusquAuSuivant)
{
    servir({.chaines = 5, .films = 30, .series = 4});
    const std::vector<std::string> index = indexDesFilmsEtSeries(c());
    c().executer("BEGIN IMMEDIATE;");
    {
        RemplissageNeuf remplissage(c(), idSource_, {QStringLiteral("vod"), QStringLiteral("series")});
        EXPECT_GE(remplissage.indexRetires(), 8);
        c().executer("INSERT INTO vod(source_id, stream_id, name, clean_name, group_key) "
                     "VALUES (?, '1', 'Film 1', 'Film 1', 'film 1');",
                     {idSource_});
        c().executer("COMMIT;");
    }
    EXPECT_NE(indexDesFilmsEtSeries(c()), index);
    db_.reset();
    db_ = TorvDb::open(chemin());
    EXPECT_EQ(indexDesFilmsEtSeries(c()), index);
    EXPECT_THAT(lignes(), Contains(HasSubstr("index rebatis apres un import interrompu")));
    const QString visibles = QStringLiteral("SELECT COUNT(*) FROM vod v WHERE ") + visibiliteDeLigne(Genre::vod, "v");
    EXPECT_EQ(compte("SELECT COUNT(*) FROM vod"), 1);
    EXPECT_EQ(compte(visibles), 0);

    ASSERT_EQ(importer().stage, QStringLiteral("fini"));
    EXPECT_EQ(compte(visibles), 30);
    EXPECT_EQ(compte("SELECT COUNT(*) FROM kv WHERE key IN ('memo.remplissage', 'memo.index_a_rebatir')"), 0);
    EXPECT_EQ(indexDesFilmsEtSeries(c()), index);
}
