// labels: unit
// Skipping an episode's opening: the jump target from the learned end, the
// skip times and the chapters; when the offer shows; the prompt OK and Back
// act on; the timeline markers; the learned end's stored text whatever the
// locale; and the card's words, fill and compact shape.
#include "features/player/carte_de_suite.h"
#include "features/player/intro_de_la_page.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace quelso;

namespace {

QList<Chapitre> chapitres(std::initializer_list<std::pair<double, const char *>> liste)
{
    QList<Chapitre> c;
    for (const auto &[t, titre] : liste)
        c.append(Chapitre{t, titre ? std::optional<QString>(QString::fromUtf8(titre)) : std::nullopt});
    return c;
}

TEST(IntroDeLaPage, CibleDuSaut)
{
    TempsDeSaut sauts;
    sauts.opStart = 62;
    sauts.opEnd = 145;
    struct Cas
    {
        const char *nom;
        SourcesDIntro sources;
        double position;
        std::optional<double> attendu;
    };
    const std::vector<Cas> cas{
        {"service avant la fenetre", {{}, sauts, {}, 1500}, 51, std::nullopt},
        {"service 10 s avant", {{}, sauts, {}, 1500}, 52, 145},
        {"service dedans", {{}, sauts, {}, 1500}, 144, 145},
        {"service apres", {{}, sauts, {}, 1500}, 145, std::nullopt},
        {"fin apprise des le debut", {83.4, sauts, {}, 1500}, 0.5, 83.4},
        {"fin apprise passee, service", {83.4, sauts, {}, 1500}, 100, 145},
        {"chapitre titre", {{}, {}, chapitres({{0, "Intro"}, {95, "Episode"}}), 1500}, 30, 95},
        {"premier chapitre neutre", {{}, {}, chapitres({{0, nullptr}, {300, nullptr}, {900, nullptr}}), 1500}, 10, 300},
        {"second chapitre trop long", {{}, {}, chapitres({{0, nullptr}, {300, nullptr}, {900, nullptr}}), 1500}, 310,
         std::nullopt},
        {"chapitre unique neutre", {{}, {}, chapitres({{0, "Partie"}}), 1500}, 10, std::nullopt},
        {"chapitre unique intro", {{}, {}, chapitres({{0, "Opening"}}), 90}, 10, 90},
        {"avant le premier chapitre", {{}, {}, chapitres({{5, "Intro"}, {60, nullptr}}), 1500}, 2, std::nullopt},
        {"generique accentue", {{}, {}, chapitres({{0, "Générique"}, {70, "Suite"}, {400, nullptr}}), 1500}, 3, 70},
    };
    for (const Cas &c : cas) {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(_introJumpTarget(c.position, c.sources), c.attendu);
    }
}

TEST(IntroDeLaPage, VisibiliteDeLOffreEtInvite)
{
    TempsDeSaut sauts;
    sauts.opStart = 62;
    sauts.opEnd = 145;
    const SourcesDIntro s{{}, sauts, {}, 1500};
    const auto visible = [&](qint64 p, bool suivant = false, std::optional<double> carte = std::nullopt) {
        return _passerIntroVisible(p, 1500, true, false, false, suivant, carte,
                                   _introJumpTarget(double(p), s).has_value());
    };
    EXPECT_FALSE(visible(51));
    EXPECT_TRUE(visible(52));
    EXPECT_TRUE(visible(144));
    EXPECT_FALSE(visible(145));
    // A short episode whose end card starts during the intro hides the offer.
    EXPECT_FALSE(visible(100, true, 90));
    EXPECT_TRUE(visible(100, false, 90));
    // An error view, a dismissed offer or a film: no offer.
    EXPECT_FALSE(_passerIntroVisible(100, 1500, true, true, false, false, {}, true));
    EXPECT_FALSE(_passerIntroVisible(100, 1500, true, false, true, false, {}, true));
    EXPECT_FALSE(_passerIntroVisible(100, 1500, false, false, false, false, {}, true));
    // Whole second 0 never shows, though a learned end already gives a target.
    EXPECT_FALSE(_passerIntroVisible(0, 1500, true, false, false, false, {}, true));

    EXPECT_EQ(_inviteALEcran(true, false, CarteDeSuite{true, 3, 0.2, false}, true), Invite::finDEpisode);
    EXPECT_EQ(_inviteALEcran(true, false, CarteDeSuite{false, 3, 0.2, false}, true), Invite::suite);
    EXPECT_EQ(_inviteALEcran(true, false, std::nullopt, true), Invite::passerIntro);
    EXPECT_EQ(_inviteALEcran(true, true, CarteDeSuite{}, true), Invite::aucune);
    EXPECT_EQ(_inviteALEcran(false, false, CarteDeSuite{}, true), Invite::aucune);
}

TEST(IntroDeLaPage, FinAppriseEcriteAvecUnPointQuelleQueSoitLaLangue)
{
    const QLocale avant;
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    EXPECT_EQ(texteDeFinDIntro(83.46), QStringLiteral("83.5"));
    EXPECT_EQ(lireFinDIntro(QStringLiteral("83.5")), 83.5);
    QLocale::setDefault(avant);
    EXPECT_EQ(cleDeFinDIntro(42), QStringLiteral("intro_end:42"));
    EXPECT_EQ(lireFinDIntro(std::nullopt), std::nullopt);
    EXPECT_EQ(lireFinDIntro(QStringLiteral("83,5")), std::nullopt);
    EXPECT_EQ(lireFinDIntro(QStringLiteral("abc")), std::nullopt);
}

TEST(IntroDeLaPage, ReperesDeLaBarre)
{
    TempsDeSaut sauts;
    sauts.opStart = 62;
    sauts.opEnd = 145;
    ReperesBarre r = _reperesBarre(1500, false, sauts, 83.4, 1200);
    EXPECT_EQ(r.intro, std::make_pair(62.0, 145.0));
    EXPECT_EQ(r.generique, 1200.0);
    r = _reperesBarre(1500, false, std::nullopt, 83.4, std::nullopt);
    EXPECT_EQ(r.intro, std::make_pair(0.0, 83.4));
    EXPECT_FALSE(r.generique);
    EXPECT_EQ(_reperesBarre(1500, true, sauts, 83.4, 1200), ReperesBarre::aucun());
    EXPECT_EQ(_reperesBarre(0, false, sauts, 83.4, 1200), ReperesBarre::aucun());
}

TEST(CarteDeSuite, MotsDeLaCarte)
{
    Episode s2e1;
    s2e1.season = 2;
    s2e1.episode = 1;
    EXPECT_EQ(_motDeLaSuite(true, 1, s2e1), QStringLiteral("S2 · Épisode 1"));
    EXPECT_EQ(_motDeLaSuite(false, 1, s2e1), QStringLiteral("S2 · Episode 1"));
    EXPECT_EQ(_motDeLaSuite(true, 2, s2e1), QStringLiteral("Épisode 1"));
    Episode special;
    special.season = 0;
    special.episode = 3;
    EXPECT_EQ(_motDeLaSuite(false, 1, special), QStringLiteral("Episode 3"));

    s2e1.title = QStringLiteral("  ");
    EXPECT_EQ(sousTitreDeLaCarte(true, s2e1, QStringLiteral("Ma Série")), QStringLiteral("Saison 2 · Épisode 1"));
    s2e1.title = QStringLiteral("Le retour");
    EXPECT_EQ(sousTitreDeLaCarte(false, s2e1, QStringLiteral("Ma Série")),
              QStringLiteral("Season 2 · Episode 1 — Le retour"));

    EXPECT_EQ(libelleSecondaireDeLaCarte(true, false), QStringLiteral("Regarder le générique"));
    EXPECT_EQ(libelleSecondaireDeLaCarte(false, true), QStringLiteral("Cancel"));
    EXPECT_EQ(detailDuDecompte(true, 3), QStringLiteral("dans 3 s"));
}

TEST(CarteDeSuite, LeRemplissageAUnPasDAvance)
{
    std::vector<double> cibles;
    for (int reste = 5; reste >= 1; --reste)
        cibles.push_back(cibleDuRemplissage(CarteDeSuite{false, reste, 0, false}, 5));
    const std::vector<double> attendu{0.2, 0.4, 0.6, 0.8, 1.0};
    ASSERT_EQ(cibles.size(), attendu.size());
    for (size_t i = 0; i < cibles.size(); ++i)
        EXPECT_NEAR(cibles[i], attendu[i], 1e-9);
    EXPECT_EQ(cibleDuRemplissage(CarteDeSuite{false, std::nullopt, 0, false}, 5), 0);
    EXPECT_EQ(cibleDuRemplissage(CarteDeSuite{false, std::nullopt, 1, true}, 5), 1);
}

TEST(CarteDeSuite, FormeCompacteQuandLaCarteNeTientPas)
{
    CotesHabillage h;
    h.retraitOffre = 16;
    h.iconeOffre = 18;
    h.hauteurOffre = 40;
    StyleTexte style;
    style.taille = 15;
    style.poids = 600;
    const QString mot = QStringLiteral("Épisode 2");
    const QString secondaire = QStringLiteral("Regarder le générique");
    const FormeDeLaCarte large = formeDeLaCarteDeSuite(h, style, true, mot, secondaire, 2000);
    EXPECT_FALSE(large.compact);
    const FormeDeLaCarte etroite = formeDeLaCarteDeSuite(h, style, true, mot, secondaire, large.largeur - 1);
    EXPECT_TRUE(etroite.compact);
    // The round button is as wide as the offer is high.
    EXPECT_LT(etroite.largeur, large.largeur);
}

} // namespace
