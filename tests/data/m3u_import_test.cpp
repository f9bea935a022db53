// labels: db net
// The M3U import end to end: playlists served on the loopback interface,
// imported by the real "torv-import" worker into a real catalogue file, with
// the real comfort passes; refused bodies that leave the catalogue whole; the
// real playlists of tests/samples; a second connection holding the write lock
// during the comfort passes.
#include "core/db.h"
#include "core/sql.h"
#include "data/etiquettes.h"
#include "data/import/erreur_import.h"
#include "data/import/import_worker.h"
#include "data/import/m3u.h"
#include "data/import/m3u_import.h"
#include "data/import/passes_de_confort.h"
#include "data/import/xtream_ecriture.h"
#include "data/models.h"
#include "data/naming.h"
#include "data/projection/memoire_catalogue.h"
#include "data/projection/projection_oeuvres.h"
#include "data/repo/repo.h"
#include "support/atelier_d_essai.h"
#include "support/boucle_evenements.h"
#include "support/import_jusqu_au_bout.h"
#include "support/journal_de_test.h"
#include "support/lecteur_pendant_l_import.h"
#include "support/liste_m3u.h"
#include "support/serveur_http.h"

#include <QDir>
#include <QFile>

#include <atomic>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

using namespace quelso;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

std::string s_(const QString &t) { return t.toStdString(); }

using test::listeGeneree;

// The three spellings of "Show" season 1 episode 2 and "Show" alone.
const std::string kShow = "#EXTINF:-1 group-title=\"Series 0\",Show S01E02\nhttp://h/series/a.mkv\n"
                          "#EXTINF:-1,Show s1 e2\nhttp://h/series/b.mkv\n"
                          "#EXTINF:-1,Show S01 - E02\nhttp://h/series/c.mkv\n"
                          "#EXTINF:-1,Show\nhttp://h/series/d.mkv\n";

class ImportM3u : public test::AvecJournal {
protected:
    using Reponse = std::function<void(const httplib::Request &, httplib::Response &)>;

    void SetUp() override
    {
        AvecJournal::SetUp();
        installerEtiquettesApprises({});
        httplib::Server &s = serveur_.serveur();
        s.set_keep_alive_timeout(1);
        s.Get(".*", [this](const httplib::Request &q, httplib::Response &r) {
            Reponse reponse;
            {
                std::lock_guard garde(verrou_);
                reponse = reponse_;
            }
            if (reponse)
                reponse(q, r);
            else
                r.status = 404;
        });
        serveur_.start();
        db_ = TorvDb::open(chemin());
        c().executer(QStringLiteral("INSERT INTO sources(name, kind, m3u_url, created_at) VALUES ('liste', 'm3u', ?, 0);"),
                     {ValeurSql(adresseServie())});
        idSource_ = c().dernierIdInsere();
    }
    void TearDown() override
    {
        serveur_.stop();
        installerEtiquettesApprises({});
        db_.reset();
        AvecJournal::TearDown();
    }
    Connexion &c() { return db_->connexion(); }
    QString base() const { return QString::fromStdString(serveur_.base()); }
    QString adresseServie() const { return base() + QStringLiteral("/get.php?username=lea&password=s3cret"); }
    void adresser(const QString &adresse)
    {
        c().executer(QStringLiteral("UPDATE sources SET m3u_url = ? WHERE id = ?;"), {adresse, idSource_});
    }

    void repondre(Reponse reponse)
    {
        std::lock_guard garde(verrou_);
        reponse_ = std::move(reponse);
    }
    void servir(std::string corps, std::string type = "audio/x-mpegurl", int statut = 200)
    {
        repondre([corps = std::move(corps), type = std::move(type), statut](const httplib::Request &,
                                                                            httplib::Response &r) {
            r.status = statut;
            r.set_content(corps, type);
        });
    }

    Source source()
    {
        Source s;
        s.id = idSource_;
        s.kind = SourceKind::m3u;
        s.m3uUrl = c().valeur(QStringLiteral("SELECT m3u_url FROM sources WHERE id = ?;"), {idSource_})->texte();
        return s;
    }

    // Runs one import to its end; its end event. Stage events are kept.
    ImportProgress importer()
    {
        etapes_.clear();
        const std::optional<ImportProgress> fin =
            test::importerJusquAuBout(
                chemin("torv.sqlite"), source(), 120000,
                [&](const ImportProgress &e) {
                    if (!e.stage.isEmpty())
                        etapes_.push_back(s_(e.stage) + " " + std::to_string(e.count));
                },
                atelier_);
        EXPECT_TRUE(fin.has_value()) << "no end within 120 s";
        return fin.value_or(ImportProgress{});
    }
    qint64 compte(const QString &sql) { return c().valeur(sql)->entier(); }
    // Runs one import while a screen reads the catalogue on its own
    // connection (`table` tells how far the write went) until the comfort
    // passes start; what it saw, in order.
    std::vector<test::LecteurPendantLImport::Vue> importerSousLesYeux(const QString &table, ImportProgress &fin,
                                                                      const std::function<void(TorvDb &)> &avantLesPasses = {})
    {
        test::LecteurPendantLImport lecteur(chemin("torv.sqlite"), table);
        atelier_->passes = [&](TorvDb &db, Etape &etape, qint64 id, TrousDuVerrou &trous) {
            lecteur.signalerLaFin();
            if (avantLesPasses)
                avantLesPasses(db);
            passesDeConfortApresImport(db, etape, id, trous);
        };
        fin = importer();
        return lecteur.arreter();
    }
    std::set<std::string> colonne(const QString &sql)
    {
        std::set<std::string> out;
        for (const LigneSql &l : c().lire(sql))
            out.insert(l[0].texteOuRien().value_or(QStringLiteral("<nul>")).toStdString());
        return out;
    }
    std::vector<std::string> lignes() const
    {
        std::vector<std::string> out;
        for (const QString &l : journal())
            out.push_back(l.toStdString());
        return out;
    }
    // Every catalogue row of the source, in a comparable form.
    std::vector<std::string> empreinteDuCatalogue()
    {
        std::vector<std::string> out;
        for (const char *sql : {"SELECT id || stream_id || name FROM live_channels ORDER BY id",
                                "SELECT id || stream_id || name FROM vod ORDER BY id",
                                "SELECT id || series_id FROM series ORDER BY id",
                                "SELECT id || stream_id || season || episode FROM episodes ORDER BY id",
                                "SELECT kind || cat_id || sort FROM categories ORDER BY 1"})
            for (const LigneSql &l : c().lire(QString::fromUtf8(sql)))
                out.push_back(l[0].texte().toStdString());
        return out;
    }

    test::ServeurHttpLocal serveur_;
    std::mutex verrou_;
    Reponse reponse_;
    std::unique_ptr<TorvDb> db_;
    qint64 idSource_ = 0;
    std::vector<std::string> etapes_;
    const std::shared_ptr<test::AtelierDEssai> atelier_ = std::make_shared<test::AtelierDEssai>();
};

} // namespace

TEST_F(ImportM3u, CinquanteMilleEntreesComptesEpisodesEtIdentifiantsStables)
{
    servir(listeGeneree(20000, 20000, 9993) + kShow + "#EXTINF:-1,Chaine 0 bis\nhttp://h/u/p/0.ts\n"
           + "#EXTINF:-1,Autre S02E07\nhttp://h/series/e.mkv\n#EXTINF:-1,Autre S2E8\nhttp://h/series/f.mkv\n");
    // The write into empty tables builds their indexes at its end: the same
    // indexes, under the same names and SQL.
    const auto index = [this] {
        return colonne("SELECT name || ' ' || tbl_name || ' ' || sql FROM sqlite_schema WHERE type = 'index' "
                       "AND tbl_name IN ('live_channels', 'vod', 'series', 'episodes')");
    };
    const std::set<std::string> indexAvant = index();
    ASSERT_GT(indexAvant.size(), 25u);
    const ImportProgress fin = importer();
    ASSERT_EQ(s_(fin.stage), "fini") << s_(fin.error.value_or(QString()));
    EXPECT_THAT(etapes_, Contains("lecture 50000"));
    EXPECT_THAT(etapes_, Contains("ecriture 50000"));
    EXPECT_EQ(etapes_.front(), "liste 0");
    EXPECT_EQ(etapes_.back(), "confort 6");

    EXPECT_EQ(compte("SELECT COUNT(*) FROM live_channels"), 20001);
    EXPECT_EQ(compte("SELECT COUNT(*) FROM vod"), 20000);
    EXPECT_EQ(compte("SELECT COUNT(*) FROM episodes"), 9999);
    EXPECT_EQ(compte("SELECT COUNT(*) FROM series"), 1000 + 2);
    // 20 + 30 + 10 groups, counted over all kinds in playlist order.
    EXPECT_EQ(compte("SELECT COUNT(*) FROM categories"), 60);
    EXPECT_EQ(s_(c().valeur("SELECT group_concat(sort) FROM (SELECT sort FROM categories WHERE cat_id IN "
                            "('Direct 0', 'Direct 19', 'Films 0', 'Series 9') ORDER BY sort)")
                     ->texte()),
              "0,19,20,59");
    // The duplicate address is the same item.
    EXPECT_EQ(compte("SELECT COUNT(DISTINCT stream_id) FROM live_channels"), 20000);
    EXPECT_EQ(s_(c().valeur("SELECT stream_id FROM live_channels WHERE name = 'Chaine 7'")->texte()),
              s_(streamIdM3u(u"http://h/u/p/7.ts")));
    EXPECT_EQ(s_(c().valeur("SELECT epg_id || logo || cat_id || url || archive FROM live_channels "
                            "WHERE name = 'Chaine 7'")
                     ->texte()),
              "c7http://l/7.pngDirect 7http://h/u/p/7.ts0");
    EXPECT_EQ(compte("SELECT COUNT(*) FROM vod WHERE year = 2001"), 10000);

    // The three spellings give season 1 episode 2 of "Show"; "Show" alone
    // episode 0 of the same series.
    const auto show = c().lire(QStringLiteral(
        "SELECT s.series_id, s.name, s.cat_id, e.season, e.episode, e.title FROM episodes e "
        "JOIN series s ON s.id = e.series_pk WHERE s.name = 'Show' ORDER BY e.id"));
    ASSERT_EQ(show.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(show[i][3].entier(), 1);
        EXPECT_EQ(show[i][4].entier(), 2);
    }
    EXPECT_EQ(show[3][4].entier(), 0);
    EXPECT_EQ(s_(show[0][0].texte()), "m3u:" + s_(normalizeTitle(u"Show").groupKey));
    EXPECT_EQ(s_(show[0][2].texte()), "Series 0"); // the first episode's group
    EXPECT_EQ(s_(show[1][5].texte()), "Show s1 e2");
    EXPECT_EQ(compte("SELECT COUNT(*) FROM episodes e JOIN series s ON s.id = e.series_pk WHERE s.name = 'Autre' "
                     "AND e.season = 2 AND e.episode IN (7, 8)"),
              2);
    EXPECT_EQ(compte("SELECT COUNT(*) FROM series WHERE episodes_loaded_at >= strftime('%s', 'now') - 600"), 1002);
    EXPECT_EQ(index(), indexAvant);

    // The same playlist imported again keeps every row and identifier.
    const std::set<std::string> chaines = colonne("SELECT stream_id FROM live_channels");
    const std::set<std::string> films = colonne("SELECT stream_id FROM vod");
    const std::set<std::string> series = colonne("SELECT series_id FROM series");
    const std::set<std::string> episodes = colonne("SELECT stream_id FROM episodes");
    const std::vector<std::string> catalogue = empreinteDuCatalogue();
    const ImportProgress second = importer();
    ASSERT_EQ(s_(second.stage), "fini") << s_(second.error.value_or(QString()));
    EXPECT_EQ(empreinteDuCatalogue(), catalogue);
    EXPECT_EQ(colonne("SELECT stream_id FROM live_channels"), chaines);
    EXPECT_EQ(colonne("SELECT stream_id FROM vod"), films);
    EXPECT_EQ(colonne("SELECT series_id FROM series"), series);
    EXPECT_EQ(colonne("SELECT stream_id FROM episodes"), episodes);
    EXPECT_EQ(index(), indexAvant);
}

// A new playlist source is written by short transactions: a screen reading
// meanwhile sees none of it until the whole of it is in.
TEST_F(ImportM3u, UneListeNeuveNApparaitQuEntiereEtLaisseRespirerLeVerrou)
{
    constexpr qint64 kChaines = 20000, kFilms = 30000;
    servir(listeGeneree(int(kChaines), int(kFilms), 6000));
    ImportProgress fin;
    const auto vues = importerSousLesYeux(QStringLiteral("live_channels"), fin);
    ASSERT_EQ(s_(fin.stage), "fini") << s_(fin.error.value_or(QString()));
    const qint64 series = compte("SELECT COUNT(*) FROM series");
    ASSERT_GT(series, 0);
    int enCours = 0;
    for (const auto &v : vues) {
        const bool rien = v.chaines == 0 && v.films == 0 && v.series == 0;
        const bool tout = v.chaines == kChaines && v.films == kFilms && v.series == series;
        EXPECT_TRUE(rien || tout) << v.chaines << " channels, " << v.films << " films, " << v.series
                                  << " series seen with " << v.ecrits << " channels written";
        enCours += v.ecrits > 0 && rien ? 1 : 0;
    }
    EXPECT_GT(enCours, 0) << vues.size() << " looks";
    EXPECT_THAT(lignes(), Contains(testing::ContainsRegex("import: etape \"ecriture M3U\" - verrou tenu au plus [0-9]+ "
                                                          "ms, [1-9][0-9]* respirations?")));
    EXPECT_THAT(lignes(), Contains(HasSubstr("import: premier remplissage - ")));
    EXPECT_EQ(compte("SELECT COUNT(*) FROM kv WHERE key IN ('memo.remplissage', 'memo.index_a_rebatir')"), 0);
}

namespace {

// A yearless title beside the one dated work of its words: the grouping pass
// moves it onto that work, and a later import must leave it there.
const std::string kDuo = "#EXTINF:-1 group-title=\"Films 0\",Duo Perdu\nhttp://h/movie/duo-a.mkv\n"
                         "#EXTINF:-1 group-title=\"Films 1\",Duo Perdu (1999)\nhttp://h/movie/duo-b.mkv\n";

// Counts every row written into the catalogue's tables, whichever
// connection writes it.
void compterLesEcritures(Connexion &c)
{
    c.executer(QStringLiteral("CREATE TABLE IF NOT EXISTS ecritures_vues(n INTEGER NOT NULL);"
                              "DELETE FROM ecritures_vues; INSERT INTO ecritures_vues VALUES (0);"));
    for (const char *table : {"categories", "live_channels", "vod", "series", "episodes"})
        for (const char *genre : {"INSERT", "UPDATE", "DELETE"})
            c.executer(QStringLiteral("CREATE TRIGGER IF NOT EXISTS compte_%1_%2 AFTER %2 ON %1 BEGIN "
                                      "UPDATE ecritures_vues SET n = n + 1; END;")
                           .arg(QLatin1String(table), QLatin1String(genre)));
}

// The catalogue as a fresh import would leave it, without the row ids.
std::vector<std::string> contenuDuCatalogue(Connexion &c)
{
    std::vector<std::string> out;
    for (const char *sql :
         {"SELECT 'c' || quote(stream_id) || quote(name) || quote(logo) || quote(cat_id) || quote(epg_id) || "
          "quote(num) || quote(url) || quote(name_fold) FROM live_channels",
          "SELECT 'f' || quote(stream_id) || quote(name) || quote(clean_name) || quote(group_key) || "
          "quote(version_label) || quote(year) || quote(icon) || quote(cat_id) || quote(url) || quote(name_fold) || "
          "quote(saga_key) || quote(work_added_ts IS NOT NULL) FROM vod",
          "SELECT 's' || quote(series_id) || quote(name) || quote(clean_name) || quote(group_key) || "
          "quote(version_label) || quote(year) || quote(cover) || quote(cat_id) || quote(name_fold) || "
          "quote(saga_key) || quote(episodes_loaded_at IS NOT NULL) FROM series",
          "SELECT 'e' || quote(s.series_id) || quote(e.stream_id) || quote(e.season) || quote(e.episode) || "
          "quote(e.title) || quote(e.url) FROM episodes e JOIN series s ON s.id = e.series_pk",
          "SELECT 'k' || quote(kind) || quote(cat_id) || quote(name) || quote(sort) FROM categories"})
        for (const LigneSql &l : c.lire(QString::fromUtf8(sql)))
            out.push_back(l[0].texte().toStdString());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

// The same playlist imported again writes nothing, and the comfort passes
// that read only what it writes are skipped; the rows, their ids and the
// title the grouping pass moved stay as they were.
TEST_F(ImportM3u, UneListeInchangeeNEcritRien)
{
    servir(listeGeneree(300, 900, 400) + kShow + kDuo);
    ASSERT_EQ(s_(importer().stage), "fini");
    ASSERT_EQ(s_(c().valeur("SELECT group_key || ' ' || year FROM vod WHERE name = 'Duo Perdu'")->texte()),
              s_(normalizeTitle(u"Duo Perdu").groupKey + QStringLiteral(" 1999 1999")));
    const std::vector<std::string> catalogue = empreinteDuCatalogue();
    const std::vector<std::string> contenu = contenuDuCatalogue(c());
    // Without the digest of the last import, the bytes are not recognised:
    // the playlist is read and compared with the stored rows.
    c().executer(QStringLiteral("DELETE FROM kv WHERE key GLOB 'memo.import.*';"));
    compterLesEcritures(c());
    qint64 ecritesAvantLesPasses = -1;
    atelier_->passes = [&ecritesAvantLesPasses](TorvDb &db, Etape &etape, qint64 id, TrousDuVerrou &trous) {
        ecritesAvantLesPasses = db.connexion().valeur(QStringLiteral("SELECT n FROM ecritures_vues"))->entier();
        passesDeConfortApresImport(db, etape, id, trous);
    };

    const ImportProgress fin = importer();
    ASSERT_EQ(s_(fin.stage), "fini") << s_(fin.error.value_or(QString()));
    EXPECT_EQ(ecritesAvantLesPasses, 0);
    EXPECT_EQ(compte("SELECT n FROM ecritures_vues"), 0);
    EXPECT_THAT(lignes(), Contains(HasSubstr("import: liste M3U en place - rien a ecrire, ")));
    for (const char *passe : {"regroupement des titres sans annee", "colonne de recherche", "date de nouveaute",
                              "projection des oeuvres", "projection des croisements"})
        EXPECT_THAT(lignes(), Contains(HasSubstr("import: confort \"" + std::string(passe)
                                                 + "\" saute - entrees inchangees")));
    EXPECT_EQ(empreinteDuCatalogue(), catalogue);
    EXPECT_EQ(contenuDuCatalogue(c()), contenu);
}

// The same bytes at the next launch are recognised by the digest the last
// import kept: nothing of the playlist is read, nothing is written and the
// comfort passes skip. A byte changed, other learned labels or a write in
// place elsewhere in the catalogue bring the whole path back.
TEST_F(ImportM3u, LesMemesOctetsNeSontNiLusNiEcrits)
{
    const std::string premiere = listeGeneree(300, 900, 400) + kShow + kDuo;
    std::string uneLettre = premiere;
    uneLettre.replace(uneLettre.find(",Duo Perdu\n"), 11, ",Duo Perdi\n");
    servir(premiere);
    // The bytes are set aside beside the catalogue for the import's time
    // only; a copy left by a run that ended abruptly goes too.
    const auto copies = [this] {
        return QDir(chemin()).entryList({QStringLiteral("quelso-liste-*")}, QDir::Files);
    };
    {
        QFile restee(chemin("quelso-liste-Ab12Cd.m3u"));
        ASSERT_TRUE(restee.open(QIODevice::WriteOnly));
        restee.write("#EXTM3U\n");
    }
    ASSERT_EQ(copies().size(), 1);
    ASSERT_EQ(s_(importer().stage), "fini");
    EXPECT_TRUE(copies().isEmpty()) << s_(copies().join(u' '));

    struct Cas {
        const char *nom;
        const std::string *corps;
        std::function<void()> avant;
        bool lue;
        qint64 ecrites; // rows written by the import; -1: some; -2: not looked at
    };
    const std::vector<Cas> cas{
        {"same bytes, new connection", &premiere,
         [this] {
             db_.reset();
             db_ = TorvDb::open(chemin());
         },
         false, 0},
        {"one byte changed", &uneLettre, {}, true, -1},
        {"the changed bytes again", &uneLettre, {}, false, 0},
        {"other learned labels", &uneLettre,
         [this] {
             c().executer(QStringLiteral("UPDATE kv SET value = value || ' ' WHERE key = 'naming_labels';"));
             ASSERT_EQ(c().changements(), 1);
         },
         true, -2},
        {"a write in place elsewhere", &uneLettre, [this] { MemoireCatalogue::marquerEcritureEnPlace(c()); }, true,
         0},
        {"after the comparison found nothing to write", &uneLettre, {}, false, 0},
    };
    for (const Cas &k : cas) {
        SCOPED_TRACE(k.nom);
        servir(*k.corps);
        if (k.avant)
            k.avant();
        const std::vector<std::string> catalogue = empreinteDuCatalogue();
        compterLesEcritures(c());
        const qsizetype debut = journal().size();
        const ImportProgress fin = importer();
        ASSERT_EQ(s_(fin.stage), "fini") << s_(fin.error.value_or(QString()));
        const std::vector<std::string> toutes = lignes();
        const std::vector<std::string> vues(toutes.begin() + debut, toutes.end());
        const bool reconnue =
            std::any_of(vues.begin(), vues.end(), [](const std::string &l) {
                return l.find("import: liste M3U identique a celle du dernier import (") != std::string::npos
                       && l.find(" octets) - rien a lire ni a ecrire") != std::string::npos;
            });
        EXPECT_EQ(reconnue, !k.lue);
        EXPECT_EQ(std::any_of(etapes_.begin(), etapes_.end(),
                              [](const std::string &e) { return e.rfind("lecture ", 0) == 0; }),
                  k.lue);
        EXPECT_EQ(std::any_of(vues.begin(), vues.end(),
                              [](const std::string &l) { return l.find("titres nettoyes") != std::string::npos; }),
                  k.lue);
        const qint64 ecrites = compte("SELECT n FROM ecritures_vues");
        if (k.ecrites >= 0) {
            EXPECT_EQ(ecrites, k.ecrites);
        } else if (k.ecrites == -1) {
            EXPECT_GT(ecrites, 0);
        }
        if (!k.lue) {
            EXPECT_EQ(empreinteDuCatalogue(), catalogue);
            for (const char *passe : {"regroupement des titres sans annee", "colonne de recherche",
                                      "date de nouveaute", "projection des oeuvres", "projection des croisements"})
                EXPECT_THAT(vues, Contains(HasSubstr("import: confort \"" + std::string(passe)
                                                     + "\" saute - entrees inchangees")));
        }
        EXPECT_EQ(compte("SELECT COUNT(*) FROM vod WHERE name = 'Duo Perdi'"), k.corps == &uneLettre ? 1 : 0);
        EXPECT_TRUE(copies().isEmpty()) << s_(copies().join(u' '));
    }
}

// A playlist that changed a little: only its changed rows are written, in one
// short transaction that a screen reading meanwhile meets whole or not at
// all, and the catalogue ends as a fresh import of that playlist leaves it.
TEST_F(ImportM3u, UnePetiteModificationNEcritQueSesLignes)
{
    std::string avant = listeGeneree(300, 900, 400) + kShow + kDuo;
    servir(avant);
    ASSERT_EQ(s_(importer().stage), "fini");
    const qint64 idFilm = compte("SELECT id FROM vod WHERE name = 'Film numero 10'");
    const qint64 idSerie = compte("SELECT id FROM series WHERE name = 'Show'");

    // Two films renamed, a channel gone, a film added, an episode retitled,
    // a new episode of an existing series and one of a new series.
    std::string apres = avant;
    const auto remplacer = [&apres](const std::string &de, const std::string &vers) {
        const std::size_t k = apres.find(de);
        ASSERT_NE(k, std::string::npos) << de;
        apres.replace(k, de.size(), vers);
    };
    remplacer(",Film numero 4\n", ",Film numero 4 bis\n");
    remplacer(",Film numero 7 (2001)\n", ",Film numero 7 (2002)\n");
    remplacer("#EXTINF:-1 tvg-id=\"c299\" tvg-logo=\"http://l/299.png\" group-title=\"Direct 19\",Chaine 299\n"
              "http://h/u/p/299.ts\n",
              "");
    remplacer(",Show s1 e2\n", ",Show S01E03\n");
    apres += "#EXTINF:-1 group-title=\"Films 2\",Nouveau Film (2020)\nhttp://h/movie/nouveau.mkv\n"
             "#EXTINF:-1,Show S02E01\nhttp://h/series/g.mkv\n"
             "#EXTINF:-1 group-title=\"Series 3\",Inedite S01E01\nhttp://h/series/h.mkv\n";
    servir(apres);
    compterLesEcritures(c());
    qint64 ecrites = -1;
    ImportProgress fin;
    const auto vues = importerSousLesYeux(QStringLiteral("vod"), fin, [&ecrites](TorvDb &db) {
        ecrites = db.connexion().valeur(QStringLiteral("SELECT n FROM ecritures_vues"))->entier();
    });
    ASSERT_EQ(s_(fin.stage), "fini") << s_(fin.error.value_or(QString()));
    // 2 films changed, 1 added, and the title the grouping pass moved written
    // back for the pass to move again; 1 channel gone; 1 episode changed, 2
    // added; 1 series added and the date of its loaded episodes.
    EXPECT_EQ(ecrites, 4 + 1 + 3 + 2);
    EXPECT_THAT(lignes(), Contains(testing::ContainsRegex("import: liste M3U en place - 1 chaine\\(s\\), 4 film\\(s\\), "
                                                          "1 serie\\(s\\), 3 episode\\(s\\) a ecrire")));
    EXPECT_EQ(compte("SELECT id FROM vod WHERE name = 'Film numero 10'"), idFilm);
    EXPECT_EQ(compte("SELECT id FROM series WHERE name = 'Show'"), idSerie);
    for (const auto &v : vues) {
        const bool ancien = v.chaines == 300 && v.films == 900 + 2;
        const bool nouveau = v.chaines == 299 && v.films == 900 + 3;
        EXPECT_TRUE(ancien || nouveau) << v.chaines << " channels, " << v.films << " films seen";
    }

    // A fresh import of the same playlist, into a catalogue of its own.
    const std::vector<std::string> enPlace = contenuDuCatalogue(c());
    atelier_->passes = {};
    const QString dossier = chemin("neuve");
    ASSERT_TRUE(QDir().mkpath(dossier));
    const QString autre = dossier + QStringLiteral("/torv.sqlite");
    {
        auto neuve = TorvDb::open(dossier);
        neuve->connexion().executer(
            QStringLiteral("INSERT INTO sources(id, name, kind, m3u_url, created_at) VALUES (?, 'liste', 'm3u', ?, 0);"),
            {ValeurSql(idSource_), ValeurSql(adresseServie())});
    }
    const std::optional<ImportProgress> neuve = test::importerJusquAuBout(autre, source(), 120000);
    ASSERT_TRUE(neuve.has_value());
    ASSERT_EQ(s_(neuve->stage), "fini") << s_(neuve->error.value_or(QString()));
    auto lue = TorvDb::open(dossier);
    EXPECT_EQ(enPlace, contenuDuCatalogue(lue->connexion()));
}

// A playlist that changed much is written by short transactions, with its
// source out of the readers' sight meanwhile: a screen meets the old
// catalogue, nothing of the source, or the new one, never a mix.
TEST_F(ImportM3u, UneGrandeModificationResteHorsDeVueJusquAuBout)
{
    servir(listeGeneree(4000, 12000, 3000));
    ASSERT_EQ(s_(importer().stage), "fini");
    const qint64 seriesAvant = compte("SELECT COUNT(*) FROM series");
    // Every film renamed, a quarter of the channels gone.
    std::string apres = listeGeneree(3000, 12000, 3000);
    for (std::size_t k = apres.find(",Film numero "); k != std::string::npos; k = apres.find(",Film numero ", k + 1))
        apres.replace(k, 13, ",Film nouveau ");
    servir(apres);
    ImportProgress fin;
    const auto vues = importerSousLesYeux(QStringLiteral("vod"), fin);
    ASSERT_EQ(s_(fin.stage), "fini") << s_(fin.error.value_or(QString()));
    int cachee = 0;
    for (const auto &v : vues) {
        const bool ancien = v.chaines == 4000 && v.films == 12000 && v.series == seriesAvant;
        const bool rien = v.chaines == 0 && v.films == 0 && v.series == 0;
        const bool nouveau = v.chaines == 3000 && v.films == 12000 && v.series == seriesAvant;
        EXPECT_TRUE(ancien || rien || nouveau) << v.chaines << " channels, " << v.films << " films, " << v.series
                                               << " series seen";
        cachee += rien ? 1 : 0;
    }
    EXPECT_GT(cachee, 0) << vues.size() << " looks";
    EXPECT_THAT(lignes(), Contains(AllOf(HasSubstr("import: liste M3U en place - 1000 chaine(s), 12000 film(s), "
                                                   "0 serie(s), 0 episode(s) a ecrire"),
                                         HasSubstr("source cachee pendant l ecriture"))));
    const std::regex respirant("import: etape \"ecriture M3U\" - verrou tenu au plus [0-9]+ ms, [1-9][0-9]* respirations?");
    const std::vector<std::string> journal = lignes();
    EXPECT_EQ(std::count_if(journal.begin(), journal.end(),
                            [&](const std::string &l) { return std::regex_search(l, respirant); }),
              2)
        << "the first import and this one";
    EXPECT_EQ(compte("SELECT COUNT(*) FROM vod WHERE name LIKE 'Film nouveau %'"), 12000);
    EXPECT_EQ(compte("SELECT COUNT(*) FROM live_channels"), 3000);
    EXPECT_EQ(compte("SELECT COUNT(*) FROM kv WHERE key IN ('memo.remplissage', 'memo.index_a_rebatir')"), 0);
}

// The search pass writes a row once whichever of its two columns moved, and
// leaves alone the rows where neither did.
TEST_F(ImportM3u, LaColonneDeRechercheRepareChaqueLigneQuiADevie)
{
    servir(listeGeneree(10, 60, 20) + kShow);
    const ImportProgress fin = importer();
    ASSERT_EQ(s_(fin.stage), "fini") << s_(fin.error.value_or(QString()));
    // By id modulo 4: the fold off, the saga key off, both off, neither.
    c().executer(QStringLiteral("UPDATE vod SET name_fold = 'faux' WHERE id % 4 = 0;"
                                "UPDATE vod SET saga_key = 'faux' WHERE id % 4 = 1;"
                                "UPDATE vod SET name_fold = NULL, saga_key = 'faux' WHERE id % 4 = 2;"
                                "UPDATE series SET saga_key = 'faux';"));
    const qint64 films = compte("SELECT COUNT(*) FROM vod");
    const qint64 plies = compte("SELECT COUNT(*) FROM vod WHERE id % 4 IN (0, 2)");
    const qint64 sagas = compte("SELECT COUNT(*) FROM vod WHERE id % 4 IN (1, 2)");
    const std::vector<NomReplie> plan = planifierNomReplie(c());
    std::map<QString, std::size_t> lignesDuPlan;
    for (const NomReplie &n : plan)
        lignesDuPlan[n.table + u'.' + n.colonne] = n.lignes.size();
    EXPECT_EQ(lignesDuPlan[QStringLiteral("vod.name_fold")], std::size_t(plies));
    EXPECT_EQ(lignesDuPlan[QStringLiteral("vod.saga_key")], std::size_t(sagas));
    EXPECT_EQ(lignesDuPlan[QStringLiteral("series.saga_key")], std::size_t(compte("SELECT COUNT(*) FROM series")));
    EXPECT_EQ(lignesDuPlan[QStringLiteral("live_channels.name_fold")], 0u);

    TrousDuVerrou trous([](qint64) {});
    c().executer(QStringLiteral("BEGIN IMMEDIATE;"));
    appliquerNomReplie(c(), plan, &trous);
    c().executer(QStringLiteral("COMMIT;"));
    EXPECT_EQ(compte("SELECT COUNT(*) FROM vod WHERE name_fold IS NOT (torv_fold(clean_name) || ' ' || torv_fold(name)) "
                     "OR saga_key IS NOT torv_saga(clean_name)"),
              0);
    EXPECT_EQ(compte("SELECT COUNT(*) FROM series WHERE saga_key IS NOT torv_saga(clean_name)"), 0);
    EXPECT_EQ(compte("SELECT COUNT(*) FROM vod"), films);
    for (const NomReplie &n : planifierNomReplie(c()))
        EXPECT_TRUE(n.lignes.empty()) << s_(n.table + u'.' + n.colonne);
}

TEST_F(ImportM3u, LesPassesDeConfortLaissentToutPret)
{
    servir(listeGeneree(50, 300, 100) + kShow);
    const ImportProgress fin = importer();
    ASSERT_EQ(s_(fin.stage), "fini") << s_(fin.error.value_or(QString()));
    EXPECT_FALSE(c().valeur("SELECT value FROM kv WHERE key = 'import_confort_ko'").has_value());
    EXPECT_TRUE(c().valeur("SELECT value FROM kv WHERE key = 'oeuvres.etat'").has_value());
    // The playlist's writer fills the search and saga columns as the pass
    // works them out: a new source into an empty catalogue skips the pass,
    // which would find nothing left to rewrite.
    EXPECT_THAT(lignes(), Contains(HasSubstr("import: confort \"colonne de recherche\" saute")));
    for (const NomReplie &n : planifierNomReplie(c()))
        EXPECT_TRUE(n.lignes.empty()) << s_(n.table + u'.' + n.colonne);
    EXPECT_THAT(lignes(), Contains(HasSubstr("import: confort \"date de nouveaute\" fait en ")));
    EXPECT_THAT(lignes(), Contains(HasSubstr("import: confort \"projection des oeuvres\" fait en ")));
    EXPECT_THAT(lignes(), Contains(HasSubstr("import: confort \"projection des croisements\" fait en ")));
    EXPECT_THAT(lignes(), Contains(HasSubstr("import: confort \"memoire des rangees\" fait en ")));
    // The profile-free rails and their probes are kept for the next start.
    EXPECT_THAT(lignes(), Contains(HasSubstr(" entrees rangees pour le prochain demarrage")));
    EXPECT_GE(compte("SELECT COUNT(*) FROM kv WHERE key LIKE 'memo.catalogue.genres.movie.%'"), 1);
    EXPECT_EQ(compte("SELECT COUNT(*) FROM vod WHERE name_fold IS NOT "
                     "(torv_fold(clean_name) || ' ' || torv_fold(name))"),
              0);
    EXPECT_EQ(compte("SELECT COUNT(*) FROM series WHERE name_fold IS NULL OR saga_key IS NOT torv_saga(clean_name)"), 0);
    EXPECT_EQ(compte("SELECT COUNT(*) FROM live_channels WHERE name_fold IS NOT torv_fold(name)"), 0);
    EXPECT_THAT(etapes_, testing::IsSupersetOf({"confort 1", "confort 2", "confort 3", "confort 4", "confort 5",
                                               "confort 6"}));

    // First-seen dates: a film without a panel date is new now at its first
    // appearance and keeps that date afterwards; a film that goes loses its
    // memory row; its work's date is the earliest of its streams.
    const qint64 maintenant = QDateTime::currentSecsSinceEpoch();
    EXPECT_EQ(compte("SELECT COUNT(*) FROM catalog_first_seen WHERE item_type = 'vod'"), 300);
    EXPECT_GE(compte("SELECT MIN(first_seen_ts) FROM catalog_first_seen WHERE item_type = 'vod'"), maintenant - 600);
    EXPECT_EQ(compte("SELECT COUNT(*) FROM vod WHERE work_added_ts IS NULL"), 0);
    c().executer(QStringLiteral("UPDATE catalog_first_seen SET first_seen_ts = 1000 WHERE item_type LIKE 'vod%';"));
    servir(listeGeneree(50, 299, 100) + kShow
           + "#EXTINF:-1,Film numero 1 (2001) MULTI\nhttp://h/movie/nouveau.mkv\n");
    ASSERT_EQ(s_(importer().stage), "fini");
    EXPECT_EQ(compte("SELECT COUNT(*) FROM catalog_first_seen WHERE item_type = 'vod' AND flux_id = '"
                     + streamIdM3u(u"http://h/movie/u/p/299.mkv") + "'"),
              0);
    EXPECT_EQ(compte("SELECT first_seen_ts FROM catalog_first_seen WHERE item_type = 'vod' AND flux_id = '"
                     + streamIdM3u(u"http://h/movie/u/p/5.mkv") + "'"),
              1000);
    EXPECT_GE(compte("SELECT first_seen_ts FROM catalog_first_seen WHERE item_type = 'vod' AND flux_id = '"
                     + streamIdM3u(u"http://h/movie/nouveau.mkv") + "'"),
              maintenant - 600);
    // A new version of an existing work does not make the work new again.
    EXPECT_EQ(compte("SELECT COUNT(DISTINCT work_added_ts) FROM vod WHERE group_key = (SELECT group_key FROM vod "
                     "WHERE stream_id = '" + streamIdM3u(u"http://h/movie/nouveau.mkv") + "')"),
              1);
    EXPECT_EQ(compte("SELECT work_added_ts FROM vod WHERE stream_id = '"
                     + streamIdM3u(u"http://h/movie/nouveau.mkv") + "'"),
              1000);
}

TEST_F(ImportM3u, VerrouTenuParUneAutreConnexionPendantLeRegroupement)
{
    // The passes wait 100 ms for the lock instead of 10 s, so that a lock
    // held 300 ms makes the first attempt fail. The second connection takes
    // the lock during the hole that opens pass 1 and gives it back after
    // `tenueMs`, or at the hole that opens pass 2.
    // The source has rows already: a new source's films are grouped as they
    // are written, leaving the pass nothing to write.
    servir(listeGeneree(10, 10, 10));
    ASSERT_EQ(s_(importer().stage), "fini");
    // Only the passes' holes count: on a crowded machine the write before
    // them may pause too. A writer has asked for the lock as they start, so
    // that they leave it a hole.
    std::atomic<bool> dansLesPasses{false};
    atelier_->passes = [passes = passesDeConfortAvec({.attenteVerrouMs = 100}),
                        &dansLesPasses](TorvDb &db, Etape &etape, qint64 id, TrousDuVerrou &t) {
        dansLesPasses = true;
        signalerDemandeDuVerrou();
        passes(db, etape, id, t);
        dansLesPasses = false;
    };
    std::mutex m;
    std::condition_variable cv;
    bool pris = false, rendre = false;
    int trous = 0;
    int tenueMs = 300;
    std::thread autre;
    const auto prendre = [&] {
        autre = std::thread([&] {
            auto connexion = ConnexionSqlite::ouvrir(chemin("torv.sqlite"));
            connexion->executer(QStringLiteral("BEGIN IMMEDIATE;"));
            std::unique_lock l(m);
            pris = true;
            cv.notify_all();
            cv.wait_for(l, std::chrono::milliseconds(tenueMs), [&] { return rendre; });
            connexion->executer(QStringLiteral("COMMIT;"));
            pris = false;
            cv.notify_all();
        });
        std::unique_lock l(m);
        cv.wait(l, [&] { return pris; });
    };
    atelier_->trous = [&] {
        return std::make_unique<TrousDuVerrou>([&](qint64 ms) {
            attendreLeFil(ms);
            if (ms < TrousDuVerrou::trouMs || !dansLesPasses)
                return;
            if (++trous == 1) {
                prendre();
            } else if (trous == 2) {
                std::unique_lock l(m);
                rendre = true;
                cv.notify_all();
                cv.wait(l, [&] { return !pris; });
            }
        });
    };
    // A yearless title and its dated work: the pass has a work to move, and
    // so a write to wait for.
    servir(listeGeneree(10, 10, 10) + kDuo);

    ImportProgress fin = importer();
    autre.join();
    ASSERT_EQ(s_(fin.stage), "fini") << s_(fin.error.value_or(QString()));
    EXPECT_THAT(lignes(), Contains(AllOf(HasSubstr("import: ECHEC a l etape \"confort \"regroupement des titres sans "
                                                   "annee\" (essai 1/2)\" - "),
                                         HasSubstr("database is locked"))));
    EXPECT_THAT(lignes(), Not(Contains(HasSubstr("(essai 2/2)"))));
    EXPECT_THAT(lignes(), Contains(HasSubstr("import: confort \"regroupement des titres sans annee\" fait en ")));
    EXPECT_FALSE(c().valeur("SELECT value FROM kv WHERE key = 'import_confort_ko'").has_value());
    // The retry came at least 250 ms after the failed attempt.
    QDateTime echec, reussite;
    for (const QString &l : test::lignesBrutesDuJournal(chemin())) {
        const QDateTime t = QDateTime::fromString(l.left(12), QStringLiteral("HH:mm:ss.zzz"));
        if (l.contains(u"(essai 1/2)"))
            echec = t;
        if (l.contains(u"confort \"regroupement des titres sans annee\" fait en"))
            reussite = t;
    }
    ASSERT_TRUE(echec.isValid() && reussite.isValid());
    EXPECT_GE(echec.msecsTo(reussite), 250);

    // Held through both attempts: the pass is marked, the import still ends
    // well, and a later import with every pass done clears the mark. (One
    // more film: an unchanged playlist would leave the pass nothing to do.)
    trous = 0;
    rendre = false;
    tenueMs = 60000;
    servir(listeGeneree(10, 11, 10) + kDuo);
    fin = importer();
    autre.join();
    ASSERT_EQ(s_(fin.stage), "fini") << s_(fin.error.value_or(QString()));
    EXPECT_THAT(lignes(), Contains(HasSubstr("(essai 2/2)")));
    EXPECT_EQ(s_(c().valeur("SELECT value FROM kv WHERE key = 'import_confort_ko'")->texte()), "regroupement");
    EXPECT_THAT(lignes(), Contains(HasSubstr("import: confort incomplet - regroupement")));

    atelier_->trous = {};
    ASSERT_EQ(s_(importer().stage), "fini");
    EXPECT_FALSE(c().valeur("SELECT value FROM kv WHERE key = 'import_confort_ko'").has_value());
}

TEST_F(ImportM3u, CorpsRefusesAvantToutEffacement)
{
    servir(listeGeneree(30, 30, 30));
    ASSERT_EQ(s_(importer().stage), "fini");
    const std::vector<std::string> avant = empreinteDuCatalogue();
    ASSERT_EQ(avant.size(), 30u + 30u + 3u + 30u + 60u);

    struct Cas {
        const char *nom;
        std::function<void()> servir;
        std::string message;
        std::string ligne;
    };
    const std::vector<Cas> cas{
        {"un octet de trop",
         [&] {
             repondre([](const httplib::Request &, httplib::Response &r) {
                 r.set_content_provider(std::size_t(536870913), "audio/x-mpegurl",
                                        [](std::size_t, std::size_t longueur, httplib::DataSink &puits) {
                                            static const std::string ligne = "#" + std::string(65534, 'x') + "\n";
                                            return puits.write(ligne.data(), std::min(longueur, ligne.size()));
                                        });
             });
         },
         "La réponse dépasse 512 Mo : ce n'est pas une liste M3U (flux sans fin ?). Le catalogue est conservé.",
         "import: la reponse M3U est REFUSEE en route apres 524288 Ko (La réponse dépasse 512 Mo"},
        {"gzip en deux morceaux",
         [&] {
             repondre([](const httplib::Request &, httplib::Response &r) {
                 r.set_chunked_content_provider("application/octet-stream",
                                                [](std::size_t position, httplib::DataSink &puits) {
                                                    if (position == 0)
                                                        return puits.write("\x1f", 1);
                                                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                                    return puits.write("\x8b\x08\x00\x00", 4);
                                                });
             });
         },
         "La réponse n'est pas une liste M3U lisible : elle est compressée (gzip), ce qui n'est pas pris en charge. "
         "Le catalogue est conservé.",
         "import: la reponse M3U est REFUSEE en route apres 0 Ko"},
        {"page HTML",
         [&] {
             servir("<!DOCTYPE html>\n<html><head><title>lea : s3cret expire</title></head>\n<body>Votre compte a "
                    "expire.</body></html>",
                    "text/html");
         },
         "Le serveur n'a pas renvoyé une playlist M3U (abonnement expiré, maintenance ou page de blocage). Le "
         "catalogue est conservé.",
         "import: la reponse M3U n est PAS une playlist (112 octets, debut: \"<!DOCTYPE html> <html><head><title>*** "
         ": *** expire</title></head> <body>Votre c\") - catalogue conserve"},
        {"corps vide", [&] { servir(""); }, "Liste M3U vide.", ""},
        {"en-tete sans entree", [&] { servir("#EXTM3U\r\n\r\n"); },
         "La liste M3U porte son en-tête mais aucune entrée, alors que le catalogue en compte 90 : ce n'est pas un "
         "abonnement vide, c'est une réponse incomplète. Le catalogue est conservé et rien n'a été effacé.",
         ""},
        {"liste tronquee", [&] { servir(listeGeneree(10, 0, 0)); },
         "La liste M3U ne contient que 10 entrées pour 90 déjà en base : le catalogue est conservé et rien n'a été "
         "effacé. Réessayez — si le fournisseur a vraiment réduit son offre, le prochain import le confirmera et "
         "sera accepté.",
         ""},
    };
    for (const Cas &x : cas) {
        SCOPED_TRACE(x.nom);
        x.servir();
        const ImportProgress fin = importer();
        EXPECT_EQ(s_(fin.stage), "erreur");
        EXPECT_EQ(s_(fin.error.value_or(QString())), x.message);
        if (!x.ligne.empty()) {
            EXPECT_THAT(lignes(), Contains(HasSubstr(x.ligne)));
        }
        EXPECT_EQ(empreinteDuCatalogue(), avant);
    }
    EXPECT_THAT(lignes(), Not(Contains(HasSubstr("s3cret"))));
    EXPECT_THAT(lignes(), Not(Contains(HasSubstr("lea "))));
    EXPECT_EQ(s_(messageErreurImport(QStringLiteral("Liste M3U vide."), QStringLiteral("fr"), false)),
              "Liste M3U invalide.");

    // The same short list a second time confirms the shrink.
    servir(listeGeneree(10, 0, 0));
    ASSERT_EQ(s_(importer().stage), "fini");
    EXPECT_EQ(compte("SELECT COUNT(*) FROM live_channels") + compte("SELECT COUNT(*) FROM vod"), 10);
}

TEST_F(ImportM3u, LesChainesGardentLOrdreDeLaListeEtPrennentSonNumero)
{
    // Within a group, small letters before capitals and out of the alphabet's order:
    // a list sorted by name would read "ARTE, Zeta, alpha, beta".
    servir("#EXTM3U\n"
           "#EXTINF:-1 group-title=\"Info\",Zeta\nhttp://h/u/p/1.ts\n"
           "#EXTINF:-1 group-title=\"Info\",alpha\nhttp://h/u/p/2.ts\n"
           "#EXTINF:-1,Film (2001)\nhttp://h/movie/u/p/9.mkv\n"
           "#EXTINF:-1 group-title=\"Sport\",beta\nhttp://h/u/p/3.ts\n"
           "#EXTINF:-1 group-title=\"Info\",ARTE\nhttp://h/u/p/4.ts\n");
    ASSERT_EQ(s_(importer().stage), "fini");
    // What the live list reads: the whole list, then one category.
    Repo repo(*db_);
    const auto noms = [](const std::vector<Channel> &chaines) {
        std::vector<std::string> out;
        for (const Channel &c : chaines)
            out.push_back(std::to_string(c.num.value_or(0)) + " " + s_(c.name));
        return out;
    };
    EXPECT_EQ(noms(repo.channels(std::nullopt, 100)),
              (std::vector<std::string>{"1 Zeta", "2 alpha", "3 beta", "4 ARTE"}));
    EXPECT_EQ(noms(repo.channels(QStringLiteral("Info"), 100)),
              (std::vector<std::string>{"1 Zeta", "2 alpha", "4 ARTE"}));
}

// A channel's own stream options are kept with it, and a list that drops or
// changes them rewrites that channel's row.
TEST_F(ImportM3u, LesOptionsDeFluxDUneEntreeSontGardeesAvecSaChaine)
{
    const auto liste = [](const std::string &options) {
        return "#EXTM3U\n#EXTINF:-1 group-title=\"Info\",Protegee\n" + options + "http://h/u/p/1.m3u8\n"
               "#EXTINF:-1 group-title=\"Info\",Ouverte\nhttp://h/u/p/2.m3u8\n";
    };
    const auto options = [&] {
        std::vector<std::string> out;
        for (const LigneSql &l : c().lire(QStringLiteral("SELECT name, user_agent, referrer FROM live_channels ORDER BY id;")))
            out.push_back(s_(l[0].texte()) + "|" + s_(l[1].texteOuRien().value_or(QStringLiteral("-"))) + "|"
                          + s_(l[2].texteOuRien().value_or(QStringLiteral("-"))));
        return out;
    };
    servir(liste("#EXTVLCOPT:http-user-agent=Mozilla/5.0 (TV)\n#EXTVLCOPT:http-referrer=https://p.example/\n"));
    ASSERT_EQ(s_(importer().stage), "fini");
    EXPECT_EQ(options(), (std::vector<std::string>{"Protegee|Mozilla/5.0 (TV)|https://p.example/", "Ouverte|-|-"}));
    servir(liste("#EXTVLCOPT:http-user-agent=Mozilla/5.0 (TV 2)\n"));
    ASSERT_EQ(s_(importer().stage), "fini");
    EXPECT_EQ(options(), (std::vector<std::string>{"Protegee|Mozilla/5.0 (TV 2)|-", "Ouverte|-|-"}));
    servir(liste(""));
    ASSERT_EQ(s_(importer().stage), "fini");
    EXPECT_EQ(options(), (std::vector<std::string>{"Protegee|-|-", "Ouverte|-|-"}));
}

TEST_F(ImportM3u, UneSourceNeuveDontLaListeEstVideNEcritRien)
{
    servir("#EXTM3U\n");
    const ImportProgress fin = importer();
    EXPECT_EQ(s_(fin.stage), "erreur");
    EXPECT_THAT(s_(fin.error.value_or(QString())), HasSubstr("n'a renvoyé aucun titre"));
    EXPECT_EQ(compte("SELECT COUNT(*) FROM categories"), 0);
}

TEST_F(ImportM3u, ErreursHttpReellesEnPhrases)
{
    struct Cas {
        const char *nom;
        std::function<void()> preparer;
        std::string attendu;
    };
    const std::vector<Cas> cas{
        {"port ferme",
         [&] {
             test::ServeurHttpLocal ferme;
             const int port = ferme.start();
             ferme.stop();
             adresser(QStringLiteral("http://127.0.0.1:%1/liste.m3u").arg(port));
         },
         "Connexion refusée par le serveur. Vérifiez l'adresse et le port."},
        {"nom inconnu", [&] { adresser(QStringLiteral("http://nulle-part.invalid/liste.m3u")); },
         "Adresse introuvable : aucun serveur ne porte ce nom. Vérifiez l'adresse."},
        {"404",
         [&] {
             adresser(adresseServie());
             servir("introuvable", "text/plain", 404);
         },
         "Adresse introuvable sur ce serveur (HTTP 404). Vérifiez l'adresse du panel."},
        {"410", [&] { servir("parti", "text/plain", 410); }, "La liste a refusé la requête (HTTP 410)."},
        {"503", [&] { servir("", "text/plain", 503); },
         "Le serveur de votre fournisseur ne répond pas (HTTP 503). Ce n'est ni l'application ni vos identifiants : "
         "le panel est momentanément hors service. Réessayez plus tard."},
    };
    for (const Cas &x : cas) {
        SCOPED_TRACE(x.nom);
        x.preparer();
        const ImportProgress fin = importer();
        ASSERT_EQ(s_(fin.stage), "erreur");
        EXPECT_EQ(s_(messageErreurImport(fin.error.value_or(QString()), QStringLiteral("fr"), false)), x.attendu)
            << s_(fin.error.value_or(QString()));
    }
}

TEST_F(ImportM3u, ListesReellesImporteesEnEntier)
{
    // Each real playlist, from the loopback server and from a local file:
    // one row per entry, one category per distinct group.
    struct Cas {
        const char *fichier;
        qint64 entrees;
        qint64 groupes;
    };
    const std::vector<Cas> cas{
        {"iptv-org_channels-hk_2019-08-10_malformed.m3u", 46, 2},
        {"iptv-org_channels-unsorted_2020-01-30_extgrp.m3u", 1754, 33},
        {"iptv-org_channels-us_2021-06-18_crlf.m3u", 3492, 28},
        {"iptv-org_streams-ru_2023-01-31.m3u", 319, 0},
    };
    bool local = false;
    for (const Cas &x : cas) {
        SCOPED_TRACE(x.fichier);
        const QString chemin = test::donneeDeTest(QStringLiteral("m3u/") + QString::fromUtf8(x.fichier));
        if (local) {
            adresser(chemin);
        } else {
            adresser(adresseServie());
            QFile f(chemin);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            servir(f.readAll().toStdString());
        }
        local = !local;
        // Each playlist replaces the previous one whole.
        c().executer(QStringLiteral("DELETE FROM kv WHERE key LIKE 'garde_effacement:%';"));
        ImportProgress fin = importer();
        if (fin.stage == u"erreur") // a smaller playlist after a larger one: confirmed the second time
            fin = importer();
        ASSERT_EQ(s_(fin.stage), "fini") << s_(fin.error.value_or(QString()));
        EXPECT_EQ(compte("SELECT COUNT(*) FROM live_channels") + compte("SELECT COUNT(*) FROM vod")
                      + compte("SELECT COUNT(*) FROM episodes"),
                  x.entrees);
        EXPECT_EQ(compte("SELECT COUNT(*) FROM categories"), x.groupes);
        EXPECT_EQ(compte("SELECT COUNT(*) FROM live_channels WHERE url IS NULL OR stream_id NOT LIKE 'm3u%'"), 0);
    }
}
