// labels: db net
// The import worker: a real "torv-import" thread with its own connection on a
// real catalogue file, a panel served on the loopback interface, and a
// stand-in for the catalogue writer.
#include "core/db.h"
#include "data/import/ecriture_du_catalogue.h"
#include "data/import/garde_effacement.h"
#include "data/import/import_worker.h"
#include "data/import/passes_de_confort.h"
#include "data/import/xtream_client.h"
#include "data/models.h"
#include "support/atelier_d_essai.h"
#include "support/boucle_evenements.h"
#include "support/journal_de_test.h"
#include "support/panel_xtream.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QThread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

using namespace quelso;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

using test::attendre;

using Ecrivain = std::function<void(TorvDb &, const Source &, const RapportDEtape &, Etape &, ListesXtream &&)>;

// What the interface side saw of one import.
struct Suivi {
    std::vector<ImportProgress> evenements;
    std::vector<qint64> instants; // ms since the start, per event
    bool ferme = false;
    qint64 fermeA = -1;
    QElapsedTimer depuis;

    std::vector<ImportProgress> etapes() const
    {
        std::vector<ImportProgress> r;
        for (const auto &e : evenements)
            if (!e.stage.isEmpty() && !e.done)
                r.push_back(e);
        return r;
    }
    std::vector<ImportProgress> octets() const
    {
        std::vector<ImportProgress> r;
        for (const auto &e : evenements)
            if (e.stage.isEmpty())
                r.push_back(e);
        return r;
    }
    std::optional<ImportProgress> fin() const
    {
        for (const auto &e : evenements)
            if (e.done)
                return e;
        return std::nullopt;
    }
    bool vu(const QString &code, std::optional<qint64> nombre = std::nullopt) const
    {
        for (const auto &e : etapes())
            if (e.stage == code && (!nombre || e.count == *nombre))
                return true;
        return false;
    }
};

std::string listeJson(int n, const char *cle, int remplissage = 0)
{
    std::string s = "[";
    for (int i = 1; i <= n; ++i) {
        if (i > 1)
            s += ',';
        s += "{\"" + std::string(cle) + "\":\"" + std::to_string(i) + "\",\"name\":\"Titre " + std::to_string(i)
            + "\",\"pad\":\"" + std::string(remplissage, 'x') + "\"}";
    }
    return s + "]";
}

class Import : public test::AvecJournal {
protected:
    void SetUp() override
    {
        AvecJournal::SetUp();
        {
            auto db = TorvDb::open(chemin());
            db->connexion().executer(
                QStringLiteral("INSERT INTO sources(name, kind, server, username, password, created_at) "
                               "VALUES ('panel', 'xtream', ?, 'lea', ?, 0);"),
                {ValeurSql(QString()), ValeurSql(motDePasse_)});
            idSource_ = db->connexion().dernierIdInsere();
        }
        const QString maintenant = QDateTime::currentDateTimeUtc().addSecs(3600).toString("yyyy-MM-dd HH:mm:ss");
        repondre("", "{\"user_info\":{\"auth\":1},\"server_info\":{\"time_now\":\"" + maintenant.toStdString() + "\"}}");
        repondre("get_live_categories", R"([{"category_id":"1","category_name":"Infos"}])");
        repondre("get_vod_categories", R"([{"category_id":"2","category_name":"Films"}])");
        repondre("get_series_categories", "[]");
        repondre("get_live_streams", listeJson(3, "stream_id"));
        repondre("get_vod_streams", listeJson(2, "stream_id"));
        repondre("get_series", listeJson(1, "series_id"));
        poserEcrivain(ecrivainSimple());
    }

    void TearDown() override
    {
        panel_.stop();
        AvecJournal::TearDown();
    }

    void repondre(const std::string &action, std::string corps, std::string type = "application/json")
    {
        panel_.repondre(action, std::move(corps), std::move(type));
    }
    void repondre(const std::string &action, test::PanelXtreamLocal::Repondeur repondeur)
    {
        panel_.repondre(action, std::move(repondeur));
    }
    void repondreApres(const std::string &action, int ms, std::string corps)
    {
        panel_.repondreApres(action, ms, std::move(corps));
    }

    // Writes one row per received entry, after reporting "ecriture".
    Ecrivain ecrivainSimple(std::function<void(Etape &)> avantEcriture = {})
    {
        return [this, avantEcriture](TorvDb &db, const Source &s, const RapportDEtape &stage, Etape &etape,
                                     ListesXtream &&l) {
            ++appelsEcrivain_;
            stage(QStringLiteral("ecriture"), l.chaines.size() + l.films.size() + l.series.size());
            if (avantEcriture)
                avantEcriture(etape);
            etape.poserTexte(QStringLiteral("ecriture de test"));
            ouvrirEcritureImport(db);
            for (const EntreeDuPanel c : l.chaines)
                db.connexion().executer(
                    QStringLiteral("INSERT INTO live_channels(source_id, stream_id, name) VALUES (?, ?, ?);"),
                    {ValeurSql(s.id), ValeurSql(XtreamClient::asStr(c.value("stream_id"))),
                     ValeurSql(XtreamClient::asStr(c.value("name")))});
            for (const EntreeDuPanel f : l.films)
                db.connexion().executer(
                    QStringLiteral("INSERT INTO vod(source_id, stream_id, name, clean_name, group_key) "
                                   "VALUES (?, ?, ?, ?, ?);"),
                    {ValeurSql(s.id), ValeurSql(XtreamClient::asStr(f.value("stream_id"))),
                     ValeurSql(XtreamClient::asStr(f.value("name"))), ValeurSql("n"), ValeurSql("k")});
            db.connexion().executer(QStringLiteral("COMMIT;"));
        };
    }

    void poserEcrivain(Ecrivain ecrivain) { atelier_->ecrivainXtream = std::move(ecrivain); }

    Source source()
    {
        Source s;
        s.id = idSource_;
        s.name = QStringLiteral("panel");
        s.kind = SourceKind::xtream;
        s.server = panel_.base();
        s.username = QStringLiteral("lea");
        s.password = motDePasse_;
        return s;
    }

    std::unique_ptr<ImportEnCours> lancer(Suivi &suivi, const Source &s)
    {
        suivi.depuis.start();
        auto import = importSource(chemin("torv.sqlite"), s, atelier_);
        QObject::connect(import.get(), &ImportEnCours::progres, [&suivi](const ImportProgress &e) {
            suivi.evenements.push_back(e);
            suivi.instants.push_back(suivi.depuis.elapsed());
        });
        QObject::connect(import.get(), &ImportEnCours::fluxFerme, [&suivi] {
            suivi.ferme = true;
            suivi.fermeA = suivi.depuis.elapsed();
        });
        return import;
    }
    std::unique_ptr<ImportEnCours> lancer(Suivi &suivi) { return lancer(suivi, source()); }

    // Runs one import to its end.
    std::unique_ptr<Suivi> importer(const Source &s)
    {
        auto suivi = std::make_unique<Suivi>();
        auto import = lancer(*suivi, s);
        EXPECT_TRUE(attendre([&] { return suivi->ferme; }, 15000));
        attendreLeFil(*import);
        return suivi;
    }
    std::unique_ptr<Suivi> importer() { return importer(source()); }

    static void attendreLeFil(ImportEnCours &import)
    {
        QFuture<void> fin = import.finDuFil();
        ASSERT_TRUE(attendre([&] { return fin.isFinished(); }, 10000));
    }

    std::unique_ptr<ConnexionSqlite> base() { return ConnexionSqlite::ouvrir(chemin("torv.sqlite")); }
    qint64 compte(const QString &table)
    {
        return base()->valeur(QStringLiteral("SELECT COUNT(*) FROM ") + table)->entier();
    }
    std::optional<qint64> derniereImport()
    {
        return base()->valeur(QStringLiteral("SELECT last_import_at FROM sources WHERE id = ?"), {idSource_})
            ->entierOuRien();
    }
    int lignesContenant(const QString &morceau)
    {
        int n = 0;
        for (const QString &l : journal())
            n += l.contains(morceau) ? 1 : 0;
        return n;
    }

    test::PanelXtreamLocal panel_;
    std::atomic<int> appelsEcrivain_{0};
    const std::shared_ptr<test::AtelierDEssai> atelier_ = std::make_shared<test::AtelierDEssai>();
    QString motDePasse_ = QStringLiteral("p&ss#1");
    qint64 idSource_ = 0;
};

} // namespace

TEST_F(Import, UnImportReussiRapporteSesEtapesDansLOrdreEtSHorodate)
{
    Suivi suivi;
    auto import = lancer(suivi);
    ASSERT_TRUE(attendre([&] { return suivi.ferme; }, 15000));
    attendreLeFil(*import);

    std::vector<std::pair<QString, qint64>> etapes;
    for (const auto &e : suivi.etapes())
        etapes.emplace_back(e.stage, e.count);
    const std::vector<std::pair<QString, qint64>> attendu{
        {"connexion", 0}, {"connexion", 0}, {"chaines", 0}, {"chaines", 3}, {"films", 0},
        {"films", 2},     {"series", 0},    {"series", 1},  {"ecriture", 6}};
    EXPECT_EQ(etapes, attendu);
    ASSERT_TRUE(suivi.fin());
    EXPECT_EQ(*suivi.fin(), ImportProgress::fini());
    EXPECT_TRUE(suivi.evenements.back().done);
    EXPECT_TRUE(import->termine());
    EXPECT_TRUE(import->ferme());

    EXPECT_EQ(compte("live_channels"), 3);
    EXPECT_EQ(compte("vod"), 2);
    const qint64 maintenant = QDateTime::currentSecsSinceEpoch();
    ASSERT_TRUE(derniereImport());
    EXPECT_NEAR(double(*derniereImport()), double(maintenant), 5);
    EXPECT_EQ(base()->valeur("SELECT tz_offset_min FROM sources")->entier(), 60);
    // The worker wrote into the same log as the interface.
    EXPECT_TRUE(journalContient("import: fuseau du panel 60 min"));
}

TEST_F(Import, LesRefusDeFinLaissentLaDateDImportInchangee)
{
    const QString aucunTitre = QStringLiteral(
        "Votre fournisseur n'a renvoyé aucun titre : abonnement expiré ou incident chez lui. Rien n'a été modifié, "
        "QUELSO réessaiera.");
    struct Cas {
        int avant;           // film rows in base before
        int recus;           // films the writer leaves
        bool confirme;       // the writer's shrink check confirmed the loss
        std::optional<QString> erreur;
        QString ligne;
    };
    const std::vector<Cas> cas{
        {0, 0, false, aucunTitre,
         "import: AUCUNE ligne de catalogue pour la source %1 (0 avant) - date d import NON rafraichie, la reprise "
         "automatique reste ouverte"},
        {1000, 0, true, aucunTitre, "import: AUCUNE ligne de catalogue pour la source %1 (1000 avant)"},
        {1000, 400, false,
         QStringLiteral("L'import a laissé 400 élément(s) au catalogue alors qu'il en contenait 1000. La date "
                        "d'import n'a pas été rafraîchie : QUELSO réessaiera."),
         "import: 400 ligne(s) de catalogue en base pour 1000 avant (live_channels 0, vod 400, series 0) - date d "
         "import NON rafraichie, la reprise automatique reste ouverte"},
        {1000, 400, true, std::nullopt, {}},
        {1000, 500, false, std::nullopt, {}},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.ligne.toStdString());
        {
            auto db = base();
            db->executer("BEGIN; DELETE FROM vod; DELETE FROM live_channels; "
                         "UPDATE sources SET last_import_at = NULL;");
            for (int i = 0; i < c.avant; ++i)
                db->executer("INSERT INTO vod(source_id, stream_id, name, clean_name, group_key) "
                             "VALUES (?, ?, 'f', 'f', 'f')",
                             {idSource_, i});
            db->executer("COMMIT;");
        }
        poserEcrivain([&c](TorvDb &db, const Source &s, const RapportDEtape &stage, Etape &etape, ListesXtream &&) {
            stage(QStringLiteral("ecriture"), c.recus);
            if (c.confirme)
                etape.confirmerRetrecissement();
            db.connexion().executer(QStringLiteral("DELETE FROM vod WHERE source_id = ? AND CAST(stream_id AS INTEGER) >= ?;"),
                                    {s.id, c.recus});
        });
        const auto suivi = importer();
        ASSERT_TRUE(suivi->fin());
        if (c.erreur) {
            EXPECT_EQ(*suivi->fin(), ImportProgress::erreur(c.erreur));
            EXPECT_FALSE(derniereImport());
            EXPECT_TRUE(journalContient(QString(c.ligne).replace("%1", QString::number(idSource_))));
        } else {
            EXPECT_EQ(*suivi->fin(), ImportProgress::fini());
            EXPECT_TRUE(derniereImport());
        }
        EXPECT_EQ(compte("vod"), c.recus); // what was written stays written
    }
}

// A writer that leaves its transaction open has written nothing that lasts:
// the connection's close would roll it back after the import said it
// succeeded (the catalogue empty and the import date unset behind a "fini").
// The import fails instead, and what was there before stays.
TEST_F(Import, UneEcritureLaisseeOuverteEstUnEchecEtLeCatalogueReste)
{
    {
        auto db = base();
        db->executer("INSERT INTO vod(source_id, stream_id, name, clean_name, group_key) VALUES (?, '9', 'f', 'f', 'f');",
                     {idSource_});
    }
    poserEcrivain([](TorvDb &db, const Source &s, const RapportDEtape &stage, Etape &, ListesXtream &&l) {
        stage(QStringLiteral("ecriture"), l.films.size());
        ouvrirEcritureImport(db);
        db.connexion().executer(QStringLiteral("DELETE FROM vod WHERE source_id = ?;"), {s.id});
        for (const EntreeDuPanel f : l.films)
            db.connexion().executer(QStringLiteral("INSERT INTO vod(source_id, stream_id, name, clean_name, group_key) "
                                                   "VALUES (?, ?, ?, 'n', 'k');"),
                                    {ValeurSql(s.id), ValeurSql(XtreamClient::asStr(f.value("stream_id"))),
                                     ValeurSql(XtreamClient::asStr(f.value("name")))});
        // No COMMIT.
    });
    const auto suivi = importer();
    ASSERT_TRUE(suivi->fin());
    EXPECT_EQ(suivi->fin()->stage.toStdString(), "erreur");
    EXPECT_FALSE(derniereImport());
    EXPECT_EQ(base()->valeur("SELECT group_concat(stream_id) FROM vod;")->texteOuRien(), QStringLiteral("9"));
    EXPECT_TRUE(journalContient(QStringLiteral("import: transaction LAISSEE OUVERTE apres l ecriture")));
}

TEST_F(Import, UnEchecArriveEnEvenementEtAuJournal)
{
    repondre("", R"({"user_info":{"auth":0}})");
    const auto suivi = importer();
    ASSERT_TRUE(suivi->fin());
    EXPECT_EQ(*suivi->fin(), ImportProgress::erreur(QStringLiteral("Identifiants refusés par le panel.")));
    EXPECT_TRUE(journalContient("panel: identifiants refuses hote=127.0.0.1"));
    EXPECT_TRUE(journalContient("import: ECHEC a l etape \"poignee de main avec le panel\" - XtreamException : "
                                "Identifiants refusés par le panel."));
    EXPECT_EQ(appelsEcrivain_, 0);
}

TEST_F(Import, UnFichierAbsentEchoueSansEtreCree)
{
    Suivi suivi;
    suivi.depuis.start();
    auto import = importSource(chemin("ailleurs/torv.sqlite"), source(), atelier_);
    QObject::connect(import.get(), &ImportEnCours::progres,
                     [&](const ImportProgress &e) { suivi.evenements.push_back(e); });
    ASSERT_TRUE(attendre([&] { return import->ferme(); }, 15000));
    attendreLeFil(*import);
    ASSERT_TRUE(suivi.fin());
    EXPECT_EQ(suivi.fin()->stage, u"erreur");
    EXPECT_TRUE(suivi.fin()->error.has_value());
    EXPECT_FALSE(QFile::exists(chemin("ailleurs/torv.sqlite")));
}

TEST_F(Import, ArretPendantQueLePanelRetientUneListe)
{
    repondreApres("get_vod_streams", 60000, "[]");
    Suivi suivi;
    auto import = lancer(suivi);
    ASSERT_TRUE(attendre([&] { return suivi.vu("films", 0); }, 15000));
    QThread::msleep(100);

    QElapsedTimer chrono;
    chrono.start();
    QFuture<void> annulation = import->annuler();
    ASSERT_TRUE(attendre([&] { return suivi.ferme; }, 6000));
    const qint64 duree = chrono.elapsed();
    EXPECT_GE(duree, ImportEnCours::kGraceMs);
    EXPECT_LT(duree, 3500);
    EXPECT_FALSE(suivi.fin()) << "the stream of a cut import ends without an end event";
    EXPECT_TRUE(annulation.isFinished());

    // The thread unwinds at once: its transfer was cut, not left to its 300 s.
    attendreLeFil(*import);
    EXPECT_LT(chrono.elapsed(), 4500);
    EXPECT_EQ(appelsEcrivain_, 0);
    EXPECT_EQ(compte("live_channels") + compte("vod") + compte("series"), 0);
    EXPECT_FALSE(derniereImport());
    EXPECT_TRUE(journalContient("import: ARRET demande par l utilisateur"));
    EXPECT_TRUE(journalContient("import: isolat TUE apres le delai de grace"));
    EXPECT_TRUE(journalContient(QStringLiteral("import: ARRETE a l etape \"liste des films\" (source %1)").arg(idSource_)));

    // A second request does nothing.
    EXPECT_TRUE(import->annuler().isFinished());
    EXPECT_EQ(lignesContenant("import: ARRET demande par l utilisateur"), 1);
}

TEST_F(Import, ArretPrisALaProchaineEtapeQuandLaListeArriveDansLaGrace)
{
    repondreApres("get_vod_streams", 700, listeJson(2, "stream_id"));
    Suivi suivi;
    auto import = lancer(suivi);
    ASSERT_TRUE(attendre([&] { return suivi.vu("films", 0); }, 15000));
    QFuture<void> annulation = import->annuler();
    ASSERT_TRUE(attendre([&] { return suivi.ferme; }, 6000));
    ASSERT_TRUE(suivi.fin());
    EXPECT_EQ(*suivi.fin(), ImportProgress::annule());
    EXPECT_TRUE(suivi.fin()->cancelled);
    EXPECT_FALSE(suivi.vu("films", 2)) << "the report that found the stop is not sent";
    EXPECT_TRUE(attendre([&] { return annulation.isFinished(); }, 1000));
    attendreLeFil(*import);
    EXPECT_EQ(appelsEcrivain_, 0);
    EXPECT_FALSE(derniereImport());
    EXPECT_FALSE(journalContient("import: isolat TUE"));
    EXPECT_TRUE(journalContient(QStringLiteral("import: ARRETE a l etape \"liste des films\" (source %1)").arg(idSource_)));
}

TEST_F(Import, UnArretDemandeAvantLaPriseEnMainAttendSonPortDeControle)
{
    repondreApres("", 300, R"({"user_info":{"auth":1}})");
    Suivi suivi;
    auto import = lancer(suivi);
    // Asked before the worker's control port reached this thread.
    QFuture<void> annulation = import->annuler();
    ASSERT_TRUE(attendre([&] { return suivi.ferme; }, 6000));
    ASSERT_TRUE(suivi.fin());
    EXPECT_EQ(*suivi.fin(), ImportProgress::annule());
    EXPECT_TRUE(annulation.isFinished());
    attendreLeFil(*import);
    // Stopped at the first stage report after "stop" (the handshake's or the categories').
    EXPECT_TRUE(journalContient("import: ARRETE a l etape \""));
    EXPECT_EQ(appelsEcrivain_, 0);
    EXPECT_FALSE(derniereImport());
}

TEST_F(Import, UnArretApresLEcritureLaisseFinirLImport)
{
    poserEcrivain(ecrivainSimple([](Etape &) { std::this_thread::sleep_for(2500ms); }));
    Suivi suivi;
    auto import = lancer(suivi);
    ASSERT_TRUE(attendre([&] { return suivi.vu("ecriture"); }, 15000));
    QFuture<void> annulation = import->annuler();
    ASSERT_TRUE(attendre([&] { return suivi.ferme; }, 10000));
    ASSERT_TRUE(suivi.fin());
    EXPECT_EQ(*suivi.fin(), ImportProgress::fini());
    EXPECT_TRUE(attendre([&] { return annulation.isFinished(); }, 1000));
    attendreLeFil(*import);
    EXPECT_TRUE(journalContient("import: arret demande trop tard (etape ecriture) - l isolat ecrit, il finit de lui-meme"));
    EXPECT_FALSE(journalContient("import: isolat TUE"));
    EXPECT_EQ(compte("vod"), 2);
    EXPECT_TRUE(derniereImport());
}

TEST_F(Import, LesOctetsArriventAuPlusToutesLes150msEtLeDernierAuComplet)
{
    // A 6 MB list of known length, sent slowly, then a list of unknown length.
    const std::string lourde = listeJson(30000, "stream_id", 160);
    repondre("get_live_streams", [lourde](const httplib::Request &, httplib::Response &r) {
        r.set_content_provider(lourde.size(), "application/json",
                               [lourde](size_t debut, size_t, httplib::DataSink &sink) {
                                   std::this_thread::sleep_for(10ms);
                                   const size_t n = std::min<size_t>(64 * 1024, lourde.size() - debut);
                                   return sink.write(lourde.data() + debut, n);
                               });
    });
    const std::string films = listeJson(2000, "stream_id", 100);
    repondre("get_vod_streams", [films](const httplib::Request &, httplib::Response &r) {
        r.set_chunked_content_provider("application/json",
                                       [films, envoye = size_t(0)](size_t, httplib::DataSink &sink) mutable {
                                           if (envoye >= films.size()) {
                                               sink.done();
                                               return true;
                                           }
                                           std::this_thread::sleep_for(20ms);
                                           const size_t n = std::min<size_t>(16 * 1024, films.size() - envoye);
                                           sink.write(films.data() + envoye, n);
                                           envoye += n;
                                           return true;
                                       });
    });
    Suivi suivi;
    QElapsedTimer chrono;
    chrono.start();
    auto import = lancer(suivi);
    ASSERT_TRUE(attendre([&] { return suivi.ferme; }, 30000));
    attendreLeFil(*import);
    ASSERT_TRUE(suivi.fin());
    EXPECT_TRUE(suivi.vu("chaines", 30000));
    EXPECT_TRUE(suivi.vu("films", 2000));

    // Byte events of each list: those between its two stage reports (the
    // category lists before them report their bytes too).
    std::vector<ImportProgress> chaines;
    std::vector<ImportProgress> sansLongueur;
    std::vector<ImportProgress> *liste = nullptr;
    for (const auto &e : suivi.evenements) {
        if (e.stage == u"chaines")
            liste = e.count == 0 ? &chaines : nullptr;
        else if (e.stage == u"films")
            liste = e.count == 0 ? &sansLongueur : nullptr;
        else if (!e.stage.isEmpty())
            liste = nullptr;
        else if (liste)
            liste->push_back(e);
    }
    ASSERT_GE(chaines.size(), 2u);
    const qint64 taille = static_cast<qint64>(lourde.size());
    EXPECT_EQ(chaines.back().received, taille);
    for (size_t i = 0; i < chaines.size(); ++i) {
        EXPECT_EQ(chaines[i].total, taille);
        if (i > 0) {
            EXPECT_GT(*chaines[i].received, *chaines[i - 1].received);
        }
    }
    // At most one per 150 ms over the whole download, plus the last.
    EXPECT_LE(qint64(chaines.size()), chrono.elapsed() / Etape::kEcartOctetsMs + 2);
    ASSERT_FALSE(sansLongueur.empty());
    for (const auto &e : sansLongueur)
        EXPECT_EQ(e.total, std::nullopt);
}

TEST_F(Import, NiLeMotDePasseNiSaFormeEncodeeNAtteignentLeJournal)
{
    // A successful import, then one that meets a 503 on the film list.
    const auto premier = importer();
    ASSERT_EQ(premier->fin(), ImportProgress::fini());

    repondre("get_vod_streams", [](const httplib::Request &, httplib::Response &r) {
        r.status = 503;
        r.set_content("indisponible", "text/plain");
    });
    const auto second = importer();
    ASSERT_TRUE(second->fin());
    ASSERT_TRUE(second->fin()->error);
    EXPECT_THAT(second->fin()->error->toStdString(), HasSubstr("status code of 503"));
    EXPECT_TRUE(journalContient("panel: ECHEC action=get_vod_streams hote=127.0.0.1 code=503"));
    EXPECT_TRUE(journalContient("import: ECHEC a l etape \"liste des films\" - ErreurHttp : "));

    const QStringList lignes = test::lignesBrutesDuJournal(chemin());
    ASSERT_GT(lignes.size(), 5);
    for (const QString &l : lignes) {
        EXPECT_THAT(l.toStdString(), Not(HasSubstr("p&ss")));
        EXPECT_THAT(l.toStdString(), Not(HasSubstr("p%26ss")));
    }
}

// ---------------------------------------------------------------------------
// The worker's tracker and shared functions, on the test's own thread.

TEST(EtapeImport, OctetsEspacesDe150msSaufLeDernier)
{
    test::HorlogeFactice horloge;
    std::vector<MessageImport> envoyes;
    Etape etape([&](MessageImport m) { envoyes.push_back(std::move(m)); });
    auto octets = [&](qint64 avance, qint64 recus, qint64 total) {
        horloge.avancerMs(avance);
        etape.octets(recus, total);
    };
    octets(0, 10, 1000);   // too soon after the start
    octets(149, 20, 1000); // still too soon
    octets(1, 30, 1000);   // 150 ms
    octets(100, 1000, 1000); // the last chunk always goes
    octets(10, 50, -1);    // unknown length, too soon
    octets(150, 60, -1);
    octets(150, 70, 0);    // no length announced
    std::vector<std::pair<qint64, std::optional<qint64>>> vus;
    for (const auto &m : envoyes) {
        EXPECT_EQ(m.genre, MessageImport::Genre::octets);
        vus.emplace_back(m.recus, m.total);
    }
    const std::vector<std::pair<qint64, std::optional<qint64>>> attendu{
        {30, 1000}, {1000, 1000}, {60, std::nullopt}, {70, std::nullopt}};
    EXPECT_EQ(vus, attendu);
}

TEST(EtapeImport, LArretSeLitALaProchaineEtapeJamaisAuConfort)
{
    auto controle = std::make_shared<ControleDImport>();
    std::vector<MessageImport> envoyes;
    Etape etape([&](MessageImport m) { envoyes.push_back(std::move(m)); }, controle);
    etape.rapporter("films", 0);
    controle->arreter();
    EXPECT_THROW(etape.rapporter("films", 12), ImportAnnule);
    EXPECT_NO_THROW(etape.confort(2));
    etape.octets(5, 5);
    ASSERT_EQ(envoyes.size(), 3u);
    EXPECT_EQ(envoyes[1].code, u"confort");
    EXPECT_EQ(envoyes[1].nombre, 2);
    EXPECT_FALSE(controle->jeton().estAnnule());
    controle->tuer();
    EXPECT_TRUE(etape.jeton()->estAnnule());
    EXPECT_EQ(ImportAnnule().message(), u"Import annule a la demande");
}

class FonctionsDImport : public test::AvecJournal {
protected:
    void SetUp() override
    {
        AvecJournal::SetUp();
        db_ = TorvDb::open(chemin());
        auto &c = db_->connexion();
        c.executer("INSERT INTO sources(id, name, kind, created_at) VALUES (1, 'a', 'm3u', 0), (2, 'b', 'm3u', 0);");
        for (int source : {1, 2}) {
            c.executer("INSERT INTO categories(source_id, kind, cat_id, name) VALUES (?, 'live', '1', 'c');", {source});
            for (int i = 0; i < 3; ++i) {
                c.executer("INSERT INTO live_channels(source_id, stream_id, name) VALUES (?, ?, 'x');", {source, i});
                c.executer("INSERT INTO vod(source_id, stream_id, name, clean_name, group_key, added_ts) "
                           "VALUES (?, ?, 'f', 'f', 'f', 100);",
                           {source, i});
            }
            // One film already has its own novelty date.
            c.executer("UPDATE vod SET work_added_ts = 7 WHERE source_id = ? AND stream_id = '0';", {source});
            c.executer("INSERT INTO series(source_id, series_id, name, clean_name, group_key) VALUES "
                       "(?, 's', 's', 's', 's');",
                       {source});
            const qint64 serie = c.dernierIdInsere();
            c.executer("INSERT INTO episodes(source_id, series_pk, season, episode, stream_id) VALUES "
                       "(?, ?, 1, 1, 'e'), (?, ?, 1, 2, 'f');",
                       {source, serie, source, serie});
        }
        db_->setKv("oeuvres.etat", "1|x");
    }

    std::unique_ptr<TorvDb> db_;
};

TEST_F(FonctionsDImport, CompterEffacerEtDaterLesLignesDUneSource)
{
    const QStringList tables{"live_channels", "vod", "episodes"};
    EXPECT_EQ(compterLignesParTable(*db_, 1, tables), (QList<qint64>{3, 3, 2}));
    EXPECT_EQ(compterLignes(*db_, 1, tables), 8);
    EXPECT_THROW(compterLignes(*db_, 1, {"sources; DROP TABLE kv"}), ErreurEtat);

    clearCatalog(*db_, 1, true, false, true);
    EXPECT_EQ(compterLignesParTable(*db_, 1, {"categories", "live_channels", "vod", "series", "episodes"}),
              (QList<qint64>{0, 0, 3, 0, 0}));
    EXPECT_EQ(compterLignes(*db_, 2, {"categories", "live_channels", "vod", "series", "episodes"}), 10);
    EXPECT_FALSE(db_->getKv("oeuvres.etat"));
    EXPECT_TRUE(journalContient("projection: chemin rapide ETEINT - effacement du catalogue de la source 1"));

    // Turned off even when nothing is deleted, and the log says so.
    db_->setKv("oeuvres.etat", "1|x");
    clearCatalog(*db_, 2, false, false, false);
    EXPECT_FALSE(db_->getKv("oeuvres.etat"));
    EXPECT_TRUE(journalContient("projection: chemin rapide ETEINT - ecriture en place du catalogue de la source 2"));
    EXPECT_EQ(compterLignes(*db_, 2, {"series"}), 1);

    poserNouveauteBrute(*db_, "vod", 1);
    const auto dates = db_->connexion().lire("SELECT stream_id, work_added_ts FROM vod WHERE source_id = 1 "
                                             "ORDER BY stream_id");
    EXPECT_EQ(dates[0][1].entier(), 7);
    EXPECT_EQ(dates[1][1].entier(), 100);
    EXPECT_EQ(dates[2][1].entier(), 100);
    EXPECT_EQ(db_->connexion().valeur("SELECT COUNT(*) FROM vod WHERE source_id = 2 AND work_added_ts IS NULL")
                  ->entier(),
              2);
    poserNouveauteBrute(*db_, "episodes", 1);
    EXPECT_THAT(journal().last().toStdString(), HasSubstr("import: date de nouveaute brute impossible sur episodes ("));
}

// The novelty pass against dates worked out by hand: a stream keeps an
// earlier memory and lowers a later one, a stream without an added date is
// first seen now, a work takes the earliest of its streams and of its own
// memory, memories of streams and works gone are forgotten, and the other
// source is left alone.
TEST_F(FonctionsDImport, DatesDeNouveauteDesFluxEtDesOeuvres)
{
    Connexion &c = db_->connexion();
    c.executer("UPDATE vod SET group_key = 'g', added_ts = NULL WHERE source_id = 1 AND stream_id = '2';");
    c.executer("INSERT INTO catalog_first_seen(source_id, item_type, flux_id, first_seen_ts) VALUES "
               "(1, 'vod', '0', 50), (1, 'vod', '1', 500), (1, 'vod', '9', 10), (1, 'vod:oeuvre', 'f', 80), "
               "(1, 'vod:oeuvre', 'h', 5), (2, 'vod', '9', 3);");
    const qint64 avant = QDateTime::currentSecsSinceEpoch();
    TrousDuVerrou trous([](qint64) {});
    std::vector<qint64> tenues;
    rafraichirNouveauteParEtapes(c, 1, trous, [&](qint64 ms) { tenues.push_back(ms); });
    const qint64 apres = QDateTime::currentSecsSinceEpoch();
    EXPECT_FALSE(tenues.empty());

    std::map<std::string, qint64> memoire;
    for (const LigneSql &l : c.lire("SELECT source_id || ' ' || item_type || ' ' || flux_id, first_seen_ts "
                                    "FROM catalog_first_seen;"))
        memoire[l[0].texte().toStdString()] = l[1].entier();
    const auto maintenant = [&](const std::string &cle) {
        const auto it = memoire.find(cle);
        return it != memoire.end() && it->second >= avant && it->second <= apres;
    };
    EXPECT_EQ(memoire.size(), 8u);
    EXPECT_EQ(memoire["1 vod 0"], 50);
    EXPECT_EQ(memoire["1 vod 1"], 100);
    EXPECT_TRUE(maintenant("1 vod 2"));
    EXPECT_EQ(memoire["1 vod:oeuvre f"], 50);
    EXPECT_TRUE(maintenant("1 vod:oeuvre g"));
    EXPECT_TRUE(maintenant("1 series s"));
    EXPECT_TRUE(maintenant("1 series:oeuvre s"));
    EXPECT_EQ(memoire["2 vod 9"], 3);

    const auto dates = c.lire("SELECT source_id, stream_id, work_added_ts FROM vod ORDER BY source_id, stream_id;");
    ASSERT_EQ(dates.size(), 6u);
    EXPECT_EQ(dates[0][2].entier(), 50);
    EXPECT_EQ(dates[1][2].entier(), 50);
    EXPECT_GE(dates[2][2].entier(), avant);
    EXPECT_EQ(dates[3][2].entier(), 7);
    EXPECT_TRUE(dates[4][2].estNul());
    EXPECT_TRUE(dates[5][2].estNul());
    EXPECT_GE(c.valeur("SELECT work_added_ts FROM series WHERE source_id = 1;")->entier(), avant);
    EXPECT_TRUE(c.valeur("SELECT work_added_ts FROM series WHERE source_id = 2;")->estNul());

    // Run again, nothing moves and nothing is written.
    const auto toutes = [&] {
        return c.valeur("SELECT group_concat(l, ';') FROM (SELECT source_id || item_type || flux_id || first_seen_ts "
                        "AS l FROM catalog_first_seen UNION ALL SELECT id || ':' || IFNULL(work_added_ts, '-') "
                        "FROM vod ORDER BY 1);")
            ->texte()
            .toStdString();
    };
    const auto premiere = toutes();
    tenues.clear();
    rafraichirNouveauteParEtapes(c, 1, trous, [&](qint64 ms) { tenues.push_back(ms); });
    EXPECT_EQ(toutes(), premiere);
    EXPECT_EQ(tenues.size(), 2u); // one look at the memory of gone streams a table
}

// Rows of two sources whose ids alternate, and dates that change from one
// row to the next: the pass dates its own source's rows, each with its own
// work's date, and not one row of the other source between them.
TEST_F(FonctionsDImport, DatesDeNouveauteEntreLesLignesDUneAutreSource)
{
    Connexion &c = db_->connexion();
    for (int i = 0; i < 40; ++i) {
        // Works of source 1 by threes ("w0" "w0" "w0" "w1" ...), one added
        // date each; source 2 in between, without any date.
        c.executer("INSERT INTO vod(source_id, stream_id, name, clean_name, group_key, added_ts) VALUES "
                   "(1, ?1, 'n', 'n', 'w' || (?2 / 3), 1000 + ?2 / 3), (2, ?1, 'n', 'n', 'w', NULL);",
                   {QStringLiteral("x%1").arg(i), i});
    }
    TrousDuVerrou trous([](qint64) {});
    rafraichirNouveauteParEtapes(c, 1, trous, {});
    EXPECT_EQ(c.valeur("SELECT COUNT(*) FROM vod WHERE source_id = 2 AND stream_id GLOB 'x*' "
                       "AND work_added_ts IS NOT NULL;")
                  ->entier(),
              0);
    for (const LigneSql &l : c.lire("SELECT stream_id, work_added_ts FROM vod WHERE source_id = 1 AND stream_id GLOB 'x*';")) {
        const int i = l[0].texte().mid(1).toInt();
        EXPECT_EQ(l[1].entierOuRien(), std::optional<qint64>(1000 + i / 3)) << l[0].texte().toStdString();
    }
}

TEST_F(FonctionsDImport, EchecJournaliseAvecLesQuatrePremieresLignesDeLaPile)
{
    journaliserEchecImport("liste des films", ErreurEtat("panne"), "  \n#0 a\n\n#1 b\n   \n#2 c\n#3 d\n#4 e\n");
    const QStringList j = journal();
    ASSERT_GE(j.size(), 2);
    EXPECT_EQ(j[j.size() - 2], u"import: ECHEC a l etape \"liste des films\" - ErreurEtat : panne");
    EXPECT_EQ(j.last(), u"import: pile - #0 a | #1 b | #2 c | #3 d");
    const qsizetype avant = journal().size();
    journaliserEchecImport("x", std::runtime_error("sans pile"));
    EXPECT_EQ(journal().size(), avant + 1);
}

TEST_F(FonctionsDImport, LaConfirmationDUnePerteDePlusDeLaMoitieSuitLaGarde)
{
    int confirmations = 0;
    const auto confirmer = [&] { ++confirmations; };
    // The guard refuses a first loss of more than half and remembers it; the
    // same answer again is confirmed, and only then is the loss confirmed.
    EXPECT_FALSE(effacementAutorise(*db_, 10, "catalogue", 4, confirmer));
    EXPECT_EQ(confirmations, 0);
    EXPECT_TRUE(effacementAutorise(*db_, 10, "catalogue", 4, confirmer));
    EXPECT_EQ(confirmations, 1);
    EXPECT_TRUE(effacementAutorise(*db_, 10, "catalogue", 5, confirmer)); // half is no confirmation
    EXPECT_TRUE(effacementAutorise(*db_, 0, "catalogue", 0, confirmer));
    EXPECT_EQ(confirmations, 1);
    EXPECT_FALSE(effacementAutorise(*db_, 10, "catalogue", 1, confirmer, false));
    EXPECT_EQ(confirmations, 1);

    // A first answer, with no memory of an earlier refusal, passes only when
    // nothing shrinks or less than half is lost of an answer of the expected form.
    struct Cas {
        qint64 avant, recus;
        bool comprise, attendu;
    };
    int numero = 0;
    for (const Cas &k : std::vector<Cas>{{0, 0, true, true},
                                         {10, 10, false, true},
                                         {10, 12, true, true},
                                         {10, 5, true, true},
                                         {10, 5, false, false},
                                         {10, 4, true, false},
                                         {10, 0, true, false}})
        EXPECT_EQ(effacementPlausible(db_->connexion(), k.avant, "l" + QString::number(++numero), k.recus, k.comprise),
                  k.attendu)
            << k.avant << "/" << k.recus;
}
