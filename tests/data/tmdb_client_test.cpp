// labels: db net
// Enrichment through a loopback stand-in of the account service's TMDB relay,
// on a real file: the searches and the details request, the 30-day rules,
// failures that keep the cache, the service address rules, the visuals review,
// and the interface client whose database work runs on a real "torv-fond".
#include "core/db.h"
#include "core/horloge.h"
#include "core/service_de_compte.h"
#include "data/etat/entrees.h"
#include "data/fond/isolat_de_fond.h"
#include "data/metadata/tmdb_client.h"
#include "support/boucle_du_fil.h"
#include "support/connexion_epiee.h"
#include "support/journal_de_test.h"
#include "support/relais_tmdb.h"
#include "support/reponses_tmdb.h"

#include <QDateTime>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

namespace {

constexpr qint64 kMaintenant = 1'750'000'000;
constexpr qint64 kJour = 86'400;

const QString kDetailsFilm = QStringLiteral(
    "language=fr-FR&append_to_response=credits%2Cvideos%2Crelease_dates%2Cimages&include_image_language=fr%2Cen%2Cnull");

class ClientTmdb : public AvecJournal {
protected:
    void SetUp() override
    {
        AvecJournal::SetUp();
        horloge_ = std::make_unique<HorlogeMuraleFactice>(QDateTime::fromSecsSinceEpoch(kMaintenant));
        db_ = TorvDb::open(chemin());
        client_ = std::make_unique<TmdbClient>(*db_, relais_.adresseDuService());
        relais_.repondre("/search/movie", tmdb::kRechercheVide);
        relais_.repondre("/search/tv", tmdb::kRechercheVide);
        relais_.repondre("/search/movie", tmdb::rechercheFilm(603, "Matrix", "1999-03-31"), "Matrix");
        relais_.repondre("/movie/603", tmdb::kFilm);
        relais_.repondre("/tv/1396", tmdb::kSerie);
    }
    void TearDown() override
    {
        client_.reset();
        db_.reset();
        horloge_.reset();
        AvecJournal::TearDown();
    }

    std::optional<TmdbInfo> enrichir(const QString &type, const QString &cle, const QString &titre,
                                     std::optional<qint64> annee, bool details)
    {
        return attendreLaTache(client_->enrich(type, cle, titre, annee, details));
    }
    // A row as if enriched `age` seconds ago.
    void poserLigne(const QString &type, const QString &cle, const std::optional<TmdbInfo> &info, qint64 age)
    {
        client_->write(type, cle, info, kMaintenant - age);
        client_->invalidateMemo();
    }
    qint64 dateDe(const QString &cle)
    {
        return db_->connexion().valeur("SELECT fetched_at FROM tmdb_cache WHERE group_key = ?;", {cle})->entier();
    }

    RelaisTmdbLocal relais_;
    std::unique_ptr<HorlogeMuraleFactice> horloge_;
    std::unique_ptr<TorvDb> db_;
    std::unique_ptr<TmdbClient> client_;
};

TEST_F(ClientTmdb, UnFilmEnrichiParLeRelais)
{
    const std::optional<TmdbInfo> info = enrichir("movie", "matrix", "Matrix", 1999, true);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->tmdbId, 603);
    EXPECT_EQ(info->title, "Matrix");
    EXPECT_THAT(relais_.requetes(),
                ElementsAre("/search/movie?language=fr-FR&query=Matrix&include_adult=false&year=1999",
                            "/movie/603?" + kDetailsFilm));
    EXPECT_EQ(client_->ficheEnCache("movie", "matrix"), (CacheRow{info, kMaintenant}));
    EXPECT_EQ(db_->connexion().valeur("SELECT COUNT(*) FROM people WHERE group_key = 'matrix';")->entier(), 4);

    // Fresh and complete: no request, whether asked with details or not.
    client_->invalidateMemo();
    EXPECT_EQ(enrichir("movie", "matrix", "Matrix", 1999, true), info);
    EXPECT_EQ(enrichir("movie", "matrix", "Matrix", 1999, false), info);
    EXPECT_EQ(relais_.nombre(), 2);

    // Titles travel as encoded query values: "&" and "#" stay in the title.
    relais_.repondre("/search/movie", tmdb::rechercheFilm(603, "Tom & Jerry #2", "2001"), "Tom & Jerry #2");
    ASSERT_TRUE(enrichir("movie", "tom", "Tom & Jerry #2", std::nullopt, false));
    EXPECT_EQ(relais_.requetes().at(2), "/search/movie?language=fr-FR&query=Tom%20%26%20Jerry%20%232&include_adult=false");
}

// An answer whose texts hold lone surrogates (which no text column can keep)
// reads them as U+FFFD from the start: the record given back fresh is the one
// the cache gives back later.
TEST_F(ClientTmdb, UneReponseAuxSurrogatsSeulsSeRelitDuCacheALIdentique)
{
    relais_.repondre("/search/movie", tmdb::rechercheFilm(88, "Nox", "2001"), "Nox");
    relais_.repondre("/movie/88", R"({"id": 88, "title": "Nox\ud800", "overview": "\udc00 fin",
        "tagline": "\ud83d\ude00", "genres": [{"name": "Dr\udc00me"}],
        "credits": {"cast": [{"name": "\ud800Ana", "character": "X\udfff"}]}})");
    const std::optional<TmdbInfo> info = enrichir("movie", "nox", "Nox", std::nullopt, true);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->title, u"Nox\uFFFD"_qs);
    EXPECT_EQ(info->overview, u"\uFFFD fin"_qs);
    EXPECT_EQ(info->tagline, u"\U0001F600"_qs);
    ASSERT_EQ(info->cast.size(), 1);
    EXPECT_EQ(info->cast[0].name, u"\uFFFDAna"_qs);
    client_->invalidateMemo();
    EXPECT_EQ(client_->ficheEnCache("movie", "nox"), (CacheRow{info, kMaintenant}));
}

TEST_F(ClientTmdb, TroisRecherchesAuPlusChacuneSiLaPrecedenteEstVide)
{
    relais_.repondre("/search/movie", tmdb::rechercheFilm(77, "Nox", "2001-02-03"), "Nox");
    relais_.repondre("/movie/77", R"({"id": 77, "title": "Nox"})");
    const std::optional<TmdbInfo> info = enrichir("movie", "nox", "Nox: la cite", 2001, false);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->tmdbId, 77);
    EXPECT_THAT(relais_.requetes(),
                ElementsAre("/search/movie?language=fr-FR&query=Nox%3A%20la%20cite&include_adult=false&year=2001",
                            "/search/movie?language=fr-FR&query=Nox%3A%20la%20cite&include_adult=false",
                            "/search/movie?language=fr-FR&query=Nox&include_adult=false",
                            "/movie/77?" + kDetailsFilm));

    // Nothing anywhere: a no-match row, dated now, keeps the title from being
    // searched again for 30 days.
    relais_.oublierLesRequetes();
    EXPECT_EQ(enrichir("movie", "inconnu", "Spider-Man", std::nullopt, false), std::nullopt);
    EXPECT_EQ(relais_.nombre(), 1);
    EXPECT_EQ(client_->ficheEnCache("movie", "inconnu"), (CacheRow{std::nullopt, kMaintenant}));
}

TEST_F(ClientTmdb, LesReglesDesTrenteJours)
{
    // A no-match row under 30 days: no request, details or not.
    poserLigne("movie", "rien", std::nullopt, 29 * kJour);
    EXPECT_EQ(enrichir("movie", "rien", "Matrix", 1999, false), std::nullopt);
    EXPECT_EQ(enrichir("movie", "rien", "Matrix", 1999, true), std::nullopt);
    EXPECT_EQ(relais_.nombre(), 0);

    // A film without "det", details wanted: fetched again by its id, no search.
    TmdbInfo ancien = *enrichir("movie", "matrix", "Matrix", 1999, true);
    ancien.versionDetails = 0;
    ancien.title = QString("Ancien titre");
    poserLigne("movie", "matrix", ancien, kJour);
    relais_.oublierLesRequetes();
    EXPECT_EQ(enrichir("movie", "matrix", "Matrix", 1999, false), ancien); // not without details
    const std::optional<TmdbInfo> neuf = enrichir("movie", "matrix", "Matrix", 1999, true);
    EXPECT_EQ(neuf->title, "Matrix");
    EXPECT_THAT(relais_.requetes(), ElementsAre("/movie/603?" + kDetailsFilm));

    // A series without a season count likewise.
    TmdbInfo serie = *neuf;
    serie.tmdbId = 1396;
    serie.versionDetails = 1;
    serie.nombreDeSaisons.reset();
    poserLigne("tv", "bb", serie, kJour);
    relais_.oublierLesRequetes();
    EXPECT_EQ(enrichir("tv", "bb", "Breaking Bad", 2008, true)->nombreDeSaisons, 5);
    EXPECT_THAT(relais_.requetes(), ElementsAre(QStringLiteral("/tv/1396?language=fr-FR&append_to_response=credits%2C"
                                                               "videos%2Cimages%2Ccontent_ratings&include_image_language="
                                                               "fr%2Cen%2Cnull")));

    // A match older than 30 days whose search now finds nothing: unchanged, dated anew.
    poserLigne("movie", "vieux", ancien, 31 * kJour);
    EXPECT_EQ(enrichir("movie", "vieux", "Titre disparu", std::nullopt, false), ancien);
    EXPECT_EQ(client_->ficheEnCache("movie", "vieux"), (CacheRow{ancien, kMaintenant}));

    // A network failure: the cached record, stale or not, and the row unchanged.
    poserLigne("movie", "panne", ancien, 40 * kJour);
    relais_.repondreStatut("/search/movie", 500);
    EXPECT_EQ(enrichir("movie", "panne", "Panne", 1999, false), ancien);
    EXPECT_EQ(dateDe("panne"), kMaintenant - 40 * kJour);
    poserLigne("movie", "panne-details", ancien, kJour);
    relais_.repondreStatut("/movie/603", 404);
    EXPECT_EQ(enrichir("movie", "panne-details", "Matrix", 1999, true), ancien);
    EXPECT_EQ(dateDe("panne-details"), kMaintenant - kJour);
    EXPECT_TRUE(journalContient("tmdb: movie panne-details non enrichi (ErreurHttp"));

    // A details answer we cannot read keeps the cache too.
    relais_.repondre("/movie/603", R"({"id": 603, "title": ["pas", "un", "texte"]})");
    EXPECT_EQ(enrichir("movie", "panne-details", "Matrix", 1999, true), ancien);
    EXPECT_TRUE(journalContient("(ErreurReponseTmdb : reponse TMDB illisible : \"title\" de type liste (texte attendu))"));
}

TEST_F(ClientTmdb, LAdresseDuServiceEtLesRedirections)
{
    struct Cas {
        const char *adresse;
        bool sure;
    } cas[] = {
        {"https://compte.quelso.app/quelso-sync", true}, {"http://example.org/quelso-sync", false},
        {"http://127.0.0.1:8080/quelso-sync", true},     {"http://localhost/quelso-sync", true},
        {"http://[::1]:8080/x", true},                   {"http://127.0.0.1.example.org/x", false},
        {"ftp://127.0.0.1/x", false},                    {"", false},
    };
    for (const Cas &c : cas)
        EXPECT_EQ(adresseDeServiceSure(c.adresse), c.sure) << c.adresse;

    // A plain http service elsewhere than on the loopback is refused: no connection at all.
    TmdbClient refuse(*db_, "http://example.org/quelso-sync");
    EXPECT_FALSE(refuse.relaisAccepte());
    EXPECT_EQ(attendreLaTache(refuse.enrich("movie", "matrix", "Matrix", 1999, false)), std::nullopt);
    EXPECT_TRUE(journalContient("service de compte refuse (https exige) : example.org"));
    EXPECT_FALSE(client_->ficheEnCache("movie", "matrix"));
    EXPECT_TRUE(client_->relaisAccepte());

    // A redirection to plain http is not followed; one on the loopback is.
    relais_.rediriger("/search/movie", "http://example.org/quelso-sync/tmdb/3/search/movie?query=Matrix", "Matrix");
    EXPECT_EQ(enrichir("movie", "matrix", "Matrix", 1999, false), std::nullopt);
    EXPECT_TRUE(journalContient("redirection refusee depuis 127.0.0.1"));
    EXPECT_EQ(relais_.nombre(), 1);
    relais_.repondre("/ailleurs", tmdb::rechercheFilm(603, "Matrix", "1999"));
    relais_.rediriger("/search/movie", relais_.adresseDuService().toStdString() + "/tmdb/3/ailleurs", "Matrix");
    EXPECT_EQ(enrichir("movie", "matrix", "Matrix", 1999, false)->tmdbId, 603);
}

TEST_F(ClientTmdb, LaRevueDesVisuelsDemandeLesImages)
{
    TmdbInfo ancien = *enrichir("movie", "matrix", "Matrix", 1999, true);
    ancien.versionVisuels = 0;
    poserLigne("movie", "matrix", ancien, kJour);
    relais_.oublierLesRequetes();
    relais_.repondre("/movie/603/images", R"({"id": 603, "posters": [
        {"file_path": "/revue.jpg", "iso_639_1": "en", "width": 2000, "height": 3000}], "backdrops": []})");
    const qint64 rowid = db_->connexion().valeur("SELECT rowid FROM tmdb_cache WHERE group_key = 'matrix';")->entier();
    EXPECT_TRUE(attendreLaTache(client_->revoirVisuels(AfficheARevoir{"matrix", "movie", rowid, 603})));
    EXPECT_THAT(relais_.requetes(),
                ElementsAre("/movie/603/images?language=fr-FR&include_image_language=fr%2Cen%2Cnull"));
    const std::optional<CacheRow> revu = client_->ficheEnCache("movie", "matrix");
    EXPECT_EQ(revu->info->poster, "/revue.jpg");
    EXPECT_EQ(revu->info->versionVisuels, 1);

    // Unknown to TMDB (404): done with, nothing written; any other failure: not done.
    EXPECT_TRUE(attendreLaTache(client_->revoirVisuels(AfficheARevoir{"bb", "tv", 9, 1396})));
    relais_.repondreStatut("/movie/603/images", 500);
    EXPECT_FALSE(attendreLaTache(client_->revoirVisuels(AfficheARevoir{"matrix", "movie", rowid, 603})));
    EXPECT_EQ(client_->ficheEnCache("movie", "matrix"), revu);
}

// The container's client: the configured service, the bulk worker for its
// writes, and a write still on its way when the container goes.
TEST_F(ClientTmdb, LeClientDuConteneur)
{
    poserAdresseDuServiceDeCompte(relais_.adresseDuService());
    auto conteneur = std::make_unique<Conteneur>();
    donnerLesValeurs(*conteneur, chemin(), chemin("tmp"), *db_);
    TmdbClient &client = conteneur->lire(tmdbProvider);
    poserAdresseDuServiceDeCompte({});
    const std::optional<TmdbInfo> info = attendreLaTache(client.enrich("movie", "matrix", "Matrix", 1999, false));
    ASSERT_TRUE(info);
    const QFuture<void> fin = client.ecrituresFaites();
    ASSERT_TRUE(tournerJusqua([&] { return fin.isFinished(); }));
    EXPECT_EQ(db_->connexion().valeur("SELECT tmdb_id FROM tmdb_cache WHERE group_key = 'matrix';")->entier(), 603);

    // The first write leaves at once; the second waits for it and is dropped
    // when the container closes the client.
    client.ecrire("movie", "en route", info, 1);
    client.ecrire("movie", "en attente", info, 1);
    conteneur.reset();
    tournerJusqua([] { return false; }, 300);
    EXPECT_FALSE(db_->connexion().valeur("SELECT 1 FROM tmdb_cache WHERE group_key = 'en attente';"));
}

// ---- The interface client, its database work on "torv-fond" -----------------------------

class ClientTmdbDeLInterface : public ClientTmdb {
protected:
    void SetUp() override
    {
        ClientTmdb::SetUp();
        client_.reset();
        db_.reset();
        // The interface connection counts every statement that reaches it.
        interface_ = std::make_unique<TorvDb>(
            std::make_unique<ConnexionEpiee>(ConnexionSqlite::ouvrir(chemin("torv.sqlite"))), chemin("torv.sqlite"));
        fond_ = std::make_unique<IsolatDeFond>(chemin(), interface_.get(), QStringLiteral("torv-fond"));
        client_ = std::make_unique<TmdbClient>(*interface_, relais_.adresseDuService());
        client_->poserExecuteur(fond_.get(), [] { return ContexteDeFond{}; });
        // The test reads the file on a connection of its own.
        db_ = TorvDb::open(chemin());
    }
    void TearDown() override
    {
        client_.reset();
        fond_.reset();
        interface_.reset();
        ClientTmdb::TearDown();
    }
    int instructionsDeLInterface() { return static_cast<ConnexionEpiee &>(interface_->connexion()).instructions; }
    void attendreLesEcritures()
    {
        const QFuture<void> fin = client_->ecrituresFaites();
        ASSERT_TRUE(tournerJusqua([&] { return fin.isFinished(); }));
    }

    std::unique_ptr<TorvDb> interface_;
    std::unique_ptr<IsolatDeFond> fond_;
};

TEST_F(ClientTmdbDeLInterface, DixEnrichissementsSansSqlSurLInterface)
{
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(enrichir("movie", QStringLiteral("g%1").arg(i), "Matrix", 1999, true)) << i;
    attendreLesEcritures();
    EXPECT_EQ(client_->ecrituresEnAttente(), 0);
    EXPECT_EQ(db_->connexion().valeur("SELECT COUNT(*) FROM tmdb_cache WHERE tmdb_id = 603;")->entier(), 10);
    EXPECT_EQ(relais_.nombre(), 20);

    // The memo answers at once; once emptied, the worker reads the fresh row.
    EXPECT_EQ(enrichir("movie", "g3", "Matrix", 1999, true)->tmdbId, 603);
    client_->invalidateMemo();
    EXPECT_EQ(enrichir("movie", "g4", "Matrix", 1999, true)->tmdbId, 603);
    EXPECT_EQ(relais_.nombre(), 20);
    EXPECT_THAT(*attendreLaTache(client_->clesEnCacheAuFond({{"movie", {"g0", "g9", "zz"}}, {"tv", {"g1"}}})),
                UnorderedElementsAre("movie:g0", "movie:g9"));

    // The review applies its choice on the worker too.
    relais_.repondre("/movie/603/images", R"({"posters": [{"file_path": "/revue.jpg", "iso_639_1": "en"}]})");
    const qint64 rowid = db_->connexion().valeur("SELECT rowid FROM tmdb_cache WHERE group_key = 'g2';")->entier();
    EXPECT_TRUE(attendreLaTache(client_->revoirVisuels(AfficheARevoir{"g2", "movie", rowid, 603})));
    EXPECT_EQ(db_->connexion().valeur("SELECT poster FROM tmdb_cache WHERE group_key = 'g2';")->texte(), "/revue.jpg");

    EXPECT_EQ(instructionsDeLInterface(), 0);
}

TEST_F(ClientTmdbDeLInterface, UnLotQueLIsolatNEcritPasResteEnMemoire)
{
    db_->connexion().executer("CREATE TRIGGER refus BEFORE INSERT ON tmdb_cache WHEN NEW.group_key = 'b' "
                              "BEGIN SELECT RAISE(ABORT, 'refus de test'); END;");
    EXPECT_TRUE(client_->ecrituresFaites().isFinished()); // nothing pending
    TmdbInfo info;
    info.tmdbId = 5;
    info.title = QString("Cinq");
    // The first batch leaves at once; the three next wait for it and go together.
    client_->ecrire("movie", "x", info, kMaintenant);
    for (const char *cle : {"a", "b", "c"})
        client_->ecrire("movie", cle, info, kMaintenant);
    EXPECT_EQ(client_->ecrituresEnAttente(), 3);
    const QFuture<void> premiere = client_->ecrituresFaites();
    const QFuture<void> seconde = client_->ecrituresFaites();
    EXPECT_FALSE(premiere.isFinished());
    ASSERT_TRUE(tournerJusqua([&] { return premiere.isFinished() && seconde.isFinished(); }));

    EXPECT_TRUE(journalContient("tmdb: 3 fiche(s) non ecrite(s), l isolat de fond n a pas repondu (elles restent en "
                                "memoire pour la seance)"));
    std::vector<QString> ecrites;
    for (const LigneSql &l : db_->connexion().lire("SELECT group_key FROM tmdb_cache ORDER BY group_key;"))
        ecrites.push_back(l[0].texte());
    EXPECT_THAT(ecrites, ElementsAre("x"));
    // The interface keeps answering with those records for the session.
    for (const char *cle : {"a", "b", "c"})
        EXPECT_EQ(enrichir("movie", cle, "Cinq", std::nullopt, false), info) << cle;
    EXPECT_EQ(relais_.nombre(), 0);

    // A closed client drops what is pending and writes nothing more.
    client_->ecrire("movie", "y", info, kMaintenant);
    client_->ecrire("movie", "z", info, kMaintenant);
    client_->fermer();
    attendreLesEcritures();
    client_->ecrire("movie", "w", info, kMaintenant);
    EXPECT_EQ(client_->ecrituresEnAttente(), 0);
    EXPECT_EQ(db_->connexion().valeur("SELECT COUNT(*) FROM tmdb_cache WHERE group_key IN ('z', 'w');")->entier(), 0);
    EXPECT_EQ(instructionsDeLInterface(), 0);
}

} // namespace
