// labels: db
// The launch-time disk warm-up on a real catalogue file, on its real one-shot worker.
#include "core/db.h"
#include "core/sql.h"
#include "data/chargement/prechauffage_disque.h"
#include "support/boucle_evenements.h"
#include "support/journal_de_test.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace quelso;
namespace {

// Seeds a catalogue file through its own connection, then checks the warm-up two ways: the direct
// read returns a row count, and the coroutine leaves that count, or a failure, in the log. The
// fixture starts the coroutine and turns the event loop until its flag is set, so the log checks
// must follow lancer. A separate table test covers cutting the directory out of a database path.
class PrechauffageDisque : public test::AvecJournal {
protected:
    bool lancer(const QString &chemin)
    {
        bool fini = false;
        // The path and the flag come in as parameters, not captures: a coroutine keeps its
        // parameters in its own frame, while captures would die with this temporary lambda.
        auto tache = [](QString c, bool &f) -> QCoro::Task<> {
            auto lecture = prechaufferDisque(std::move(c));
            co_await lecture;
            f = true;
        }(chemin, fini);
        return test::attendre([&] { return fini; }, 10000);
    }
};

TEST_F(PrechauffageDisque, CompteLesLignesLuesOuDitImpossible)
{
    {
        // The inner scope destroys this handle before the file is read by path below.
        auto db = TorvDb::open(chemin());
        Connexion &c = db->connexion();
        // The old programme still has an hour to run, so a count of 7 shows that a future stop
        // time alone does not bring it in.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        c.executer(QStringLiteral("INSERT INTO sources(name, kind, m3u_url, created_at) VALUES ('a', 'm3u', 'http://x', 0);"));
        c.executer(QStringLiteral("INSERT INTO sources(name, kind, m3u_url, created_at) VALUES ('b', 'm3u', 'http://y', 0);"));
        c.executer(QStringLiteral("INSERT INTO categories(source_id, kind, cat_id, name) VALUES (1, 'live', 'c', 'D');"));
        c.executer(QStringLiteral("INSERT INTO live_channels(source_id, stream_id, name, epg_id) VALUES (1, 's1', 'Un', 'e1');"));
        // One programme started exactly a day ago (not read), one running now (read).
        c.executer(QStringLiteral("INSERT INTO epg(source_id, channel_id, start_ts, stop_ts, title) VALUES "
                                  "(1, 'E1', ?, ?, 'vieux'), (1, 'e1', ?, ?, 'en cours');"),
                   {ValeurSql(now - 86'400), ValeurSql(now + 3600), ValeurSql(now - 60), ValeurSql(now + 3600)});
    }
    // 1 current programme + 2 sources x 2 + 1 channel + 1 category.
    EXPECT_EQ(lirePourPrechauffer(chemin(QStringLiteral("torv.sqlite"))), 7);
    ASSERT_TRUE(lancer(chemin(QStringLiteral("torv.sqlite"))));
    EXPECT_TRUE(journalContient(QStringLiteral("prechauffage disque: 7 lignes en ")));
    // The folder does not exist, yet the coroutine must still reach its end: an exception leaving
    // it would skip the flag.
    ASSERT_TRUE(lancer(chemin(QStringLiteral("absent/torv.sqlite"))));
    EXPECT_TRUE(journalContient(QStringLiteral("prechauffage disque: impossible (")));
}

TEST(DbPathDir, PartieAvantLeDernierSeparateur)
{
    // Both separators are cut whatever the platform, and a bare file name gives "." rather than an
    // empty folder.
    const struct {
        const char *chemin, *dossier;
    } cas[] = {{"C:\\a\\b\\torv.sqlite", "C:\\a\\b"}, {"/a/b/torv.sqlite", "/a/b"}, {"torv.sqlite", "."}};
    for (const auto &c : cas)
        EXPECT_EQ(dbPathDir(QString::fromLatin1(c.chemin)), QString::fromLatin1(c.dossier));
}

} // namespace
