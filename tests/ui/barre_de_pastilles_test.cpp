// labels: unit
// The chips bar's width rule over a fixed-width measurer (half the font size
// per character, plus the letter spacing): what fits in wide, narrow and
// squeezed bars, how the Genres chip reads in each mode, the labels of the
// chrome buttons, the program-wide cache of chip widths; the sort choices,
// the browse sheet's genre columns, first focus and shelves title; and the
// real text engine over the bundled font.
#include "design/polices.h"
#include "features/browse/barre_de_pastilles.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace quelso;
using namespace quelso::pastilles;
using Mode = BrowseScaffoldState::Mode;

namespace {

// Each test measures under a family of its own: the chip widths are kept for the process.
OutilsDeMesure fixe(const QString &famille, int *mesuresDePastille = nullptr)
{
    OutilsDeMesure o;
    o.famille = famille;
    o.mesurer = [mesuresDePastille](const QString &t, const QString &, double taille, int poids, double espacement) {
        if (mesuresDePastille && poids == 500)
            ++*mesuresDePastille;
        return t.size() * (taille * 0.5 + espacement);
    };
    return o;
}

const QStringList kGenres{u"Action"_qs, u"Drame"_qs, u"Comédie"_qs, u"Horreur"_qs, u"Thriller"_qs};

EntreesDeLaBarre entrees(double largeur, double fenetre, double marge)
{
    EntreesDeLaBarre e;
    e.genres = kGenres;
    e.tri = kTriRecents;
    e.largeur = largeur;
    e.largeurFenetre = fenetre;
    e.marge = marge;
    return e;
}

QStringList noms(const PlanDeLaBarre &p)
{
    QStringList l;
    for (const PastilleDeGenre &g : p.genres)
        l << g.nom;
    return l;
}

} // namespace

TEST(BarreDePastilles, LargeursMesurees)
{
    const OutilsDeMesure o = fixe(u"fixe-largeurs"_qs);
    // A chip: the label, its inset, the focus margins and 2; the dot of a selected one.
    EXPECT_DOUBLE_EQ(largeurPastille(o, u"Top 100"_qs, false), 7 * 7 + 40);
    EXPECT_DOUBLE_EQ(largeurPastille(o, u"Top 100"_qs, true), 7 * 7 + 40 + 13);
    EXPECT_DOUBLE_EQ(largeurPiluleDeChrome(o, u"Filtres"_qs), 16 + 36 + 10 + 49 + 2 + 6);
    EXPECT_DOUBLE_EQ(largeurPiluleDeChrome(o, u"Filtres"_qs, true), 119 + 13);
    struct Cas {
        bool pills;
        int n;
        bool narrow;
        double attendu;
    } cas[] = {{true, 0, false, 119 + 8 + 175},     {true, 1, false, 147 + 13 + 8 + 175},
               {false, 0, false, 44 + 6 + 8 + 44 + 6}, {false, 0, true, 50},
               {true, 2, true, 7.15 + 52 + 6},      {false, 2, false, 7.15 + 52 + 6 + 8 + 44 + 6}};
    for (const Cas &c : cas) {
        SCOPED_TRACE(testing::Message() << c.pills << c.n << c.narrow);
        const QString filtres = c.n == 0 ? u"Filtres"_qs : u"Filtres · "_qs + QString::number(c.n);
        EXPECT_NEAR(largeurBoutons(o, c.pills, c.n, c.narrow, filtres, u"Trier · Récents"_qs), c.attendu, 1e-9);
    }
    // In salon mode the sizes follow k.
    OutilsDeMesure salon = fixe(u"fixe-largeurs"_qs);
    salon.k = 1.5;
    EXPECT_DOUBLE_EQ(largeurPastille(salon, u"Top 100"_qs, true), 7 * 10.5 + 40 + 13 * 1.5);
    EXPECT_EQ(styleDeChrome(1.5).taille, 21);
    EXPECT_EQ(styleDeChrome(1.5).poids, 400);
}

TEST(BarreDePastilles, CeQuiTientDansLaRangee)
{
    const OutilsDeMesure o = fixe(u"fixe-rangee"_qs);
    struct Cas {
        const char *nom;
        double largeur, fenetre, marge;
        bool etroit, pilules, top100, serre;
        QStringList genres;
    } cas[] = {
        // 804 px of chips: news 123, Genres slot 112, Top 100, then four genres.
        {"large", 1200, 1200, 48, false, true, true, false, {u"Action"_qs, u"Drame"_qs, u"Comédie"_qs, u"Horreur"_qs}},
        // Room for two genres only: none inline.
        {"deux genres", 950, 1200, 48, false, true, true, false, {}},
        // Under 560 px of window, one compact button whatever the bar's width.
        {"fenetre etroite", 2000, 559, 16, true, false, true, false, {u"Action"_qs, u"Drame"_qs, u"Comédie"_qs, u"Horreur"_qs, u"Thriller"_qs}},
        {"fenetre etroite, barre etroite", 400, 559, 16, true, false, false, false, {}},
        // Even news and the Genres slot do not fit.
        {"serree", 300, 1200, 48, false, false, false, true, {}},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        const PlanDeLaBarre p = rangee(o, entrees(c.largeur, c.fenetre, c.marge));
        EXPECT_EQ(p.etroit, c.etroit);
        EXPECT_EQ(p.pilules, c.pilules);
        EXPECT_EQ(p.top100, c.top100);
        EXPECT_EQ(p.serre, c.serre);
        EXPECT_EQ(noms(p), c.genres);
        EXPECT_TRUE(p.simple);
        EXPECT_EQ(p.libelleGenres, u"Genres"_qs);
        if (c.etroit) {
            EXPECT_DOUBLE_EQ(p.largeurBoutons, 50);
            EXPECT_DOUBLE_EQ(p.largeurMenuTri, 0);
        }
    }
    // Squeezed: the new releases chip gives way to the Genres icon.
    const PlanDeLaBarre serree = rangee(o, entrees(300, 1200, 48));
    EXPECT_DOUBLE_EQ(serree.piste, 300 - 48 - 6 - 108 - 40);
    EXPECT_DOUBLE_EQ(serree.largeurGenresPosee, 32 + 6 + 16);
    EXPECT_DOUBLE_EQ(serree.largeurNouveautesPosee, 98 - 10 - 54);
    // Wide: every chip at its own width, the Genres chip at its own.
    const PlanDeLaBarre large = rangee(o, entrees(1200, 1200, 48));
    EXPECT_DOUBLE_EQ(large.slot, 96 + 16);
    EXPECT_DOUBLE_EQ(large.largeurNouveautesPosee, 110 + 13);
    EXPECT_DOUBLE_EQ(large.largeurGenresPosee, 42 + 40 + 16);
    EXPECT_DOUBLE_EQ(large.largeurBoutonFiltres, 119);
    EXPECT_DOUBLE_EQ(large.largeurMenuTri, 175);
}

TEST(BarreDePastilles, LaPastilleGenresSelonLeMode)
{
    const OutilsDeMesure o = fixe(u"fixe-modes"_qs);
    struct Cas {
        const char *nom;
        Mode mode;
        std::optional<QString> genre, titre;
        bool simple;
        QString libelle;
        double largeur;
    } cas[] = {
        {"nouveautes", Mode::news, std::nullopt, std::nullopt, true, u"Genres"_qs, 42 + 40 + 16},
        {"genre en ligne", Mode::genre, u"Drame"_qs, u"Drame"_qs, true, u"Genres"_qs, 42 + 40 + 16},
        // Capped at the reserved slot (the chip ellipsises).
        {"genre hors ligne", Mode::genre, u"Western"_qs, u"Western"_qs, false, u"Western"_qs, 112},
        {"categorie", Mode::category, std::nullopt, u"Cinéma d'ailleurs"_qs, false, u"Cinéma d'ailleurs"_qs, 112},
        {"sans genre", Mode::sansGenre, std::nullopt, u"Non identifiés"_qs, false, u"Non identifiés"_qs, 112},
        {"tout", Mode::tout, std::nullopt, u"Tout"_qs, false, u"Tout"_qs, 28 + 40 + 13 + 16},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        EntreesDeLaBarre e = entrees(1200, 1200, 48);
        e.mode = c.mode;
        e.genreChoisi = c.genre;
        e.titreGrille = c.titre;
        const PlanDeLaBarre p = rangee(o, e);
        EXPECT_EQ(p.simple, c.simple);
        EXPECT_EQ(p.libelleGenres, c.libelle);
        EXPECT_DOUBLE_EQ(p.largeurGenres, c.largeur);
        // Only the chosen genre's chip is selected, and only when it is inline.
        for (const PastilleDeGenre &g : p.genres)
            EXPECT_EQ(g.selectionnee, c.mode == Mode::genre && c.genre && g.nom == *c.genre) << g.nom.toStdString();
    }
    // An empty genre list leaves new releases, top 100 and Genres.
    EntreesDeLaBarre vide = entrees(1200, 1200, 48);
    vide.genres.clear();
    const PlanDeLaBarre p = rangee(o, vide);
    EXPECT_TRUE(p.top100);
    EXPECT_TRUE(p.genres.empty());
}

TEST(BarreDePastilles, LibellesEtMesuresGardees)
{
    int mesures = 0;
    const OutilsDeMesure o = fixe(u"fixe-libelles"_qs, &mesures);
    struct Cas {
        bool francais;
        TorvQualite q;
        TorvVersion v;
        QString tri, filtres, libelleTri, nouveautes;
        int n;
    } cas[] = {
        {true, TorvQualite::quatreK, TorvVersion::doublee, kTriAlpha, u"Filtres · 2"_qs, u"Trier · A-Z"_qs, u"Nouveautés"_qs, 2},
        {true, TorvQualite::toutes, TorvVersion::sousTitree, u"n'importe quoi"_qs, u"Filtres · 1"_qs, u"Trier · Récents"_qs, u"Nouveautés"_qs, 1},
        {false, TorvQualite::toutes, TorvVersion::toutes, kTriBayes, u"Filters"_qs, u"Sort · Top rated"_qs, u"New releases"_qs, 0},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.filtres.toStdString());
        EntreesDeLaBarre e = entrees(1400, 1400, 48);
        e.francais = c.francais;
        e.qualite = c.q;
        e.version = c.v;
        e.tri = c.tri;
        const PlanDeLaBarre p = rangee(o, e);
        EXPECT_EQ(p.n, c.n);
        EXPECT_EQ(p.libelleFiltres, c.filtres);
        EXPECT_EQ(p.libelleTri, c.libelleTri);
        EXPECT_EQ(p.libelleNouveautes, c.nouveautes);
        // The filter pill carries the active dot with any filter set.
        EXPECT_DOUBLE_EQ(p.largeurBoutonFiltres, largeurPiluleDeChrome(o, c.filtres, c.n > 0));
    }
    // A second build with the same labels measures no chip again.
    EntreesDeLaBarre e = entrees(1200, 1200, 48);
    rangee(o, e);
    const int avant = mesures;
    const int gardees = nombreDeMesures();
    rangee(o, e);
    EXPECT_EQ(mesures, avant);
    EXPECT_EQ(nombreDeMesures(), gardees);
    // Another scale or text scale is another key.
    OutilsDeMesure texteAgrandi = o;
    texteAgrandi.echelleTexte = 1.3;
    rangee(texteAgrandi, e);
    EXPECT_GT(mesures, avant);
}

TEST(BarreDePastilles, ChoixDeTriEtFeuilleParcourir)
{
    const auto fr = sortOptions(true);
    ASSERT_EQ(fr.size(), 3u);
    EXPECT_EQ(fr[0], std::make_pair(kTriRecents, u"Récents"_qs));
    EXPECT_EQ(fr[1], std::make_pair(kTriBayes, u"Meilleures notes"_qs));
    EXPECT_EQ(fr[2], std::make_pair(kTriAlpha, u"A-Z"_qs));
    EXPECT_EQ(sortOptions(false)[1].second, u"Top rated"_qs);
    EXPECT_EQ(choixDeQualite(false)[2].second, u"4K Dolby Vision"_qs);
    EXPECT_EQ(choixDeVersion(true)[2].second, u"Sous-titrée"_qs);
    EXPECT_EQ(choixDeVersion(false)[1].second, u"Dubbed"_qs);

    struct Colonnes {
        double largeur;
        int colonnes;
        double cellule;
    } colonnes[] = {{720, 3, (720 - 24) / 3.0}, {719, 2, (719 - 12) / 2.0}, {700, 2, 344}, {480, 2, 234}, {479, 1, 479}};
    for (const Colonnes &c : colonnes) {
        EXPECT_EQ(parcourir::colonnes(c.largeur), c.colonnes) << c.largeur;
        EXPECT_DOUBLE_EQ(parcourir::largeurCellule(c.largeur), c.cellule) << c.largeur;
    }
    struct Focus {
        Mode mode;
        std::optional<QString> attendu;
    } focus[] = {{Mode::news, u"news"_qs}, {Mode::top100, u"top100"_qs}, {Mode::genre, u"genre:Drame"_qs},
                 {Mode::tout, u"tout"_qs}, {Mode::sansGenre, u"tout"_qs}, {Mode::category, std::nullopt}};
    for (const Focus &f : focus)
        EXPECT_EQ(parcourir::premierFocus(f.mode, u"Drame"_qs), f.attendu) << texteDuMode(f.mode).toStdString();
    EXPECT_EQ(parcourir::titreDesRayons(0, true), u"Rayons de votre fournisseur · 0"_qs);
    EXPECT_EQ(parcourir::titreDesRayons(12, false), u"Your provider's shelves · 12"_qs);
    for (const char *t : {"toutes", "quatreK", "dolbyVision"})
        EXPECT_EQ(texteQualite(qualiteDeTexte(QString::fromLatin1(t))), QString::fromLatin1(t));
    for (const char *t : {"toutes", "doublee", "sousTitree"})
        EXPECT_EQ(texteVersion(versionDeTexte(QString::fromLatin1(t))), QString::fromLatin1(t));
    EXPECT_EQ(qualiteDeTexte(u"8K"_qs), TorvQualite::toutes);
}

TEST(BarreDePastilles, PoliceEmbarquee)
{
    enregistrerPolices();
    const OutilsDeMesure o = OutilsDeMesure::duTheme(1);
    // The bundled font draws "Nouveautés" wider than "Top 100", and a wide bar holds them both.
    EXPECT_GT(largeurPastille(o, u"Nouveautés"_qs, false), largeurPastille(o, u"Top 100"_qs, false));
    EXPECT_GT(largeurPastille(o, u"Top 100"_qs, false), 40 + 30);
    const PlanDeLaBarre p = rangee(o, entrees(1280, 1280, 48));
    EXPECT_TRUE(p.pilules);
    EXPECT_TRUE(p.top100);
    EXPECT_GE(p.genres.size(), 3);
}
