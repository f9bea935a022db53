// labels: db
// A series' episode list from the panel, on a real catalogue file: the lenient
// reading of the answer, the write by differences that keeps the ids of kept
// episodes, the refusals that serve the stored list, and a write lock held by
// another connection.
#include "core/db.h"
#include "core/sql.h"
#include "core/horloge.h"
#include "data/demandes/demandes_fiches.h"
#include "data/episodes_stables.h"
#include "data/repo/repo.h"
#include "support/oeuvres_de_test.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// Anything but a top-level object comes out as an empty object, so the cases about an array or a
// bare string build their QJsonValue directly.
QJsonValue json(const char *texte) { return QJsonDocument::fromJson(QByteArray(texte)).object(); }

// The season, episode and stream of each row, for comparisons.
QStringList resume(const std::vector<LigneDEpisode> &lignes)
{
    // Positions 2, 3 and 5 of a row hold the season, the episode number and the stream.
    QStringList out;
    for (const LigneDEpisode &l : lignes)
        out << QStringLiteral("%1x%2 %3").arg(l[2].entier()).arg(l[3].entier()).arg(l[5].texte());
    return out;
}

TEST(AnalyseEpisodes, LectureIndulgente)
{
    // avecEpisodes tells an answer that has the "episodes" key from one that lacks it. The
    // difference matters later, when an empty list may be stored but an absent one is refused.
    struct Cas {
        const char *nom;
        const char *reponse;
        QStringList lignes;
        bool avecEpisodes;
    };
    // Numbers may come as text or as reals, and reals are truncated: 3.9 gives episode 3. An
    // unreadable or absent season becomes 1 here, an absent episode number 0. An entry is dropped
    // if its id is missing, empty, null or the text "null", while " 7 " is trimmed. Values that
    // are not lists of episodes are passed over, so a flat list yields no rows, yet still counts
    // as having episodes. Even a null under the key does.
    const Cas cas[] = {
        {"saison en texte", R"({"episodes": {"1": [{"id": "7", "season": "2", "episode_num": "3"}]}})", {"2x3 7"}, true},
        {"saison reelle", R"({"episodes": {"1": [{"id": 7, "season": 2.0, "episode_num": 3.9}]}})", {"2x3 7"}, true},
        {"saison entiere", R"({"episodes": {"1": [{"id": "7", "season": 2}]}})", {"2x0 7"}, true},
        {"saison illisible", R"({"episodes": {"1": [{"id": "7", "season": "x", "episode_num": "y"}]}})", {"1x0 7"},
         true},
        {"sans saison", R"({"episodes": {"1": [{"id": " 7 "}]}})", {"1x0 7"}, true},
        {"id null ou vide",
         R"({"episodes": {"1": [{"id": "null"}, {"id": ""}, {"season": 1}, {"id": null}, {"id": "8"}]}})", {"1x0 8"},
         true},
        {"liste de listes", R"({"episodes": [[{"id": "1", "season": 1}], "x", [{"id": "2", "season": 2}, 5]]})",
         {"1x0 1", "2x0 2"}, true},
        {"objet a saisons", R"({"episodes": {"1": [{"id": "1", "season": 1}], "2": {"id": "9"}, "3": [{"id": "2", "season": 2}]}})",
         {"1x0 1", "2x0 2"}, true},
        {"liste plate", R"({"episodes": [{"id": "1"}, {"id": "2"}]})", {}, true},
        {"episodes vide", R"({"episodes": {}})", {}, true},
        {"episodes null", R"({"episodes": null})", {}, true},
        {"sans episodes", R"({"info": {"plot": "x"}})", {}, false},
    };
    for (const Cas &c : cas) {
        // The 4 is the series id and the 1 the source id, both copied into each row.
        const AnalyseEpisodes a = analyserEpisodes(json(c.reponse), 4, 1);
        EXPECT_EQ(resume(a.lignes), c.lignes) << c.nom;
        EXPECT_EQ(a.avecEpisodes, c.avecEpisodes) << c.nom;
    }
    // An array or a string at the top level has no key to look up and is read as an answer without
    // episodes.
    EXPECT_FALSE(analyserEpisodes(QJsonArray{1, 2}, 4, 1).avecEpisodes);
    EXPECT_FALSE(analyserEpisodes(QJsonValue(QStringLiteral("episodes")), 4, 1).avecEpisodes);
}

TEST(AnalyseEpisodes, ValeursDUnEpisodeEtDeLaSerie)
{
    // The first episode has each field filled, several in an awkward form; the second has almost
    // nothing, its info being a list instead of an object.
    const AnalyseEpisodes a = analyserEpisodes(
        json(R"({"info": {"plot": "  Une serie ", "backdrop_path": ["http://f/1.jpg", "http://f/2.jpg"]},
                 "episodes": {"1": [{"id": "55", "season": 1, "episode_num": 2, "title": " Pilote ",
                   "container_extension": "mkv", "added": "1740503721",
                   "info": {"plot": "null", "movie_image": "http://i/e.jpg", "duration_secs": "2214"}},
                   {"id": "56", "info": [1, 2], "title": ""}]}})"),
        4, 3);
    ASSERT_EQ(a.lignes.size(), 2u);
    // The order of a row: source, series, season, episode, title, stream, container, plot, image,
    // duration, date added. The call passes series 4 then source 3, and the row starts with the
    // source. Text is trimmed, the word "null" becomes NULL, and the duration and date arrive as
    // text but are stored as numbers.
    const LigneDEpisode attendue{ValeurSql(3), ValeurSql(4), ValeurSql(1), ValeurSql(2), ValeurSql("Pilote"),
                                 ValeurSql("55"), ValeurSql("mkv"), ValeurSql(), ValeurSql("http://i/e.jpg"),
                                 ValeurSql(2214), ValeurSql(qint64(1740503721))};
    EXPECT_EQ(a.lignes[0], attendue);
    // An empty title and absent fields become NULL rather than empty text. Season and episode
    // number are the exceptions, with 1 and 0.
    const LigneDEpisode sansRien{ValeurSql(3), ValeurSql(4), ValeurSql(1), ValeurSql(0), ValeurSql(), ValeurSql("56"),
                                 ValeurSql(),  ValeurSql(),  ValeurSql(),  ValeurSql(),  ValeurSql()};
    EXPECT_EQ(a.lignes[1], sansRien);
    EXPECT_EQ(a.plot, QStringLiteral("Une serie"));
    // The panel sends a list of images; the first one is kept, and an empty list gives none.
    EXPECT_EQ(a.backdrop, QStringLiteral("http://f/1.jpg"));

    EXPECT_EQ(analyserEpisodes(json(R"({"info": {"backdrop_path": []}, "episodes": {}})"), 4, 3).backdrop, std::nullopt);
}

TEST(AnalyseEpisodes, ReponseReelleDUnPanneau)
{
    QFile f(donneeDeTest(QStringLiteral("xtream/ektotv-xtream-api_raw_show_get_series_info.json")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject reponse = QJsonDocument::fromJson(f.readAll()).object();
    // Episodes are counted here straight from the JSON, apart from the code under test, to compare
    // with the number of rows it makes.
    int objets = 0;
    for (const QJsonValue &saison : reponse.value(u"episodes").toObject())
        for (const QJsonValue &e : saison.toArray())
            objets += e.isObject() ? 1 : 0;
    // toObject() and toArray() give empty values on an unexpected shape, so without this check a
    // wrong data file would compare zero with zero and pass.
    ASSERT_GT(objets, 0);

    const AnalyseEpisodes a = analyserEpisodes(reponse, 4, 1);
    ASSERT_EQ(qsizetype(a.lignes.size()), objets);
    EXPECT_EQ(a.lignes[0][5], ValeurSql("935666"));
    EXPECT_EQ(a.lignes[0][3], ValeurSql(1));
    EXPECT_EQ(a.lignes[0][9], ValeurSql(2214));
    EXPECT_EQ(a.lignes[0][10], ValeurSql(qint64(1740503721)));
    EXPECT_TRUE(a.plot.has_value());
    EXPECT_EQ(a.backdrop, QStringLiteral("https://example-iptv.com/images/small-town-backdrop.jpg"));
}

// Each test starts from one source, one profile and one series without episodes. serie_ is the
// description handed to the repository and must agree with the stored row: its id comes from the
// insert, its group key is the one that viewing rows are attached to.
class EcritureDEpisodes : public AvecCatalogue {
protected:
    void SetUp() override
    {
        AvecCatalogue::SetUp();
        ajouterSource(c(), 1);
        // The viewing rows inserted by the tests below refer to profile 1.
        c().executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (1, 'Moi', 0);"));
        serie_.id = ajouterSerie(c(), {.groupKey = QStringLiteral("small town"), .cleanName = QStringLiteral("Small Town")});
        serie_.sourceId = 1;
        // This identifier is also what the journal lines checked below quote.
        serie_.seriesId = QStringLiteral("s%1").arg(serie_.id);
        serie_.cleanName = QStringLiteral("Small Town");
        serie_.groupKey = QStringLiteral("small town");
    }

    // An answer of one season with these streams, titled "T<stream>".
    static QJsonObject reponse(const QList<int> &flux, const QHash<int, QString> &titres = {})
    {
        // The episode number is the stream modulo 100, so 101 is episode 1 and a stream listed
        // twice gives two identical entries. Changing a title through titres changes that one
        // field and nothing else.
        QJsonArray saison;
        for (int f : flux)
            saison.append(QJsonObject{{"id", QString::number(f)},
                                      {"season", 1},
                                      {"episode_num", f % 100},
                                      {"title", titres.value(f, QStringLiteral("T%1").arg(f))},
                                      {"container_extension", "mp4"},
                                      {"info", QJsonObject{{"duration_secs", 1500}}}});
        return QJsonObject{{"episodes", QJsonObject{{"1", saison}}}, {"info", QJsonObject{{"plot", "Resume"}}}};
    }
    // id|stream|title of each stored episode, by id.
    QStringList stockes()
    {
        // Ordered by id, so an episode keeps its place between two readings as long as its id is
        // kept. A NULL title shows as empty text.
        QStringList out;
        for (const LigneSql &l : c().lire(QStringLiteral("SELECT id, stream_id, title FROM episodes ORDER BY id;")))
            out << QStringLiteral("%1|%2|%3").arg(l[0].entier()).arg(l[1].texte(), l[2].texteOuRien().value_or(""));
        return out;
    }
    std::optional<qint64> chargeeA()
    {
        // Nothing means that the date is NULL; the series row itself must exist, since the result
        // is dereferenced.
        return c().valeur(QStringLiteral("SELECT episodes_loaded_at FROM series WHERE id = ?;"), {serie_.id})
            ->entierOuRien();
    }

    SeriesItem serie_;
};

TEST_F(EcritureDEpisodes, DifferencesAIdsStables)
{
    Repo repo(*db_);
    // The 300 is the longest wait for the write lock, in milliseconds. The last argument says
    // whether the answer was unreadable.
    EpisodesRecus r = repo.ecrireEpisodesRecus(serie_, reponse({101, 102, 103, 104}), 300, false);
    EXPECT_FALSE(r.panelMuet);
    EXPECT_EQ(r.raison, std::nullopt);
    ASSERT_EQ(r.episodes.size(), 4u);
    // Kept as the reference for ids: the later comparisons are on whole "id|stream|title" texts,
    // so a row deleted and inserted again would show.
    const QStringList premiers = stockes();
    ASSERT_TRUE(chargeeA());
    EXPECT_EQ(c().valeur(QStringLiteral("SELECT plot FROM series WHERE id = ?;"), {serie_.id})->texte(), "Resume");

    // The same answer: every id kept, nothing but the load date written.
    c().executer(QStringLiteral("UPDATE series SET episodes_loaded_at = 1 WHERE id = ?;"), {serie_.id});
    // SQLite counts the changed rows per connection, since it was opened. Comparing two readings
    // shows what the calls between them really wrote.
    const qint64 total = nombre(QStringLiteral("SELECT total_changes();"));
    const EcritureEpisodes pareil =
        repo.enregistrerEpisodes(serie_, analyserEpisodes(reponse({101, 102, 103, 104}), serie_.id, 1).lignes);
    // The first number is the unchanged episodes; the three zeros say that nothing was added,
    // changed or deleted.
    EXPECT_EQ(pareil, (EcritureEpisodes{4, 0, 0, 0}));
    r = repo.ecrireEpisodesRecus(serie_, reponse({101, 102, 103, 104}), std::nullopt, false);
    EXPECT_EQ(stockes(), premiers);
    EXPECT_GT(*chargeeA(), 1);
    // Two writes of the same answer lie between the readings, and together they change one row:
    // the first leaves everything as it is, the second dates the series.
    EXPECT_EQ(nombre(QStringLiteral("SELECT total_changes();")) - total, 1) << "only the series row";

    // A changed title in place, a new episode, a dropped one (3 of 4 held is plausible).
    const auto p = ecritureEpisodesPreparee(
        c(), serie_.groupKey, analyserEpisodes(reponse({101, 103, 105}, {{103, "Autre"}}), serie_.id, 1).lignes,
        serie_.id);
    EXPECT_EQ(p.inchanges, 1);
    EXPECT_EQ(p.ajouts.size(), 1u);
    EXPECT_EQ(p.suppressions.size(), 2u);
    ASSERT_EQ(p.modifications.size(), 1u);
    // The third stored line is stream 103, and the id is its first field.
    const qint64 id103 = premiers[2].section(u'|', 0, 0).toLongLong();
    EXPECT_EQ(p.modifications[0].first, id103);
    // The four ids follow one another, from id103 - 2 to id103 + 1, which sums to 4 * id103 - 2.
    // With ids 1 to 4, id103 is 3 and the sum 12 - 2 = 10.
    EXPECT_EQ(p.etat, std::make_tuple(qint64(4), id103 + 1, 4 * id103 - 2)) << "count, largest id, sum of ids";

    // Nothing was applied above, so this still starts from the four first episodes. This time 104
    // is kept and just 102 goes.
    r = repo.ecrireEpisodesRecus(serie_, reponse({101, 103, 104, 105}, {{103, "Autre"}}), 300, false);
    EXPECT_FALSE(r.panelMuet);
    // 103 has its new title under its old id, and 104 keeps its whole line even though a row
    // before it was deleted.
    QStringList attendus{premiers[0], QStringLiteral("%1|103|Autre").arg(id103), premiers[3]};
    const QStringList apres = stockes();
    ASSERT_EQ(apres.size(), 4);
    EXPECT_EQ(apres.mid(0, 3), attendus);
    // The id of the new episode is left open; sorting by id puts it last.
    EXPECT_TRUE(apres[3].endsWith(QStringLiteral("|105|T105"))) << apres[3].toStdString();
}

// The user deletes the source while its episodes are fetched: the write
// made ready before finds its series gone, writes nothing and raises no
// foreign-key failure, whichever way it is applied.
TEST_F(EcritureDEpisodes, UneSerieSupprimeePendantLaSondeNEcritRien)
{
    const auto lignes = analyserEpisodes(reponse({101, 102}), serie_.id, 1).lignes;
    // Prepared while the series still exists, so it holds two additions that refer to it.
    const EcriturePreparee p = ecritureEpisodesPreparee(c(), serie_.groupKey, lignes, serie_.id);
    ASSERT_EQ(p.ajouts.size(), 2u);
    // The deletion falls between preparing and applying, the moment at which the prepared write no
    // longer fits the base.
    Repo(*db_).deleteSource(1);
    EcritureEpisodes e;
    // First way: the write prepared earlier is applied as it stands.
    EXPECT_NO_THROW(e = ecrireEpisodesSousVerrou(*db_, p, {}));
    EXPECT_EQ(e, (EcritureEpisodes{0, 0, 0, 0}));
    // Second way: the same rows go through the call that prepares and applies by itself, after the
    // series is gone.
    EXPECT_NO_THROW(e = enregistrerEpisodesStables(*db_, serie_.groupKey, lignes, serie_.id));
    EXPECT_EQ(e, (EcritureEpisodes{0, 0, 0, 0}));
    EXPECT_TRUE(stockes().isEmpty());
    // One line in the journal for each of the two ways.
    EXPECT_EQ(journalDuTest().filter(QStringLiteral("supprimee pendant la sonde")).size(), 2);
}

TEST_F(EcritureDEpisodes, DoublonsDuPanneauEtReponseVide)
{
    Repo repo(*db_);
    // An empty season map with nothing stored is permitted and dated.
    EpisodesRecus r = repo.ecrireEpisodesRecus(serie_, json(R"({"episodes": {}})"), 300, false);
    EXPECT_TRUE(r.episodes.empty());
    EXPECT_FALSE(r.panelMuet);
    EXPECT_EQ(r.raison, std::nullopt);
    EXPECT_TRUE(chargeeA());

    // A stream listed twice takes two rows; next time each stored row is matched once.
    repo.ecrireEpisodesRecus(serie_, reponse({201, 201, 202}), 300, false);
    // Three rows for two streams, since 201 was listed twice.
    const QStringList premiers = stockes();
    ASSERT_EQ(premiers.size(), 3);
    const auto p = ecritureEpisodesPreparee(
        c(), serie_.groupKey, analyserEpisodes(reponse({201, 201, 202}), serie_.id, 1).lignes, serie_.id);
    // Each received 201 must take a different stored row. If both were matched to the same one,
    // the other would be left over and show up as a deletion.
    EXPECT_EQ(p.inchanges, 3);
    EXPECT_TRUE(p.ajouts.empty() && p.suppressions.empty() && p.modifications.empty());
}

TEST_F(EcritureDEpisodes, ProgressionRattacheeALaSerie)
{
    // Three viewing rows, keyed by "e:" and the stream: 301 is in the answer and has no group yet,
    // 999 is not in the answer, and 302 already belongs to another group. The first alone may be
    // changed.
    c().executer(QStringLiteral(
        "INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, updated_at, series_group) VALUES "
        "(1, 'episode', 'e:301', 100, 1500, 0, NULL), (1, 'episode', 'e:999', 100, 1500, 0, NULL), "
        "(1, 'episode', 'e:302', 10, 1500, 0, 'autre groupe');"));
    // A non-zero date, so that the return to 0 below can be seen.
    c().executer(QStringLiteral("INSERT INTO kv(key, value) VALUES ('sync_full_ts', '1700000000');"));
    Repo repo(*db_);
    repo.ecrireEpisodesRecus(serie_, reponse({301, 302}), 300, false);
    EXPECT_EQ(c().valeur(QStringLiteral("SELECT series_group FROM watch WHERE item_key = 'e:301';"))->texte(),
              QStringLiteral("small town"));
    EXPECT_TRUE(c().valeur(QStringLiteral("SELECT series_group FROM watch WHERE item_key = 'e:999';"))->estNul());
    EXPECT_EQ(c().valeur(QStringLiteral("SELECT series_group FROM watch WHERE item_key = 'e:302';"))->texte(),
              QStringLiteral("autre groupe"));
    // Attaching a viewing row to its series puts this key back to 0.
    EXPECT_EQ(kv(c(), QStringLiteral("sync_full_ts")), QStringLiteral("0"));

    // Nothing left to attach: the key is not touched.
    c().executer(QStringLiteral("UPDATE kv SET value = '1700000000' WHERE key = 'sync_full_ts';"));
    // 301 now has its group, so the same answer attaches nothing and the date just put back must
    // stay.
    repo.ecrireEpisodesRecus(serie_, reponse({301, 302}), 300, false);
    EXPECT_EQ(kv(c(), QStringLiteral("sync_full_ts")), QStringLiteral("1700000000"));
}

TEST_F(EcritureDEpisodes, ReponsesRefuseesServentLaBase)
{
    Repo repo(*db_);
    // Ten stored episodes, 401 to 410, against which the four received below look like a cut
    // answer.
    QList<int> dix;
    for (int i = 1; i <= 10; ++i)
        dix << 400 + i;
    repo.ecrireEpisodesRecus(serie_, reponse(dix), 300, false);
    // The first write set the load date. It is cleared so that a refusal that wrongly dated the
    // series would be seen.
    c().executer(QStringLiteral("UPDATE series SET episodes_loaded_at = NULL WHERE id = ?;"), {serie_.id});
    const QStringList avant = stockes();

    // raison is compared whole, while ligne is a piece of text looked for in the journal.
    struct Cas {
        const char *nom;
        QJsonValue reponse;
        bool illisible;
        QString raison;
        QString ligne;
    };
    // The third case carries all ten episodes and is refused purely for its unreadable flag, so
    // the journal still counts 10 received. The last brings 4 for 10 stored and is refused as cut,
    // where the earlier test had 4 received for 4 stored, one of them replaced, and went through.
    const Cas cas[] = {
        {"sans episodes", json(R"({"info": {}})"), false, QStringLiteral("reponse sans episodes"),
         QStringLiteral("loadEpisodes: \"Small Town\" (series_id %1) - 0 episodes recus pour 10 en base, rien efface, "
                        "pas de date de chargement posee")
             .arg(serie_.seriesId)},
        {"pas un objet", QJsonArray{}, false, QStringLiteral("reponse sans episodes"),
         QStringLiteral("0 episodes recus pour 10 en base")},
        {"illisible", reponse(dix), true, QStringLiteral("reponse sans episodes"),
         QStringLiteral("10 episodes recus pour 10 en base")},
        {"amputee", reponse({401, 402, 403, 404}), false, QStringLiteral("reponse amputee (4 episodes pour 10)"),
         QStringLiteral("4 episodes recus pour 10 en base, rien efface")},
    };
    for (const Cas &k : cas) {
        // No memory of an earlier short answer: each is a first refusal.
        c().executer(QStringLiteral("DELETE FROM kv WHERE key LIKE 'garde_effacement:%';"));
        const EpisodesRecus r = repo.ecrireEpisodesRecus(serie_, k.reponse, 300, k.illisible);
        EXPECT_TRUE(r.panelMuet) << k.nom;
        EXPECT_EQ(r.raison, k.raison) << k.nom;
        // What is returned is the stored list, not the few episodes received.
        EXPECT_EQ(r.episodes.size(), 10u) << k.nom;
        EXPECT_EQ(stockes(), avant) << k.nom;
        // With no load date the stored list is not taken for freshly loaded.
        EXPECT_EQ(chargeeA(), std::nullopt) << k.nom;
        EXPECT_TRUE(journalContient(k.ligne)) << k.nom;
    }
}

TEST_F(EcritureDEpisodes, BaseTenueParUnAutreEcrivain)
{
    Repo repo(*db_);
    repo.ecrireEpisodesRecus(serie_, reponse({501, 502}), 300, false);
    const QStringList avant = stockes();

    auto autre = ConnexionSqlite::ouvrir(fichier(), ConnexionSqlite::Mode::Existant);
    reglerConnexion(*autre);
    // IMMEDIATE takes the write lock straight away instead of at the first write. Other
    // connections can still read, which is what allows the stored list to be served.
    autre->executer(QStringLiteral("BEGIN IMMEDIATE;"));
    autre->executer(QStringLiteral("UPDATE sources SET name = name;"));

    QElapsedTimer chrono;
    chrono.start();
    // The lock is held by this same thread and released after the call returns, so the call cannot
    // get it by waiting and has to give up.
    const EpisodesRecus r = repo.ecrireEpisodesRecus(serie_, reponse({501, 502, 503}), 300, false);
    const qint64 ms = chrono.elapsed();
    autre->executer(QStringLiteral("ROLLBACK;"));

    // The wait asked for is 300 ms; the lower bound leaves 50 ms of slack. It shows that the call
    // did wait instead of failing at once.
    EXPECT_GE(ms, 250);
    EXPECT_TRUE(r.panelMuet);
    EXPECT_EQ(r.raison, QStringLiteral("base tenue par un autre ecrivain"));
    EXPECT_EQ(r.episodes.size(), 2u);
    EXPECT_EQ(stockes(), avant);
    // No transaction may stay open on the connection after giving up, or the next write would
    // start inside it.
    EXPECT_TRUE(c().autocommit());
    // The shorter wait is set for this one call on a connection that others use too, so the usual
    // 5,000 ms must be back afterwards.
    EXPECT_EQ(attenteDeVerrou(c()), 5000);
    EXPECT_TRUE(journalContient(QStringLiteral("episodes: « Small Town » (series_id %1) - base tenue au-dela de 300 ms, "
                                               "liste de la base servie, rien ecrit")
                                    .arg(serie_.seriesId)));

    // Another failure passes on, and the wait is put back all the same.
    c().executer(QStringLiteral("CREATE TEMP TRIGGER refus BEFORE INSERT ON episodes BEGIN SELECT RAISE(ABORT, 'non'); "
                                "END;"));
    // 504 is the one stream not yet stored, so it causes the insert that the trigger aborts. This
    // is not a lock failure, so it must reach the caller instead of being answered with the stored
    // list.
    EXPECT_THROW(repo.ecrireEpisodesRecus(serie_, reponse({501, 502, 504}), 120, false), ErreurSql);
    EXPECT_TRUE(c().autocommit());
    EXPECT_EQ(attenteDeVerrou(c()), 5000);
    // 502 and 501 are untouched: the failed write was rolled back as a whole.
    EXPECT_EQ(stockes(), avant);
}

// The request writes `watch` on the worker's own tables even while the
// interface has viewing writes pending (the shadow copies would lose it).
TEST_F(EcritureDEpisodes, DemandeHorsDuCarnet)
{
    // A viewing row already in the real table, without a group, for a stream that the answer below
    // contains.
    c().executer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, "
                                "updated_at) VALUES (1, 'episode', 'e:601', 100, 1500, 0);"));
    EnvironnementDeFond env(*db_);
    ContexteDeFond contexte;
    contexte.seance = db_->seance();
    // A viewing write for stream 602 that is still pending, not yet in the table. Marked as
    // viewing, it is the kind that would bring in the shadow copies.
    GesteDiffere geste;
    geste.cle = QStringLiteral("watch:1:e:602");
    geste.numero = 1;
    geste.visionnage = true;
    geste.ecritures.push_back(EcritureSql{
        QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, updated_at) "
                       "VALUES (1, 'episode', 'e:602', 50, 1500, 0);"),
        {}});
    contexte.enAttente.push_back(geste);

    // The answer holds both streams, so 602 would be attached as well if its pending row had been
    // written.
    DemandeEcrireEpisodes demande{.serie = serie_, .recu = reponse({601, 602}), .attenteMs = 300};
    const EpisodesRecus r = executerSousLeCarnet(demande, env, contexte);
    EXPECT_FALSE(r.panelMuet);
    // Read through c(), outside the request: the group reached the real table, not a copy that
    // goes away with the request.
    EXPECT_EQ(c().valeur(QStringLiteral("SELECT series_group FROM watch WHERE item_key = 'e:601';"))->texte(),
              QStringLiteral("small town"));
    EXPECT_EQ(kv(c(), QStringLiteral("sync_full_ts")), QStringLiteral("0"));
    EXPECT_EQ(nombre(QStringLiteral("SELECT COUNT(*) FROM watch WHERE item_key = 'e:602';")), 0)
        << "the pending write stays the interface's";
}

} // namespace
