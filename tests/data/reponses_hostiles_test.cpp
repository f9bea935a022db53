// labels: db net
// A panel and a playlist server on the loopback interface that misbehave after
// a good import: lists it did not understand, empty or shrunk lists, channels
// without a name, JSON labelled as a web page, pages that echo the account.
// The real import worker writes into a real catalogue file whose credentials
// are sealed; the catalogue must come out of each hostile run as it went in,
// and the account must never reach the log or the file in the clear.
#include "core/db.h"
#include "core/ouvreur_secrets.h"
#include "core/sql.h"
#include "data/etiquettes.h"
#include "data/import/import_worker.h"
#include "data/import/passes_de_confort.h"
#include "data/models.h"
#include "data/naming.h"
#include "data/repo/repo.h"
#include "platform/coffre_secret.h"
#include "support/import_jusqu_au_bout.h"
#include "support/journal_de_test.h"
#include "support/panel_genere.h"
#include "support/panel_xtream.h"
#include "support/serveur_http.h"

#include <QFile>
#include <QProcess>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>

using namespace quelso;
using ::testing::HasSubstr;

namespace {

// Both values go into the stored sources and into the echoed pages, and attendreSansIdentifiants
// looks for them by plain substring search. They must therefore stay strings that no log line or
// catalogue row would hold for another reason.
const QString kUtilisateur = QStringLiteral("lea77");
const QString kMotDePasse = QStringLiteral("Secr3t-pw");

// Fixture with one panel source and one playlist source in the same catalogue file. SetUp leaves
// the panel answering correctly, so a test first imports once to get a baseline, then replaces
// single answers and imports again.
class ReponsesHostiles : public test::AvecJournal {
protected:
    void SetUp() override
    {
        AvecJournal::SetUp();
        installerEtiquettesApprises({});
        // Sealing is installed before the file is opened and before addSource stores the account.
        // TearDown goes the other way: the database is closed before the opener of secrets is
        // removed.
        installerLeScellement(coffre_);
        db_ = TorvDb::open(chemin());

        // The playlist server: "/get.php" gives what the test chose.
        serveur_.serveur().Get("/get.php", [this](const httplib::Request &q, httplib::Response &r) {
            // The handler runs on a server thread while servirListe replaces the function from the
            // test's thread. The lock is held during the call too, so the function cannot be
            // replaced while it is running.
            std::lock_guard garde(verrou_);
            if (liste_)
                liste_(q, r);
            else
                r.status = 404;
        });
        serveur_.start();

        Repo repo(*db_);
        // The panel source keeps host, user and password in separate fields, whereas the playlist
        // source carries the account in the query of its two addresses. The dump check thus covers
        // both ways of storing it.
        idXtream_ = repo.addSource(ChampsDeSource{QStringLiteral("Panel"), SourceKind::xtream, panel_.base(),
                                                  kUtilisateur, kMotDePasse, std::nullopt, std::nullopt});
        const QString compte = QStringLiteral("username=") + kUtilisateur + QStringLiteral("&password=") + kMotDePasse;
        idM3u_ = repo.addSource(ChampsDeSource{QStringLiteral("Liste"), SourceKind::m3u, std::nullopt, std::nullopt,
                                               std::nullopt,
                                               QString::fromStdString(serveur_.base()) + QStringLiteral("/get.php?")
                                                   + compte + QStringLiteral("&type=m3u_plus"),
                                               QString::fromStdString(serveur_.base()) + QStringLiteral("/xmltv.php?")
                                                   + compte});
        // The empty action is the handshake. servir never touches it, so a test that breaks the
        // handshake must put this answer back before it can reach the lists again.
        panel_.repondre("", R"({"user_info":{"auth":1},"server_info":{}})");
        servir(bon_);
    }
    void TearDown() override
    {
        panel_.stop();
        serveur_.stop();
        installerEtiquettesApprises({});
        db_.reset();
        installerOuvreurDeSecrets(nullptr);
        AvecJournal::TearDown();
    }
    Connexion &c() { return db_->connexion(); }

    // Replaces all six lists at once, so a test that breaks one of them must do so after this
    // call. The default type is not application/json, so even the baseline import works with an
    // unusual label.
    void servir(const test::PanelGenere &p, const std::string &type = "application/x-panel+json")
    {
        panel_.repondre("get_live_categories", p.categoriesJson("Direct"), type);
        panel_.repondre("get_vod_categories", p.categoriesJson("Films"), type);
        panel_.repondre("get_series_categories", p.categoriesJson("Series"), type);
        panel_.repondre("get_live_streams", p.chainesJson(), type);
        panel_.repondre("get_vod_streams", p.filmsJson(), type);
        panel_.repondre("get_series", p.seriesJson(), type);
    }
    void servirListe(std::function<void(const httplib::Request &, httplib::Response &)> reponse)
    {
        std::lock_guard garde(verrou_);
        liste_ = std::move(reponse);
    }

    // Read again from the catalogue for each import. The result is dereferenced without a check,
    // so the id must be that of an existing source.
    Source source(qint64 id) { return *Repo(*db_).sourceParId(id); }
    ImportProgress importer(qint64 id)
    {
        // Works on the file by its path and waits at most 120000 ms. With no end in time the check
        // fails and a default progress is returned, so the test goes on to its own comparisons.
        const std::optional<ImportProgress> fin = test::importerJusquAuBout(chemin("torv.sqlite"), source(id), 120000);
        EXPECT_TRUE(fin.has_value()) << "no end within 120 s";
        return fin.value_or(ImportProgress{});
    }
    ImportProgress importer() { return importer(idXtream_); }

    // The catalogue row for row: what a user sees of each kind.
    QStringList catalogue()
    {
        // The lines of channels, films and series include the row id, so a row deleted and
        // inserted again under a new id shows up as a difference even if all it displays is the
        // same.
        QStringList lignes;
        // A null becomes the word NULL while an empty text stays empty, so a column passing from
        // one to the other is seen by the comparison.
        const auto texte = [](const ValeurSql &v) {
            switch (v.type()) {
            case ValeurSql::Type::Nul:
                return QStringLiteral("NULL");
            case ValeurSql::Type::Entier:
                return QString::number(v.entier());
            case ValeurSql::Type::Reel:
                return QString::number(v.reel());
            case ValeurSql::Type::Texte:
                return v.texte();
            case ValeurSql::Type::Blob:
                return QString::fromUtf8(v.blob());
            }
            return QString();
        };
        for (const char *sql :
             {"SELECT 'categorie', source_id, kind, cat_id, name, sort FROM categories ORDER BY source_id, kind, sort",
              "SELECT 'chaine', id, source_id, stream_id, name, logo, cat_id, epg_id, archive, num FROM live_channels "
              "ORDER BY id",
              "SELECT 'film', id, source_id, stream_id, name, icon, cat_id, rating, added_ts FROM vod ORDER BY id",
              "SELECT 'serie', id, source_id, series_id, name, cover, cat_id FROM series ORDER BY id"}) {
            for (const LigneSql &l : c().lire(QString::fromUtf8(sql))) {
                QStringList champs;
                for (int i = 0; i < l.nombreDeColonnes(); ++i)
                    champs.append(texte(l[i]));
                // Column order matters to the test of nameless channels: in
                // "chaine|id|source|stream|name" it reads field 3, counted from 0, as the stream
                // id.
                lignes.append(champs.join(u'|'));
            }
        }
        return lignes;
    }
    // The first value is dereferenced, so the query must return a row; a COUNT does so even on an
    // empty table.
    qint64 compte(const QString &sql) { return c().valeur(sql)->entier(); }
    QString numero() const { return QString::number(idXtream_); }

    // What the sqlite3 program reads of the whole file.
    QString dump()
    {
        QProcess p;
        // Needs the sqlite3 program on the path. If it does not start, the output is empty, which
        // is why the caller also looks for CREATE TABLE in the result.
        p.start(QStringLiteral("sqlite3"), {chemin("torv.sqlite"), QStringLiteral(".dump")});
        EXPECT_TRUE(p.waitForFinished(30000));
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // The log file as it is on disk, stamps included.
    QString journalBrut() { return test::lignesBrutesDuJournal(chemin()).join(u'\n'); }

    // An empty text passes, so a caller that must know the text was really there has to check its
    // content separately.
    void attendreSansIdentifiants(const QString &ou, const QString &texte)
    {
        for (const QString &secret : {kUtilisateur, kMotDePasse})
            EXPECT_FALSE(texte.contains(secret)) << ou.toStdString() << " holds " << secret.toStdString();
    }

    test::PanelXtreamLocal panel_;
    test::ServeurHttpLocal serveur_;
    std::mutex verrou_;
    // Read and replaced under verrou_ only; while it is empty the playlist address answers 404.
    std::function<void(const httplib::Request &, httplib::Response &)> liste_;
    CoffreEnMemoire coffre_;
    std::unique_ptr<TorvDb> db_;
    qint64 idXtream_ = 0;
    qint64 idM3u_ = 0;
    // The expected log lines repeat these sizes as "300 en base", "120 en base", "40 en base" and
    // "24 en base", so a change here must be carried over to them.
    const test::PanelGenere bon_{.chaines = 300, .films = 120, .series = 40, .categories = 24};
};

} // namespace

TEST_F(ReponsesHostiles, UneListeIncompriseVideOuReduiteNeRetireRienDeSonGenre)
{
    ASSERT_EQ(importer().stage, QStringLiteral("fini"));
    const QStringList avant = catalogue();
    ASSERT_EQ(compte("SELECT COUNT(*) FROM live_channels"), 300);

    struct Cas {
        std::string action;
        std::string corps;
        std::string type;
        QString garde; // the log line naming what was kept and why
    };
    // Middle part shared by the expected lines, between the name of the list and the reason.
    const QString source = QStringLiteral(" xtream source ") + numero();
    // Three outcomes are told apart: a body that is not a list is "NON COMPRISE", an empty list of
    // channels is understood but refused by the guard on deletions, and an empty list of
    // categories is "trop courte".
    const std::vector<Cas> cas{
        {"get_live_streams", "{}", "application/json",
         QStringLiteral("chaines") + source + QStringLiteral(" (300 en base, reponse NON COMPRISE)")},
        {"get_live_streams", "[]", "application/json",
         QStringLiteral("garde-fou: chaines") + source + QStringLiteral(" rend 0 pour 300 en base - effacement REFUSE")},
        {"get_live_streams", "<html><body>502 Bad Gateway</body></html>", "text/html",
         QStringLiteral("chaines") + source + QStringLiteral(" (300 en base, reponse NON COMPRISE)")},
        {"get_live_categories", "{}", "application/json",
         QStringLiteral("categories des chaines") + source + QStringLiteral(" (24 en base, reponse NON COMPRISE)")},
        {"get_series_categories", "[]", "application/json",
         QStringLiteral("categories des series") + source + QStringLiteral(" (24 en base, reponse trop courte)")},
        {"get_vod_streams", "{\"error\":\"busy\"}", "application/json",
         QStringLiteral("films") + source + QStringLiteral(" (120 en base, reponse NON COMPRISE)")},
        {"get_series", "{}", "application/json",
         QStringLiteral("series") + source + QStringLiteral(" (40 en base, reponse NON COMPRISE)")},
    };
    // The cases share one catalogue, each starting from what the previous one left. This holds
    // because a refused import writes nothing; if one case did write, the later comparisons would
    // fail as well.
    for (const Cas &k : cas) {
        SCOPED_TRACE(k.action + " " + k.corps);
        // The other lists grew meanwhile: no total may hide the broken one.
        test::PanelGenere plus = bon_;
        // With the channels broken, 400 films and 90 series still make 490 items against 460 in
        // the baseline (300 + 120 + 40). A check on the sum alone would let the loss through.
        plus.films = 400;
        plus.series = 90;
        plus.chaines = k.action == "get_live_streams" ? 300 : 500;
        servir(plus);
        panel_.repondre(k.action, k.corps, k.type);
        const ImportProgress fin = importer();
        EXPECT_EQ(fin.stage, QStringLiteral("erreur"));
        EXPECT_THAT(fin.error.value_or(QString()).toStdString(), HasSubstr("le catalogue est conservé"));
        // The refusal covers the whole import: the lists that were understood and had grown are
        // not written either, so there are still 120 films and not 400.
        EXPECT_EQ(catalogue(), avant);
        EXPECT_TRUE(journalContient(k.garde)) << k.garde.toStdString();
        EXPECT_TRUE(journalContient(QStringLiteral("import: catalogue GARDE en l etat, rien n est ecrit - ")));
    }

    // A good answer afterwards is taken as usual.
    servir(bon_);
    // A refusal leaves nothing behind that blocks the next import, and the rows keep their ids.
    EXPECT_EQ(importer().stage, QStringLiteral("fini"));
    EXPECT_EQ(catalogue(), avant);
}

TEST_F(ReponsesHostiles, DesChainesSansNomGardentUnTitreDeRemplacement)
{
    ASSERT_EQ(importer().stage, QStringLiteral("fini"));
    const QStringList avant = catalogue();
    std::string chaines = bon_.chainesJson();
    for (int i = 1; i <= 10; ++i) {
        // The closing " HD" and quote keep "Chaine 1" from matching "Chaine 10". If the
        // generator's wording changes, find returns npos and replace throws, so the test cannot
        // pass by leaving the names as they were.
        const std::string nom = "\"name\":\"FR: Chaine " + std::to_string(i) + " HD\"";
        chaines.replace(chaines.find(nom), nom.size(), "\"name\":\"\"");
    }
    panel_.repondre("get_live_streams", chaines, "application/json");
    const ImportProgress fin = importer();
    EXPECT_EQ(fin.stage, QStringLiteral("fini")) << fin.error.value_or(QString()).toStdString();

    // Row for row the same, but for the ten names now made of the stream id.
    QStringList attendu = avant;
    // For stream 3, "FR: Chaine 3 HD" becomes "Chaîne 3" and the other columns, row id included,
    // must stay equal.
    for (QString &ligne : attendu)
        for (int i = 1; i <= 10; ++i)
            if (ligne.startsWith(u"chaine|") && ligne.section(u'|', 3, 3) == QString::number(i))
                ligne.replace(QStringLiteral("FR: Chaine %1 HD").arg(i), QStringLiteral("Chaîne %1").arg(i));
    EXPECT_EQ(catalogue(), attendu);
    // Zero added and zero removed: a channel that loses its name is still recognised as the same
    // channel, not replaced by a new one.
    EXPECT_TRUE(journalContient(QStringLiteral("ajoutees 0, retirees 0, sans nom (titre de remplacement) 10")));
}

TEST_F(ReponsesHostiles, UnCorpsJsonEtiqueteCommeUnePageEstLuCommeDuJson)
{
    ASSERT_EQ(importer().stage, QStringLiteral("fini"));
    const QStringList avant = catalogue();

    // Every answer labelled "text/html", the handshake included.
    test::PanelGenere plus = bon_;
    // 150 instead of 120 films proves that the answer was written, since a refused import would
    // also leave a complete catalogue of 120.
    plus.films = 150;
    servir(plus, "text/html; charset=UTF-8");
    // The space before the brace is deliberate: leading blanks must not make the body pass for
    // something other than JSON.
    panel_.repondre("", R"( {"user_info":{"auth":1},"server_info":{}})", "text/html");
    const ImportProgress fin = importer();
    EXPECT_EQ(fin.stage, QStringLiteral("fini")) << fin.error.value_or(QString()).toStdString();
    EXPECT_EQ(compte("SELECT COUNT(*) FROM vod"), 150);
    EXPECT_EQ(compte("SELECT COUNT(*) FROM live_channels"), 300);

    // A real page is still refused with the same sentence, the catalogue kept.
    servir(bon_);
    panel_.repondre("", "<!DOCTYPE html><html><body>Maintenance</body></html>", "text/html");
    // The lists now offer 120 films again while the catalogue holds 150. Keeping 150 shows that
    // nothing was taken from them after the handshake was refused.
    const QStringList apresJson = catalogue();
    const ImportProgress page = importer();
    EXPECT_EQ(page.stage, QStringLiteral("erreur"));
    EXPECT_EQ(page.error, QStringLiteral("Réponse inattendue du panel (pas un objet JSON)."));
    EXPECT_EQ(catalogue(), apresJson);
    EXPECT_NE(apresJson, avant);
}

TEST_F(ReponsesHostiles, LeCompteNeParaitNiAuJournalNiEnClairDansLaBase)
{
    ASSERT_EQ(importer().stage, QStringLiteral("fini"));
    const std::string echo = "<html><body>Line " + kUtilisateur.toStdString() + " / " + kMotDePasse.toStdString()
                             + " blocked</body></html>";

    // Pages that echo the account, on every endpoint and status.
    panel_.repondre("", echo, "text/html");
    EXPECT_EQ(importer().stage, QStringLiteral("erreur"));
    // Here the page also repeats the request target, which is the path with its query. The text is
    // captured by copy because the handler is kept by the panel and runs on its thread.
    panel_.repondre("", [echo](const httplib::Request &q, httplib::Response &r) {
        r.status = 403;
        r.set_content(echo + " " + q.target, "text/html");
    });
    const ImportProgress refus = importer();
    EXPECT_EQ(refus.stage, QStringLiteral("erreur"));
    attendreSansIdentifiants(QStringLiteral("error text"), refus.error.value_or(QString()));
    // A valid handshake is needed again, otherwise the import would stop there and never ask for
    // the channel list that echoes the account.
    panel_.repondre("", R"({"user_info":{"auth":1},"server_info":{}})");
    panel_.repondre("get_live_streams", echo, "text/html");
    EXPECT_EQ(importer().stage, QStringLiteral("erreur"));

    // The playlist: a page echoing the address it was asked for, then a 500.
    servirListe([echo](const httplib::Request &q, httplib::Response &r) {
        r.set_content(echo + " <p>" + q.target + "</p>", "text/html");
    });
    const ImportProgress page = importer(idM3u_);
    EXPECT_EQ(page.stage, QStringLiteral("erreur"));
    attendreSansIdentifiants(QStringLiteral("error text"), page.error.value_or(QString()));
    EXPECT_TRUE(journalContient(QStringLiteral("import: la reponse M3U n est PAS une playlist")));
    servirListe([echo](const httplib::Request &, httplib::Response &r) {
        r.status = 500;
        r.set_content(echo, "text/html");
    });
    const ImportProgress panne = importer(idM3u_);
    EXPECT_EQ(panne.stage, QStringLiteral("erreur"));
    attendreSansIdentifiants(QStringLiteral("error text"), panne.error.value_or(QString()));

    // Searched once after all the runs, so one check covers every page served above.
    attendreSansIdentifiants(QStringLiteral("log"), journalBrut());
    // Shows that the page's text did reach the log with the account masked; without this, a log
    // that never quoted the page would satisfy the search above.
    EXPECT_THAT(journalBrut().toStdString(), HasSubstr("Line *** / *** blocked"));
    const QString base = dump();
    EXPECT_THAT(base.toStdString(), HasSubstr("CREATE TABLE"));
    attendreSansIdentifiants(QStringLiteral("database"), base);
}
