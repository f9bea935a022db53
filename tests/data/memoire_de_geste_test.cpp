// labels: db
// The gesture result memo over a real "torv-geste" worker on a real file.
#include "data/fond/isolat_de_fond.h"
#include "data/fond/memoire_de_geste.h"
#include "support/boucle_du_fil.h"
#include "support/demandes_de_test.h"
#include "support/journal_de_test.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::test;
using ::testing::Optional;

namespace {

class MemoireDeGesteTest : public AvecJournal {
protected:
    void SetUp() override
    {
        AvecJournal::SetUp();
        db_ = TorvDb::open(chemin());
        isolat_ = std::make_unique<IsolatDeFond>(chemin(), db_.get(), QStringLiteral("torv-geste"));
        memoire_ = std::make_unique<MemoireDeGeste>(*isolat_, [this] {
            ++contextes_;
            return ContexteDeFond{};
        });
    }
    void TearDown() override
    {
        memoire_.reset();
        isolat_.reset();
        db_.reset();
        AvecJournal::TearDown();
    }

    std::unique_ptr<TorvDb> db_;
    std::unique_ptr<IsolatDeFond> isolat_;
    std::unique_ptr<MemoireDeGeste> memoire_;
    int contextes_ = 0;
};

TEST_F(MemoireDeGesteTest, UneDemandeEnVolUneRetenue)
{
    auto loquet = std::make_shared<Loquet>();
    auto premiere = memoire_->demander(QStringLiteral("reglages"), DemandeRetenue{QStringLiteral("r1"), loquet, 1});
    ASSERT_TRUE(loquet->attendreEntree());
    // The second and third are held as one: only the third is ever sent.
    auto deuxieme = memoire_->demander(QStringLiteral("reglages"), DemandeValeur{QStringLiteral("r2"), 2});
    auto troisieme = memoire_->demander(QStringLiteral("reglages"), DemandeValeur{QStringLiteral("r3"), 3});
    EXPECT_EQ(contextes_, 1);
    EXPECT_FALSE(deuxieme.isFinished());
    loquet->ouvrir();

    EXPECT_THAT(attendreLeFutur(premiere), Optional(1));
    EXPECT_THAT(attendreLeFutur(deuxieme), Optional(3));
    EXPECT_THAT(attendreLeFutur(troisieme), Optional(3));
    EXPECT_EQ(contextes_, 2);
    EXPECT_EQ(memoire_->lire<int>(QStringLiteral("reglages")), 3);
    EXPECT_EQ(memoire_->lire<QString>(QStringLiteral("reglages")), std::nullopt);

    // A failed request leaves the memorised result readable.
    EXPECT_EQ(attendreLeFutur(memoire_->demander(QStringLiteral("reglages"), DemandeEnEchec{})), std::nullopt);
    EXPECT_EQ(memoire_->lire<int>(QStringLiteral("reglages")), 3);
    // The key is free again.
    EXPECT_THAT(attendreLeFutur(memoire_->demander(QStringLiteral("reglages"), DemandeValeur{QStringLiteral("r4"), 4})),
                Optional(4));
}

TEST_F(MemoireDeGesteTest, SoixanteQuatreClesAuPlus)
{
    const auto ecrire = [&](const QString &cle, int valeur) {
        return attendreLeFutur(memoire_->demander(cle, DemandeValeur{QStringLiteral("q"), valeur}));
    };
    for (int i = 0; i < 64; ++i)
        ASSERT_THAT(ecrire(QStringLiteral("k") + QString::number(i), i), Optional(i));
    // Written again, k1 becomes the newest.
    ASSERT_THAT(ecrire(QStringLiteral("k1"), 101), Optional(101));
    EXPECT_EQ(memoire_->cles().size(), 64);
    EXPECT_EQ(memoire_->lire<int>(QStringLiteral("k0")), 0);

    // The 65th distinct key evicts the oldest written, the 66th the next.
    ASSERT_THAT(ecrire(QStringLiteral("k64"), 64), Optional(64));
    EXPECT_EQ(memoire_->lire<int>(QStringLiteral("k0")), std::nullopt);
    ASSERT_THAT(ecrire(QStringLiteral("k65"), 65), Optional(65));
    EXPECT_EQ(memoire_->lire<int>(QStringLiteral("k2")), std::nullopt);
    EXPECT_EQ(memoire_->lire<int>(QStringLiteral("k1")), 101);

    const QStringList cles = memoire_->cles();
    EXPECT_EQ(cles.size(), 64);
    EXPECT_EQ(cles.first(), QStringLiteral("k3"));
    EXPECT_EQ(cles.last(), QStringLiteral("k65"));
}

TEST_F(MemoireDeGesteTest, LaFileDeLExecuteurResteIndependante)
{
    // Two memo keys whose requests share a queue key replace each other in
    // the executor: the first answers nothing.
    auto loquet = std::make_shared<Loquet>();
    isolat_->demander(DemandeRetenue{QStringLiteral("occupe"), loquet, 0}, {});
    ASSERT_TRUE(loquet->attendreEntree());
    auto a = memoire_->demander(QStringLiteral("a"), DemandeValeur{QStringLiteral("q"), 1});
    auto b = memoire_->demander(QStringLiteral("b"), DemandeValeur{QStringLiteral("q"), 2});
    loquet->ouvrir();
    EXPECT_EQ(attendreLeFutur(a), std::nullopt);
    EXPECT_THAT(attendreLeFutur(b), Optional(2));
    EXPECT_EQ(memoire_->lire<int>(QStringLiteral("a")), std::nullopt);
    EXPECT_EQ(memoire_->lire<int>(QStringLiteral("b")), 2);
}

} // namespace
