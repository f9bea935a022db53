// labels: ui
// The two faces registered before the launch screen's first frame draw and
// measure that screen's texts exactly as the whole set does once registered.
#include "app/theme.h"
#include "design/polices.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace quelso;

namespace {

struct Texte {
    int poids;
    int pixels;
    QString texte;
};

struct Mesure {
    QString famille;
    int poids;
    double largeur;
    double hauteur;
    double ascendante;
    bool operator==(const Mesure &) const = default;
};

Mesure mesurer(const Texte &t)
{
    QFont police(familleDuTheme);
    police.setPixelSize(t.pixels);
    police.setWeight(QFont::Weight(t.poids));
    const QFontInfo info(police);
    const QFontMetricsF metriques(police);
    return {info.family(), info.weight(), metriques.horizontalAdvance(t.texte), metriques.height(),
            metriques.ascent()};
}

} // namespace

TEST(Polices, LesFacesDuLancementMesurentCommeToutesLesPolices)
{
    // The brand's word, and the note under the line at its two sizes.
    const std::vector<Texte> textes = {
        {600, 34, QStringLiteral("QUELSO")},
        {400, 13, QStringLiteral("Mise a jour de la base 0123456789")},
        {400, 15, QStringLiteral("Mise a jour de la base 0123456789")},
    };
    ASSERT_EQ(enregistrerPolicesDuLancement(), 2);
    EXPECT_EQ(QGuiApplication::font().family(), familleDuTheme);
    std::vector<Mesure> avant;
    for (const Texte &t : textes) {
        avant.push_back(mesurer(t));
        EXPECT_EQ(avant.back().famille, familleDuTheme);
        EXPECT_EQ(avant.back().poids, t.poids);
    }

    EXPECT_EQ(enregistrerPolices(), 8); // the seven other weights and the icons
    for (size_t i = 0; i < textes.size(); ++i)
        EXPECT_EQ(mesurer(textes[i]), avant[i]) << textes[i].poids << " " << textes[i].pixels;
    EXPECT_EQ(enregistrerPolicesDuLancement(), 0);
    EXPECT_EQ(enregistrerPolices(), 0);
}
