// labels: db
// The repository core on real catalogue files: fingerprint and stamps, memo
// lifetimes, the durable memo flush, reads, source deletion and counts.
#include "core/journal.h"
#include "data/projection/memoire_catalogue.h"
#include "data/repo/repo.h"
#include "support/boucle_du_fil.h"
#include "support/echec.h"
#include "support/oeuvres_de_test.h"

#include <QCoroTask>
#include <QFile>
#include <QRegularExpression>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace quelso;
using namespace quelso::test;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Counts the statements a connection runs.
class CompteurDInstructions {
public:
    // The trace event fires when a prepared statement starts running, not for each row it returns.
    // A connection holds one trace callback, so installing this one replaces any earlier one.
    explicit CompteurDInstructions(Connexion &c)
    {
        sqlite3_trace_v2(c.brut(), SQLITE_TRACE_STMT, &CompteurDInstructions::trace, this);
    }
    int n = 0;

private:
    static int trace(unsigned, void *compteur, void *, void *)
    {
        // SQLite hands back the pointer given at registration, which is how a static function
        // reaches its counter.
        ++static_cast<CompteurDInstructions *>(compteur)->n;
        return 0;
    }
};

// `patienter(ms)` moves this thread's fake monotonic clock on by ms.
void patienter(sqlite3_context *contexte, int, sqlite3_value **arguments)
{
    // The clock comes from the pointer given when the function was registered. No real time
    // passes, so durations in the log are exact.
    static_cast<HorlogeFactice *>(sqlite3_user_data(contexte))->avancerMs(sqlite3_value_int64(arguments[0]));
    sqlite3_result_int(contexte, 1);
}

// Sets this thread's log place for the test's lifetime.
class Lieu {
public:
    explicit Lieu(const QString &lieu) { poserLieuSql(lieu); }
    // Clears the place and does not restore an earlier one, so two of these must not be nested on
    // a thread.
    ~Lieu() { poserLieuSql(std::nullopt); }
};

class RepoTest : public AvecCatalogue {
protected:
    void TearDown() override
    {
        AvecCatalogue::TearDown();
    }

    void ajouterChaine(qint64 sourceId)
    {
        // The random stream identifier, eight hexadecimal digits, lets a test add several channels
        // without choosing a name for each.
        c().executer(QStringLiteral("INSERT INTO live_channels(source_id, stream_id, name) VALUES (?, "
                                    "hex(randomblob(4)), 'Chaine');"),
                     {sourceId});
    }
};

// Pins the exact text of the fingerprints, since stored results are compared against it and a
// change of format would make them all look outdated.
TEST_F(RepoTest, TexteDeLEmpreinteEtDesStamps)
{
    ajouterSource(c(), 1);
    ajouterFilm(c(), {.groupKey = QStringLiteral("a")});
    ajouterFilm(c(), {.groupKey = QStringLiteral("b")});
    masquerCategorie(c(), 1, QStringLiteral("vod"), QStringLiteral("7"));
    masquerCategorie(c(), 1, QStringLiteral("live"), QStringLiteral("2"));
    db_->setKv(QStringLiteral("catalogue.epoque"), QStringLiteral("3"));

    Repo repo(*db_);
    const EmpreinteCatalogue e = repo.lireEmpreinte();
    EXPECT_EQ(e.base, QStringLiteral("0:0:2:2:0:0:0:0:2"));
    EXPECT_EQ(e.tmdb, QStringLiteral("0:0"));
    // Each hidden category reads source:kind:category, and the list is sorted: "live" comes first
    // although "vod" was hidden first. A stable order keeps the same set from giving two texts.
    EXPECT_EQ(e.masquees, QStringLiteral("1:live:2,1:vod:7"));
    EXPECT_EQ(e.surplace, QStringLiteral("3"));
    // The catalogue stamp leaves out the metadata part and the hidden list but carries the kids
    // flag. The durable fingerprint below does the opposite and adds the build number.
    EXPECT_EQ(repo.catalogStamp(), QStringLiteral("0:0:2:2:0:0:0:0:2|surplace:3|enfant:false"));
    EXPECT_EQ(repo.empreinteDurable(),
              QStringLiteral("0:0:2:2:0:0:0:0:2|tmdb:0:0|masquees:1:live:2,1:vod:7|surplace:3|build:73"));

    // The epoch absent reads "0"; the fingerprint is read under its site label.
    db_->supprimerKv(QStringLiteral("catalogue.epoque"));
    EXPECT_EQ(repo.lireEmpreinte().surplace, QStringLiteral("0"));
}

TEST_F(RepoTest, GenerationEtRelectureToutesLes500ms)
{
    // The fake clock is in place before the repository takes its first reading, so the 500 ms are
    // measured entirely on it.
    HorlogeFactice horloge;
    Repo repo(*db_);
    CompteurDInstructions compteur(c());

    // A first composition leaves the generation at 0.
    const QString premier = repo.catalogStamp();
    EXPECT_EQ(repo.generation(), 0);
    // One statement is enough to compose the whole stamp, which keeps the periodic check cheap.
    EXPECT_EQ(compteur.n, 1);

    // Within 500 ms a worker repository does not read again, even after a write.
    ajouterSource(c(), 1);
    ajouterFilm(c(), {.groupKey = QStringLiteral("a")});
    // The inserts go through the same traced connection, so the count is taken again before
    // checking that no read follows.
    const int apresEcriture = compteur.n;
    // 499 ms still gives the remembered stamp and one more gives a new reading, so the limit
    // itself belongs to the re-reading side.
    horloge.avancerMs(499);
    EXPECT_EQ(repo.catalogStamp(), premier);
    EXPECT_EQ(repo.syncMemos(), premier);
    EXPECT_EQ(compteur.n, apresEcriture);

    // After 500 ms it does: the stamp moved, the generation rises by one.
    horloge.avancerMs(1);
    EXPECT_NE(repo.catalogStamp(), premier);
    EXPECT_EQ(compteur.n, apresEcriture + 1);
    EXPECT_EQ(repo.generation(), 1);

    // Read again without a change: the generation stays.
    horloge.avancerMs(500);
    repo.catalogStamp();
    EXPECT_EQ(repo.generation(), 1);

    repo.invalidateCatalog();
    // An invalidation raises the generation even though no row changed, so what depends on it is
    // dropped without waiting for a reading.
    EXPECT_EQ(repo.generation(), 2);
}

TEST_F(RepoTest, LesMemosSuiventLeStamp)
{
    HorlogeFactice horloge;
    Repo repo(*db_);
    // Fills two different memos, so that finding them all empty means more than one container was
    // cleared.
    const auto remplir = [&] {
        repo.memos().chaines.insert(QStringLiteral("c"), {});
        repo.memos().medianes.insert(QStringLiteral("m"), 12);
    };
    // Synchronising first ties the memos to the current stamp. What is filled afterwards belongs
    // to it and survives as long as it does.
    repo.syncMemos();
    remplir();
    // The same stamp keeps them.
    horloge.avancerMs(600);
    repo.syncMemos();
    EXPECT_FALSE(repo.memos().vides());

    // A moved stamp empties them.
    ajouterSource(c(), 1);
    ajouterChaine(1);
    horloge.avancerMs(600);
    repo.syncMemos();
    EXPECT_TRUE(repo.memos().vides());

    // Kids mode: the stamp ends with the flag and every memo goes; the same
    // value twice does nothing.
    remplir();
    const int avant = repo.generation();
    repo.poserKidsMode(true);
    // The kids switch empties the memos itself, before any synchronisation, because what was
    // remembered for one mode must not be shown in the other.
    EXPECT_TRUE(repo.memos().vides());
    EXPECT_EQ(repo.generation(), avant + 1);
    EXPECT_TRUE(repo.catalogStamp().endsWith(QStringLiteral("|enfant:true")));
    // The new stamp is adopted before refilling, so the survival of the memos below shows that
    // setting the same value again is ignored.
    repo.syncMemos();
    remplir();
    repo.poserKidsMode(true);
    EXPECT_FALSE(repo.memos().vides());
    EXPECT_EQ(repo.generation(), avant + 1);
    repo.poserKidsMode(false);
    EXPECT_TRUE(repo.catalogStamp().endsWith(QStringLiteral("|enfant:false")));
}

TEST_F(RepoTest, EmpreintesPoussees)
{
    Repo repo(*db_);
    // In this mode the repository takes its fingerprints from the caller and does not read them
    // from the file.
    repo.poserEmpreintesPoussees(true);
    CompteurDInstructions compteur(c());
    const EmpreinteCatalogue e{QStringLiteral("1:1:0:0:0:0:0:0:0"), QStringLiteral("0:0"), QString(),
                               QStringLiteral("0")};

    // The first push is not a change: nothing was in use.
    EXPECT_FALSE(repo.poserEmpreinte(e));
    // Adopts the stamp just received, so that the memo added next is valid for it.
    repo.syncMemos();
    repo.memos().sansGenre.insert(QStringLiteral("x"), 1);
    const int generation = repo.generation();

    // The same fingerprint: false, the memos stay.
    EXPECT_FALSE(repo.poserEmpreinte(e));
    EXPECT_EQ(repo.syncMemos(), QStringLiteral("1:1:0:0:0:0:0:0:0|surplace:0|enfant:false"));
    EXPECT_FALSE(repo.memos().vides());

    // Only the metadata cache or the hidden set changed: the durable
    // fingerprint moves, the answer is false and the catalogue stamp stays.
    EmpreinteCatalogue tmdb = e;
    // Only the metadata part differs from the last push, which isolates its effect: the durable
    // text changes and the memos stay.
    tmdb.tmdb = QStringLiteral("4:9");
    EXPECT_FALSE(repo.poserEmpreinte(tmdb));
    EXPECT_THAT(repo.empreinteDurable().toStdString(), HasSubstr("|tmdb:4:9|"));
    EXPECT_EQ(repo.generation(), generation);
    EXPECT_FALSE(repo.memos().vides());

    // Rows moved: true.
    EmpreinteCatalogue base = tmdb;
    // Built from the previous push, so the row part is the single difference and alone explains
    // the true answer.
    base.base = QStringLiteral("2:2:0:0:0:0:0:0:0");
    EXPECT_TRUE(repo.poserEmpreinte(base));
    EXPECT_EQ(repo.generation(), generation + 1);
    repo.syncMemos();
    EXPECT_TRUE(repo.memos().vides());

    // After an invalidation it composes from what it last received, never
    // from the file.
    repo.invalidateCatalog();
    EXPECT_EQ(repo.catalogStamp(), QStringLiteral("2:2:0:0:0:0:0:0:0|surplace:0|enfant:false"));
    // The counter has been running since pushed mode was set, so zero covers the whole test, the
    // durable fingerprint included.
    EXPECT_EQ(compteur.n, 0);
}

TEST_F(RepoTest, ViderLeCarnet)
{
    Repo repo(*db_);
    {
        CompteurDInstructions compteur(c());
        // An empty notebook must cost nothing: not even the current fingerprint is read.
        EXPECT_EQ(repo.viderLeCarnet(), 0);
        EXPECT_EQ(compteur.n, 0);
    }
    const QString courante = repo.empreinteDurable();
    // An entry waits with the fingerprint it was computed under and a signature; both are needed
    // again to read the value back.
    repo.mettreAuCarnet(QStringLiteral("rangee:films:top"), courante, QStringLiteral("sig"), QJsonValue(42));
    // A different fingerprint plays the part of a result whose catalogue changed during the
    // computation.
    repo.mettreAuCarnet(QStringLiteral("rangee:films:vieille"), QStringLiteral("autre"), QStringLiteral("sig"),
                        QJsonValue(1));
    // Of two waiting entries, one matches the current fingerprint and is written. The other is
    // thrown away, so the notebook ends empty and not with one left over.
    EXPECT_EQ(repo.viderLeCarnet(), 1);
    EXPECT_EQ(repo.tailleDuCarnet(), 0);
    EXPECT_EQ(repo.memoDurable().lire(QStringLiteral("rangee:films:top"), courante, QStringLiteral("sig")),
              std::optional<QJsonValue>(QJsonValue(42)));
    // The discarded entry never reached the file, where keys carry the prefix "memo.catalogue.".
    EXPECT_EQ(kv(c(), QStringLiteral("memo.catalogue.rangee:films:vieille")), std::nullopt);
    EXPECT_THAT(journalDuTest(),
                Contains(QStringLiteral("memoire catalogue: 1 entrees jetees, le catalogue a bouge pendant leur calcul")));

    // Everything computed under another fingerprint: nothing written.
    repo.mettreAuCarnet(QStringLiteral("x"), QStringLiteral("autre"), QStringLiteral("sig"), QJsonValue(1));
    EXPECT_EQ(repo.viderLeCarnet(), 0);
    // An invalidation forgets what waits.
    repo.mettreAuCarnet(QStringLiteral("y"), courante, QStringLiteral("sig"), QJsonValue(1));
    repo.invalidateCatalog();
    EXPECT_EQ(repo.tailleDuCarnet(), 0);
}

TEST_F(RepoTest, SiteDeMemoEtWatchStamp)
{
    // The site is the first two parts of the key, split at the colons: "rangee:films:top:fr" gives
    // "rangee:films". A key with fewer parts comes back whole, and an empty one stays empty.
    const std::vector<std::pair<QString, QString>> cas = {
        {QStringLiteral("rangee:films:top:fr"), QStringLiteral("rangee:films")},
        {QStringLiteral("rangee:films"), QStringLiteral("rangee:films")},
        {QStringLiteral("rangee"), QStringLiteral("rangee")},
        {QString(), QString()},
    };
    for (const auto &[cle, site] : cas)
        EXPECT_EQ(Repo::siteDeMemo(cle), site) << cle.toStdString();

    Repo repo(*db_);
    EXPECT_EQ(repo.watchStamp(std::nullopt), QStringLiteral("anon"));
    c().executer(QStringLiteral(
        "INSERT INTO profiles(id, name, created_at) VALUES (1, 'A', 0);"
        "INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, watched, updated_at) "
        "VALUES (1, 'vod', 'v:1', 12, 100, 1, 1000), (1, 'vod', 'v:2', 30, 60, 0, 900);"
        "INSERT INTO favorites(profile_id, item_type, item_key, added_at) VALUES (1, 'vod', 'v:1', 5);"));
    // Several numbers can be followed from the rows: 2 entries, the latest at 1000, one watched,
    // positions 12 + 30 = 42 and durations 100 + 60 = 160. Sums let a change in an older row move
    // the stamp even when the latest date does not.
    EXPECT_EQ(repo.watchStamp(1), QStringLiteral("1.2.1000.1.0.42.0.160.0.1.5.0.3.0"));
    // A profile without any history gives zeros behind its own number, so it is not confused with
    // "anon", the answer for no profile.
    EXPECT_EQ(repo.watchStamp(2), QStringLiteral("2.0.0.0.0.0.0.0.0.0.0.0.0.0"));
}

TEST_F(RepoTest, ChunksParQuatreCents)
{
    std::vector<qint64> ids(1001);
    const auto tranches = Repo::chunks(ids);
    ASSERT_EQ(tranches.size(), 3u);
    // 1001 values are cut into 400, 400 and 201.
    EXPECT_EQ(tranches[0].size(), 400u);
    EXPECT_EQ(tranches[2].size(), 201u);
    // The slice points into the original vector at position 800: nothing is copied, so the vector
    // must outlive its slices and must not be resized meanwhile.
    EXPECT_EQ(tranches[2].data(), ids.data() + 800);
    // No values give no slice at all, so a loop over the slices runs no query with an empty list.
    EXPECT_TRUE(Repo::chunks(std::vector<qint64>{}).empty());
}

TEST_F(RepoTest, LectureLenteHorsDuFil)
{
    HorlogeFactice horloge;
    // Registers the function with the address of the fake clock, so a statement can appear to take
    // an exact time.
    sqlite3_create_function_v2(c().brut(), "patienter", 1, SQLITE_UTF8, &horloge, &patienter, nullptr, nullptr,
                               nullptr);
    Repo repo(*db_);
    {
        const Lieu lieu(QStringLiteral("torv-test"));
        // 249 ms is not logged and 250 is, so the limit is inclusive.
        repo.lire(QStringLiteral("SELECT patienter(249);"));
        repo.lire(QStringLiteral("SELECT patienter(250);"));
        // The statement is 126 characters long, beyond the 90 that the log keeps before the
        // ellipsis.
        const QString longue = QStringLiteral("SELECT patienter(300) AS ") + QString(100, QLatin1Char('x')) + u';';
        repo.lire(longue);
        EXPECT_EQ(journalDuTest(),
                  QStringList({QStringLiteral("LENT lecture 250ms : SELECT patienter(250); (isolat torv-test)"),
                               QStringLiteral("LENT lecture 300ms : ") + longue.left(90) + QStringLiteral("…")
                                   + QStringLiteral(" (isolat torv-test)")}));
    }
    // The interface thread's connection times its statements itself.
    const Lieu fil(QStringLiteral("fil"));
    repo.lire(QStringLiteral("SELECT patienter(400);"));
    // Still the two earlier lines: under the place "fil" even 400 ms adds nothing here.
    EXPECT_EQ(journalDuTest().size(), 2);
}

TEST_F(RepoTest, UneLectureCorrompueMarqueLaBaseSuspecte)
{
    // A table whose pages close the file, damaged once every connection is closed.
    c().executer(QStringLiteral("CREATE TABLE remplissage(x TEXT);"));
    {
        // 400 rows of 200 characters make about 80,000 bytes, enough to fill the last pages of the
        // file with this table alone.
        auto insertion = c().preparer(QStringLiteral("INSERT INTO remplissage VALUES (?);"));
        for (int i = 0; i < 400; ++i)
            insertion.executer({QString(200, QLatin1Char('a' + i % 26))});
    }
    // The file is altered with no connection open, so neither cached pages nor a later write can
    // hide the damage.
    db_.reset();
    {
        QFile f(chemin(QStringLiteral("torv.sqlite")));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Overwrites one page, the third from the end. The start of the file and the kv table stay
        // readable, which the flag needs.
        f.seek(f.size() - 3 * 4096);
        f.write(QByteArray(4096, '\xff'));
    }
    db_ = TorvDb::open(chemin());
    Repo repo(*db_);
    // Asking for the largest text forces a walk through all the rows, so the damaged page is
    // certain to be met.
    const auto erreur = echecDe<ErreurSql>([&] { repo.lire(QStringLiteral("SELECT COUNT(*), MAX(x) FROM remplissage;")); });
    ASSERT_TRUE(erreur);
    // 11 is SQLite's primary code for a corrupt database. The 1 expected further down is its
    // general error, here for a table that does not exist.
    EXPECT_EQ(erreur->codePrimaire(), 11);
    // The flag is written through the same connection, even though the read that raised it failed.
    EXPECT_EQ(kv(c(), QStringLiteral("base_suspecte")), QStringLiteral("1"));

    // Any other failure passes on without the flag.
    db_->supprimerKv(QStringLiteral("base_suspecte"));
    const auto autre = echecDe<ErreurSql>([&] { repo.lire(QStringLiteral("SELECT * FROM absente;")); });
    ASSERT_TRUE(autre);
    EXPECT_EQ(autre->codePrimaire(), 1);
    EXPECT_EQ(kv(c(), QStringLiteral("base_suspecte")), std::nullopt);
}

TEST_F(RepoTest, SuppressionDUneSourceEtComptesFiables)
{
    // Source 1: live only. Source 2: films, a hidden film category and a
    // hidden live category. Source 3: films and a hidden film category.
    for (qint64 id : {1, 2, 3})
        ajouterSource(c(), id);
    ajouterChaine(1);
    ajouterChaine(2);
    ajouterFilm(c(), {.groupKey = QStringLiteral("a"), .sourceId = 2});
    ajouterFilm(c(), {.groupKey = QStringLiteral("b"), .sourceId = 3});
    // Both hidden categories belong to source 2, so deleting that source is enough to make the
    // counts trustworthy again further down.
    masquerCategorie(c(), 2, QStringLiteral("vod"), QStringLiteral("9"));
    masquerCategorie(c(), 2, QStringLiteral("live"), QStringLiteral("4"));
    Repo repo(*db_);
    EXPECT_EQ(repo.catalogCounts(2), (ComptesDeSource{1, 0, 1}));
    // The hidden film category is what spoils the counts; a hidden live one alone does not, as the
    // end of the test shows.
    EXPECT_FALSE(repo.comptesFiables());

    repo.deleteSource(1);
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM live_channels WHERE source_id = 1;")), 0);
    // Only live channels: the works projection is not rebuilt.
    EXPECT_THAT(journalDuTest().join(u'\n').toStdString(), Not(HasSubstr("projection: refonte")));

    repo.deleteSource(2);
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM sources WHERE id = 2;")), 0);
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM vod WHERE source_id = 2;")), 0);
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM live_channels WHERE source_id = 2;")), 0);
    // Its hidden categories went with it, so the counts can be trusted again.
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM hidden_categories WHERE source_id = 2;")), 0);
    EXPECT_TRUE(repo.comptesFiables());
    EXPECT_THAT(journalDuTest().join(u'\n').toStdString(), HasSubstr("projection: refonte (source 2 supprimee) en "));
    // The cross tables behind the projection are rebuilt after it.
    EXPECT_EQ(journalDuTest().filter(QStringLiteral("croisements: ")).filter(QStringLiteral("(source 2 supprimee)")).size(),
              1);
    // The one work left is "b", from source 3. The projection holds works, so this shows that it
    // was rebuilt from the remaining films.
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM oeuvres_vod;")), 1);

    // Which hidden kinds, kids mode and French-only make the counts untrusted.
    masquerCategorie(c(), 3, QStringLiteral("live"), QStringLiteral("1"));
    EXPECT_TRUE(repo.comptesFiables());
    masquerCategorie(c(), 3, QStringLiteral("series"), QStringLiteral("1"));
    EXPECT_FALSE(repo.comptesFiables());
    // Each cause is undone before the next is tried, so a false answer can come only from the one
    // under test.
    montrerCategorie(c(), 3, QStringLiteral("series"), QStringLiteral("1"));
    repo.poserKidsMode(true);
    EXPECT_FALSE(repo.comptesFiables());
    repo.poserKidsMode(false);
    repo.poserFrenchOnly(true);
    EXPECT_FALSE(repo.comptesFiables());
}

// The learned labels belong to the titles they were learned from: deleting a
// source keeps only those the remaining titles give (and asks the next start
// to clean those titles again with them); deleting the last one forgets them.
TEST_F(RepoTest, LesEtiquettesApprisesSuiventLesTitresQuiRestent)
{
    ajouterSource(c(), 1);
    ajouterSource(c(), 2);
    // Thirty titles per source, such as "|ZQ| Un film 0" in source 1 and "|XW| Un film 0" in
    // source 2. Each label thus depends on a single source.
    for (int i = 0; i < 30; ++i)
        for (const auto &[source, marque] : {std::pair{1, "ZQ"}, std::pair{2, "XW"}})
            c().executer(QStringLiteral("INSERT INTO vod(source_id, stream_id, name, clean_name, group_key) "
                                        "VALUES (?, ?, ?, 'f', 'f');"),
                         {source, QString::number(source * 100 + i),
                          QStringLiteral("|%1| Un film %2").arg(QLatin1String(marque)).arg(i)});
    // Stands for the result of an earlier learning: both labels stored, and a version saying that
    // the titles were cleaned with them.
    c().executer(QStringLiteral("INSERT INTO kv(key, value) VALUES ('naming_labels', 'ZQ,XW'), "
                                "('naming_version', '9');"));
    Repo repo(*db_);

    repo.deleteSource(1);
    EXPECT_EQ(kv(c(), QStringLiteral("naming_labels")), QStringLiteral("XW"));
    // Removing the version is how the next start is asked to clean the titles again.
    EXPECT_EQ(kv(c(), QStringLiteral("naming_version")), std::nullopt);
    EXPECT_THAT(journalDuTest(), Contains(QStringLiteral("etiquettes: source 1 supprimee - 1 etiquette(s) gardee(s) "
                                                         "sur 2, re-nettoyage complet demande au prochain demarrage")));

    // Nothing changes when the remaining titles give the stored list.
    c().executer(QStringLiteral("INSERT INTO kv(key, value) VALUES ('naming_version', '9');"));
    ajouterSource(c(), 3);
    // Source 3 brings a live channel and no film title, so its deletion cannot change what the
    // titles teach: labels and version must both stay.
    ajouterChaine(3);
    repo.deleteSource(3);
    EXPECT_EQ(kv(c(), QStringLiteral("naming_labels")), QStringLiteral("XW"));
    EXPECT_EQ(kv(c(), QStringLiteral("naming_version")), QStringLiteral("9"));

    repo.deleteSource(2);
    // With no title left the row itself goes, and is not kept with an empty text.
    EXPECT_EQ(kv(c(), QStringLiteral("naming_labels")), std::nullopt);
}

// Progress saved under a deleted source is copied to the same work on a remaining source. Works
// are matched by group, and episodes by season and number too, since stream identifiers differ
// from one source to the other.
TEST_F(RepoTest, LeVisionnageDUneSourceSupprimeeContinueDansLesAutres)
{
    ajouterSource(c(), 1);
    ajouterSource(c(), 2);
    c().executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (1, 'Lea', 0);"));
    const qint64 lupinA = ajouterSerie(c(), {.groupKey = QStringLiteral("lupin"), .sourceId = 1});
    const qint64 lupinB = ajouterSerie(c(), {.groupKey = QStringLiteral("lupin"), .sourceId = 2});
    const qint64 dark = ajouterSerie(c(), {.groupKey = QStringLiteral("dark"), .sourceId = 1});
    const auto episode = [&](qint64 source, qint64 serie, int saison, int numero, const char *flux) {
        c().executer(QStringLiteral("INSERT INTO episodes(source_id, series_pk, season, episode, stream_id) "
                                    "VALUES (?, ?, ?, ?, ?);"),
                     {source, serie, qint64(saison), qint64(numero), QString::fromLatin1(flux)});
    };
    episode(1, lupinA, 1, 1, "a1");
    episode(1, lupinA, 1, 2, "a2");
    // Season 2, episode 3 is "a3" here and "b3" in the other source: that pair of numbers is the
    // only link between them.
    episode(1, lupinA, 2, 3, "a3");
    episode(2, lupinB, 1, 1, "b1");
    episode(2, lupinB, 1, 2, "b2");
    episode(2, lupinB, 2, 3, "b3");
    episode(1, dark, 1, 1, "d1");
    c().executer(QStringLiteral("UPDATE series SET episodes_loaded_at = 1;"));
    const qint64 incA = ajouterFilm(c(), {.groupKey = QStringLiteral("inception 2010"), .sourceId = 1});
    const qint64 incB = ajouterFilm(c(), {.groupKey = QStringLiteral("inception 2010"), .sourceId = 2});
    const qint64 solo = ajouterFilm(c(), {.groupKey = QStringLiteral("solo"), .sourceId = 1});
    // Writes one viewing entry of profile 1 with a fixed length of 2400. An absent group is stored
    // as NULL, as the film entries below do.
    const auto vu = [&](const QString &type, const QString &cle, qint64 position, qint64 watched, qint64 quand,
                        const std::optional<QString> &groupe) {
        c().executer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, watched, "
                                    "updated_at, series_group) VALUES (1, ?, ?, ?, 2400, ?, ?, ?);"),
                     {type, cle, position, watched, quand, groupe});
    };
    const QString lupin = QStringLiteral("lupin");
    vu(QStringLiteral("episode"), QStringLiteral("e:a3"), 600, 0, 1000, lupin);
    vu(QStringLiteral("episode"), QStringLiteral("e:a1"), 2400, 1, 900, lupin);
    // Older than the entry for the same episode on source 2, 100 against 5000, so it must not
    // overwrite it.
    vu(QStringLiteral("episode"), QStringLiteral("e:a2"), 500, 0, 100, lupin);
    // Watched since on the other source: the older progress leaves it alone.
    vu(QStringLiteral("episode"), QStringLiteral("e:b2"), 2400, 1, 5000, lupin);
    vu(QStringLiteral("episode"), QStringLiteral("e:d1"), 300, 0, 950, QStringLiteral("dark"));
    vu(QStringLiteral("vod"), QStringLiteral("v:f%1").arg(incA), 1200, 0, 800, std::nullopt);
    vu(QStringLiteral("vod"), QStringLiteral("v:f%1").arg(solo), 100, 0, 700, std::nullopt);

    Repo repo(*db_);
    repo.deleteSource(1);

    const auto ligne = [&](const QString &cle) {
        return lignesDe(c(), QStringLiteral("(SELECT item_key, position_s, watched, updated_at, series_group FROM watch "
                                            "WHERE item_key = '")
                                 + cle + QStringLiteral("')"),
                        QStringLiteral("item_key"));
    };
    // The copy keeps the position and the watched flag but is dated one unit later, 1000 becoming
    // 1001. It therefore ranks ahead of the original, which stays in the table.
    EXPECT_EQ(ligne(QStringLiteral("e:b3")), QStringList{QStringLiteral("e:b3|600|0|1001|lupin")});
    EXPECT_EQ(ligne(QStringLiteral("e:b1")), QStringList{QStringLiteral("e:b1|2400|1|901|lupin")});
    EXPECT_EQ(ligne(QStringLiteral("e:b2")), QStringList{QStringLiteral("e:b2|2400|1|5000|lupin")});
    EXPECT_EQ(ligne(QStringLiteral("v:f%1").arg(incB)), QStringList{QStringLiteral("v:f%1|1200|0|801|NULL").arg(incB)});
    // The deleted source's own rows stay; the one with nowhere to go loses its anchor.
    EXPECT_EQ(ligne(QStringLiteral("e:a3")), QStringList{QStringLiteral("e:a3|600|0|1000|lupin")});
    // "dark" exists on no other source, so its entry keeps its progress but its series group
    // becomes NULL.
    EXPECT_EQ(ligne(QStringLiteral("e:d1")), QStringList{QStringLiteral("e:d1|300|0|950|NULL")});
    // Seven entries were written and three copied: "b3", "b1" and the second "inception 2010"
    // film.
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM watch;")), 10);

    // The resume rail resumes the same episode and film on the source that is left.
    const std::vector<ResumeEntry> reprises = repo.continueWatching(1);
    // One entry for the series and one for the film. "b2" is the most recent row of the series but
    // is already watched, so the rail offers the unfinished "b3" at 600.
    ASSERT_EQ(reprises.size(), 2u);
    ASSERT_TRUE(reprises[0].episode && reprises[0].series);
    EXPECT_EQ(reprises[0].episode->streamId, QStringLiteral("b3"));
    EXPECT_EQ(reprises[0].episode->season, 2);
    EXPECT_EQ(reprises[0].series->id, lupinB);
    EXPECT_EQ(reprises[0].entry.positionS, 600);
    ASSERT_TRUE(reprises[1].vod);
    EXPECT_EQ(reprises[1].vod->id, incB);
    EXPECT_EQ(reprises[1].entry.positionS, 1200);
}

TEST_F(RepoTest, SuppressionHorsDuFil)
{
    ajouterSource(c(), 1);
    ajouterSource(c(), 2);
    ajouterFilm(c(), {.groupKey = QStringLiteral("a"), .sourceId = 2});
    c().executer(QStringLiteral("INSERT INTO categories(source_id, kind, cat_id, name) VALUES (2, 'vod', '1', 'Films');"));
    Repo repo(*db_);

    // Without the database path nothing starts and nothing is deleted.
    const auto sansChemin = echecDe<ErreurEtat>([&] { attendreLaTache(repo.deleteSourceAsync(2)); });
    ASSERT_TRUE(sansChemin);
    EXPECT_EQ(sansChemin->message(), QStringLiteral("Repo.cheminBase n a pas ete pose : les travaux en isolat ne "
                                                    "peuvent pas ouvrir de connexion. Voir app/providers."));
    // The missing path is detected before any deletion, so both sources are still there.
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM sources;")), 2);

    // The path is given as a function, and the worker opens its own connection from it instead of
    // borrowing this one.
    repo.poserCheminBase([this] { return std::optional<QString>(chemin(QStringLiteral("torv.sqlite"))); });
    const int generation = repo.generation();
    // The result is the duration in milliseconds, used again below to rebuild the exact log line.
    const qint64 ms = attendreLaTache(repo.deleteSourceAsync(2));
    EXPECT_GE(ms, 0);
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM sources;")), 1);
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM vod;")), 0);
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM categories;")), 0);
    // The deletion counts as a single change of the catalogue for this repository, although the
    // rows were removed through another connection.
    EXPECT_EQ(repo.generation(), generation + 1);
    // The cross tables were rebuilt by the worker, before it answered.
    const QStringList lignes = journalDuTest();
    const qsizetype fin = lignes.indexOf(QStringLiteral("source 2 supprimee hors du fil en ") + QString::number(ms)
                                         + QStringLiteral("ms"));
    // Must stop the test: an index of -1 would make the cut below take the whole log and lose the
    // proof of order.
    ASSERT_GE(fin, 0) << lignes.join(u'\n').toStdString();
    const QStringList croisements =
        lignes.mid(0, fin).filter(QStringLiteral("croisements: ")).filter(QStringLiteral("(source 2 supprimee)"));
    EXPECT_EQ(croisements.size(), 1) << lignes.join(u'\n').toStdString();

    // A failure inside the worker reaches the caller.
    repo.poserCheminBase([this] { return std::optional<QString>(chemin(QStringLiteral("torv.sqlite/x/torv.sqlite"))); });
    // The path goes through the database file as if it were a directory, so it cannot be opened.
    // The exception crosses from the worker to the waiting caller, and source 1 is left in place.
    EXPECT_TRUE(echecDe<std::exception>([&] { attendreLaTache(repo.deleteSourceAsync(1)); }));
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM sources;")), 1);
}

} // namespace
