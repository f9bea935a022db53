// Record-page metrics, first-screen plan, action-row packing and the upper
// block's rules, checked against worked layouts.
#include "features/detail/premier_ecran.h"
#include "features/detail/titre_de_fiche.h"

#include <QImage>
#include <QRectF>
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include <cmath>
#include <limits>

using namespace quelso;

namespace {

using L = std::vector<std::vector<PlaceDuRang>>;
constexpr auto lec = PlaceDuRang::lecture;
constexpr auto ba = PlaceDuRang::bandeAnnonce;
constexpr auto lst = PlaceDuRang::liste;
constexpr auto rnd = PlaceDuRang::rond;

CotesFiche cotesDe(double largeur, bool salon = false, double k = 1)
{
    EntreesCotes e;
    e.largeurContraintes = largeur;
    e.largeurEcran = 1920;
    e.salon = salon;
    e.k = k;
    return CotesFiche::de(e);
}

// Every label the same width, so lines are decided by the content width alone.
MesureDeLibelle fixe(double largeur)
{
    return [largeur](const QString &, double, int, double) { return largeur; };
}

} // namespace

TEST(PremierEcran, ExemplesDuPlan)
{
    struct Cas
    {
        double w, v;
        int n;
        double s, marge, colonne, h, partage, fin, min;
        bool compacte;
    };
    const Cas cas[] = {
        {1440, 900, 1, 1.25, 65, 556.25, 810, 462.5, 670, 757.5, false},
        {1280, 560, 2, 1.25, 65, 556.25, 560, 344.5, 614, 701.5, false},
        {480, 800, 2, 1.15, 16, 448, 459, 394.74, 642.68, 723.18, true},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.w);
        const CotesFiche cotes = cotesDe(c.w);
        EXPECT_DOUBLE_EQ(cotes.echelle, c.s);
        EXPECT_NEAR(cotes.marge, c.marge, 0.01);
        EXPECT_NEAR(cotes.colonne, c.colonne, 0.01);
        EXPECT_EQ(cotes.compacte, c.compacte);
        const PlanPleinCadre p = planPleinCadre({c.v, 0, 78, 0}, cotes, c.n);
        EXPECT_NEAR(p.hauteurDuHeros, c.h, 0.01);
        EXPECT_NEAR(p.ligneDePartage, c.partage, 0.01);
        EXPECT_NEAR(p.finDuBloc, c.fin, 0.01);
        EXPECT_NEAR(p.hauteurMinDuHeros, c.min, 0.01);
        EXPECT_DOUBLE_EQ(p.retraitHaut, 78);
    }
}

TEST(PremierEcran, BornesDesCotes)
{
    // 900 is wide, 899 is not; 560 is not compact, 559 is.
    EXPECT_DOUBLE_EQ(cotesDe(900).echelle, 1.25);
    EXPECT_DOUBLE_EQ(cotesDe(900).marge, 65);
    EXPECT_DOUBLE_EQ(cotesDe(899).echelle, 1.15);
    EXPECT_DOUBLE_EQ(cotesDe(899).marge, 28);
    EXPECT_FALSE(cotesDe(560).compacte);
    EXPECT_TRUE(cotesDe(559).compacte);
    // Unbounded or zero constraints: the screen width.
    EXPECT_DOUBLE_EQ(cotesDe(std::numeric_limits<double>::infinity()).largeur, 1920);
    EXPECT_DOUBLE_EQ(cotesDe(0).largeur, 1920);
    EXPECT_DOUBLE_EQ(cotesDe(std::nan("")).largeur, 1920);
    // Salon: never compact, margin 36 k, column up to 0.56 W beyond the content width.
    const CotesFiche salon = cotesDe(300, true, 3);
    EXPECT_FALSE(salon.compacte);
    EXPECT_DOUBLE_EQ(salon.echelle, 1.3 * 3);
    EXPECT_DOUBLE_EQ(salon.marge, 108);
    EXPECT_DOUBLE_EQ(salon.colonne, 0.56 * 300);
    EXPECT_GT(salon.colonne, salon.largeurUtile());
    // A margin wider than half the page leaves no content width.
    EXPECT_DOUBLE_EQ(cotesDe(50).largeurUtile(), 18);
    EXPECT_DOUBLE_EQ(cotesDe(20).largeurUtile(), 0);
    EXPECT_DOUBLE_EQ(cotesDe(20).colonne, 0);
    // The fixed set of the dialogs.
    const CotesFiche constantes = CotesFiche::constantes();
    EXPECT_DOUBLE_EQ(constantes.echelle, 1.15);
    EXPECT_DOUBLE_EQ(constantes.largeur, 560);
    EXPECT_DOUBLE_EQ(constantes.colonne, 560);
    EXPECT_DOUBLE_EQ(constantes.marge, 0);
    EXPECT_DOUBLE_EQ(cotesDe(1440).hauteurDuLogo(), 115);
    EXPECT_DOUBLE_EQ(cotesDe(1440).corpsDuTitre(), 55);
    EXPECT_DOUBLE_EQ(cotesDe(1440).m(10), 12.5);
}

TEST(PremierEcran, FenetresExtremes)
{
    const CotesFiche cotes = cotesDe(1440);
    // A very low viewport: the split sits just under the top inset; the hero is
    // never below half the 16:9 height.
    const PlanPleinCadre bas = planPleinCadre({200, 0, 78, 0}, cotes, 1);
    EXPECT_DOUBLE_EQ(bas.ligneDePartage, 78 + 24);
    EXPECT_DOUBLE_EQ(bas.hauteurDuHeros, 1440 * 9.0 / 16 / 2);
    EXPECT_DOUBLE_EQ(bas.hauteurMinDuHeros, bas.finDuBloc + 70 * 1.25);
    // Unbounded height: the screen height, less the bottom inset.
    const PlanPleinCadre ecran = planPleinCadre({std::numeric_limits<double>::infinity(), 900, 78, 0}, cotes, 1);
    EXPECT_DOUBLE_EQ(ecran.hauteurDuHeros, 810);
    const PlanPleinCadre inset = planPleinCadre({900, 0, 78, 100}, cotes, 1);
    EXPECT_DOUBLE_EQ(inset.hauteurDuHeros, 800);
    EXPECT_DOUBLE_EQ(basDuBloc(1), 166);
    EXPECT_DOUBLE_EQ(basDuBloc(2), 215.6);
}

// With the Back pill drawn under the top inset (12 below it, 44 high), the
// title block keeps 12 below the pill: the split line leaves it 77.12 s under
// that at every window height the program allows (560 and up; the hero grows
// to fit both blocks as it does for the bar); a tall window is not moved.
TEST(PremierEcran, LeBlocDuTitreSousLaPiluleRetour)
{
    const double pilule = 92 + 12 + 44;
    const CotesFiche etroite = cotesDe(800);
    EXPECT_LT(planPleinCadre({600, 0, 92, 0}, etroite, 1).ligneDePartage - 77.12 * etroite.echelle, pilule)
        << "without the pill's room, the block rises over it";
    for (const auto &[w, v, n] : {std::tuple{800.0, 600.0, 1}, std::tuple{800.0, 560.0, 2}, std::tuple{1280.0, 560.0, 2},
                                  std::tuple{1280.0, 720.0, 1}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(v));
        const CotesFiche cotes = cotesDe(w);
        const PlanPleinCadre p = planPleinCadre({v, 0, 92, 0, true}, cotes, n);
        EXPECT_GE(p.ligneDePartage - 77.12 * cotes.echelle, pilule + 12 - 1e-9);
    }
    EXPECT_DOUBLE_EQ(planPleinCadre({900, 0, 78, 0, true}, cotesDe(1440), 1).ligneDePartage, 462.5);
}

// A hero exactly as tall as its blocks need puts the split line at the room
// under the top inset (and the pill when drawn). The subtraction that finds it
// can land a hair below that room; the block must not then fall to the
// short-hero rule, a couple of hundred pixels down. Each size and inset below
// is one where it did.
TEST(PremierEcran, UnHerosJusteAssezHautGardeLeBlocEnHaut)
{
    struct Cas {
        double largeur, hauteur, retrait;
        int lignes;
        bool pilule;
    };
    for (const Cas &c : {Cas{800, 600, 0, 3, false}, Cas{800, 600, 14, 3, false}, Cas{1024, 768, 109, 1, false},
                         Cas{1024, 720, 3, 2, true}, Cas{1180, 740, 90, 2, true}}) {
        SCOPED_TRACE(std::to_string(c.largeur) + "x" + std::to_string(c.hauteur) + " retrait " +
                     std::to_string(c.retrait));
        const CotesFiche cotes = cotesDe(c.largeur);
        const PlanPleinCadre p = planPleinCadre({c.hauteur, 0, c.retrait, 0, c.pilule}, cotes, c.lignes);
        const double place = c.retrait + (c.pilule ? 12 + 44 + 12 : 24) + 77.12 * cotes.echelle;
        EXPECT_NEAR(p.ligneDePartage, place, 1e-6);
    }
}

TEST(PremierEcran, PaquetsDuRang)
{
    const CotesFiche large = cotesDe(1440); // s 1.25, content 1310, gap 4, round 58
    struct Cas
    {
        const char *nom;
        double largeur; // of every measured label
        double page;
        bool avecListe;
        L attendu;
    };
    // A 100-wide label gives a 100 + 44 + 16 + 10 + 8 = 178 wide button.
    const Cas cas[] = {
        {"tout tient", 100, 1440, true, {{lec, ba, lst, rnd}}},
        {"sans liste", 100, 1440, false, {{lec, ba, rnd}}},
        // content 500: 178 + 4 + 178 = 360; + 4 + 178 > 500; list + round fit.
        {"bande seule en dernier", 100, 630, true, {{lec, ba}, {lst, rnd}}},
        // content 300: each pill alone; the lone trailer goes last.
        {"bande deplacee", 100, 430, true, {{lec}, {lst, rnd}, {ba}}},
        // a slot wider than the content still gets its own line.
        {"trop large", 2000, 1440, true, {{lec}, {lst}, {rnd}, {ba}}},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        CotesFiche cotes = large;
        cotes.largeur = c.page;
        const PlanDuRang plan = planDuRang(fixe(c.largeur), cotes, true, c.avecListe, true);
        EXPECT_EQ(plan.lignes, c.attendu);
        EXPECT_GE(plan.placeDeLaLecture(true), 0);
        EXPECT_GE(plan.placeDeLaLecture(false), 0);
    }
    // Compact: always two lines, whatever fits.
    const PlanDuRang compact = planDuRang(fixe(1), cotesDe(480), true, true, false);
    EXPECT_EQ(compact.lignes, (L{{lec, rnd}, {lst, ba}}));
    EXPECT_EQ(planDuRang(fixe(1), cotesDe(480), true, false, false).lignes, (L{{lec, rnd}, {ba}}));
    // s ≤ 0.75: no gap, never negative.
    CotesFiche petite = large;
    petite.echelle = 0.75;
    EXPECT_DOUBLE_EQ(ecartDuRang(petite), 0);
    petite.echelle = 0.5;
    EXPECT_DOUBLE_EQ(ecartDuRang(petite), 0);
    // Play width: the content less the other slots of its line (the trailer only when counted).
    const PlanDuRang un = planDuRang(fixe(100), large, true, true, false);
    EXPECT_DOUBLE_EQ(un.placeDeLaLecture(true), 1310 - 3 * 4 - 2 * 178 - 58);
    EXPECT_DOUBLE_EQ(un.placeDeLaLecture(false), 1310 - 2 * 4 - 178 - 58);
    // Worst-case labels: series measure seven play labels, films two.
    QStringList vus;
    auto espion = [&vus](const QString &l, double, int, double) {
        vus << l;
        return 10.0;
    };
    planDuRang(espion, large, true, true, true);
    EXPECT_TRUE(vus.contains(QStringLiteral("Revoir S10 · E100")));
    EXPECT_EQ(vus.size(), 7 + 1 + 2);
    vus.clear();
    planDuRang(espion, large, false, false, false);
    EXPECT_EQ(vus, (QStringList{"Play", "Resume", "Trailer"}));
}

TEST(PremierEcran, OrdreDeLectureEtRangeeAuCentre)
{
    // Same line: by left edge; centres far apart: by top edge.
    EXPECT_TRUE(avantDansLOrdreDuRang(QRectF(0, 0, 50, 40), QRectF(60, 5, 50, 40)));
    EXPECT_TRUE(avantDansLOrdreDuRang(QRectF(200, 0, 50, 40), QRectF(0, 50, 50, 40)));
    EXPECT_FALSE(avantDansLOrdreDuRang(QRectF(0, 50, 50, 40), QRectF(200, 0, 50, 40)));

    // [play, round] in 400: play takes 400 - 58 - 4; the whole row is centred.
    auto ligne = rangeeAuCentre({lec, rnd}, {false, false}, 400, 1, 4, 58);
    EXPECT_DOUBLE_EQ(ligne[0].largeur, 338);
    EXPECT_DOUBLE_EQ(ligne[1].x, 342);
    // [list, trailer] with the trailer absent: the list takes everything.
    ligne = rangeeAuCentre({lst, ba}, {false, false}, 400, 0, 4, 58);
    EXPECT_DOUBLE_EQ(ligne[0].largeur, 400);
    EXPECT_FALSE(ligne[1].dessinee);
    // Half-way in: the trailer is laid out at its final width and revealed.
    ligne = rangeeAuCentre({lst, ba}, {false, false}, 400, 0.5, 4, 58);
    EXPECT_DOUBLE_EQ(ligne[1].largeur, 198);
    EXPECT_NEAR(ligne[1].visible, (400 - 2) * 0.5 / 1.5, 1e-9);
    // An empty play slot takes no room and no gap.
    ligne = rangeeAuCentre({lec, rnd}, {true, false}, 400, 1, 4, 58);
    EXPECT_FALSE(ligne[0].dessinee);
    EXPECT_DOUBLE_EQ(ligne[1].x, (400 - 58) / 2.0);
}

TEST(TitreDeFiche, Lisibilite)
{
    auto uni = [](QRgb couleur) {
        QImage image(48, 20, QImage::Format_RGBA8888);
        image.fill(QColor::fromRgba(couleur));
        return image;
    };
    // Mid grey: sRGB 0x5D has a luminance of about 0.1095, 0x5E about 0.1119.
    const struct
    {
        QRgb couleur;
        bool lisible;
    } cas[] = {
        {0x00FFFFFF, false},  // transparent
        {0x9FFFFFFF, false},  // opaque pixels below alpha 160 do not count
        {0xFFFFFFFF, true},   // white
        {0xFF0B0A0F, false},  // the page's own tones
        {0xFF5E5E5E, true},   // just above 0.11
        {0xFF5A5A5A, false},  // just below
    };
    for (const auto &c : cas) {
        SCOPED_TRACE(c.couleur);
        EXPECT_EQ(lisibleSurLeFond(uni(c.couleur)), c.lisible);
    }
    EXPECT_FALSE(lisibleSurLeFond(nullptr, 0));
    EXPECT_FALSE(lisibleSurLeFond(QImage()));
}

TEST(TitreDeFiche, VerdictsBornes)
{
    VerdictsDeLogo::vider();
    for (int i = 0; i < 200; ++i)
        VerdictsDeLogo::ranger(QStringLiteral("https://l/%1.png").arg(i), i % 2 == 0);
    EXPECT_EQ(VerdictsDeLogo::taille(), 200);
    // The 201st, from a failed load, evicts the oldest too.
    VerdictsDeLogo::ranger(QStringLiteral("https://l/echec.png"), false);
    EXPECT_EQ(VerdictsDeLogo::taille(), 200);
    EXPECT_FALSE(VerdictsDeLogo::contient(QStringLiteral("https://l/0.png")));
    VerdictsDeLogo::ranger(QStringLiteral("https://l/succes.png"), true);
    EXPECT_FALSE(VerdictsDeLogo::contient(QStringLiteral("https://l/1.png")));
    EXPECT_EQ(VerdictsDeLogo::lire(QStringLiteral("https://l/succes.png")), true);
    EXPECT_EQ(VerdictsDeLogo::lire(QStringLiteral("https://l/2.png")), true);
    VerdictsDeLogo::vider();

    const struct
    {
        const char *adresse;
        bool admise;
    } adresses[] = {{"https://image.tmdb.org/t/p/w500/a.png", true}, {"http://127.0.0.1:8080/x", true},
                    {"file:///etc/passwd", false},                    {"/t/p/w500/a.png", false},
                    {"ftp://h/a.png", false},                          {"", false},
                    {"https:///sans-hote.png", false}};
    for (const auto &a : adresses)
        EXPECT_EQ(adresseDeLogoAdmise(QString::fromUtf8(a.adresse)), a.admise) << a.adresse;
}

TEST(TitreDeFiche, HautDuBloc)
{
    const CotesFiche cotes = cotesDe(1440);
    EXPECT_NEAR(hauteurDuSurtitre(cotes), 17.9, 1e-9);
    // 1440 wide, split 462.5, top 78: H = 384.5, overline shown, title capped at 115.
    PlanDuHaut p = planDuHaut(cotes, 384.5, true, 55 * 1.08);
    EXPECT_TRUE(p.surtitre);
    EXPECT_DOUBLE_EQ(p.hauteurMaxDuTitre, 115);
    // Empty overline text never shows.
    EXPECT_FALSE(planDuHaut(cotes, 384.5, false, 0).surtitre);
    // Too low for one title size plus the overline's room.
    EXPECT_FALSE(planDuHaut(cotes, 37.9 + 54, true, 0).surtitre);
    EXPECT_TRUE(planDuHaut(cotes, 37.9 + 55, true, 0).surtitre);
    // A two-line title keeps the overline only with 24 px to spare.
    EXPECT_FALSE(planDuHaut(cotes, 37.9 + 118.8 + 23, true, 118.8).surtitre);
    EXPECT_TRUE(planDuHaut(cotes, 37.9 + 118.8 + 24.01, true, 118.8).surtitre);
    // Below one title size, the title may take H.
    EXPECT_DOUBLE_EQ(planDuHaut(cotes, 40, true, 0).hauteurMaxDuTitre, 40);

    EXPECT_EQ(surtitreDeLOeuvre(true, false, false), QStringLiteral("Film"));
    EXPECT_EQ(surtitreDeLOeuvre(false, true, true), QStringLiteral("New · Series"));
    EXPECT_EQ(surtitreDeLOeuvre(true, true, true, true), QStringLiteral("Série · Nouveaux épisodes"));
    EXPECT_EQ(surtitreDeLOeuvre(true, false, false, true), QStringLiteral("Film"));
}
