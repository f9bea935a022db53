// labels: ui
// The two faces registered before the launch screen's first frame draw and
// measure that screen's texts exactly as the whole set does once registered.
#include "app/theme.h"
#include "design/polices.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainterPath>
#include <QGuiApplication>
#include <QRawFont>
#include <QTextLayout>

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

// Shaped as the interface shapes them, in every weight and at the small sizes
// of the cards, the "t" of "left" starts clear of the "f" before it: the two
// crossbars do not run into one ("lefl").
TEST(Polices, LeTNeSeColleJamaisAuFQuiLePrecede)
{
    enregistrerPolices();
    for (int poids = 100; poids <= 900; poids += 100) {
        for (int pixels : {11, 12, 13, 15}) {
            QFont police(familleDuTheme);
            police.setPixelSize(pixels);
            police.setWeight(QFont::Weight(poids));
            QTextLayout mise(QStringLiteral("left"), police);
            mise.beginLayout();
            mise.createLine();
            mise.endLayout();
            const QList<QGlyphRun> suites = mise.glyphRuns();
            ASSERT_EQ(suites.size(), 1) << poids;
            const QGlyphRun &suite = suites.front();
            ASSERT_EQ(suite.glyphIndexes().size(), 4) << poids << ": no glyph may be merged";
            // The outlines themselves, where the layout puts them.
            const QRawFont brute = suite.rawFont();
            const QRectF f = brute.pathForGlyph(suite.glyphIndexes()[2]).boundingRect().translated(suite.positions()[2]);
            const QRectF t = brute.pathForGlyph(suite.glyphIndexes()[3]).boundingRect().translated(suite.positions()[3]);
            EXPECT_GE(t.left(), f.right()) << "weight " << poids << ", " << pixels << " px: the t starts " << f.right() - t.left()
                                           << " px under the f";
        }
    }
}
