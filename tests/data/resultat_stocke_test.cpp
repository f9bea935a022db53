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
#include "data/import/import_worker.h"
#include "data/import/passes_de_confort.h"
#include "data/models.h"
#include "data/naming.h"
#include "data/projection/croisements.h"
#include "data/projection/projection_oeuvres.h"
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
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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
        installerEtiquettesApprises({});
    }
    void TearDown() override
    {
        panel_.stop();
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

namespace {

// A small panel written entry by entry, so that a test can change it as a
// provider does from one day to the next. The versions of one work share an
// added date (as the works' first sights then do not depend on which of
// their versions a day removes); new entries go at the end of their list.
struct PanelDuJour {
    std::vector<QJsonObject> chaines;
    std::vector<QJsonObject> films;
    std::vector<QJsonObject> series;
    QList<QJsonObject> categoriesFilms;

    static QJsonObject film(int id, const QString &nom, qint64 ajout, const QString &categorie = QStringLiteral("1"))
    {
        return {{"stream_id", id}, {"name", nom}, {"added", QString::number(ajout)}, {"category_id", categorie},
                {"stream_icon", QString(QStringLiteral("http://images.invalid/") + QString::number(id) + ".jpg")},
                {"rating", "7"}, {"container_extension", "mkv"}};
    }
    static QJsonObject serie(int id, const QString &nom, qint64 modifiee)
    {
        return {{"series_id", id}, {"name", nom}, {"last_modified", QString::number(modifiee)}, {"category_id", "1"},
                {"cover", QString(QStringLiteral("http://images.invalid/s") + QString::number(id) + ".jpg")}};
    }
    static QJsonObject chaine(int id, const QString &nom)
    {
        return {{"stream_id", id}, {"name", nom}, {"num", id}, {"category_id", "1"}};
    }
    void retirer(std::vector<QJsonObject> &liste, const char *cle, int id)
    {
        std::erase_if(liste, [&](const QJsonObject &o) { return o.value(QLatin1String(cle)).toInt() == id; });
    }
    QJsonObject &trouver(std::vector<QJsonObject> &liste, const char *cle, int id)
    {
        return *std::find_if(liste.begin(), liste.end(),
                             [&](const QJsonObject &o) { return o.value(QLatin1String(cle)).toInt() == id; });
    }

    static std::string json(const auto &objets)
    {
        QJsonArray a;
        for (const QJsonObject &o : objets)
            a.append(o);
        return QJsonDocument(a).toJson(QJsonDocument::Compact).toStdString();
    }
    std::map<std::string, std::string> reponses() const
    {
        const QList<QJsonObject> live{{{"category_id", "1"}, {"category_name", "Direct"}}};
        const QList<QJsonObject> series{{{"category_id", "1"}, {"category_name", "Series"}}};
        return {{"get_live_categories", json(live)},      {"get_vod_categories", json(categoriesFilms)},
                {"get_series_categories", json(series)},  {"get_live_streams", json(chaines)},
                {"get_vod_streams", json(films)},         {"get_series", json(this->series)}};
    }
};

// The catalogue as a reader sees it, without what depends on the order rows
// were written in: row ids are left out, a work's representative row is named
// by its stream. Then whether the projection and its cross tables serve.
QString texteDe(const ValeurSql &v)
{
    switch (v.type()) {
    case ValeurSql::Type::Nul:
        return QStringLiteral("NULL");
    case ValeurSql::Type::Entier:
        return QString::number(v.entier());
    case ValeurSql::Type::Reel:
        return QString::number(v.reel(), 'g', 17);
    case ValeurSql::Type::Texte:
        return QLatin1Char('\'') + v.texte() + QLatin1Char('\'');
    case ValeurSql::Type::Blob:
        return QString::fromLatin1(v.blob().toHex());
    }
    return {};
}

std::map<QString, QStringList> vueDuCatalogue(Connexion &c)
{
    const std::pair<const char *, const char *> requetes[] = {
        {"categories", "SELECT source_id, kind, cat_id, name, sort FROM categories"},
        {"live_channels", "SELECT stream_id, name, logo, cat_id, epg_id, archive, num, url, name_fold FROM "
                          "live_channels"},
        {"vod", "SELECT stream_id, name, clean_name, group_key, version_label, year, icon, cat_id, rating, added_ts, "
                "container, url, tmdb_id, plot, duration_s, name_fold, work_added_ts, saga_key FROM vod"},
        {"series", "SELECT series_id, name, clean_name, group_key, version_label, year, cover, backdrop, cat_id, "
                   "rating, added_ts, plot, tmdb_id, episodes_loaded_at, name_fold, work_added_ts, saga_key FROM "
                   "series"},
        {"catalog_first_seen", "SELECT source_id, item_type, flux_id, first_seen_ts FROM catalog_first_seen"},
        {"oeuvres_vod", "SELECT o.group_key, v.stream_id, o.rating, o.added_ts, o.clean_name, o.cat_id, o.source_id, "
                        "o.note_tmdb, o.votes_tmdb FROM oeuvres_vod o LEFT JOIN vod v ON v.id = o.rep"},
        {"oeuvres_series", "SELECT o.group_key, s.series_id, o.rating, o.added_ts, o.clean_name, o.cat_id, "
                           "o.source_id, o.note_tmdb, o.votes_tmdb FROM oeuvres_series o LEFT JOIN series s ON "
                           "s.id = o.rep"},
        {"oeuvres_vod_classe", "SELECT o.classe, o.group_key, v.stream_id, o.rating, o.added_ts, o.clean_name, "
                               "o.cat_id, o.source_id, o.flux FROM oeuvres_vod_classe o LEFT JOIN vod v ON "
                               "v.id = o.rep"},
        {"oeuvres_series_classe", "SELECT o.classe, o.group_key, s.series_id, o.rating, o.added_ts, o.clean_name, "
                                  "o.cat_id, o.source_id, o.flux FROM oeuvres_series_classe o LEFT JOIN series s ON "
                                  "s.id = o.rep"},
    };
    std::map<QString, QStringList> vue;
    for (const auto &[table, sql] : requetes) {
        QStringList lignes;
        for (const LigneSql &l : c.lire(QString::fromLatin1(sql))) {
            QStringList valeurs;
            for (int i = 0; i < l.nombreDeColonnes(); ++i)
                valeurs << texteDe(l[i]);
            lignes << valeurs.join(QLatin1Char('\t'));
        }
        lignes.sort();
        vue[QString::fromLatin1(table)] = lignes;
    }
    vue[QStringLiteral("en service")] = {projectionArmee(c) ? QStringLiteral("projection") : QString(),
                                         croisementsServables(c) ? QStringLiteral("croisements") : QString()};
    // What the states count (the row ids they also hold depend on the order
    // rows were written in): a later import checks the tables against them.
    QStringList comptes;
    const auto etat = EtatProjection::decoder(
        c.valeur(QStringLiteral("SELECT value FROM kv WHERE key = 'oeuvres.etat';")).value_or(ValeurSql()).texteOuRien());
    if (etat)
        comptes << QString::number(etat->catalogue.nVod) << QString::number(etat->catalogue.nSeries)
                << QString::number(etat->oeuvres.vod) << QString::number(etat->oeuvres.series);
    const auto classes = EtatCroisements::decoder(
        c.valeur(QStringLiteral("SELECT value FROM kv WHERE key = 'oeuvres.classes';")).value_or(ValeurSql()).texteOuRien());
    if (classes)
        for (const qint64 n : classes->comptes)
            comptes << QString::number(n);
    vue[QStringLiteral("comptes des etats")] = comptes;
    return vue;
}

} // namespace

// A few days of a provider's changes, each imported over the last: what the
// catalogue holds after each is what one import of that day's panel into a
// new file holds, table by table. The days add, remove and rename films,
// series and channels, move films between categories, and move yearless
// works onto their one dated work and back as dated works come and go; each
// day after the first is written from the memory of the entries and brings
// only the works it touched up to date.
TEST_F(ResultatStocke, QuelquesJoursDeChangementsLaissentCeQuUnImportNeufLaisserait)
{
    PanelDuJour p;
    p.categoriesFilms = {{{"category_id", "1"}, {"category_name", "Films"}},
                         {{"category_id", "2"}, {"category_name", "Classiques"}},
                         {{"category_id", "3"}, {"category_name", "Nouveautes"}}};
    const qint64 jour0 = 1'600'000'000;
    // Alpha and Delta each have one dated work: their yearless versions join
    // it. Gamma has two: its yearless version stays apart. Beta has none.
    p.films = {PanelDuJour::film(1, "Alpha (1999)", jour0), PanelDuJour::film(2, "Alpha", jour0),
               PanelDuJour::film(3, "Beta", jour0 + 10), PanelDuJour::film(4, "Gamma (2001)", jour0 + 20),
               PanelDuJour::film(5, "Gamma (2005)", jour0 + 20), PanelDuJour::film(6, "Gamma", jour0 + 20),
               PanelDuJour::film(7, "Delta (1980)", jour0 + 30), PanelDuJour::film(8, "Delta [VOSTFR]", jour0 + 30)};
    for (int i = 20; i < 80; ++i)
        p.films.push_back(PanelDuJour::film(i, QStringLiteral("Le Film %1 (%2)%3").arg(i / 2).arg(1950 + i / 2)
                                                   .arg(i % 2 ? QStringLiteral(" FHD") : QString()),
                                            jour0 + 100 + i / 2, QString::number(1 + i % 3)));
    p.series = {PanelDuJour::serie(1, "Serie Un (2004)", jour0), PanelDuJour::serie(2, "Serie Un", jour0),
                PanelDuJour::serie(3, "Serie Deux", jour0 + 1)};
    for (int i = 10; i < 30; ++i)
        p.series.push_back(PanelDuJour::serie(i, QStringLiteral("La Serie %1").arg(i), jour0 + 100 + i));
    for (int i = 1; i <= 12; ++i)
        p.chaines.push_back(PanelDuJour::chaine(i, QStringLiteral("Chaine %1").arg(i)));

    const Source s = sourceXtream();
    const auto jour = [&](int numero) {
        SCOPED_TRACE(numero);
        servirPanel(p.reponses());
        importer(s);
        // The same panel into a new file.
        const QString neuve = chemin(QStringLiteral("neuve%1").arg(numero));
        Source n = s;
        {
            auto db = TorvDb::open(neuve);
            db->connexion().executer(QStringLiteral("INSERT INTO sources(name, kind, server, username, password, "
                                                    "created_at) VALUES ('panel', 'xtream', ?, 'lea', 'secret', 0);"),
                                     {panel_.base()});
            n.id = db->connexion().dernierIdInsere();
        }
        const std::optional<ImportProgress> fin =
            test::importerJusquAuBout(QDir(neuve).filePath(QStringLiteral("torv.sqlite")), n, 300'000);
        ASSERT_TRUE(fin.has_value() && fin->stage == QStringLiteral("fini"));
        std::map<QString, QStringList> attendue, obtenue;
        {
            auto db = TorvDb::open(neuve);
            attendue = vueDuCatalogue(db->connexion());
        }
        {
            auto db = TorvDb::open(chemin());
            obtenue = vueDuCatalogue(db->connexion());
        }
        for (const auto &[table, lignes] : attendue)
            EXPECT_EQ(obtenue[table].join(QLatin1Char('\n')).toStdString(), lignes.join(QLatin1Char('\n')).toStdString())
                << table.toStdString();
    };
    const auto jourSuivant = [&](int numero) {
        const qsizetype avant = test::lignesDuJournal(chemin()).size();
        jour(numero);
        const QStringList lignes = test::lignesDuJournal(chemin()).mid(avant);
        const auto contient = [&](const char *morceau) {
            return std::any_of(lignes.begin(), lignes.end(),
                               [&](const QString &l) { return l.contains(QString::fromLatin1(morceau)); });
        };
        EXPECT_TRUE(contient("par la memoire des entrees")) << "films written from the entries' memory";
        EXPECT_TRUE(contient("oeuvres touchees reprises")) << "the touched works alone brought up to date";
        EXPECT_FALSE(contient("refonte entiere"));
    };

    // A favourite of each yearless work that day 0 groups onto its dated
    // work, from a source since removed: it follows the work.
    {
        auto db = TorvDb::open(chemin());
        db->connexion().executer(QStringLiteral("INSERT INTO profiles(name, created_at) VALUES ('Moi', 0);"));
        db->connexion().executer(QStringLiteral("INSERT INTO favorites VALUES (?1, 'vod_group', 'alpha', 1), "
                                                "(?1, 'series_group', 'serie un', 1);"),
                                 {db->connexion().dernierIdInsere()});
    }
    {
        const qsizetype avant = test::lignesDuJournal(chemin()).size();
        jour(0);
        // The first import grouped and dated its rows as it wrote them.
        const QString journal = test::lignesDuJournal(chemin()).mid(avant).join(QLatin1Char('\n'));
        EXPECT_TRUE(journal.contains(QStringLiteral("regroupement ecrit avec les lignes - 2 films et 1 series")))
            << journal.toStdString();
        EXPECT_TRUE(journal.contains(QStringLiteral("\"regroupement des titres sans annee\" saute")));
        EXPECT_TRUE(journal.contains(QStringLiteral("nouveaute vod - ecrite avec les lignes")));
        auto db = TorvDb::open(chemin());
        QStringList favoris;
        for (const LigneSql &l :
             db->connexion().lire(QStringLiteral("SELECT item_key FROM favorites ORDER BY item_type;")))
            favoris << l[0].texte();
        EXPECT_EQ(favoris, (QStringList{QStringLiteral("serie un 2004"), QStringLiteral("alpha 1999")}));
    }

    // Day 1: Beta gets a dated work and joins it; Gamma loses one of its two
    // and joins the other; Alpha gets a second one and leaves them; a film is
    // renamed, one moves category, one goes and a work comes; a series comes,
    // one goes, one is renamed; a channel comes, one goes, one is renamed.
    p.films.push_back(PanelDuJour::film(100, "Beta (2010)", jour0 + 10));
    p.retirer(p.films, "stream_id", 5);
    p.films.push_back(PanelDuJour::film(101, "Alpha (2003)", jour0));
    p.trouver(p.films, "stream_id", 30)["name"] = QStringLiteral("Le Film 15 (1965) HDR");
    p.trouver(p.films, "stream_id", 31)["category_id"] = QStringLiteral("3");
    p.retirer(p.films, "stream_id", 40);
    p.films.push_back(PanelDuJour::film(102, "Un Film Neuf (2024)", jour0 + 500, QStringLiteral("3")));
    p.series.push_back(PanelDuJour::serie(40, "Serie Trois", jour0 + 2));
    p.retirer(p.series, "series_id", 3);
    p.trouver(p.series, "series_id", 12)["name"] = QStringLiteral("La Serie 12 (Integrale)");
    p.chaines.push_back(PanelDuJour::chaine(20, QStringLiteral("Chaine 20")));
    p.retirer(p.chaines, "stream_id", 2);
    p.trouver(p.chaines, "stream_id", 3)["name"] = QStringLiteral("Chaine Trois");
    jourSuivant(1);

    // Day 2: Alpha's second dated work goes, and its yearless version joins
    // the first again; Serie Un's dated work goes, its yearless version stays
    // alone; a film category is renamed, another emptied.
    p.retirer(p.films, "stream_id", 101);
    p.retirer(p.series, "series_id", 1);
    p.categoriesFilms[2]["category_name"] = QStringLiteral("Sorties");
    for (QJsonObject &f : p.films)
        if (f.value("category_id").toString() == QStringLiteral("2"))
            f["category_id"] = QStringLiteral("1");
    p.categoriesFilms.removeAt(1);
    jourSuivant(2);

    // Day 3: nothing moved on the panel.
    jour(3);
}
