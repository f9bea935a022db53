// labels: db
// The catalogue memory on a real file: what a read answers, a batch write with
// its purge, a writer that keeps the lock, and the catalogue epoch.
#include "core/db.h"
#include "core/sql.h"
#include "data/projection/memoire_catalogue.h"
#include "support/connexion_epiee.h"
#include "support/journal_de_test.h"
#include "support/oeuvres_de_test.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace quelso;

namespace {

class MemoireDuCatalogue : public test::AvecCatalogue {
protected:
    void poser(const QString &cle, const QString &valeur)
    {
        c().executer(QStringLiteral("INSERT OR REPLACE INTO kv(key, value) VALUES (?, ?);"), {cle, valeur});
    }
    qint64 patience() { return attenteDeVerrou(c()); }
    QStringList clesMemo()
    {
        QStringList cles;
        for (const auto &l : c().lire(QStringLiteral("SELECT key FROM kv WHERE key LIKE 'memo.%' ORDER BY key;")))
            cles << l[0].texte();
        return cles;
    }
};

TEST_F(MemoireDuCatalogue, UneLectureNeRendQueLaValeurDeSonEmpreinteEtDeSaRequete)
{
    poser(QStringLiteral("memo.catalogue.liste"), QStringLiteral(R"({"e":"A","q":"Q","v":[3,1,2]})"));
    poser(QStringLiteral("memo.catalogue.nul"), QStringLiteral(R"({"e":"A","q":"Q","v":null})"));
    poser(QStringLiteral("memo.catalogue.nombre"), QStringLiteral(R"({"e":1,"q":"Q","v":5})"));
    poser(QStringLiteral("memo.catalogue.scalaire"), QStringLiteral("42"));
    poser(QStringLiteral("memo.catalogue.tableau"), QStringLiteral(R"(["A","Q",1])"));
    poser(QStringLiteral("memo.catalogue.casse"), QStringLiteral(R"({"e":"A","q":)"));
    poser(QStringLiteral("autre.liste"), QStringLiteral(R"({"e":"A","q":"Q","v":1})"));
    MemoireCatalogue memoire(c());

    EXPECT_EQ(memoire.lire(QStringLiteral("liste"), QStringLiteral("A"), QStringLiteral("Q")),
              QJsonValue(QJsonArray{3, 1, 2}));
    // A stored null is a value.
    EXPECT_EQ(memoire.lire(QStringLiteral("nul"), QStringLiteral("A"), QStringLiteral("Q")),
              QJsonValue(QJsonValue::Null));
    const std::tuple<const char *, const char *, const char *> rates[] = {
        {"liste", "B", "Q"},      // another fingerprint
        {"liste", "A", "R"},      // another query
        {"nombre", "1", "Q"},     // compared as values: 1 is not "1"
        {"scalaire", "A", "Q"},   // not an object
        {"tableau", "A", "Q"},    // not an object
        {"absente", "A", "Q"},    // no row
        {"autre.liste", "A", "Q"} // only memo keys are read
    };
    for (const auto &[cle, e, q] : rates) {
        EXPECT_FALSE(memoire.lire(QString::fromUtf8(cle), QString::fromUtf8(e), QString::fromUtf8(q))) << cle;
    }
    EXPECT_TRUE(journalDuTest().isEmpty()) << journalDuTest().join(QLatin1Char('\n')).toStdString();

    // Broken text answers nothing and says so.
    EXPECT_FALSE(memoire.lire(QStringLiteral("casse"), QStringLiteral("A"), QStringLiteral("Q")));
    ASSERT_EQ(journalDuTest().size(), 1);
    EXPECT_TRUE(journalDuTest()[0].startsWith(QStringLiteral("memoire catalogue: lecture de \"casse\" impossible (")))
        << journalDuTest()[0].toStdString();
}

TEST_F(MemoireDuCatalogue, UnLotVideNeTouchePasLaBase)
{
    test::ConnexionEpiee comptee(c());
    MemoireCatalogue(comptee).ecrireEnLot(QStringLiteral("A"), {});
    EXPECT_EQ(comptee.instructions, 0);
}

TEST_F(MemoireDuCatalogue, UnLotEcritSesEntreesEtPurgeLesAutresEmpreintes)
{
    poser(QStringLiteral("memo.catalogue.vieux"), QStringLiteral(R"({"e":"A","q":"Q","v":1})"));
    poser(QStringLiteral("memo.catalogue.casse"), QStringLiteral("{pas du json"));
    poser(QStringLiteral("memo.catalogue.garde"), QStringLiteral(R"({"e":"B","q":"Q","v":2})"));
    poser(QStringLiteral("pref.salon"), QStringLiteral("auto"));
    poserAttenteDeVerrou(c(), 1234);

    MemoireCatalogue memoire(c());
    memoire.ecrireEnLot(QStringLiteral("B"),
                        {{QStringLiteral("rails"), {QStringLiteral("sig1"), QJsonArray{10, 20}}},
                         {QStringLiteral("mediane"), {QStringLiteral("sig2"), 42}},
                         {QStringLiteral("vide"), {QStringLiteral("sig3"), QJsonValue()}}});

    EXPECT_EQ(test::kv(c(), QStringLiteral("memo.catalogue.rails")), QStringLiteral(R"({"e":"B","q":"sig1","v":[10,20]})"));
    EXPECT_EQ(test::kv(c(), QStringLiteral("memo.catalogue.vide")), QStringLiteral(R"({"e":"B","q":"sig3","v":null})"));
    EXPECT_EQ(memoire.lire(QStringLiteral("mediane"), QStringLiteral("B"), QStringLiteral("sig2")), QJsonValue(42));
    EXPECT_EQ(clesMemo(), (QStringList{QStringLiteral("memo.catalogue.garde"), QStringLiteral("memo.catalogue.mediane"),
                                       QStringLiteral("memo.catalogue.rails"), QStringLiteral("memo.catalogue.vide")}));
    EXPECT_EQ(test::kv(c(), QStringLiteral("pref.salon")), QStringLiteral("auto"));
    EXPECT_EQ(patience(), 1234);
    EXPECT_TRUE(journalDuTest().isEmpty());
}

TEST_F(MemoireDuCatalogue, UnAutreEcrivainQuiGardeLeVerrouFaitAbandonnerLeLot)
{
    poser(QStringLiteral("memo.catalogue.vieux"), QStringLiteral(R"({"e":"A","q":"Q","v":1})"));
    poser(QStringLiteral("memo.catalogue.casse"), QStringLiteral("[1,"));
    const qint64 avant = patience();

    // Another connection holds the write lock for a second.
    std::promise<void> verrouPris;
    std::thread autre([&, fichier = chemin(QStringLiteral("torv.sqlite"))] {
        auto c2 = ConnexionSqlite::ouvrir(fichier);
        c2->executer(QStringLiteral("BEGIN IMMEDIATE;"));
        verrouPris.set_value();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        c2->executer(QStringLiteral("COMMIT;"));
    });
    verrouPris.get_future().wait();
    MemoireCatalogue memoire(c());
    memoire.ecrireEnLot(QStringLiteral("B"), {{QStringLiteral("neuf"), {QStringLiteral("q"), 1}}});
    autre.join();

    ASSERT_EQ(journalDuTest().size(), 1);
    EXPECT_TRUE(journalDuTest()[0].startsWith(QStringLiteral("memoire catalogue: ecriture impossible (database is locked")))
        << journalDuTest()[0].toStdString();
    EXPECT_EQ(patience(), avant);
    EXPECT_EQ(clesMemo(), (QStringList{QStringLiteral("memo.catalogue.casse"), QStringLiteral("memo.catalogue.vieux")}));

    // Once the lock is free, a write under a new fingerprint purges the old
    // entries and the invalid JSON.
    memoire.ecrireEnLot(QStringLiteral("B"), {{QStringLiteral("neuf"), {QStringLiteral("q"), 1}}});
    EXPECT_EQ(clesMemo(), QStringList{QStringLiteral("memo.catalogue.neuf")});
}

TEST_F(MemoireDuCatalogue, UnEchecAuMilieuDuLotNeLaisseRien)
{
    poser(QStringLiteral("memo.catalogue.vieux"), QStringLiteral(R"({"e":"A","q":"Q","v":1})"));
    c().executer(QStringLiteral("CREATE TRIGGER refus BEFORE INSERT ON kv WHEN NEW.key = 'memo.catalogue.b' "
                                "BEGIN SELECT RAISE(ABORT, 'entree refusee'); END;"));
    MemoireCatalogue memoire(c());
    memoire.ecrireEnLot(QStringLiteral("B"), {{QStringLiteral("a"), {QStringLiteral("q"), 1}},
                                              {QStringLiteral("b"), {QStringLiteral("q"), 2}}});
    EXPECT_TRUE(c().autocommit());
    EXPECT_EQ(clesMemo(), QStringList{QStringLiteral("memo.catalogue.vieux")});
    ASSERT_EQ(journalDuTest().size(), 1);
    EXPECT_TRUE(journalDuTest()[0].startsWith(QStringLiteral("memoire catalogue: ecriture impossible (entree refusee")));
}

TEST_F(MemoireDuCatalogue, UneEcritureLenteEstSignaleeDes250ms)
{
    MemoireCatalogue memoire(c());
    {
        test::HorlogeFactice horloge;
        horloge.pasParLectureMs(249);
        memoire.ecrireEnLot(QStringLiteral("B"), {{QStringLiteral("a"), {QStringLiteral("q"), 1}}});
    }
    EXPECT_TRUE(journalDuTest().isEmpty());
    {
        test::HorlogeFactice horloge;
        horloge.pasParLectureMs(250);
        memoire.ecrireEnLot(QStringLiteral("B"), {{QStringLiteral("a"), {QStringLiteral("q"), 1}},
                                                  {QStringLiteral("b"), {QStringLiteral("q"), 2}}});
    }
    EXPECT_EQ(journalDuTest(), QStringList{QStringLiteral("LENT ecriture 250ms : memoire catalogue (2 entrees)")});
}

TEST_F(MemoireDuCatalogue, LEpoqueNeFaitQueMonter)
{
    EXPECT_FALSE(test::kv(c(), QStringLiteral("catalogue.epoque")));
    MemoireCatalogue::marquerEcritureEnPlace(c());
    EXPECT_EQ(test::kv(c(), QStringLiteral("catalogue.epoque")), QStringLiteral("1"));
    poser(QStringLiteral("catalogue.epoque"), QStringLiteral("41"));
    MemoireCatalogue::marquerEcritureEnPlace(c());
    EXPECT_EQ(test::kv(c(), QStringLiteral("catalogue.epoque")), QStringLiteral("42"));

    // A failure is only logged.
    auto nue = ConnexionSqlite::ouvrir(chemin(QStringLiteral("nue.sqlite")));
    MemoireCatalogue::marquerEcritureEnPlace(*nue);
    ASSERT_EQ(journalDuTest().size(), 1);
    EXPECT_TRUE(journalDuTest()[0].startsWith(QStringLiteral("memoire catalogue: epoque non marquee (no such table: kv")));
}

} // namespace
