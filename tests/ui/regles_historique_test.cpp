// labels: ui
// The watch history's rules: day headers by calendar date (the day after the
// spring clock change included), the episode tag, the tile's two layouts and
// the count text.
#include "features/history/regles_historique.h"

#include <gtest/gtest.h>

using namespace quelso;

TEST(ReglesHistorique, EnTetesDesJours)
{
    const QDate aujourdhui(2026, 3, 30); // the day after the spring change in Paris
    struct Cas {
        QDate jour;
        const char *fr, *en;
    };
    const Cas cas[] = {
        {QDate(2026, 3, 30), "Aujourd'hui", "Today"},
        {QDate(2026, 3, 29), "Hier", "Yesterday"},
        {QDate(2026, 3, 28), "Samedi 28 mars", "Saturday, March 28"},
        {QDate(2025, 12, 31), "Mercredi 31 décembre 2025", "Wednesday, December 31, 2025"},
    };
    for (const Cas &c : cas) {
        EXPECT_EQ(libelleDuJour(c.jour, aujourdhui, QStringLiteral("fr")), QString::fromUtf8(c.fr));
        EXPECT_EQ(libelleDuJour(c.jour, aujourdhui, QStringLiteral("en")), QString::fromUtf8(c.en));
    }
    // New Year's Day: yesterday is last year's last day, still "Hier".
    EXPECT_EQ(libelleDuJour(QDate(2025, 12, 31), QDate(2026, 1, 1), QStringLiteral("fr")), QStringLiteral("Hier"));
}

TEST(ReglesHistorique, EtiquetteDispositionEtCompte)
{
    Episode e;
    e.season = 1;
    e.episode = 5;
    EXPECT_EQ(etiquetteDEpisode(e), QStringLiteral("S01E05"));
    e.season = 12;
    e.episode = 103;
    EXPECT_EQ(etiquetteDEpisode(e), QStringLiteral("S12E103"));
    struct Largeur {
        double w;
        bool etiquette, large;
    };
    for (const Largeur &l : {Largeur{393, false, false}, Largeur{394, false, true}, Largeur{447, true, false},
                             Largeur{448, true, true}})
        EXPECT_EQ(tuileLarge(l.w, l.etiquette), l.large) << l.w;
    EXPECT_EQ(texteDesLectures(1, QStringLiteral("fr")), QStringLiteral("1 lecture"));
    EXPECT_EQ(texteDesLectures(2, QStringLiteral("fr")), QStringLiteral("2 lectures"));
    EXPECT_EQ(texteDesLectures(1, QStringLiteral("en")), QStringLiteral("1 play"));
    EXPECT_EQ(texteDesLectures(3, QStringLiteral("en")), QStringLiteral("3 plays"));
    EXPECT_EQ(cleDeLHistorique(7), QStringLiteral("historique|7"));
}
