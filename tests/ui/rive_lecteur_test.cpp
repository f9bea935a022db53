// labels: unit
// The timeline edge's rules: texts, neighbouring channels, panel width,
// geometry, and the bar's gesture rules with a deferred release.
#include "features/player/ligne_qml.h"
#include "features/player/mot_du_pupitre.h"
#include "features/player/rive_lecteur.h"
#include "widgets/chiffre_de_touche.h"

#include <QKeyEvent>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace quelso;

namespace {

CotesLecteur vue(double w, double h, double inset = 0)
{
    return CotesLecteur::pour({w, h}, false, grandEcranPour({w, h}, false), 1, inset);
}

// One unit per character in place of a font's real widths, so a text's width is its length on any
// machine: 100 letters measure 100.
double parCaractere(const QString &t, bool) { return t.size(); }

TEST(RiveLecteur, HorlogeDuLecteur)
{
    // Seconds are rounded, not cut: 59.4 stays 0:59 and 59.5 becomes 1:00. Hours appear from 3600,
    // with the minutes then padded: 3725 = 3600 + 2 × 60 + 5 gives 1:02:05. Negative, NaN and
    // infinite values read 0:00.
    const std::pair<double, const char *> cas[] = {
        {0, "0:00"},       {59.4, "0:59"},          {59.5, "1:00"},
        {3599, "59:59"},   {3600, "1:00:00"},       {36000, "10:00:00"},
        {-3, "0:00"},      {std::nan(""), "0:00"},  {std::numeric_limits<double>::infinity(), "0:00"},
        {3725, "1:02:05"},
    };
    for (const auto &[s, texte] : cas)
        EXPECT_EQ(horlogeDuLecteur(s).toStdString(), texte) << s;
}

TEST(RiveLecteur, TextesDuDirect)
{
    const QDateTime maintenant(QDate(2026, 3, 1), QTime(20, 45, 0));
    // The programme starts at 20:00 and ends the given number of seconds after the fixed 20:45, so
    // only the time left changes between cases. A negative number gives a programme already over.
    const auto finDans = [&](int secondes) {
        return ProgrammeDirect{QStringLiteral("Journal"), QDateTime(QDate(2026, 3, 1), QTime(20, 0)),
                               maintenant.addSecs(secondes)};
    };
    struct Cas
    {
        int secondes;
        bool francais;
        const char *reste;
    };
    // Whole minutes counted down, the last minute in seconds.
    for (const Cas c : {Cas{30, true, "Encore 30 s"}, Cas{61, true, "Encore 1 min"}, Cas{-600, true, "Encore 0 s"},
                        Cas{60, false, "1 min left"}, Cas{62, false, "1 min left"}, Cas{119, false, "1 min left"},
                        Cas{120, false, "2 min left"}, Cas{4, false, "4 s left"}, Cas{59, true, "Encore 59 s"}}) {
        const ContenuRive r = contenuDuDirect(c.francais, std::nullopt, maintenant, QStringLiteral("France 2"), 2,
                                              finDans(c.secondes));
        EXPECT_EQ(r.reste->toStdString(), c.reste) << c.secondes;
        EXPECT_EQ(*r.direct, c.francais ? QStringLiteral("EN DIRECT") : QStringLiteral("LIVE"));
        EXPECT_EQ(*r.surtitre, QStringLiteral("2 · Journal"));
        EXPECT_FALSE(r.duree);
    }
    const ProgrammeDirect p{QStringLiteral("Film"), QDateTime(QDate(2026, 3, 1), QTime(20, 0)),
                            QDateTime(QDate(2026, 3, 1), QTime(21, 30))};
    const ContenuRive avec = contenuDuDirect(true, std::nullopt, maintenant, QStringLiteral("Arte"), std::nullopt, p);
    EXPECT_EQ(*avec.temps, QStringLiteral("20:00 – 21:30"));
    EXPECT_EQ(*avec.surtitre, QStringLiteral("Film"));
    EXPECT_EQ(*avec.titre, QStringLiteral("Arte"));

    // With no programme the clock takes the place of the start and end times, padded to 07:05, and
    // the watching time handed in is shown unchanged where the time left would be.
    const ContenuRive nu = contenuDuDirect(false, QStringLiteral("12 min"), QDateTime(QDate(2026, 3, 1), QTime(7, 5)),
                                           QStringLiteral("Arte"), std::nullopt, std::nullopt);
    EXPECT_EQ(*nu.temps, QStringLiteral("07:05"));
    EXPECT_EQ(*nu.reste, QStringLiteral("12 min"));
    EXPECT_FALSE(nu.surtitre);

    // Progress of a programme.
    const std::pair<QDateTime, double> instants[] = {
        {QDateTime(QDate(2026, 3, 1), QTime(19, 0)), 0},
        {QDateTime(QDate(2026, 3, 1), QTime(20, 45)), 0.5},
        {QDateTime(QDate(2026, 3, 1), QTime(23, 0)), 1},
    };
    for (const auto &[t, v] : instants)
        EXPECT_DOUBLE_EQ(p.avancement(t), v);
    // Start and end coincide, so there is no length to divide by; the progress must be 0 even 45
    // minutes later.
    const ProgrammeDirect vide{QString(), p.debut, p.debut};
    EXPECT_EQ(vide.avancement(maintenant), 0);
}

TEST(RiveLecteur, TitresDEpisode)
{
    struct Cas
    {
        bool francais;
        PlaceDansLaSerie place;
        const char *titre;
        const char *surtitre, *long_, *court;
    };
    // A blank title is dropped along with its separator, a real one is trimmed. Season 0 is not
    // written as a number, which leaves the long and short forms equal; otherwise the short form
    // cuts only the season, "Saison 2" to "S2".
    const Cas cas[] = {
        {true, {0, 3}, "", "Hors-série · E3", "Épisode 3", "Épisode 3"},
        {false, {0, 3}, "  ", "Special · E3", "Episode 3", "Episode 3"},
        {true, {2, 5}, " Le retour ", "S2 · E5 · Le retour", "Saison 2 · Épisode 5", "S2 · Épisode 5"},
        {false, {2, 5}, "Back", "S2 · E5 · Back", "Season 2 · Episode 5", "S2 · Episode 5"},
    };
    for (const Cas &c : cas) {
        EXPECT_EQ(surtitreDEpisode(c.francais, c.place, QString::fromUtf8(c.titre)).toStdString(), c.surtitre);
        EXPECT_EQ(titreDEpisode(c.francais, c.place).toStdString(), c.long_);
        EXPECT_EQ(titreDEpisode(c.francais, c.place, true).toStdString(), c.court);
    }
}

TEST(RiveLecteur, FenetreDesVoisinesEtLargeurDuPanneau)
{
    std::vector<ChaineVoisine> douze(12);
    struct Cas
    {
        int courante;
        double largeur;
        FenetreDesVoisines f;
    };
    // The expected pair is the first index shown and the count. At 1280 five fit: index 5 gives 5
    // − 2 = 3, index 0 is held at 0, and index 11 at 12 − 5 = 7. With no current channel the
    // window starts at 0. At 400 three fit, and 5 − 1 = 4.
    for (const Cas c : {Cas{0, 1280, {0, 5}}, Cas{11, 1280, {7, 5}}, Cas{5, 1280, {3, 5}}, Cas{-1, 1280, {0, 5}},
                        Cas{5, 400, {4, 3}}}) {
        for (int i = 0; i < 12; ++i)
            douze[i].courante = i == c.courante;
        EXPECT_EQ(fenetreDesVoisines(douze, c.largeur), c.f) << c.courante << " " << c.largeur;
    }
    EXPECT_EQ(fenetreDesVoisines(std::vector<ChaineVoisine>(4), 1280), (FenetreDesVoisines{0, 4}));

    const auto motDe = [](int colonnes) {
        PastillePupitre m;
        m.colonnes.resize(colonnes);
        return m;
    };
    const CotesLecteur bureau = vue(1280, 720);
    EXPECT_EQ(largeurDuPanneau(bureau, motDe(2), 1204), 500);
    EXPECT_EQ(largeurDuPanneau(bureau, motDe(3), 1204), 660);
    EXPECT_EQ(largeurDuPanneau(bureau, motDe(4), 1204), 880);
    // The third argument is the room available and caps the width: four columns want 880 but get
    // 700.
    EXPECT_EQ(largeurDuPanneau(bureau, motDe(4), 700), 700);
    EXPECT_EQ(largeurDuPanneau(vue(700, 1200), motDe(3), 624), 624);
    EXPECT_EQ(largeurDuPanneau(vue(600, 300), motDe(2), 572), 360);
    const CotesLecteur salon = CotesLecteur::pour({1920, 1080}, true, true, 2, 0);
    EXPECT_EQ(largeurDuPanneau(salon, motDe(2), 5000), 1000);
}

TEST(RiveLecteur, Geometrie)
{
    const std::vector<PastillePupitre> aucun;
    // bureau 1280 x 720, three commands, no words: one row.
    const GeometrieRive g = GeometrieRive::de(vue(1280, 720), {}, {}, 3, 0, aucun, aucun, parCaractere);
    EXPECT_EQ(g.gauche, 38);
    EXPECT_EQ(g.droite, 38);
    EXPECT_EQ(g.plan, (PlanLigne{1, 0, std::nullopt}));
    EXPECT_EQ(g.hauteurLigne, 44);
    EXPECT_EQ(g.bas, 0);
    EXPECT_EQ(g.haut, 34);
    // These heights count up from the bottom of the view: 0 + 29 + 44 + 14 = 87 for the time, then
    // 87 + 16.25 + 29 = 132.25 for the bar. `hautDuBas`, `basDesOffres` and `basDeLaReplique` are
    // offsets from the bar, so whatever raises it raises them too.
    EXPECT_DOUBLE_EQ(g.basTemps(), 0 + 29 + 44 + 14);
    EXPECT_DOUBLE_EQ(g.yBarre(), 87 + 1.25 * 13 + 29);
    EXPECT_DOUBLE_EQ(g.hBarre(), 24);
    EXPECT_DOUBLE_EQ(g.hautDuBas(), g.yBarre() + 12);
    EXPECT_DOUBLE_EQ(g.basDesOffres(), g.yBarre() + 54);
    EXPECT_DOUBLE_EQ(g.basDeLaReplique(), g.yBarre() + 72);
    EXPECT_DOUBLE_EQ(g.encreHaute(), (34 + 44 + 6) / 0.75);
    EXPECT_DOUBLE_EQ(g.largeurMaxDesOffres(), 1204 * 0.58 - 4);
    ASSERT_TRUE(g.placeDuLogo);
    // G = max(132.25 + 30, 144.25 + 4) = 162.25, the first bound winning here. The logo's box is
    // placed from the top, so its y is 720 − 162.25 − 88 = 469.75.
    const double G = std::max(g.yBarre() + 30, g.hautDuBas() + 4);
    EXPECT_EQ(*g.placeDuLogo, QRectF(38, 720 - G - 88, 300, 88));

    // The room of a three-row line lifts the bar whether the deck shows or not.
    const QString cent(100, QLatin1Char('x'));
    std::vector<PastillePupitre> mots(4);
    for (auto &m : mots)
        m.libelle = cent;
    const GeometrieRive etroite = GeometrieRive::de(vue(640, 720), {}, {}, 3, 0, mots, mots, parCaractere);
    EXPECT_EQ(etroite.plan.rangs, 3);
    EXPECT_EQ(etroite.hauteurLigne, 3 * 44 + 2 * 4);
    // Three rows and two gaps make 3 × 44 + 2 × 4 = 140, against 44 for one row. The bar rises by
    // the difference, 96, exactly the height the line gained.
    EXPECT_DOUBLE_EQ(etroite.yBarre() - g.yBarre(), 2 * 44 + 2 * 4);
    // Reserved commands count when more than those drawn.
    const GeometrieRive reservee = GeometrieRive::de(vue(1280, 720), {}, {}, 1, 3, aucun, aucun, parCaractere);
    EXPECT_EQ(reservee.plan, g.plan);

    // A window-buttons corner: the top row's right inset is its width plus the margin.
    // It applies while the top row begins above the corner's bottom ("pli": 16 from the top).
    const GeometrieRive coin = GeometrieRive::de(vue(1000, 600), {}, QSizeF(138, 32), 3, 0, aucun, aucun, parCaractere);
    EXPECT_EQ(coin.haut, 16);
    EXPECT_EQ(coin.droiteHaut, 138 + 16);
    EXPECT_EQ(GeometrieRive::de(vue(1000, 600), {}, {}, 3, 0, aucun, aucun, parCaractere).droiteHaut, 16);
    // The corner has no effect here: the top row begins at 34, as `g.haut` shows, under the
    // corner's bottom at 32, so the plain 31 applies.
    EXPECT_EQ(GeometrieRive::de(vue(1280, 720), {}, QSizeF(138, 32), 3, 0, aucun, aucun, parCaractere).droiteHaut, 31);

    // System insets: side insets gain 6, the top inset 16, the bottom at least 24.
    const GeometrieRive encoche = GeometrieRive::de(vue(1280, 720), {44, 20, 0, 10}, {}, 3, 0, aucun, aucun, parCaractere);
    // Margins are in the order left, top, right, bottom. Left: 44 + 6 = 50 is added to 38. The
    // right inset is 0 and gains nothing, not even the 6. Top: 20 + 16 = 36 replaces the usual 34
    // instead of adding to it. Bottom: 10 is raised to 24, a floor that needs an inset, since
    // `bas` is 0 without one.
    EXPECT_EQ(encoche.gauche, 38 + 50);
    EXPECT_EQ(encoche.droite, 38);
    EXPECT_EQ(encoche.gaucheHaut, 50 + 31);
    EXPECT_EQ(encoche.haut, 36);
    EXPECT_EQ(encoche.bas, 24);
    const GeometrieRive cote = GeometrieRive::de(vue(1280, 720), {0, 0, 10, 0}, {}, 3, 0, aucun, aucun, parCaractere);
    EXPECT_EQ(cote.haut, 34);
    EXPECT_EQ(GeometrieRive::de(vue(1280, 720), {0, 0, 10, 0}, {}, 3, 0, aucun, aucun, parCaractere).droite, 38 + 16);

    // Too short a view for a third of the logo's height above the bottom block.
    EXPECT_FALSE(GeometrieRive::de(vue(800, 200), {}, {}, 3, 0, aucun, aucun, parCaractere).placeDuLogo);

    // Salon: overscan, no system insets.
    const CotesLecteur salon = CotesLecteur::pour({1920, 1080}, true, true, 1, 0);
    // All four system insets are 40 and none of them shows in the results; the 96 and 54 are 5 %
    // of 1920 and of 1080.
    const GeometrieRive s = GeometrieRive::de(salon, {40, 40, 40, 40}, {}, 3, 0, aucun, aucun, parCaractere);
    EXPECT_DOUBLE_EQ(s.gauche, 6 + 96);
    EXPECT_DOUBLE_EQ(s.haut, 54 + 6);
    EXPECT_DOUBLE_EQ(s.bas, 54);
}

TEST(RiveLecteur, TraitDeLaBarre)
{
    const CotesHabillage h = CotesHabillage::de(vue(1280, 720));
    struct Cas
    {
        bool chasse, visee, survol, interactive;
        double trait, bouton;
    };
    // Hover thickens the line only on an interactive bar, while `visee` does so even on one that
    // is not. The button follows: 16 with the thick line, 12 at rest on an interactive bar, 0 at
    // rest on the other.
    for (const Cas c : {Cas{false, false, false, true, 3, 12}, Cas{false, false, true, true, 5, 16},
                        Cas{true, false, false, true, 5, 16}, Cas{false, false, true, false, 3, 0},
                        Cas{false, true, false, false, 5, 16}, Cas{false, false, false, false, 3, 0}}) {
        const TraitDeLaBarre t = traitDeLaBarre(h, c.chasse, c.visee, c.survol, c.interactive);
        EXPECT_EQ(t.trait, c.trait);
        EXPECT_EQ(t.bouton, c.bouton);
    }
}

// Logs each call as a letter (p taken, v aimed, l released) with its fraction, and holds deferred
// steps until `vider` runs them. The shown progress stays where the test sets it, so a release
// read from it can be told from one computed from the pointer.
struct Journal : BarreDesGestes
{
    std::vector<std::pair<char, double>> appels;
    std::vector<std::function<void()>> differees;
    double progression = 0.3;
    bool monte = true;

    void barrePrise(double f) override { appels.push_back({'p', f}); }
    void barreVisee(double f) override { appels.push_back({'v', f}); }
    void barreLachee(double f) override { appels.push_back({'l', f}); }
    void apresLEvenement(std::function<void()> f) override { differees.push_back(std::move(f)); }
    double progressionMontree() const override { return progression; }
    bool barreMontee() const override { return monte; }

    void vider()
    {
        // The list is moved out before it runs, so a step that defers another one adds to a fresh
        // list and not to the one being walked.
        auto d = std::move(differees);
        differees.clear();
        for (auto &f : d)
            f();
    }
};

TEST(RiveLecteur, GestesDeLaBarre)
{
    using Appels = std::vector<std::pair<char, double>>;
    {
        Journal j;
        GestesBarre b(j);
        b.largeur = 200;
        b.presse(50);
        b.relache(50);
        EXPECT_EQ(j.appels, (Appels{{'p', 0.25}, {'l', 0.25}}));
    }
    {
        // A tap turning into a drag: cancelled and taken again in the same event.
        Journal j;
        GestesBarre b(j);
        b.largeur = 200;
        b.presse(50);
        b.annule();
        // Taking the bar again after the cancel continues the same hold: it logs an aim at 52 /
        // 200 = 0.26, not a second `p`.
        b.prendre(b.fraction(52));
        b.glisse(100);
        b.glisse(400);
        j.progression = 1;
        b.finDuGlisse();
        // Whatever the earlier cancel deferred runs only now, after the hold was taken up again
        // and ended, and it must not add a second release.
        j.vider();
        EXPECT_EQ(j.appels, (Appels{{'p', 0.25}, {'v', 0.26}, {'v', 0.5}, {'v', 1}, {'l', 1}}));
    }
    {
        // Cancelled for good: one release at the shown target, after the event.
        Journal j;
        GestesBarre b(j);
        b.largeur = 200;
        b.presse(20);
        b.glisse(80);
        b.annule();
        b.annule();
        // Only the take and the aim are logged so far: the release waits for `vider`. It then
        // comes once despite two cancels, and at the shown 0.3, not at the last aim of 80 / 200 =
        // 0.4.
        EXPECT_EQ(j.appels.size(), 2u);
        j.vider();
        EXPECT_EQ(j.appels, (Appels{{'p', 0.1}, {'v', 0.4}, {'l', 0.3}}));
        EXPECT_FALSE(b.tenue);
    }
    {
        // The bar went away before the deferred step: nothing is released.
        Journal j;
        GestesBarre b(j);
        b.largeur = 200;
        b.presse(20);
        b.annule();
        // Cleared after the cancel and before the deferred step, so the step has to ask whether
        // the bar is still there when it runs. An answer taken at the cancel would still lead to a
        // release.
        j.monte = false;
        j.vider();
        EXPECT_EQ(j.appels, (Appels{{'p', 0.1}}));
    }
    {
        // Fractions are clamped; a zero width counts as 1.
        Journal j;
        GestesBarre b(j);
        EXPECT_EQ(b.fraction(-5), 0);
        b.largeur = 0;
        EXPECT_EQ(b.fraction(0.5), 0.5);
        EXPECT_EQ(b.fraction(3), 1);
    }
}

TEST(Chiffre, LeChiffreDUneTouche)
{
    struct Cas
    {
        int touche;
        Qt::KeyboardModifiers mods;
        const char *texte;
        std::optional<int> chiffre;
    };
    // Either the key code or the text is enough: `Key_0` counts with no text, and `Key_Agrave`
    // counts by its text "0". The text must be a single digit, so "12" gives nothing.
    const Cas cas[] = {
        {Qt::Key_7, Qt::KeypadModifier, "7", 7},
        {Qt::Key_0, Qt::NoModifier, "", 0},
        {Qt::Key_Agrave, Qt::ShiftModifier, "0", 0}, // a French keyboard's digit row types digits with shift
        {Qt::Key_Eacute, Qt::NoModifier, "é", std::nullopt},
        {Qt::Key_A, Qt::NoModifier, "a", std::nullopt},
        {Qt::Key_Return, Qt::NoModifier, "\r", std::nullopt},
        {Qt::Key_unknown, Qt::NoModifier, "12", std::nullopt},
    };
    for (const Cas &c : cas) {
        const QKeyEvent e(QEvent::KeyPress, c.touche, c.mods, QString::fromUtf8(c.texte));
        EXPECT_EQ(chiffre(e), c.chiffre) << c.touche;
    }
}

TEST(RiveLecteur, ReperesDeLaBarre)
{
    using Bandes = std::vector<std::pair<double, double>>;
    struct Cas
    {
        const char *nom;
        ReperesBarre reperes;
        Bandes attendues;
    };
    const auto intro = [](double a, double b) { return std::optional(std::make_pair(a, b)); };
    // Times are scaled by 1000 / duration. With 100 s, 5 to 20 gives 50 to 200, and credits from
    // 90 run to the bar's end at 1000. With 100000 s, 10 to 50 is 0.4 px wide and 99950 to the end
    // is 0.5 px, so both go.
    const Cas cas[] = {
        {"none without a duration", {0, intro(0, 10), 90}, {}},
        {"intro and credits", {100, intro(5, 20), 90}, {{50, 200}, {900, 1000}}},
        {"clamped to the bar", {100, intro(-5, 400), std::nullopt}, {{0, 1000}}},
        {"under one pixel: dropped", {100000, intro(10, 50), 99950}, {}},
        {"credits only", {100, std::nullopt, 75}, {{750, 1000}}},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(bandesDesReperes(c.reperes, 1000), c.attendues);
    }
}

TEST(RiveLecteur, ReglesDeLaLigne)
{
    ReglesDeLaLigne regles;
    // A word comes back from QML whole.
    PastillePupitre suivant;
    suivant.sorte = MotDeLaLigne::suivant;
    suivant.voisin = VoisinDEpisode::suivant;
    suivant.libelle = QStringLiteral("Épisode 6");
    suivant.libelleCourt = QStringLiteral("Ép. 6");
    suivant.icone = QStringLiteral("skip_next");
    // The word is passed wrapped in a QVariant, as a QML view holds it. Step 0 shows the icon and
    // the full label; step 1 drops the icon and takes the short label.
    const QVariant mot = QVariant::fromValue(motDuPupitre(suivant));
    EXPECT_TRUE(regles.iconeMontree(mot, 0));
    EXPECT_FALSE(regles.iconeMontree(mot, 1));
    EXPECT_TRUE(regles.libelleMontre(mot, 1));
    EXPECT_EQ(regles.texteDuVoisin(mot, 0), QStringLiteral("Épisode 6"));
    EXPECT_EQ(regles.texteDuVoisin(mot, 1), QStringLiteral("Ép. 6"));
    EXPECT_EQ(regles.ecartEntre(mot, mot, 10), 4) << "two neighbours sit closer";
    // The `({})` a view holds while its word list shrinks reads as an empty word.
    const QVariant rien = QVariantMap{};
    EXPECT_FALSE(regles.iconeMontree(rien, 0));
    EXPECT_EQ(regles.texteDuVoisin(rien, 1), QString());
    // The empty word is no neighbour, so the gap passed in, 10, is kept.
    EXPECT_EQ(regles.ecartEntre(mot, rien, 10), 10);

    // The words before the cut: only with three rows, all when the plan has no cut, clamped.
    EXPECT_EQ(regles.coupe(1, 2, 5), 0);
    EXPECT_EQ(regles.coupe(2, QVariant(), 5), 0);
    EXPECT_EQ(regles.coupe(3, 2, 5), 2);
    EXPECT_EQ(regles.coupe(3, QVariant(), 5), 5);
    EXPECT_EQ(regles.coupe(3, 9, 5), 5);
    EXPECT_EQ(regles.coupe(3, -1, 5), 0);
    // The slider: above 100 shows full, muted empty; a pointer past the end asks 100.
    EXPECT_EQ(regles.valeurDuCurseur(130, false), 1);
    EXPECT_EQ(regles.valeurDuCurseur(80, true), 0);
    EXPECT_EQ(regles.niveauAuPointeur(48, 96), 50);
    EXPECT_EQ(regles.niveauAuPointeur(200, 96), 100);
    // Dividing by an infinite width would give 0; the full level is expected instead.
    EXPECT_EQ(regles.niveauAuPointeur(10, std::numeric_limits<double>::infinity()), 100);
}

} // namespace
