// labels: db
// The player page's standalone rules: pairing clicks into a double click, the
// film duration written once into a real catalogue file, and the shortfall
// text of a switched version.
#include "core/db.h"
#include "data/models.h"
#include "features/player/regles_de_la_page.h"
#include "support/journal_de_test.h"

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

// Both limits are exclusive, and the distance is Euclidean. An offset of (60, 80) is exactly 100
// pixels and is refused, while (59, 79) is about 98.6 and passes, although its two sides add up to
// 138.
TEST(DoubleClicSouris, UnePaireSeFaitSous300MsEt100Pixels)
{
    struct Cas
    {
        qint64 ecartMs;
        QPointF decalage;
        bool paire;
    };
    const Cas cas[] = {
        {299, {99, 0}, true},  {299, {0, 99}, true},   {300, {0, 0}, false},
        {10, {100, 0}, false}, {10, {60, 80}, false}, {10, {59, 79}, true},
    };
    for (const Cas &c : cas) {
        // clic remembers the previous click, so each case needs its own object; a shared one could
        // pair a click with the case before.
        DoubleClicSouris souris;
        const qint64 t0 = 1'000'000;
        EXPECT_FALSE(souris.clic(t0, {200, 200}));
        EXPECT_EQ(souris.clic(t0 + c.ecartMs, QPointF(200, 200) + c.decalage), c.paire)
            << c.ecartMs << " ms " << c.decalage.x() << "," << c.decalage.y();
        if (!c.paire) {
            // The refused click starts a new pair.
            EXPECT_TRUE(souris.clic(t0 + c.ecartMs + 50, QPointF(200, 200) + c.decalage));
        } else {
            // A pair is forgotten once made: a third click starts over.
            EXPECT_FALSE(souris.clic(t0 + c.ecartMs + 10, QPointF(200, 200) + c.decalage));
        }
    }
}

// A value comes out only when the whole second differs from the last one given. 400,000 and
// 999,999 µs stay silent after 0, and 3,100,000 gives 3 without passing through 2. The final
// 1,000,001 gives 1 again, so going backwards counts as a change too.
TEST(PositionGrossiere, UneSecondeEntiereSansRepetition)
{
    PositionGrossiere p;
    std::vector<qint64> sorties;
    for (qint64 us : {0LL, 400'000LL, 999'999LL, 1'000'000LL, 1'500'000LL, 3'100'000LL, 3'200'000LL, 1'000'001LL})
        if (const auto s = p.entrer(us))
            sorties.push_back(*s);
    EXPECT_EQ(sorties, (std::vector<qint64>{0, 1, 3, 1}));
}

class DureeDuFilm : public AvecJournal
{
protected:
    void SetUp() override
    {
        AvecJournal::SetUp();
        db = TorvDb::open(chemin());
        // The two films cover both starting states: 123 has no duration yet, 124 already has 5
        // seconds.
        db->connexion().executer(QStringLiteral(
            "INSERT INTO sources(id, name, kind, m3u_url, created_at) VALUES (1, 'S', 'm3u', 'http://x', 0);"
            "INSERT INTO vod(source_id, stream_id, name, clean_name, group_key, duration_s) VALUES "
            "(1, '123', 'Film', 'film', 'g1', NULL), (1, '124', 'Autre', 'autre', 'g2', 5);"));
    }
    // A missing row and a NULL duration both come back as nullopt, so an empty result alone does
    // not prove that the film exists.
    std::optional<qint64> duree(const char *flux)
    {
        const auto v = db->connexion().valeur(QStringLiteral("SELECT duration_s FROM vod WHERE stream_id = ?;"),
                                              {QString::fromLatin1(flux)});
        if (!v || v->estNul())
            return std::nullopt;
        return v->entier();
    }
    static PlayLoad film(const char *cle)
    {
        PlayLoad l;
        l.itemType = QStringLiteral("vod");
        l.itemKey = QString::fromLatin1(cle);
        return l;
    }
    std::unique_ptr<TorvDb> db;
};

TEST_F(DureeDuFilm, EcriteUneFoisSansEcraserUneDureeConnue)
{
    // The flag is both input and output: the first accepted call sets it, and the next call with
    // the same flag is refused. 10.4 seconds is stored as 10.
    bool ecrite = false;
    EXPECT_TRUE(ecrireDureeDuFilm(*db, film("v:123"), 10.4, ecrite));
    EXPECT_TRUE(ecrite);
    EXPECT_EQ(duree("123"), 10);
    // Once per load.
    EXPECT_FALSE(ecrireDureeDuFilm(*db, film("v:123"), 20, ecrite));
    EXPECT_EQ(duree("123"), 10);

    bool autre = false;
    // The result is true even though the stored 5 seconds stay. True therefore means the write was
    // issued for this load, not that the row changed.
    EXPECT_TRUE(ecrireDureeDuFilm(*db, film("v:124"), 10, autre));
    EXPECT_EQ(duree("124"), 5);
}

TEST_F(DureeDuFilm, RienSansIdentifiantNiDureeNiPourLeDirect)
{
    PlayLoad direct = film("v:123");
    direct.isLive = true;
    PlayLoad episode = film("v:123");
    episode.itemType = QStringLiteral("episode");
    struct Cas
    {
        PlayLoad load;
        double duree;
    };
    // The first three keys carry no identifier after the prefix. 0.9 is refused rather than
    // rounded up to one second, and the last two loads have a usable key and duration but are live
    // or an episode.
    const Cas cas[] = {{film("v:"), 10}, {film("v"), 10}, {film(""), 10}, {film("v:123"), 0.9},
                       {film("v:123"), -1}, {direct, 10}, {episode, 10}};
    for (const Cas &c : cas) {
        bool ecrite = false;
        EXPECT_FALSE(ecrireDureeDuFilm(*db, c.load, c.duree, ecrite)) << qPrintable(c.load.itemKey);
        // A refusal must leave the flag down, so that a usable duration arriving later in the same
        // load can still be written.
        EXPECT_FALSE(ecrite);
    }
    EXPECT_EQ(duree("123"), std::nullopt);
}

TEST_F(DureeDuFilm, EnModeDiffereUneEcritureEnAttenteParFilm)
{
    db->poserModeDiffere(true);
    // Two flags stand for two loads of the same film. With a single one the second call would be
    // refused before reaching the queue, and the merging by key would go untested.
    bool a = false, b = false;
    EXPECT_TRUE(ecrireDureeDuFilm(*db, film("v:123"), 10, a));
    EXPECT_TRUE(ecrireDureeDuFilm(*db, film("v:123"), 11, b));
    // This has to be an ASSERT, because front() on an empty queue is undefined. The column is
    // still NULL afterwards, since deferred mode only queues the write.
    ASSERT_EQ(db->gestesEnAttente().size(), 1u);
    EXPECT_EQ(db->gestesEnAttente().front().cle, u"vod-duree|123");
    EXPECT_EQ(duree("123"), std::nullopt);
}

TEST(DureeEcrite2, MinutesArrondiesPuisHeures)
{
    struct Cas
    {
        double secondes;
        const char *texte;
    };
    // Seconds are rounded to the nearest minute first, halves going up, and only then split into
    // hours. So 3569 gives 59 min, but 3570 is 59.5 minutes, becomes 60 and reads 1 h. Minutes
    // after an hour take two digits and vanish when zero.
    const Cas cas[] = {{10, "0 min"},     {29.9, "0 min"},     {30, "1 min"},    {89, "1 min"},
                       {90, "2 min"},     {3569, "59 min"},    {3570, "1 h"},    {3600, "1 h"},
                       {3600 + 300, "1 h 05"}, {7200 + 1800, "2 h 30"}};
    for (const Cas &c : cas)
        EXPECT_EQ(dureeEcrite2(c.secondes).toStdString(), c.texte) << c.secondes;
}

} // namespace
