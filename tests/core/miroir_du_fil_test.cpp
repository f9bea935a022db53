// labels: db
// The interface mirror on a real catalogue file: the clock that orders
// interface writes and worker snapshots, failed reads that change nothing,
// reads that cost no SQL once the door is closed, and the change counters of
// a worker connection.
#include "core/connexion_instrumentee.h"
#include "core/db.h"
#include "core/miroir_du_fil.h"
#include "core/prefs.h"
#include "support/journal_de_test.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;

namespace {

InstantaneDuMiroir instantaneKv(QHash<QString, QString> kv) { return {.kv = std::move(kv)}; }

std::vector<LigneSql> lignes(std::initializer_list<std::pair<qint64, QString>> valeurs)
{
    auto colonnes = std::make_shared<const QStringList>(QStringList{QStringLiteral("id"), QStringLiteral("name")});
    std::vector<LigneSql> l;
    for (const auto &[id, nom] : valeurs)
        l.emplace_back(colonnes, std::vector<ValeurSql>{ValeurSql(id), ValeurSql(nom)});
    return l;
}

TEST(MiroirDuFil, LHorlogeProtegeLesEcrituresDuFil)
{
    MiroirDuFil m(instantaneKv({{QStringLiteral("a"), QStringLiteral("1")}}));
    int changements = 0;
    m.surChangement = [&] { ++changements; };
    for (int i = 0; i < 4; ++i)
        m.ecrireKv(QStringLiteral("autre"), QString::number(i));
    m.ecrireKv(QStringLiteral("k"), QStringLiteral("v"));
    ASSERT_EQ(m.horloge(), 5);
    EXPECT_EQ(m.horlogeDeLaCle(QStringLiteral("k")), 5);
    EXPECT_EQ(changements, 0);

    // Sent at clock 4: k is newer and stays; "autre" (stamped 4) goes, "a" changes.
    m.appliquer(instantaneKv({{QStringLiteral("a"), QStringLiteral("2")}}), 4);
    EXPECT_EQ(m.kv(QStringLiteral("k")), QStringLiteral("v"));
    EXPECT_EQ(m.kv(QStringLiteral("autre")), std::nullopt);
    EXPECT_EQ(m.kv(QStringLiteral("a")), QStringLiteral("2"));
    EXPECT_EQ(changements, 1);
    // A value for k from a request sent at 4 is ignored too.
    m.appliquer(instantaneKv({{QStringLiteral("a"), QStringLiteral("2")}, {QStringLiteral("k"), QStringLiteral("x")}}), 4);
    EXPECT_EQ(m.kv(QStringLiteral("k")), QStringLiteral("v"));
    EXPECT_EQ(changements, 1);
    // Sent at clock 5: it removes k.
    m.appliquer(instantaneKv({{QStringLiteral("a"), QStringLiteral("2")}}), 5);
    EXPECT_EQ(m.kv(QStringLiteral("k")), std::nullopt);
    EXPECT_EQ(changements, 2);

    // Excluded keys are never mirrored.
    m.ecrireKv(QStringLiteral("memo.fiche"), QStringLiteral("x"));
    m.ecrireKv(QStringLiteral("gestes.fil"), QStringLiteral("s:1"));
    EXPECT_EQ(m.horloge(), 5);
    m.appliquer(instantaneKv({{QStringLiteral("a"), QStringLiteral("2")}, {QStringLiteral("memo.x"), QStringLiteral("1")}}), 9);
    EXPECT_EQ(m.kv().size(), 1);
}

TEST(MiroirDuFil, ListesDeLignes)
{
    MiroirDuFil m({.profils = lignes({{1, QStringLiteral("Lea")}}), .sources = lignes({{1, QStringLiteral("S")}})});
    int changements = 0;
    m.surChangement = [&] { ++changements; };
    // The same rows: no change, no call. An absent part changes nothing.
    m.appliquer({.profils = lignes({{1, QStringLiteral("Lea")}})}, 0);
    m.appliquer({}, 0);
    EXPECT_EQ(changements, 0);
    m.appliquer({.profils = lignes({{1, QStringLiteral("Lea")}, {2, QStringLiteral("Tom")}})}, 0);
    EXPECT_EQ(m.profils().size(), 2u);
    EXPECT_EQ(changements, 1);

    // The interface replaced the sources after the request was sent.
    m.ecrireSources(lignes({{1, QStringLiteral("S")}, {2, QStringLiteral("T")}}));
    m.appliquer({.sources = lignes({{1, QStringLiteral("S")}})}, m.horloge() - 1);
    EXPECT_EQ(m.sources().size(), 2u);
    m.appliquer({.sources = lignes({{1, QStringLiteral("S")}})}, m.horloge());
    EXPECT_EQ(m.sources().size(), 1u);
    // Downloads of a snapshot are never applied.
    m.appliquer({.telechargements = lignes({{1, QStringLiteral("d")}})}, m.horloge());
    EXPECT_TRUE(m.telechargements().empty());

    EXPECT_FALSE(memesLignes(lignes({{1, QStringLiteral("a")}}), lignes({{1, QStringLiteral("b")}})));
    EXPECT_FALSE(memesLignes(lignes({{1, QStringLiteral("a")}}), {}));
}

class MiroirSurLaBase : public AvecJournal {
protected:
    void SetUp() override
    {
        AvecJournal::SetUp();
        db = TorvDb::open(chemin(), ConnexionInstrumentee::enveloppe([this](double, const QString &,
                                                                           const std::optional<QString> &) {
            ++instructions;
        }));
        c().executer(QStringLiteral("INSERT INTO profiles(id, name, created_at) VALUES (1, 'Lea', 0);"));
        c().executer(QStringLiteral("INSERT INTO kv(key, value) VALUES ('pref.auto_next', 'false'), "
                                    "('memo.x', 'm'), ('active_profile', '1');"));
        db->poserModeDiffere(true);
    }
    Connexion &c() { return db->connexion(); }

    std::unique_ptr<TorvDb> db;
    int instructions = 0;
};

TEST_F(MiroirSurLaBase, PorteFermeeLesLecturesNeCoutentAucuneInstruction)
{
    TorvPrefs prefs(*db);
    db->fermerLaPorte();
    ASSERT_NE(db->miroir(), nullptr);
    instructions = 0;
    EXPECT_FALSE(prefs.autoNext());
    EXPECT_EQ(db->getKv(QStringLiteral("active_profile")), QStringLiteral("1"));
    EXPECT_EQ(db->getKv(QStringLiteral("absente")), std::nullopt);
    EXPECT_EQ(db->miroir()->profils().size(), 1u);
    EXPECT_TRUE(db->miroir()->sources().empty());
    // A queued write is seen by the mirror at once.
    db->setKv(QStringLiteral("active_profile"), QStringLiteral("2"));
    EXPECT_EQ(db->miroir()->kv(QStringLiteral("active_profile")), QStringLiteral("2"));
    EXPECT_EQ(instructions, 0);
    EXPECT_FALSE(journalContient(QStringLiteral("SQL SUR LE FIL")));
    // Excluded keys still come from SQL (here through the closed door).
    EXPECT_EQ(db->getKv(QStringLiteral("memo.x")), QStringLiteral("m"));
    EXPECT_EQ(instructions, 1);
}

TEST_F(MiroirSurLaBase, UneLectureQuiEchoueNeChangeRien)
{
    c().executer(QStringLiteral("ALTER TABLE sources RENAME TO sources_cachees;"));
    // The first load: no partial mirror, reads go on through SQL.
    db->chargerLeMiroir();
    EXPECT_EQ(db->miroir(), nullptr);
    EXPECT_TRUE(journalContient(QStringLiteral("miroir: chargement INCOMPLET")));
    EXPECT_EQ(db->getKv(QStringLiteral("active_profile")), QStringLiteral("1"));

    c().executer(QStringLiteral("ALTER TABLE sources_cachees RENAME TO sources;"));
    c().executer(QStringLiteral("INSERT INTO sources(id, name, kind, created_at) VALUES (1, 'S', 'm3u', 0);"));
    db->chargerLeMiroir();
    ASSERT_NE(db->miroir(), nullptr);
    c().executer(QStringLiteral("ALTER TABLE sources RENAME TO sources_cachees;"));
    c().executer(QStringLiteral("ALTER TABLE kv RENAME TO kv_cache;"));
    const InstantaneDuMiroir rate = InstantaneDuMiroir::depuisLaBase(c());
    EXPECT_FALSE(rate.kv);
    EXPECT_FALSE(rate.sources);
    ASSERT_TRUE(rate.profils);
    int changements = 0;
    db->miroir()->surChangement = [&] { ++changements; };
    db->miroir()->appliquer(rate, db->miroir()->horloge());
    EXPECT_EQ(changements, 0);
    EXPECT_EQ(db->miroir()->kv(QStringLiteral("pref.auto_next")), QStringLiteral("false"));
    EXPECT_EQ(db->miroir()->sources().size(), 1u);
    // One line for the failed load, two for this snapshot.
    EXPECT_EQ(journal().filter(QStringLiteral("partie laissee telle quelle")).size(), 3);
}

TEST_F(MiroirSurLaBase, UneEcritureEnAttenteOuJustePoseeNEstPasDefaite)
{
    db->fermerLaPorte();
    MiroirDuFil &m = *db->miroir();
    db->setKv(QStringLiteral("pref.volume"), QStringLiteral("9"));
    const qint64 envoi = m.horloge();
    // Read by a worker before the journal writer applied the write.
    auto lecteur = TorvDb::open(chemin());
    const InstantaneDuMiroir avant = InstantaneDuMiroir::depuisLaBase(lecteur->connexion());
    m.appliquer(avant, envoi);
    EXPECT_EQ(m.kv(QStringLiteral("pref.volume")), QStringLiteral("9"));

    // Applied, then the late answer arrives: still not undone.
    db->gestesPoses({db->dernierNumero()});
    m.appliquer(avant, envoi);
    EXPECT_EQ(m.kv(QStringLiteral("pref.volume")), QStringLiteral("9"));
}

TEST_F(MiroirSurLaBase, LesCompteursDUneConnexionDeFond)
{
    auto fond = TorvDb::open(chemin());
    EXPECT_EQ(fond->pousseeDuMiroir(), nullptr); // not armed
    fond->armerLeCompteDuMiroir();
    EXPECT_EQ(fond->compteDuMiroir()->value(QStringLiteral("kv")), 0);
    EXPECT_EQ(fond->pousseeDuMiroir(), nullptr);

    // Excluded keys and other connections are not counted.
    fond->setKv(QStringLiteral("memo.y"), QStringLiteral("1"));
    fond->setKv(QStringLiteral("gestes.fil"), QStringLiteral("s:1"));
    c().executer(QStringLiteral("INSERT INTO kv(key, value) VALUES ('ailleurs', '1');"));
    EXPECT_EQ(fond->pousseeDuMiroir(), nullptr);

    fond->setKv(QStringLiteral("pref.x"), QStringLiteral("1"));
    auto kv = fond->pousseeDuMiroir();
    ASSERT_NE(kv, nullptr);
    ASSERT_TRUE(kv->kv);
    EXPECT_FALSE(kv->profils || kv->sources || kv->telechargements);
    EXPECT_EQ(kv->kv->value(QStringLiteral("pref.x")), QStringLiteral("1"));
    EXPECT_FALSE(kv->kv->contains(QStringLiteral("memo.y")));
    EXPECT_EQ(fond->pousseeDuMiroir(), nullptr);

    fond->connexion().executer(QStringLiteral("UPDATE profiles SET name = 'Zoe';"));
    auto profils = fond->pousseeDuMiroir();
    ASSERT_NE(profils, nullptr);
    EXPECT_FALSE(profils->kv || profils->sources);
    ASSERT_TRUE(profils->profils);
    EXPECT_EQ(profils->profils->at(0)[QStringLiteral("name")].texte(), QStringLiteral("Zoe"));
}

} // namespace
