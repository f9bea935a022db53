// labels: unit
// The curtain's line in both languages and the flash pill's top beside the
// window-buttons corner.
#include "data/models.h"
#include "features/player/rideau.h"
#include "l10n/gen/app_localizations.h"

#include <gtest/gtest.h>

using namespace quelso;
using namespace std::chrono_literals;

namespace {

TEST(Rideau, LaLigneDuRideau)
{
    AppLocalizationsFr fr;
    AppLocalizationsEn en;
    PlayLoad film;
    film.itemType = QStringLiteral("vod");
    film.subtitle = QStringLiteral("FR · 1080p");

    struct Cas
    {
        std::optional<std::chrono::milliseconds> depart;
        std::optional<QString> sousTitre;
        std::optional<QString> francais, anglais;
    };
    const QString st = QStringLiteral("FR · 1080p");
    const Cas cas[] = {
        {std::nullopt, st, st, st},
        {59'999ms, st, st, st},
        {60s, st, QStringLiteral("FR · 1080p · Reprendre · 1 min"), QStringLiteral("FR · 1080p · Resume · 1 min")},
        {760s, QString(), QStringLiteral("Reprendre · 12 min"), QStringLiteral("Resume · 12 min")},
        {30s, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Cas &c : cas) {
        film.startAt = c.depart;
        film.subtitle = c.sousTitre;
        EXPECT_EQ(ligneDuRideau(film, std::nullopt, fr), c.francais);
        EXPECT_EQ(ligneDuRideau(film, std::nullopt, en), c.anglais);
    }

    PlayLoad direct;
    direct.isLive = true;
    direct.startAt = 600s;
    direct.subtitle = QStringLiteral("Info");
    EXPECT_EQ(ligneDuRideau(direct, std::nullopt, fr), std::nullopt);
    EXPECT_EQ(ligneDuRideau(direct, QStringLiteral("Journal"), fr), QStringLiteral("Journal"));
}

TEST(Rideau, LaPiluleDescendSousLeCoinDansUneFenetreEtroite)
{
    const QSizeF coin(138, 32);
    // A wide window: (480 + 2 + 1600) / 2 = 1041 <= 1600 − 146.
    EXPECT_EQ(hautDeLOsdCentre(coin, 1600, 1), 24);
    // A narrow one: (482 + 700) / 2 = 591 > 700 − 146: below the corner (32 + 8).
    EXPECT_EQ(hautDeLOsdCentre(coin, 700, 1), 40);
    // No corner (full screen): always 24 × k.
    EXPECT_EQ(hautDeLOsdCentre(QSizeF(), 700, 2), 48);
    // The top 24 × k already lies below the corner.
    EXPECT_EQ(hautDeLOsdCentre(coin, 700, 2), 48);
}

} // namespace
