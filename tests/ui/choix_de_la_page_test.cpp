// The player's choice rules: written offsets, the grip's 81 positions, the
// statistics' durations and lines, sleep-timer and speed labels, the keys the
// choices are remembered under, a version switch's start, and the offset
// scale painted into a real image.
#include "features/player/bande_decalage.h"
#include "features/player/choix_de_la_page.h"
#include "features/player/stats_du_lecteur.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace quelso;

// Whole milliseconds go in and seconds come out: 50 gives "+0,05" in French and "+0.05" in
// English, so the locale changes the separator alone. Zero carries no sign.
TEST(ChoixDeLaPage, LeDecalageSEcritAvecDeuxDecimalesEtLeVraiSigneMoins)
{
    // U+2212 is the typographic minus; a label written with the keyboard hyphen would fail the
    // comparison.
    const QString moins = QString(QChar(0x2212));
    const struct { int ms; const char *locale; QString texte; } cas[] = {
        {50, "fr", QStringLiteral("+0,05")},   {-1500, "fr", moins + QStringLiteral("1,50")},
        {0, "fr", QStringLiteral("0,00")},     {50, "en", QStringLiteral("+0.05")},
        {-2000, "en", moins + QStringLiteral("2.00")},
    };
    for (const auto &c : cas)
        EXPECT_EQ(decalageEcrit(c.ms, QString::fromLatin1(c.locale)), c.texte) << c.ms << c.locale;
}

TEST(ChoixDeLaPage, LaPriseDonneQuatreVingtUnePositions)
{
    // The scale is linear from -2 to +2 across the width: x = 100 of 400 is a quarter of 4
    // seconds, so -2 + 1 = -1.
    EXPECT_EQ(valeurEn(0, 400), -2.0);
    EXPECT_EQ(valeurEn(400, 400), 2.0);
    EXPECT_EQ(valeurEn(200, 400), 0.0);
    EXPECT_EQ(valeurEn(100, 400), -1.0) << "the left quarter";
    // Positions past either end are held at the bound, since a drag can leave the scale.
    EXPECT_EQ(valeurEn(-50, 400), -2.0);
    EXPECT_EQ(valeurEn(900, 400), 2.0);
    // A scale without width, as before its first layout, gives the neutral 0 instead of a division
    // by zero.
    EXPECT_EQ(valeurEn(10, 0), 0.0);
    // 81 values over 4 seconds make 80 steps of 0.05 s, or 5 pixels here. The sweep moves by a
    // tenth of a pixel so no step is missed, and the set compares doubles exactly, so a step must
    // come out identical wherever it is hit.
    QSet<double> valeurs;
    for (int x = 0; x <= 4000; ++x)
        valeurs.insert(valeurEn(x / 10.0, 400));
    EXPECT_EQ(valeurs.size(), 81);
}

TEST(ChoixDeLaPage, DureesEtLignesDesStatistiques)
{
    // Hours appear when there are some and then go unpadded; without them the minutes take two
    // digits, as in "05:03".
    EXPECT_EQ(_fmtDur(3 * 3600 + 2 * 60 + 5), QStringLiteral("3:02:05"));
    EXPECT_EQ(_fmtDur(59 * 60 + 59), QStringLiteral("59:59"));
    EXPECT_EQ(_fmtDur(5 * 60 + 3), QStringLiteral("05:03"));
    EXPECT_EQ(vitesseDesStats(1), QStringLiteral("×1.0"));
    EXPECT_EQ(vitesseDesStats(1.25), QStringLiteral("×1.25"));

    // Joining label and value lets one comparison check the texts, the order and the absence of
    // extra lines.
    const auto texte = [](const QList<LigneDeStats> &l) {
        QStringList t;
        for (const LigneDeStats &ligne : l)
            t << ligne.libelle + u'=' + ligne.valeur;
        return t;
    };
    // A live stream without video parameters: the panel starts at the buffer, no " / ".
    ReleveStats direct;
    // The buffer is an absolute position, not a length: 12 - 4 leaves the 8 seconds shown.
    direct.tampon = 12;
    direct.position = 4;
    direct.volume = 99.6;
    EXPECT_EQ(texte(lignesDesStats(direct, true)),
              (QStringList{QStringLiteral("Tampon=00:08"), QStringLiteral("Position=00:04"), QStringLiteral("Volume=100 %"),
                           QStringLiteral("Vitesse=×1.0"), QStringLiteral("Rendu=Logiciel")}));
    ReleveStats film;
    film.largeur = 1920;
    film.hauteur = 800;
    film.format = QStringLiteral("yuv420p");
    film.aspect = 2.4;
    film.position = 3600;
    // This buffer lies 10 seconds behind the position; the line shows 00:00, not a negative time.
    film.tampon = 3590;
    film.duree = 7325;
    film.vitesse = 1.5;
    film.materiel = true;
    EXPECT_EQ(texte(lignesDesStats(film, false)),
              (QStringList{QStringLiteral("Resolution=1920 × 800"), QStringLiteral("Format=yuv420p"),
                           QStringLiteral("Aspect=2.40:1"), QStringLiteral("Buffer=00:00"),
                           QStringLiteral("Position=1:00:00 / 2:02:05"), QStringLiteral("Volume=0 %"),
                           QStringLiteral("Speed=×1.5"), QStringLiteral("Rendering=Hardware")}));
}

TEST(ChoixDeLaPage, LibellesDuMinuteurEtDesVitesses)
{
    // 0 and -1 are markers, off and end of episode, and not durations. 90 is split into an hour
    // and 30 minutes.
    const struct { int minutes; QString fr; QString en; } cas[] = {
        {0, QStringLiteral("Désactivé"), QStringLiteral("Off")},
        {-1, QStringLiteral("Fin de l'épisode"), QStringLiteral("End of episode")},
        {15, QStringLiteral("15 min"), QStringLiteral("15 min")},
        {60, QStringLiteral("1 h"), QStringLiteral("1 hr")},
        {90, QStringLiteral("1 h 30 min"), QStringLiteral("1 hr 30 min")},
    };
    for (const auto &c : cas) {
        EXPECT_EQ(ChoixDeLaPage::libelleDuMinuteur(c.minutes, true), c.fr);
        EXPECT_EQ(ChoixDeLaPage::libelleDuMinuteur(c.minutes, false), c.en);
    }
    // Trailing zeros are dropped here, unlike in the statistics, where a speed of 1 reads "×1.0".
    EXPECT_EQ(ChoixDeLaPage::texteDeVitesse(0.75, true), QStringLiteral("0,75×"));
    EXPECT_EQ(ChoixDeLaPage::texteDeVitesse(0.75, false), QStringLiteral("0.75×"));
    EXPECT_EQ(ChoixDeLaPage::texteDeVitesse(1, true), QStringLiteral("1×"));
    EXPECT_EQ(ChoixDeLaPage::texteDeVitesse(1.5, true), QStringLiteral("1,5×"));
}

TEST(ChoixDeLaPage, ClesDesPistesEtDuDecalage)
{
    // Tracks are remembered by group, so episodes of one series share them; the offset is
    // remembered by item, because it belongs to one file.
    PlayLoad episode;
    episode.itemType = QStringLiteral("episode");
    episode.itemKey = QStringLiteral("e:55");
    episode.groupKey = QStringLiteral("dark");
    EXPECT_EQ(ChoixDeLaPage::_cleDePistes(episode), QStringLiteral("tv:dark"));
    EXPECT_EQ(ChoixDeLaPage::_cleDecalage(episode), QStringLiteral("subdelay.episode.e:55"));
    PlayLoad film;
    film.itemType = QStringLiteral("vod");
    film.itemKey = QStringLiteral("v:123");
    film.groupKey = QStringLiteral("dune");
    EXPECT_EQ(ChoixDeLaPage::_cleDePistes(film), QStringLiteral("movie:dune"));
    EXPECT_EQ(ChoixDeLaPage::_cleDecalage(film), QStringLiteral("subdelay.vod.v:123"));
    film.groupKey.reset();
    EXPECT_FALSE(ChoixDeLaPage::_cleDePistes(film));
    PlayLoad direct;
    direct.itemType = QStringLiteral("live");
    direct.itemKey = QStringLiteral("c:4");
    // A group is given on purpose: the missing key comes from the load being live, not from an
    // absent group.
    direct.groupKey = QStringLiteral("tf1");
    direct.isLive = true;
    EXPECT_FALSE(ChoixDeLaPage::_cleDePistes(direct));
    EXPECT_FALSE(ChoixDeLaPage::_cleDecalage(direct));
}

TEST(ChoixDeLaPage, UneBasculeResteQuinzeSecondesAvantLaFinDeLaVersion)
{
    // The latest start is the duration less 15, floored at 0: 100 in 90 gives 75, and 10 in 12
    // gives 0 since 12 - 15 is negative. An absent or zero duration leaves the position untouched.
    const struct { double position; std::optional<qint64> duree; double depart; } cas[] = {
        {100, 90, 75},          {10, 12, 0},        {6600, 6300, 6285},
        {5400, 6300, 5400},     {50, std::nullopt, 50}, {50, 0, 50},
    };
    for (const auto &c : cas) {
        VodItem v;
        v.durationS = c.duree;
        EXPECT_DOUBLE_EQ(ChoixDeLaPage::_bornerSurLaVersion(c.position, v), c.depart) << c.position;
    }
}

namespace {

// Light segments crossed along a row of the bar (the violet fill and the ticks aside).
int segmentsClairs(const QImage &image, int y)
{
    int n = 0;
    bool dedans = false;
    for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        // Close red and blue mean grey; violet has far more blue than red and fails the test.
        const bool clair = c.red() > 60 && std::abs(c.red() - c.blue()) < 30;
        // A segment is counted on entry, at the change from dark to light, so its width does not
        // matter.
        if (clair && !dedans)
            ++n;
        dedans = clair;
    }
    return n;
}

} // namespace

TEST(ChoixDeLaPage, LEchelleAQuatreSegmentsOuSeizeSelonLaLargeur)
{
    // The wide flag is handed over with the width, so this checks the drawing for a given flag and
    // not where the limit between the two lies.
    for (const auto &[largeur, large, attendus] : {std::tuple{480, false, 4}, std::tuple{500, true, 16}}) {
        QImage image(largeur, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter p(&image);
        PeintureDecalage d;
        d.epaisseur = 10;
        d.secondes = 0; // no fill; the knob covers the zero mark on this row
        d.large = large;
        peindreDecalage(p, image.size(), d);
        p.end();
        // The bar's bottom row, under the ticks and the zero mark's sides.
        const int segments = segmentsClairs(image, 38);
        EXPECT_EQ(segments, attendus) << largeur;
    }
}
