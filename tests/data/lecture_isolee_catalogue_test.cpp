// labels: db
// The search worker on a provider-sized catalogue file of 100,000 titles:
// typing fast sends only the first and the last query, and the last one gets
// its works, while kids mode hides the titles outside kids categories.
#include "data/recherche/lecture_isolee.h"
#include "support/boucle_du_fil.h"
#include "support/grand_catalogue.h"
#include "support/oeuvres_de_test.h"

#include <gtest/gtest.h>

using namespace quelso;
namespace {

using namespace quelso::test;

class GrandCatalogue : public AvecCatalogue {
protected:
    void SetUp() override
    {
        AvecCatalogue::SetUp();
        remplirGrandCatalogue(c(), 70'000, 30'000);
        ASSERT_EQ(nombre(QStringLiteral("SELECT (SELECT COUNT(*) FROM vod) + (SELECT COUNT(*) FROM series);")),
                  100'000);
        lecture_ = LectureIsolee::ouvrir(chemin());
    }
    void TearDown() override
    {
        lecture_.reset();
        AvecCatalogue::TearDown();
    }

    std::unique_ptr<LectureIsolee> lecture_;
};

TEST_F(GrandCatalogue, LaDerniereFrappeObtientSesOeuvres)
{
    auto b = lecture_->searchAsync(QStringLiteral("B"), false, false);
    auto br = lecture_->searchAsync(QStringLiteral("Br"), false, false);
    auto brumes = lecture_->searchAsync(QStringLiteral("Brumes 4321"), false, false);
    ASSERT_TRUE(br.isFinished());
    EXPECT_EQ(br.result(), std::nullopt);
    EXPECT_EQ(attendreLeFutur(b), std::nullopt);

    const std::optional<ResultatDeRecherche> r = attendreLeFutur(brumes);
    ASSERT_TRUE(r.has_value());
    // Works 4321 and 43210 to 43219, one row each, at most 40.
    ASSERT_EQ(r->movies.size(), 11u);
    QSet<QString> oeuvres;
    for (const VodItem &film : r->movies) {
        EXPECT_TRUE(film.name.contains(QStringLiteral("Brumes 4321"))) << film.name.toStdString();
        oeuvres.insert(film.groupKey);
    }
    EXPECT_EQ(oeuvres.size(), 11);
    EXPECT_TRUE(r->series.empty());

    const std::optional<ResultatDeRecherche> chroniques =
        attendreLeFutur(lecture_->searchAsync(QStringLiteral("chroniques"), false, false));
    ASSERT_TRUE(chroniques.has_value());
    EXPECT_EQ(chroniques->series.size(), 40u);

    const std::optional<ResultatDeRecherche> enfant =
        attendreLeFutur(lecture_->searchAsync(QStringLiteral("chroniques"), true, false));
    ASSERT_TRUE(enfant.has_value());
    EXPECT_TRUE(enfant->series.empty());
}

} // namespace
