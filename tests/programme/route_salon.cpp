// The living-room road: once the living-room display is chosen, the program is
// driven by arrows, OK (Return) and Back (Escape) only, as with a remote.
#include "programme/parcours.h"

#include "features/player/player_page.h"
#include "l10n/localisation.h"

#include <QPointer>
#include <QQuickItem>
#include <QRegularExpression>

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

// Presses `touche` until `arrivee` holds (at most `fois` presses); whether it does.
bool amenerLeFocus(int touche, const std::function<bool()> &arrivee, int fois = 12)
{
    for (int n = 0; n < fois && !arrivee(); ++n) {
        Pilote::taper(touche);
        attendreQue(arrivee, 500);
    }
    return arrivee();
}

// Whether the focus is on, or inside, the item named `nom`.
bool focusSur(const QString &nom) { return Pilote::focusDans(Pilote::item(nom)); }

// Whether the focus is inside an item whose name starts with `prefixe`.
QQuickItem *focusDansUn(const QString &prefixe)
{
    for (QQuickItem *i = Pilote::focus(); i; i = i->parentItem())
        if (i->objectName().startsWith(prefixe))
            return i;
    return nullptr;
}

// Up to the top bar, then along it to the entry that `surLEntree` recognises,
// and OK: the remote's way to another place of the program.
void allerParLaBarre(const std::function<bool()> &surLEntree, const char *quoi)
{
    const auto surLaBarre = [] { return Pilote::cheminDuFocus().contains(QLatin1String("menu QUELSO")); };
    ASSERT_TRUE(amenerLeFocus(Qt::Key_Up, surLaBarre)) << "Up never reaches the top bar from "
                                                       << Pilote::emplacement().toStdString() << ": "
                                                       << Pilote::cheminDuFocus().toStdString();
    const bool atteinte = amenerLeFocus(Qt::Key_Right, surLEntree) || amenerLeFocus(Qt::Key_Left, surLEntree, 14);
    ASSERT_TRUE(atteinte) << quoi << " not reached along the top bar: " << Pilote::cheminDuFocus().toStdString();
    Pilote::taper(Qt::Key_Return);
}

void allerALaDestination(const QString &route)
{
    allerParLaBarre([&] { return focusSur(QStringLiteral("destination:") + route); }, qPrintable(route));
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(Parcours::attendreEmplacement(route, 5000)) << "OK on " << route.toStdString() << " opened "
                                                            << Pilote::emplacement().toStdString();
}

// The first film row's poster by Up then Down (the previous step may have left
// the focus below them), OK on it, then Play focused on the film page.
QString ouvrirUnFilmAuxFleches()
{
    const QStringList rangeesDeFilms{QStringLiteral("rangee.filmsRecents"), QStringLiteral("rangee.topFilms"),
                                     QStringLiteral("rangee.aLaUne")};
    const auto surUnFilm = [&] { return rangeesDeFilms.contains(nomDe(rangeeDuFocus())) && Pilote::aLEcran(Pilote::focus()); };
    for (int touche : {int(Qt::Key_Up), int(Qt::Key_Down)})
        amenerLeFocus(touche, surUnFilm, 8);
    EXPECT_TRUE(surUnFilm()) << "no row of films reached by the arrows: " << Pilote::cheminDuFocus().toStdString();
    if (!surUnFilm())
        return {};
    Pilote::taper(Qt::Key_Return);
    const bool fiche = Parcours::attendreEmplacementQui([](const QString &e) { return e.startsWith(QLatin1String("/movie/")); }, 5000);
    EXPECT_TRUE(fiche) << "OK on a film opened " << Pilote::emplacement().toStdString();
    return fiche ? Pilote::emplacement() : QString();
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
    QQuickItem *oui = Pilote::texte(quelso::L10n::instance()->langue() == QLatin1String("fr") ? QStringLiteral("Oui") : QStringLiteral("Yes"), choix);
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
            if (const QString l = i->property("label").toString(); l == QLatin1String("Search") || l == QLatin1String("Recherche"))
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

// A film by arrows and OK, Play by OK: Right seeks ten seconds on, Left ten
// seconds back, Back leaves the player for the film page, then Home.
TEST_F(Salon, LeLecteurSeDeplaceAuxFlechesEtBackLeQuitte)
{
    ASSERT_EQ(Pilote::emplacement(), QStringLiteral("/"));
    const QString page = ouvrirUnFilmAuxFleches();
    ASSERT_FALSE(page.isEmpty());
    ASSERT_TRUE(attendreQue([] { return Pilote::focusDans(Pilote::item(QStringLiteral("lecture"))); }, 10000))
        << "Play has not the focus: " << Pilote::cheminDuFocus().toStdString();
    Pilote::taper(Qt::Key_Return);
    ASSERT_TRUE(attendreEmplacement(QStringLiteral("/player"), 5000)) << Pilote::emplacement().toStdString();
    ASSERT_TRUE(attendreQue([] { return position() > 1.0; }, 20000)) << "the film does not play" << finDuJournal();
    capturer(QStringLiteral("lecteur"));
    avancerEtReculerDeDixSecondes();
    capturer(QStringLiteral("lecteur-apres-saut"));
    EXPECT_TRUE(quitterLeLecteur()) << "Back does not leave the player";
    EXPECT_EQ(Pilote::emplacement(), page);
    EXPECT_TRUE(revenirA(QStringLiteral("/"))) << Pilote::emplacement().toStdString();
}

// Live by the top bar: a channel by arrows and OK; Down and Up zap; OK opens
// the channel panel, Down and OK play another row, Back closes the panel, Back
// leaves the player, Back goes home.
TEST_F(Salon, LeDirectZappeEtOuvreSesChainesAuxFleches)
{
    ASSERT_TRUE(revenirA(QStringLiteral("/"), 6)) << "Back does not lead home from " << Pilote::emplacement().toStdString();
    allerALaDestination(QStringLiteral("/live"));
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(attendreQue([] { return !Pilote::items(QStringLiteral("ligne:")).isEmpty(); }, 10000));
    attendreQue([] { return Pilote::items(QStringLiteral("categorie:")).size() >= 3; }, 3000);
    verifierLesLibelles(libellesDe(QStringLiteral("categorie:")).filter(QRegularExpression(QStringLiteral("\\S"))),
                        "channel categories");
    capturer(QStringLiteral("direct"));
    const auto surUneChaine = [] { return focusDansUn(QStringLiteral("ligne:")) != nullptr && Pilote::aLEcran(Pilote::focus()); };
    const QString arrivee = Pilote::cheminDuFocus();
    const bool chaine = surUneChaine() || amenerLeFocus(Qt::Key_Right, surUneChaine, 3) || amenerLeFocus(Qt::Key_Down, surUneChaine, 3);
    ASSERT_TRUE(chaine) << "no channel reached by the arrows; focus on arrival " << arrivee.toStdString() << ", now "
                        << Pilote::cheminDuFocus().toStdString();
    capturer(QStringLiteral("direct-chaine"));
    Pilote::taper(Qt::Key_Return);
    ASSERT_TRUE(attendreEmplacement(QStringLiteral("/player"), 5000))
        << "OK on a channel opened " << Pilote::emplacement().toStdString() << "; focus " << Pilote::cheminDuFocus().toStdString();
    ASSERT_TRUE(attendreQue([] { return !cleEnLecture().isEmpty(); }, 10000));
    ASSERT_TRUE(attendreQue(&leDirectMontreSonImage, 10000)) << "the channel shows no picture" << finDuJournal(30);
    capturer(QStringLiteral("direct-lecture"));
    zapperEnHautEtEnBas(cleEnLecture());
    // A remote has no L: OK opens the panel.
    parcourirLePanneauDesChaines(Qt::Key_Return);
    EXPECT_TRUE(quitterLeLecteur()) << "Back does not leave the player";
    EXPECT_EQ(Pilote::emplacement(), QStringLiteral("/live"));
    EXPECT_TRUE(revenirA(QStringLiteral("/"))) << "Back does not lead home from live: " << Pilote::emplacement().toStdString();
}

namespace {

// The settings by the top bar's gear, then the section titled `titre` by arrows and OK.
void ouvrirLaRubriqueAuxFleches(const QString &anglais, const QString &francais, const QString &route)
{
    const QString titre = quelso::L10n::instance()->langue() == QLatin1String("fr") ? francais : anglais;
    if (!Pilote::emplacement().startsWith(QLatin1String("/settings"))) {
        allerParLaBarre([] {
            for (QQuickItem *i = Pilote::focus(); i; i = i->parentItem()) {
                const QString l = i->property("label").toString();
                if (l == QLatin1String("Settings") || l == QStringLiteral("Réglages"))
                    return true;
            }
            return false;
        }, "the settings' gear");
        if (::testing::Test::HasFatalFailure())
            return;
        ASSERT_TRUE(Parcours::attendreEmplacement(QStringLiteral("/settings"), 5000)) << Pilote::emplacement().toStdString();
    }
    const auto surLaRubrique = [&] {
        return focusSur(QStringLiteral("rubrique:") + titre) || focusSur(QStringLiteral("entree:") + titre);
    };
    attendreQue([] { return Pilote::focus() && Pilote::aLEcran(Pilote::focus()); }, 3000);
    const QString depart = Pilote::cheminDuFocus();
    const bool atteinte = surLaRubrique() || amenerLeFocus(Qt::Key_Down, surLaRubrique) || amenerLeFocus(Qt::Key_Up, surLaRubrique);
    ASSERT_TRUE(atteinte) << "section \"" << titre.toStdString() << "\" not reached by Up/Down from " << depart.toStdString()
                          << "; focus " << Pilote::cheminDuFocus().toStdString();
    Pilote::taper(Qt::Key_Return);
    ASSERT_TRUE(Parcours::attendreEmplacement(route, 5000))
        << "OK on " << titre.toStdString() << " opened " << Pilote::emplacement().toStdString() << "; focus "
        << Pilote::cheminDuFocus().toStdString();
}

} // namespace

// The guide by the top bar, then a past programme replayed by arrows and OK;
// Back leaves the player; a category chosen in the guide's menu; Back goes home.
TEST_F(Salon, LeGuideRevoitUnProgrammePasseAuxFleches)
{
    ASSERT_TRUE(revenirA(QStringLiteral("/"), 6)) << "Back does not lead home from " << Pilote::emplacement().toStdString();
    allerALaDestination(QStringLiteral("/guide"));
    if (HasFatalFailure())
        return;
    revoirUnProgrammePasseAuClavier();
    if (HasFatalFailure())
        return;
    ASSERT_EQ(Pilote::emplacement(), QStringLiteral("/guide"));
    // The category menu, by the remote too.
    choisirUneCategorieDuGuideAuClavier();
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(revenirA(QStringLiteral("/"))) << "Back does not lead home from the guide: " << Pilote::emplacement().toStdString();
}

// Settings › Content by arrows and OK: a source, then every tab by the arrows,
// each with its categories named apart; Back goes home.
TEST_F(Salon, LesReglagesDuContenuSeParcourentAuxFleches)
{
    ASSERT_TRUE(revenirA(QStringLiteral("/"), 6)) << "Back does not lead home from " << Pilote::emplacement().toStdString();
    ouvrirLaRubriqueAuxFleches(QStringLiteral("Content"), QStringLiteral("Contenu"), QStringLiteral("/settings/content"));
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(attendreQue([] { return !Pilote::items(QStringLiteral("source:")).isEmpty(); }, 5000));
    const auto surUneSource = [] { return focusDansUn(QStringLiteral("source:")) != nullptr; };
    ASSERT_TRUE(surUneSource() || amenerLeFocus(Qt::Key_Right, surUneSource, 3) || amenerLeFocus(Qt::Key_Down, surUneSource, 6))
        << "no source reached by the arrows: " << Pilote::cheminDuFocus().toStdString();
    Pilote::taper(Qt::Key_Return);
    ASSERT_TRUE(attendreEmplacementQui([](const QString &e) { return e.startsWith(QLatin1String("/settings/content/")); }, 5000))
        << Pilote::emplacement().toStdString();
    ASSERT_TRUE(attendreQue([] { return !Pilote::items(QStringLiteral("categorie:")).isEmpty(); }, 5000));
    // The page takes the focus on its chosen tab, shown, and is drawn at the living room's size.
    std::string pourquoi;
    EXPECT_TRUE(attendreQue([&] { return focusDansUn(QStringLiteral("onglet:")) && anneauDuFocusALEcran(&pourquoi); }, 3000))
        << "no focus on arrival: " << Pilote::cheminDuFocus().toStdString() << " " << pourquoi;
    QQuickItem *premierOnglet = Pilote::item(QStringLiteral("onglet:0"));
    ASSERT_TRUE(premierOnglet);
    // 40 high on a desk, with the focus wrapper's 6; grown by the salon factor (above 1.2 in this window).
    EXPECT_GT(premierOnglet->height(), 40 * 1.2 + 6) << "the tabs are not enlarged in the living room";
    const int onglets = Pilote::items(QStringLiteral("onglet:")).size();
    EXPECT_GE(onglets, 3);
    for (int n = 0; n < onglets; ++n) {
        const QString nom = QStringLiteral("onglet:") + QString::number(n);
        const auto surLOnglet = [&] { return focusSur(nom); };
        const bool atteint = surLOnglet() || amenerLeFocus(Qt::Key_Right, surLOnglet, 2)
                             || amenerLeFocus(Qt::Key_Up, surLOnglet, 8) || amenerLeFocus(Qt::Key_Right, surLOnglet, 4);
        ASSERT_TRUE(atteint) << nom.toStdString() << " not reached by the arrows: " << Pilote::cheminDuFocus().toStdString();
        Pilote::taper(Qt::Key_Return);
        EXPECT_TRUE(attendreQue([&] { QQuickItem *o = Pilote::item(nom); return o && o->property("choisie").toBool(); }, 2000))
            << "OK did not choose " << nom.toStdString();
        attendreQue([] { return !Pilote::items(QStringLiteral("categorie:")).isEmpty(); }, 2000);
        verifierLesLibelles(libellesDe(QStringLiteral("categorie:")), qPrintable(QStringLiteral("content categories, ") + nom));
        capturer(QStringLiteral("contenu-") + QString::number(n));
    }
    // Back: the source's row holds the focus again (a settings row draws its
    // focus frame whenever it holds it), and the arrows go on from it.
    Pilote::taper(Qt::Key_Escape);
    ASSERT_TRUE(attendreEmplacement(QStringLiteral("/settings/content"), 5000)) << Pilote::emplacement().toStdString();
    EXPECT_TRUE(attendreQue(surUneSource, 3000)) << "the focus back: " << Pilote::cheminDuFocus().toStdString();
    capturer(QStringLiteral("contenu-retour"));
    Pilote::taper(Qt::Key_Up);
    EXPECT_TRUE(attendreQue([] { return focusSur(QStringLiteral("francaisSeul")); }, 2000))
        << "Up from the source's row: " << Pilote::cheminDuFocus().toStdString();
    EXPECT_TRUE(revenirA(QStringLiteral("/"), 6)) << "Back does not lead home from the content settings: "
                                                 << Pilote::emplacement().toStdString() << "; focus "
                                                 << Pilote::cheminDuFocus().toStdString();
}

// Settings › General by arrows: OK on Français turns every visible text
// French at once, here and on Home; OK on English turns it back.
TEST_F(Salon, LaLangueChangeAuxFlechesEtOK)
{
    ASSERT_TRUE(revenirA(QStringLiteral("/"), 6)) << "Back does not lead home from " << Pilote::emplacement().toStdString();
    for (const QString &langue : {QStringLiteral("fr"), QStringLiteral("en")}) {
        ouvrirLaRubriqueAuxFleches(QStringLiteral("General"), QStringLiteral("Général"), QStringLiteral("/settings/general"));
        if (HasFatalFailure())
            return;
        const QString libelle = langue == u"fr" ? QStringLiteral("Français") : QStringLiteral("English");
        QPointer<QQuickItem> option = Pilote::texte(libelle, Pilote::item(QStringLiteral("choixLangue")));
        ASSERT_TRUE(option) << Pilote::textesVisibles().join(u'|').toStdString();
        // The chip that shows the label has the focus.
        const auto surLOption = [&] { return option && Pilote::focus() && Pilote::focus()->isAncestorOf(option); };
        // Right from the side column to the language row, OK moves the focus
        // onto its choices, then along them to the option.
        const auto surLaRangee = [] { return Pilote::focusDans(Pilote::item(QStringLiteral("rangeeLangue"))); };
        const bool rangee = surLaRangee() || amenerLeFocus(Qt::Key_Right, surLaRangee, 2) || amenerLeFocus(Qt::Key_Up, surLaRangee, 4);
        ASSERT_TRUE(rangee) << "the language row not reached by the arrows: " << Pilote::cheminDuFocus().toStdString();
        if (!surLOption() && Pilote::focusDans(Pilote::item(QStringLiteral("texteDeRangee"), Pilote::item(QStringLiteral("rangeeLangue")))))
            Pilote::taper(Qt::Key_Return);
        const bool atteinte = surLOption() || amenerLeFocus(Qt::Key_Right, surLOption, 3) || amenerLeFocus(Qt::Key_Left, surLOption, 3);
        ASSERT_TRUE(atteinte) << libelle.toStdString() << " not reached by the arrows: " << Pilote::cheminDuFocus().toStdString();
        Pilote::taper(Qt::Key_Return);
        ASSERT_TRUE(attendreQue([&] { return quelso::L10n::instance()->langue() == langue; }, 3000))
            << "OK on " << libelle.toStdString() << " left the language " << quelso::L10n::instance()->langue().toStdString();
        QStringList autres;
        attendreQue([&] { return (autres = textesDeLAutreLangue(langue)).isEmpty(); }, 2000);
        EXPECT_TRUE(autres.isEmpty()) << "texts left in the other language after choosing " << langue.toStdString()
                                      << ": " << autres.join(QStringLiteral(" | ")).toStdString();
        capturer(QStringLiteral("langue"));
        // The remote goes on from where it stood: the chosen chip keeps the focus.
        EXPECT_TRUE(surLOption()) << "the focus left the chosen language: " << Pilote::cheminDuFocus().toStdString();
        EXPECT_TRUE(revenirA(QStringLiteral("/"), 6)) << "Back does not lead home from the settings: "
                                                     << Pilote::emplacement().toStdString();
        attendreQue([&] { return (autres = textesDeLAutreLangue(langue)).isEmpty(); }, 2000);
        EXPECT_TRUE(autres.isEmpty()) << "Home, texts in the other language: " << autres.join(QStringLiteral(" | ")).toStdString();
        capturer(QStringLiteral("accueil-langue"));
    }
}
