// The living-room road: once the living-room display is chosen, the program is
// driven by arrows, OK (Return) and Back (Escape) only, as with a remote.
#include "programme/parcours.h"

#include "features/lecteur/player_page.h"

#include <QQuickItem>

using namespace quelso::test;

namespace {

class Salon : public Parcours {};

// Whether the item lies wholly inside the window.
bool entierementALEcran(const QQuickItem *item)
{
    if (!Pilote::aLEcran(item))
        return false;
    const QRectF cadre = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    QQuickWindow *f = Pilote::fenetre();
    return QRectF(0, 0, f->width(), f->height()).adjusted(-0.5, -0.5, 0.5, 0.5).contains(cadre);
}

} // namespace

TEST_F(Salon, LOnboardingImporteLePanel)
{
    passerLOnboarding(remplirLaSourceXtream);
}

TEST_F(Salon, LAffichageSalonSeChoisitDansLesReglages)
{
    entrerDansLAccueil();
    if (HasFatalFailure())
        return;
    ouvrirLaRubrique(QStringLiteral("General"), QStringLiteral("Général"), QStringLiteral("/settings/general"));
    if (HasFatalFailure())
        return;
    QQuickItem *choix = Pilote::item(QStringLiteral("choixSalon"));
    ASSERT_TRUE(choix);
    QQuickItem *oui = Pilote::texte(QStringLiteral("Yes"), choix);
    if (!oui) // a run started in French
        oui = Pilote::texte(QStringLiteral("Oui"), choix);
    ASSERT_TRUE(oui);
    Pilote::cliquer(oui);
    capturer(QStringLiteral("reglages-salon"));
    // From here on, Back only.
    EXPECT_TRUE(revenirA(QStringLiteral("/"))) << "Back does not lead home from the settings: "
                                              << Pilote::emplacement().toStdString();
    ASSERT_TRUE(attendreEmplacement(QStringLiteral("/"), 3000));
    capturer(QStringLiteral("accueil"));
}

// Down reaches every row in order, always with one visible focus; OK opens.
TEST_F(Salon, LAccueilSeParcourtAuxFlechesEtOKOuvre)
{
    ASSERT_EQ(Pilote::emplacement(), QStringLiteral("/"));
    const QStringList parcours = descendreLesRangees();
    capturer(QStringLiteral("accueil-fleches"));
    Pilote::taper(Qt::Key_Return);
    EXPECT_TRUE(attendreEmplacementQui([](const QString &e) { return e != QLatin1String("/"); }, 5000))
        << "OK opened nothing; rows reached: " << parcours.join(QStringLiteral(", ")).toStdString()
        << "; focus: " << Pilote::cheminDuFocus().toStdString();
    capturer(QStringLiteral("ouverture"));
    EXPECT_TRUE(revenirA(QStringLiteral("/"))) << "Back does not lead home: " << Pilote::emplacement().toStdString();
}

// A film page by arrows: its Play row wholly on screen, before and after
// playback; OK plays, Back comes back.
TEST_F(Salon, LaFicheFilmGardeSesBoutonsALEcranApresLaLecture)
{
    ASSERT_EQ(Pilote::emplacement(), QStringLiteral("/"));
    // The first row of films, nearest below where Resume comes after this
    // film, then OK on the poster that has the focus.
    allerAuPremierRangDeFilms();
    if (HasFatalFailure())
        return;
    Pilote::taper(Qt::Key_Return);
    const bool fiche = attendreEmplacementQui([](const QString &e) { return e.startsWith(QLatin1String("/movie/")); }, 5000);
    ASSERT_TRUE(fiche) << "OK on a film opened " << Pilote::emplacement().toStdString();
    const QString page = Pilote::emplacement();
    const QStringList boutons{QStringLiteral("lecture"), QStringLiteral("ma liste"), QStringLiteral("plus")};
    // On arrival the page keeps its top until the viewer acts, even when that
    // leaves the row partly below the edge: Play is in sight and has the focus.
    const bool lectureVue = attendreQue([] { return Pilote::aLEcran(Pilote::item(QStringLiteral("lecture"))); }, 10000);
    capturer(QStringLiteral("fiche-film-arrivee"));
    ASSERT_TRUE(lectureVue) << "Play not on screen: " << Pilote::cheminDuFocus().toStdString();
    EXPECT_TRUE(attendreQue([] { return Pilote::focusDans(Pilote::item(QStringLiteral("lecture"))); }, 3000))
        << "Play has not the focus: " << Pilote::cheminDuFocus().toStdString();
    capturer(QStringLiteral("fiche-film"));
    Pilote::taper(Qt::Key_Return);
    ASSERT_TRUE(attendreEmplacement(QStringLiteral("/player"), 5000)) << Pilote::emplacement().toStdString();
    // Long enough to be resumed later: Home gets its Resume rail.
    ASSERT_TRUE(attendreQue([] { return position() > 6.0; }, 20000)) << "the film does not play" << finDuJournal();
    EXPECT_TRUE(revenirA(page)) << Pilote::emplacement().toStdString();
    for (const QString &b : boutons)
        EXPECT_TRUE(attendreQue([&] { return entierementALEcran(Pilote::item(b)); }, 3000))
            << b.toStdString() << " cut off after playback";
    capturer(QStringLiteral("fiche-film-apres"));
    EXPECT_TRUE(revenirA(QStringLiteral("/"))) << Pilote::emplacement().toStdString();
}

// Back on Home after that first film, its Resume rail new above the row of
// films: the focused card whole under its own row's title.
TEST_F(Salon, LAccueilApresLePremierFilmMontreLaCarteEtSonRang)
{
    verifierLAccueilApresLePremierFilm();
}

// Search by arrows from Home, and Back leaves it.
TEST_F(Salon, LaRechercheSAtteintAuxFlechesEtBackEnSort)
{
    ASSERT_EQ(Pilote::emplacement(), QStringLiteral("/"));
    const auto surLaLoupe = [] {
        QQuickItem *f = Pilote::focus();
        for (QQuickItem *i = f; i; i = i->parentItem())
            if (i->property("label").toString() == QLatin1String("Search"))
                return true;
        return false;
    };
    // Up to the top bar, then Right along it to the search action.
    for (int n = 0; n < 8 && !Pilote::cheminDuFocus().contains(QLatin1String("menu QUELSO")); ++n) {
        Pilote::taper(Qt::Key_Up);
        attendreQue([] { return Pilote::cheminDuFocus().contains(QLatin1String("menu QUELSO")); }, 500);
    }
    ASSERT_TRUE(Pilote::cheminDuFocus().contains(QLatin1String("menu QUELSO")))
        << "Up never reaches the top bar: " << Pilote::cheminDuFocus().toStdString();
    for (int n = 0; n < 10 && !surLaLoupe(); ++n)
        Pilote::taper(Qt::Key_Right);
    ASSERT_TRUE(surLaLoupe()) << Pilote::cheminDuFocus().toStdString();
    Pilote::taper(Qt::Key_Return);
    ASSERT_TRUE(attendreEmplacementQui([](const QString &e) { return e.startsWith(QLatin1String("/search")); }, 5000));
    capturer(QStringLiteral("recherche"));
    EXPECT_TRUE(revenirA(QStringLiteral("/"))) << "Back is stuck on Search: " << Pilote::emplacement().toStdString();
}
