// The lower sections of a record page: details cells and grid, cast people and
// initials, similar-card sizes, trailer names and the dialog texts; and the
// geometric choices of the remote traversal.
#include "features/detail/parcours_fiche.h"
#include "features/detail/regles_sections.h"

#include <gtest/gtest.h>

using namespace quelso;

namespace {

// Takes the usable width, not the page width: the 20 added here are the two margins of 10 that the
// rules take off again. The thresholds in the tables below can then be read directly as usable
// widths.
CotesFiche cotes(double s, double largeurUtile)
{
    CotesFiche c;
    c.echelle = s;
    c.marge = 10;
    c.largeur = largeurUtile + 20;
    return c;
}

// Keeps null and empty apart: nullptr becomes nullopt, while "" becomes a present but empty
// string. The tables use both, since the rules must cope with each.
std::optional<QString> opt(const char *t) { return t ? std::optional<QString>(QString::fromUtf8(t)) : std::nullopt; }

} // namespace

TEST(ReglesDesSections, CellulesDansLeurOrdre)
{
    // The labels are given by position and in alphabetical order, which is not the order of the
    // cells. Swapping two of them here would still compile but put a wrong title on a value.
    const LibellesDeDetails l{u"Langue originale"_qs, u"Pays"_qs, u"Qualité"_qs, u"Réalisation"_qs,
                              u"Scénario"_qs, u"Sortie"_qs, u"Sous-titres"_qs};
    auto resume = [](const QList<CelluleDeDetails> &cs) {
        QStringList t;
        for (const auto &c : cs)
            t << c.libelle + u'=' + c.valeur;
        return t.join(u'|');
    };
    // The cell order comes from the function, not from the labels or the arguments. Lists are
    // joined with commas, except quality, which uses a middle dot. The date keeps its outer
    // spaces, so trimming serves only to decide whether a value is blank, not to change what is
    // shown.
    EXPECT_EQ(resume(cellulesDeDetails({u"Français"_qs, u"Anglais"_qs}, u"Anglais"_qs, l, {u"France"_qs, u"Belgique"_qs},
                                       {u"4K"_qs, u"HDR"_qs}, {u"A"_qs}, {u"B"_qs, u"C"_qs}, u" 2019 "_qs,
                                       {u"Français"_qs})),
              u"Réalisation=A|Scénario=B, C|Pays=France, Belgique|Sortie= 2019 |Audio=Français, Anglais|"
              "Sous-titres=Français|Qualité=4K · HDR|Langue originale=Anglais"_qs);
    // Blank-only values and empty lists drop their cells; nothing at all gives an empty grid.
    EXPECT_EQ(resume(cellulesDeDetails({}, u"   "_qs, l, {u" "_qs}, {}, {}, {}, std::nullopt, {})), QString());
    EXPECT_EQ(resume(cellulesDeDetails({}, std::nullopt, l, {}, {u"4K"_qs}, {}, {}, u"\t"_qs, {})), u"Qualité=4K"_qs);
}

// Merges what the version labels say with the original language and the track codes, without
// repeating a language.
TEST(ReglesDesSections, LanguesAudioEtSousTitres)
{
    LanguesDesVersions vf;
    vf.vf = true;
    LanguesDesVersions tout;
    tout.vf = true;
    tout.vo = true;
    tout.multi = true;
    tout.sousTitres = {Langue::francais, Langue::original, Langue::espagnol};
    struct Cas
    {
        bool fr;
        LanguesDesVersions langues;
        const char *original;
        const char *codeAudio;
        const char *codeSt;
        const char *audio;
        const char *st;
    };
    // In the third row VO is shown as the original language, Anglais, and the code eng adds no
    // second entry. The fourth row has no known original, so VO yields nothing. The unknown code
    // xx is dropped, fre names French like fr does, and Langue::original among the subtitles gives
    // no entry. Empty strings count as absent.
    const Cas table[] = {
        {true, vf, "Anglais", "fr", nullptr, "Français", ""},
        {true, vf, nullptr, "xx", "fre", "Français", "Français"},
        {true, tout, "Anglais", "eng", "eng", "Français|Anglais|Plusieurs pistes", "Français|Espagnol|Anglais"},
        {false, tout, nullptr, nullptr, nullptr, "French|Several tracks", "French|Spanish"},
        {true, {}, "", "", "", "", ""},
    };
    for (const Cas &c : table) {
        EXPECT_EQ(languesAudio(c.fr, c.langues, opt(c.original), opt(c.codeAudio), opt(c.codeSt)).join(u'|'),
                  QString::fromUtf8(c.audio));
        EXPECT_EQ(languesSousTitres(c.fr, c.langues, opt(c.codeAudio), opt(c.codeSt)).join(u'|'),
                  QString::fromUtf8(c.st));
    }
}

// The day is dropped and the month is written out in the page language. Text that is not a date
// gives nullopt instead of being passed through.
TEST(ReglesDesSections, MoisEtAnnee)
{
    EXPECT_EQ(moisEtAnnee(u"fr"_qs, u"2019-09-10"_qs), u"Septembre 2019"_qs);
    EXPECT_EQ(moisEtAnnee(u"en"_qs, u"2019-09-10"_qs), u"September 2019"_qs);
    EXPECT_EQ(moisEtAnnee(u"fr"_qs, u"août"_qs), std::nullopt);
    EXPECT_EQ(moisEtAnnee(u"fr"_qs, std::nullopt), std::nullopt);
}

TEST(ReglesDesSections, GrilleEtVoirTout)
{
    struct Cas
    {
        double s, c;
        int colonnes;
    };
    // The column thresholds grow with the scale: four columns need 680 at scale 1 and 680 × 1.3 =
    // 884 at scale 1.3, so 883 falls back to three. The count stays at two even for a width of
    // zero.
    const Cas table[] = {{1, 680, 4}, {1, 679.9, 3}, {1, 420, 3}, {1, 419.9, 2}, {1.3, 884, 4},
                         {1.3, 883, 3}, {1, 0, 2}};
    for (const Cas &c : table)
        EXPECT_EQ(colonnesDeDetails(cotes(c.s, c.c)), c.colonnes) << c.s << ' ' << c.c;
    // Four columns leave three gaps of 16, hence the 48 taken off: each cell is 632 / 4 = 158
    // wide.
    EXPECT_DOUBLE_EQ(largeurDeCelluleDeDetails(cotes(1, 680)), (680 - 48) / 4.0);
    // The height has a floor of 38. At scale 1.15 the formula 26 × s + 6 gives only 35.9, so the
    // floor applies; at 1.3 it gives 39.8 and wins.
    EXPECT_DOUBLE_EQ(hauteurDeVoirTout(cotes(1.15, 600)), 38);
    EXPECT_DOUBLE_EQ(hauteurDeVoirTout(cotes(1.3, 600)), 26 * 1.3 + 6);
    EXPECT_EQ(tuilesDeRailReserve(300, 20, 100, 12), 3);
    // With 24 to take from only 20 the count is zero, not negative.
    EXPECT_EQ(tuilesDeRailReserve(20, 24, 100, 12), 0);
}

// The crew comes before the cast, entries without a name are dropped, and a name already seen is
// skipped. Ana therefore keeps her crew role rather than Elle, and Bo keeps the first of his two
// roles.
TEST(ReglesDesSections, PersonnesEtInitiales)
{
    const QList<Personne> equipe{{u"Ana"_qs, std::nullopt, u"Réalisation"_qs}, {QString(), std::nullopt, std::nullopt}};
    const QList<Personne> cast{{u"Bo"_qs, std::nullopt, u"Lui"_qs},
                               {u"Ana"_qs, std::nullopt, u"Elle"_qs},
                               {u"Bo"_qs, std::nullopt, u"Autre"_qs}};
    const QList<Personne> gens = distributionRangee(equipe, cast);
    ASSERT_EQ(gens.size(), 2);
    EXPECT_EQ(gens[0].role, u"Réalisation"_qs);
    EXPECT_EQ(gens[1].role, u"Lui"_qs);

    // Initials come from the first two words, one visible character each, in capitals. The last
    // two names check that a character is not cut: the emoji with its skin tone is two code
    // points, and the accented e is a letter followed by a combining mark. Taking a single QChar
    // would break both.
    const std::pair<QString, QString> noms[] = {
        {u"Alpha Beta Gamma"_qs, u"AB"_qs},
        {u"solo"_qs, u"S"_qs},
        {u"  delta \t epsilon  "_qs, u"DE"_qs},
        {QString(), QString()},
        {u"\U0001F44D\U0001F3FD fan"_qs, u"\U0001F44D\U0001F3FDF"_qs},
        {u"e\u0301mile zola"_qs, u"E\u0301Z"_qs},
    };
    for (const auto &[nom, attendu] : noms)
        EXPECT_EQ(initiales(nom), attendu) << nom.toStdString();
    EXPECT_EQ(couleurDeLaPlaque(u"A"_qs), 0xFF1D2420u); // 65 % 6 == 5
    EXPECT_EQ(couleurDeLaPlaque(QString()), 0xFF221E29u);
}

TEST(ReglesDesSections, AdressesDesImages)
{
    const std::pair<const char *, bool> table[] = {
        {"https://img.example/w185/a.jpg", true}, {"http://127.0.0.1:8080/a.png", true},
        {"HTTPS://img.example/a.jpg", true},      {"file:///etc/passwd", false},
        {"/w185/a.jpg", false},                   {"qrc:/icones/a.svg", false},
        {"javascript:alert(1)", false},           {"", false},
        {nullptr, false},                         {"https:///sans-hote", false},
    };
    for (const auto &[adresse, ok] : table)
        EXPECT_EQ(adresseDImageAcceptee(opt(adresse)), ok) << (adresse ? adresse : "(absent)");
}

TEST(ReglesDesSections, CartesSimilaires)
{
    const CotesFiche large = cotes(1, 1000);
    EXPECT_DOUBLE_EQ(largeurCarteSimilaire(large), 124.8);
    // One gap is added to the width because n cards need only n - 1 gaps. Here 1012.8 / 137.6 is
    // about 7.4, so seven cards fit: they take 950.4, and an eighth would need 1088.
    EXPECT_EQ(similairesParRangee(large), int((1000 + 12.8) / (124.8 + 12.8)));
    const CotesFiche etroite = cotes(1, 240);
    EXPECT_DOUBLE_EQ(largeurCarteSimilaire(etroite), 100);
    // Even with no width at all the answer is one card, so callers can divide by it.
    EXPECT_EQ(similairesParRangee(cotes(1, 0)), 1);
    // The poster is 1.5 times as high as the card is wide, here 187.2. Each text line then takes
    // 1.3 times its font size plus 1, and the whole card comes to 230.24.
    EXPECT_DOUBLE_EQ(hauteurCarteSimilaire(large), 1.5 * 124.8 + 8 + (11.2 * 1.3 + 1) + (9.6 * 1.3 + 1) + 6);
    // The factor 2.6 reserves two lines of 1.3 for both the name and the role, so the row height
    // does not depend on how long they are.
    EXPECT_DOUBLE_EQ(hauteurDeRangeeDistribution(large), 57 + 10 + (11.2 * 2.6 + 1) + 4 + (9.6 * 2.6 + 1) + 6);
    // Parts that do not apply are left out along with their separator, and a year of 0 is treated
    // like an absent one.
    EXPECT_EQ(secondeLigneSimilaire(true, true, 2019, true), u"Nouveau · 2019 · Vu"_qs);
    EXPECT_EQ(secondeLigneSimilaire(false, false, 0, true), u"Watched"_qs);
    EXPECT_EQ(secondeLigneSimilaire(true, false, std::nullopt, false), QString());
}

// Each name is rebuilt from a kind, a small number and a language tag found in the raw title.
// Names that come out equal are then numbered within the list.
TEST(ReglesDesSections, NomsDesBandesAnnonces)
{
    struct Cas
    {
        bool fr;
        std::initializer_list<const char *> noms;
        const char *attendu;
    };
    // A year such as 2024 is not taken as a trailer number, though 12 is. SUBBED is found even
    // inside a word, but VOS must stand alone, so VOSX gives no tag. Teaser wins when Clip is
    // present too. A duplicate's number goes before the tag and after any number already there,
    // hence Teaser 2 1 · VF. Missing or blank titles take their position in the list, which is why
    // the row starting with Trailer VO continues at 2.
    const Cas table[] = {
        {true, {"Official Trailer 2 [VOSTFR]"}, "Bande-annonce 2 · VOST"},
        {true, {"Teaser VF"}, "Teaser · VF"},
        {true, {"Extrait exclusif"}, "Extrait"},
        {true, {"Bande-annonce 2024 VO"}, "Bande-annonce · VO"},
        {true, {"MULTI trailer"}, "Bande-annonce · VF"},
        {true, {"Teaser and Clip"}, "Teaser"},
        {true, {"bande annonce française"}, "Bande-annonce · VF"},
        {true, {"Trailer xSUBBEDx"}, "Bande-annonce · VOST"},
        {true, {"Trailer VOS"}, "Bande-annonce · VOST"},
        {true, {"Trailer VOSX"}, "Bande-annonce"},
        {true, {"Trailer V.O"}, "Bande-annonce · VO"},
        {false, {"Clip 12 VOSTFR"}, "Clip 12 · Subtitled"},
        {false, {"Trailer+VF"}, "Trailer · Dubbed"},
        {true, {"Trailer VF", "Bande-annonce (VF)"}, "Bande-annonce 1 · VF|Bande-annonce 2 · VF"},
        {true, {"Teaser 2 · VF", "teaser 2 vf"}, "Teaser 2 1 · VF|Teaser 2 2 · VF"},
        {true, {"Teaser", "teaser", "TEASER"}, "Teaser 1|Teaser 2|Teaser 3"},
        {true, {"Trailer VO", nullptr, "  "}, "Bande-annonce · VO|Bande-annonce 2|Bande-annonce 3"},
        {false, {nullptr}, "Trailer 1"},
    };
    for (const Cas &c : table) {
        QList<std::optional<QString>> noms;
        for (const char *n : c.noms)
            noms << opt(n);
        EXPECT_EQ(nomsDeBandesAnnonces(c.fr, noms).join(u'|'), QString::fromUtf8(c.attendu))
            << *c.noms.begin();
    }
}

TEST(ReglesDesSections, TextesDuDialogueEtSynopsis)
{
    struct Cas
    {
        const char *langue;
        bool toutVu;
        qint64 n;
        const char *corps;
    };
    // French uses the singular for both 0 and 1, English only for 1, so 0 reads "All 0 episodes".
    // Thousands are grouped with a narrow no-break space in French and a comma in English.
    const Cas table[] = {
        {"fr", false, 0, "L'épisode de Dune sera marqué vu pour Léa."},
        {"fr", false, 1, "L'épisode de Dune sera marqué vu pour Léa."},
        {"fr", false, 1200, "Les 1\u202F200 épisodes de Dune seront marqués vus pour Léa."},
        {"fr", true, 2,
         "Les 2 épisodes de Dune repasseront en non vus pour Léa : la progression de la série sera effacée."},
        {"en", false, 0, "All 0 episodes of Dune will be marked watched for Léa."},
        {"en", false, 1, "The episode of Dune will be marked watched for Léa."},
        {"en", true, 1200, "All 1,200 episodes of Dune will be marked unwatched for Léa: their progress will be erased."},
        {"en", true, 1, "The episode of Dune will be marked unwatched for Léa: its progress will be erased."},
    };
    for (const Cas &c : table)
        EXPECT_EQ(textesToutVu(QString::fromUtf8(c.langue), c.toutVu, c.n, u"Léa"_qs, u"Dune"_qs).corps,
                  QString::fromUtf8(c.corps));
    // The flag tells the present state, not the wanted one: when everything is already watched,
    // the dialog offers to unmark it.
    const TextesToutVu fr = textesToutVu(u"fr"_qs, true, 3, u"P"_qs, u"S"_qs);
    EXPECT_EQ(fr.titre, u"Marquer toute la série comme non vue ?"_qs);
    EXPECT_EQ(fr.annuler, u"Annuler"_qs);
    EXPECT_EQ(fr.confirmer, u"Tout marquer comme non vu"_qs);
    EXPECT_EQ(textesToutVu(u"en"_qs, false, 3, u"P"_qs, u"S"_qs).confirmer, u"Mark all watched"_qs);

    // The second argument picks the wording for the input in use: OK when true, a click when
    // false.
    EXPECT_EQ(synopsisMasque(true, true), u"Synopsis masqué · OK pour révéler"_qs);
    EXPECT_EQ(synopsisMasque(true, false), u"Synopsis masqué · Cliquer pour révéler"_qs);
    EXPECT_EQ(synopsisMasque(false, true), u"Synopsis hidden · OK to reveal"_qs);
    EXPECT_EQ(synopsisMasque(false, false), u"Synopsis hidden · Click to reveal"_qs);
}

TEST(ParcoursDeLaFiche, PremiereDuRang)
{
    struct Cas
    {
        const char *nom;
        QList<QRectF> candidats;
        std::optional<qsizetype> attendu;
    };
    // A rectangle counts only if its right edge is beyond 0, so one scrolled partly out still
    // does. Tops up to 4 pixels apart, that value included, form one line where the leftmost wins;
    // beyond that the higher one wins wherever it lies. The index returned refers to the full
    // list, skipped entries included.
    const Cas table[] = {
        {"vide", {}, std::nullopt},
        {"rangée défilée à droite", {{-120, 0, 100, 50}, {-10, 0, 100, 50}, {102, 0, 100, 50}}, 1},
        {"bord droit à 0 ne compte pas", {{-100, 0, 100, 50}}, std::nullopt},
        {"3 px d'écart: même ligne, la gauche gagne", {{200, 0, 100, 50}, {100, 3, 100, 50}}, 1},
        {"5 px plus haut gagne même à droite", {{100, 10, 100, 50}, {300, 5, 100, 50}}, 1},
        {"4 px pile: même ligne", {{100, 4, 100, 50}, {50, 0, 100, 50}}, 1},
        {"même gauche: la première reste", {{0, 0, 10, 10}, {0, 2, 10, 10}}, 0},
    };
    for (const Cas &c : table)
        EXPECT_EQ(premiereDuRang(c.candidats), c.attendu) << c.nom;
}

TEST(ParcoursDeLaFiche, VoisinEtDefilement)
{
    const QRectF r(100, 100, 100, 40);
    struct Cas
    {
        const char *nom;
        QList<QRectF> candidats;
        SensLateral cote;
        std::optional<qsizetype> attendu;
    };
    // The band is the vertical extent of r, from 100 to 140. A candidate starting at 140 only
    // touches it and is refused, while 139.5 overlaps and is taken. The centre must also lie
    // clearly to the asked side: 170 against 150 is not enough.
    const Cas table[] = {
        {"à droite dans la bande", {{210, 110, 100, 40}}, SensLateral::droite, 0},
        {"lui-même sauté", {r, {210, 100, 100, 40}}, SensLateral::droite, 1},
        {"touche le bord de la bande", {{210, 140, 100, 40}}, SensLateral::droite, std::nullopt},
        {"chevauche d'un demi-pixel", {{210, 139.5, 100, 40}}, SensLateral::droite, 0},
        {"rangée en dessous", {{210, 200, 100, 40}}, SensLateral::droite, std::nullopt},
        {"centre pas assez à droite", {{120, 100, 100, 40}}, SensLateral::droite, std::nullopt},
        {"à gauche", {{210, 100, 100, 40}, {0, 90, 100, 40}}, SensLateral::gauche, 1},
        {"rien à gauche", {{210, 100, 100, 40}}, SensLateral::gauche, std::nullopt},
    };
    for (const Cas &c : table)
        EXPECT_EQ(voisinDansLaBande(r, c.candidats, c.cote), c.attendu) << c.nom;

    // One step is 80% of the view, here 400, and the target is held within the limits: 1800 + 400
    // stops at 2000. When what is left to scroll is as small as half a pixel the answer is
    // nullopt, meaning there is no move to make.
    EXPECT_EQ(cibleDUneVue(0, 500, 0, 2000, true), 400);
    EXPECT_EQ(cibleDUneVue(1800, 500, 0, 2000, true), 2000);
    EXPECT_EQ(cibleDUneVue(1999.5, 500, 0, 2000, true), std::nullopt);
    EXPECT_EQ(cibleDUneVue(300, 500, 0, 2000, false), 0);
    EXPECT_EQ(cibleDUneVue(0.5, 500, 0, 2000, false), std::nullopt);
}
