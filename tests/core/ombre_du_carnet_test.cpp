// labels: db
// Reads under the journal on a real catalogue file: pending viewing writes
// replayed into temporary copies, what is already applied left alone, writes
// of the read itself counted and dropped.
#include "core/db.h"
#include "core/ombre_du_carnet.h"
#include "core/pose_du_carnet.h"
#include "support/journal_de_test.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

const QString kProgression = QStringLiteral(
    "INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, updated_at) VALUES (1, 'vod', ?, ?, "
    "100, 0) ON CONFLICT(profile_id, item_type, item_key) DO UPDATE SET position_s = excluded.position_s;");

GesteDiffere progression(qint64 numero, const QString &cle, int position)
{
    return {.cle = QStringLiteral("watch|1|vod|") + cle, .numero = numero,
            .ecritures = {{kProgression, {cle, position}}}, .visionnage = true};
}

class OmbreDuCarnet : public AvecJournal {
protected:
    void SetUp() override
    {
        AvecJournal::SetUp();
        db = TorvDb::open(chemin());
        c().executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (1, 'Lea', 0);"));
        c().executer(kProgression, {QStringLiteral("a"), 10});
    }
    Connexion &c() { return db->connexion(); }
    std::optional<qint64> position(const QString &cle)
    {
        const auto v = c().valeur(QStringLiteral("SELECT position_s FROM watch WHERE item_key = ?;"), {cle});
        return v ? std::optional(v->entier()) : std::nullopt;
    }
    qint64 tablesTemporaires()
    {
        return c().valeur(QStringLiteral("SELECT COUNT(*) FROM sqlite_temp_master WHERE type = 'table' AND name <> "
                                         "'sqlite_sequence';"))
            ->entier();
    }

    std::unique_ptr<TorvDb> db;
};

TEST_F(OmbreDuCarnet, LaLectureVoitLesEcrituresEnAttente)
{
    const QString seance = QStringLiteral("S");
    // 1 is applied already (under the mark); 2 and 3 are pending; 4 mixes
    // watch and downloads, 5 is refused by the copies: neither is replayed.
    poserLeCarnet(c(), {progression(1, QStringLiteral("a"), 20)}, QStringLiteral("isolat"), 0, seance);
    c().executer(kProgression, {QStringLiteral("a"), 25}); // moved since, by someone else
    GesteDiffere mixte = progression(4, QStringLiteral("m"), 5);
    mixte.ecritures.push_back({QStringLiteral("DELETE FROM downloads WHERE item_key = 'm';"), {}});
    GesteDiffere refusee{.cle = QStringLiteral("orphelin"), .numero = 5,
                         .ecritures = {{QStringLiteral("INSERT INTO favorites(profile_id, item_type, item_key, "
                                                       "added_at) VALUES (42, 'vod', 'z', 0);"),
                                        {}}}};
    GesteDiffere kv{.cle = QStringLiteral("kv:x"), .numero = 6,
                    .ecritures = {{QStringLiteral("INSERT INTO kv(key, value) VALUES ('x', '1');"), {}}},
                    .kv = QStringLiteral("x"), .valeurKv = QStringLiteral("1")};
    const std::vector<GesteDiffere> enAttente = {progression(1, QStringLiteral("a"), 20),
                                                 progression(2, QStringLiteral("b"), 30),
                                                 progression(3, QStringLiteral("b"), 35), mixte, refusee, kv};

    const auto vu = lireSousLeCarnetAvec(
        c(), enAttente, seance,
        [&] {
            return std::tuple{position(QStringLiteral("a")), position(QStringLiteral("b")),
                              position(QStringLiteral("m")),
                              c().valeur(QStringLiteral("SELECT COUNT(*) FROM favorites;"))->entier(), tablesTemporaires()};
        },
        QStringLiteral("fiche"));
    EXPECT_EQ(vu, std::tuple(std::optional<qint64>(25), std::optional<qint64>(35), std::optional<qint64>(),
                             qint64(0), qint64(5)));
    // The file is untouched and the copies are gone.
    EXPECT_EQ(position(QStringLiteral("b")), std::nullopt);
    EXPECT_EQ(tablesTemporaires(), 0);
    EXPECT_FALSE(journalContient(QStringLiteral("a ECRIT")));
}

TEST_F(OmbreDuCarnet, SansEcritureDeVisionnagePasDOmbre)
{
    GesteDiffere kv{.cle = QStringLiteral("kv:x"), .numero = 1,
                    .ecritures = {{QStringLiteral("INSERT INTO kv(key, value) VALUES ('x', '1');"), {}}},
                    .kv = QStringLiteral("x"), .valeurKv = QStringLiteral("1")};
    qint64 pendant = -1;
    lireSousLeCarnet(c(), {kv}, QStringLiteral("S"), [&] { pendant = tablesTemporaires(); }, QStringLiteral("f"));
    EXPECT_EQ(pendant, 0);
}

TEST_F(OmbreDuCarnet, UneLectureQuiEcritEstComptee)
{
    const std::vector<GesteDiffere> enAttente = {progression(1, QStringLiteral("b"), 30)};
    const QString ajout =
        QStringLiteral("INSERT INTO favorites(profile_id, item_type, item_key, added_at) VALUES (1, 'vod', ?, 0);");
    lireSousLeCarnet(
        c(), enAttente, QStringLiteral("S"),
        [&] {
            c().executer(ajout, {QStringLiteral("f1")});
            c().executer(ajout, {QStringLiteral("f2")});
        },
        QStringLiteral("favoris.ajout"));
    EXPECT_THAT(journal(), testing::Contains(QStringLiteral(
                               "geste: la demande favoris.ajout a ECRIT pendant une lecture sous le carnet (2 "
                               "ligne(s)) - ce qui touchait le visionnage est perdu")));
    EXPECT_EQ(c().valeur(QStringLiteral("SELECT COUNT(*) FROM favorites;"))->entier(), 0);

    // A failing read: the copies go, the count is still told, the failure passes on.
    EXPECT_THROW(lireSousLeCarnet(
                     c(), enAttente, QStringLiteral("S"),
                     [&] {
                         c().executer(ajout, {QStringLiteral("f3")});
                         throw Erreur(QStringLiteral("lecture ratee"));
                     },
                     QStringLiteral("echec")),
                 Erreur);
    EXPECT_EQ(tablesTemporaires(), 0);
    EXPECT_TRUE(journalContient(QStringLiteral("geste: la demande echec a ECRIT pendant une lecture sous le carnet (1 "
                                               "ligne(s))")));
    EXPECT_TRUE(c().autocommit());
}

TEST_F(OmbreDuCarnet, DefinitionDesCopies)
{
    const QStringList ddl = ddlOmbre(c());
    ASSERT_FALSE(ddl.isEmpty());
    EXPECT_TRUE(ddl.front().startsWith(QStringLiteral("CREATE TEMP TABLE profiles(")));
    for (const QString &sql : ddl)
        EXPECT_TRUE(sql.startsWith(QStringLiteral("CREATE TEMP TABLE ")) || sql.contains(QStringLiteral("INDEX temp.")))
            << sql.toStdString();
    // Kept for the connection.
    EXPECT_EQ(&ddlOmbre(c()), &ddlOmbre(c()));
}

} // namespace
