/*
 * Drives the application's real window through the interface tests' shared steps: onboarding,
 * Home, search, settings, the player and the guide. The steps send keys and clicks through Pilote,
 * then poll with attendreQue until the location, focus or playback state shows the effect, since
 * the interface answers later. They keep no state of their own between calls, so several need a
 * given starting page and leave the next one open: passerLOnboarding ends at /profiles, where
 * entrerDansLAccueil begins. A failed ASSERT leaves only the helper it stands in, so callers test
 * HasFatalFailure before they go on.
 */
#include "programme/parcours.h"

#include "features/home/cartes_accueil.h"
#include "features/player/player_page.h"
#include "player/controleur_video.h"
#include "player/moteur_lecteur.h"
#include "player/player_service.h"
#include "support/capture_gui.h"
#include "widgets/focusable.h"

#include "l10n/localisation.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QRegularExpression>

#include <cmath>

namespace quelso::test {

// The placeholder stands in for a null item, so a search that found nothing can be compared with a
// row name or printed without a null test at the call site.
QString nomDe(const QQuickItem *item) { return item ? item->objectName() : QStringLiteral("(none)"); }

// The Home row ("rangee.<kind>") that holds the focus, or null.
QQuickItem *rangeeDuFocus()
{
    // Climbs from the focused item through its visual parents, so a card deep inside a row still
    // yields that row. The hero counts as a row here; callers that need a true rail test the
    // "rangee." prefix themselves.
    for (QQuickItem *i = Pilote::focus(); i; i = i->parentItem()) {
        if (i->objectName().startsWith(QLatin1String("rangee.")))
            return i;
        if (i->objectName() == QLatin1String("herosDeLAccueil"))
            return i;
    }
    return nullptr;
}

// Finds the player page by its type, not by an object name, and returns null when none is there.
// The pointer is looked up afresh at each call because the page comes and goes with navigation;
// don't keep it across a wait.
PlayerPageState *lecteur()
{
    for (QQuickItem *i : Pilote::items(QString()))
        if (auto *p = qobject_cast<PlayerPageState *>(i))
            return p;
    return nullptr;
}

// True once the live player has drawn at least one frame and the window really shows the test
// picture. The cheap state checks come first, so polling grabs the whole window only when there is
// something to look at.
bool leDirectMontreSonImage()
{
    PlayerPageState *p = lecteur();
    if (!p || !p->direct() || !p->controleurVideo() || p->controleurVideo()->imagesDessinees() == 0)
        return false;
    QQuickWindow *f = Pilote::fenetre();
    return f && montreUneImageDeTest(f->grabWindow());
}

// Seconds into the current playback, or -1 while the page, its service or its player is absent. A
// wait such as position() > 0.5 therefore simply goes on until a player exists and has moved
// forward.
double position()
{
    PlayerPageState *p = lecteur();
    return p && p->service() && p->service()->player() ? p->service()->player()->position() : -1;
}

// The key of what is loaded in the player, empty when nothing is. Zapping is detected by comparing
// two of these keys, so a wait for a new channel may also have to rule out the empty one.
QString cleEnLecture()
{
    PlayerPageState *p = lecteur();
    if (!p || !p->service() || !p->service()->chargeCourante())
        return {};
    return p->service()->chargeCourante()->itemKey;
}

// The label each item named `prefixe…` shows (its first visible text).
QStringList libellesDe(const QString &prefixe)
{
    QStringList libelles;
    for (QQuickItem *i : Pilote::items(prefixe)) {
        const QStringList textes = Pilote::textesVisibles(i);
        // An item with no visible text still adds an empty string, which keeps each label at the
        // same index as its item.
        libelles << (textes.isEmpty() ? QString() : textes.first());
    }
    return libelles;
}

// Two different categories never show the same text, and none is cut down
// to the provider's prefix alone.
void verifierLesLibelles(const QStringList &libelles, const char *ou)
{
    // Uses EXPECT throughout, so one run reports every bad label; `ou` names the place in the
    // messages. Two empty labels also count as a duplicate.
    EXPECT_FALSE(libelles.isEmpty()) << ou;
    QStringList vus;
    for (const QString &l : libelles) {
        EXPECT_FALSE(vus.contains(l)) << ou << ": two categories show \"" << l.toStdString() << "\" — "
                                      << libelles.join(QStringLiteral(" | ")).toStdString();
        vus << l;
        // The comparison is with the whole label: "FR" alone fails, while "FR Sports" passes
        // because something follows the prefix.
        for (const char *prefixe : {"FRANCE", "FR", "UK", "SÉRIES"})
            EXPECT_NE(l, QString::fromUtf8(prefixe)) << ou << ": a category shows its provider prefix only — "
                                                     << libelles.join(QStringLiteral(" | ")).toStdString();
    }
}

// The settings, from the top bar's gear.
void ouvrirLesReglages()
{
    // The action is found by its label, which follows the interface's language, hence the second
    // try in French.
    QQuickItem *roue = Pilote::parPropriete("label", QStringLiteral("Settings"));
    if (!roue)
        roue = Pilote::parPropriete("label", QStringLiteral("Réglages"));
    ASSERT_TRUE(Pilote::aLEcran(roue)) << "no settings action in the top bar at " << Pilote::emplacement().toStdString();
    Pilote::cliquer(roue);
    const bool ouverts = attendreQue([] { return Pilote::emplacement() == QLatin1String("/settings"); }, 5000);
    // The capture has to come before the assertion, which leaves the function at once when it
    // fails.
    if (!ouverts)
        Parcours::capturer(QStringLiteral("reglages-fermes"));
    ASSERT_TRUE(ouverts) << "the gear did not open the settings from " << Pilote::emplacement().toStdString();
}

// A section of the settings by its title in the interface's language: a row
// of the hub's list on a narrow window, an entry of the side column beside
// the page on a wide one.
void ouvrirLaRubrique(const QString &anglais, const QString &francais, const QString &route)
{
    // Titles are matched in the language in use now, so a change of language between two calls is
    // followed.
    const QString titre = L10n::instance()->langue() == QLatin1String("fr") ? francais : anglais;
    const auto enVue = [&] {
        return Pilote::aLEcran(Pilote::item(QStringLiteral("rubrique:") + titre))
               || Pilote::aLEcran(Pilote::item(QStringLiteral("entree:") + titre));
    };
    // When the section is already on screen, the gear is left alone; otherwise the settings are
    // opened first and a failure there ends this step too.
    if (!enVue()) {
        ouvrirLesReglages();
        if (::testing::Test::HasFatalFailure())
            return;
    }
    QQuickItem *rubrique = nullptr;
    // The lambda assigns `rubrique` as it tests, and the second assignment runs only if the first
    // item is not on screen. When the wait succeeds, the pointer is thus the variant the window
    // really shows.
    ASSERT_TRUE(attendreQue([&] {
        return Pilote::aLEcran(rubrique = Pilote::item(QStringLiteral("rubrique:") + titre))
               || Pilote::aLEcran(rubrique = Pilote::item(QStringLiteral("entree:") + titre));
    }, 5000)) << "no section \"" << titre.toStdString() << "\" in the settings at " << Pilote::emplacement().toStdString()
              << ": " << Pilote::textesVisibles().join(u'|').toStdString();
    Pilote::cliquer(rubrique);
    // On a wide window the settings open on the sources page itself.
    ASSERT_TRUE(attendreQue([&] {
        const QString e = Pilote::emplacement();
        return e == route || (route == QLatin1String("/settings/sources") && e == QLatin1String("/settings"));
    }, 5000)) << titre.toStdString() << " opened " << Pilote::emplacement().toStdString();
}

// Takes a first start from the welcome page to the profile gate. `remplirLaSource` is called once
// the source form is on screen and must only fill it in; the submit click is made here.
void passerLOnboarding(const std::function<void()> &remplirLaSource)
{
    ASSERT_TRUE(attendreQue([] { return Pilote::fenetre() != nullptr; }, 20000)) << Parcours::finDuJournal();
    ASSERT_TRUE(attendreQue([] { return Pilote::emplacement().startsWith(QLatin1String("/onboarding")); }, 15000))
        << Pilote::emplacement().toStdString() << Parcours::finDuJournal();
    ASSERT_TRUE(attendreQue([] { return Pilote::aLEcran(Pilote::item(QStringLiteral("commencer"))); }, 10000));
    // Return goes to whatever holds the focus, so the button must have received it by itself
    // before the key is sent. This also checks that the page can be started from the keyboard.
    ASSERT_TRUE(attendreQue([] { return Pilote::focus() == Pilote::item(QStringLiteral("commencer")); }, 5000))
        << Pilote::cheminDuFocus().toStdString();
    Parcours::capturer(QStringLiteral("bienvenue"));
    Pilote::taper(Qt::Key_Return);
    // No account: the service is unreachable anyway.
    ASSERT_TRUE(attendreQue([] { return Pilote::aLEcran(Pilote::item(QStringLiteral("sansCompte"))); }, 5000));
    Pilote::cliquer(Pilote::item(QStringLiteral("sansCompte")));
    ASSERT_TRUE(attendreQue([] { return Pilote::aLEcran(Pilote::item(QStringLiteral("valider"))); }, 5000));
    remplirLaSource();
    // The callback's own assertions only leave the callback; without this test a half-filled form
    // would be submitted.
    if (::testing::Test::HasFatalFailure())
        return;
    Parcours::capturer(QStringLiteral("source"));
    QQuickItem *valider = Pilote::item(QStringLiteral("valider"));
    ASSERT_TRUE(Pilote::aLEcran(valider));
    Pilote::cliquer(valider);
    // The import runs on the page, then the profile gate follows.
    ASSERT_TRUE(attendreQue([] { return Pilote::emplacement() == QLatin1String("/profiles"); }, 60000))
        << Pilote::emplacement().toStdString() << Parcours::finDuJournal();
    ASSERT_TRUE(attendreQue([] { return Pilote::aLEcran(Pilote::item(QStringLiteral("porte/entree-0"))); }, 10000));
    Parcours::capturer(QStringLiteral("profils"));
}

bool revenirA(const QString &emplacement, int fois)
{
    // Presses Escape at most `fois` times, waiting up to 1.5 s for the location to change after
    // each. The wait's result is ignored on purpose: an Escape that only closes something over the
    // page changes no location and uses up one try. With `fois` at 0 it just tells whether the
    // page is already the wanted one.
    for (int n = 0; n < fois && Pilote::emplacement() != emplacement; ++n) {
        const QString avant = Pilote::emplacement();
        Pilote::taper(Qt::Key_Escape);
        attendreQue([&] { return Pilote::emplacement() != avant; }, 1500);
    }
    return Pilote::emplacement() == emplacement;
}

bool quitterLeLecteur()
{
    // More than one Escape may be needed, as an open channel panel takes the first one for itself.
    // Returns true at once when the player is not the current page.
    for (int n = 0; n < 3 && Pilote::emplacement() == QLatin1String("/player"); ++n) {
        Pilote::taper(Qt::Key_Escape);
        attendreQue([] { return Pilote::emplacement() != QLatin1String("/player"); }, 1500);
    }
    return Pilote::emplacement() != QLatin1String("/player");
}

void remplirLaSourceXtream()
{
    // Meant to be handed to passerLOnboarding, whose form holds these three fields. The address
    // and the account come from the test panel, so the source reaches that server.
    remplir(QStringLiteral("champ_serveur"), panel().base());
    remplir(QStringLiteral("champ_utilisateur"), QString::fromLatin1(PanelDuParcours::kUtilisateur));
    remplir(QStringLiteral("champ_motDePasse"), QString::fromLatin1(PanelDuParcours::kMotDePasse));
}

QStringList descendreLesRangees()
{
    // Home's rows in their order on screen now: a row may still arrive (the
    // channels' row comes with the guide), so the next row is read at each Down.
    const auto rangees = [] {
        // Sorted by their height in the scene, because the order in which the items are found need
        // not be the order on screen.
        QList<QQuickItem *> trouvees = Pilote::items(QStringLiteral("rangee."));
        std::sort(trouvees.begin(), trouvees.end(), [](QQuickItem *a, QQuickItem *b) {
            return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
        });
        QStringList noms;
        for (QQuickItem *r : trouvees)
            noms << r->objectName();
        return noms;
    };
    EXPECT_GE(rangees().size(), 2);
    EXPECT_TRUE(attendreQue([] { return Pilote::focus() != nullptr && Pilote::aLEcran(Pilote::focus()); }, 5000))
        << "no visible focus on Home: " << Pilote::cheminDuFocus().toStdString();
    QStringList parcours;
    // At most four presses, or fewer when Home has fewer rows. The number is fixed at the start,
    // while the rows themselves are read again at every step.
    const int pas = std::min<int>(rangees().size(), 4);
    for (int n = 0; n < pas; ++n) {
        const QString avant = nomDe(rangeeDuFocus());
        const auto suivante = [&] {
            const QStringList toutes = rangees();
            const int ici = toutes.indexOf(avant);
            // From the hero, which is not among the rows, indexOf gives -1 and the first row is
            // expected. From the row at index 1, the one at index 2 is. Past the last row value()
            // gives an empty name, which no focused row can match.
            return toutes.value(ici < 0 ? 0 : ici + 1);
        };
        Pilote::taper(Qt::Key_Down);
        // The list scrolls to the row that takes the focus.
        const bool atteinte = attendreQue(
            [&] { return nomDe(rangeeDuFocus()) == suivante() && Pilote::aLEcran(Pilote::focus()); }, 2000);
        // Records the row really reached, even after a miss, so that the caller gets the path the
        // focus took and the next step starts from there.
        parcours << nomDe(rangeeDuFocus());
        EXPECT_TRUE(atteinte) << "Down #" << n + 1 << " from " << avant.toStdString() << " reached "
                              << nomDe(rangeeDuFocus()).toStdString() << ", expected " << suivante().toStdString()
                              << " (rows " << rangees().join(QStringLiteral(", ")).toStdString() << "); focus "
                              << (Pilote::aLEcran(Pilote::focus()) ? "on" : "NOT on")
                              << " screen: " << Pilote::cheminDuFocus().toStdString();
    }
    return parcours;
}

void attendreLeRepos(QQuickItem *item)
{
    // At rest: the same place for a few frames' time (a scroll may skip a frame
    // between two looks, so two equal looks in a row are not enough).
    QPointer<QQuickItem> cible = item;
    QPointF avant(-1, -1);
    QElapsedTimer immobile;
    immobile.start();
    // Each change of place restarts the clock. If the item moves at 0 and 16 ms and then stays,
    // the wait ends at the first look from 166 ms on. After 3 s it gives up silently, and the
    // caller goes on even if the item still moves.
    attendreQue([&] {
        const QPointF ici = Pilote::centre(cible);
        if (ici != avant) {
            avant = ici;
            immobile.restart();
        }
        return immobile.elapsed() >= 150;
    }, 3000);
}

void cliquerAuRepos(QQuickItem *item)
{
    // Guarded again here, since the item must outlive the wait before it is clicked.
    QPointer<QQuickItem> cible = item;
    attendreLeRepos(cible);
    Pilote::cliquer(cible);
}

void remplir(const QString &nom, const QString &valeur)
{
    // Clicks the field, then types only once the focus is inside it; keys sent earlier would go to
    // the item that held the focus before.
    QQuickItem *champ = Pilote::item(nom);
    ASSERT_TRUE(Pilote::aLEcran(champ)) << nom.toStdString();
    // The form may still be laying out (a kind just chosen).
    cliquerAuRepos(champ);
    ASSERT_TRUE(attendreQue([&] { return Pilote::focusDans(champ); }, 3000))
        << nom.toStdString() << " " << Pilote::cheminDuFocus().toStdString();
    Pilote::ecrire(valeur);
    // Compares the whole text, so a lost or doubled character shows here, at the field concerned,
    // not later as a refused source.
    EXPECT_EQ(champ->property("text").toString(), valeur) << nom.toStdString();
}

void entrerDansLAccueil()
{
    // Must start on the profile gate, as passerLOnboarding leaves it. Return picks the first
    // profile, which must already hold the focus.
    ASSERT_EQ(Pilote::emplacement(), QStringLiteral("/profiles"));
    ASSERT_TRUE(attendreQue([] { return Pilote::focusDans(Pilote::item(QStringLiteral("porte/entree-0"))); }, 5000))
        << Pilote::cheminDuFocus().toStdString();
    Pilote::taper(Qt::Key_Return);
    ASSERT_TRUE(attendreQue([] { return Pilote::emplacement() == QLatin1String("/"); }, 10000))
        << Pilote::emplacement().toStdString();
    // The location changes before the rows are filled in. Waiting for two rows gives the steps
    // that walk down Home something to move between.
    ASSERT_TRUE(attendreQue([] { return Pilote::items(QStringLiteral("rangee.")).size() >= 2; }, 15000))
        << Parcours::finDuJournal();
}

void supprimerLaPremiereSource()
{
    const auto boutonALEcran = [] {
        const auto boutons = Pilote::items(QStringLiteral("supprimer:"));
        return !boutons.isEmpty() && Pilote::aLEcran(boutons.last());
    };
    // Gives a sources page that is already open, or just opening, 2 s to show its button before
    // going through the settings.
    if (!attendreQue(boutonALEcran, 2000))
        ouvrirLaRubrique(QStringLiteral("Sources"), QStringLiteral("Sources"), QStringLiteral("/settings/sources"));
    if (::testing::Test::HasFatalFailure())
        return;
    // The page on top: the settings' hub may still hold its own copy of the
    // sources page under it, drawn first.
    QQuickItem *supprimer = nullptr;
    // Looked up again after the possible navigation, because the buttons seen before it may belong
    // to another page.
    ASSERT_TRUE(attendreQue([&] {
        const auto boutons = Pilote::items(QStringLiteral("supprimer:"));
        return (supprimer = boutons.isEmpty() ? nullptr : boutons.last()) != nullptr;
    }, 5000)) << "no source to delete";
    cliquerAuRepos(supprimer);
    const QString effacer = L10n::instance()->langue() == QLatin1String("fr") ? QStringLiteral("Supprimer")
                                                                               : QStringLiteral("Delete");
    // The first click only asks for confirmation. The dialog's button is found by its text, in the
    // interface's language, and it is the second click that confirms the deletion.
    QQuickItem *confirmer = nullptr;
    ASSERT_TRUE(attendreQue([&] { return (confirmer = Pilote::texte(effacer)) != nullptr; }, 5000))
        << "no confirmation: " << Pilote::textesVisibles().join(u'|').toStdString();
    Parcours::capturer(QStringLiteral("suppression-de-la-source"));
    cliquerAuRepos(confirmer);
}

void ouvrirParLaRecherche(const QString &requete, const QString &titre)
{
    // Works from any page that shows the top bar and ends on a film's or a series' page. `titre`
    // must be the exact text to look for among the results, while `requete` may be just a part of
    // it.
    QQuickItem *loupe = Pilote::parPropriete("label", QStringLiteral("Search"));
    if (!loupe)
        loupe = Pilote::parPropriete("label", QStringLiteral("Recherche"));
    ASSERT_TRUE(Pilote::aLEcran(loupe)) << "no search action in the top bar at " << Pilote::emplacement().toStdString();
    Pilote::cliquer(loupe);
    ASSERT_TRUE(Parcours::attendreEmplacementQui([](const QString &e) { return e.startsWith(QLatin1String("/search")); }, 5000))
        << "the search did not open from " << Pilote::emplacement().toStdString();
    QQuickItem *champ = nullptr;
    ASSERT_TRUE(attendreQue([&] { return Pilote::aLEcran(champ = Pilote::item(QStringLiteral("champDeRecherche"))); }, 5000))
        << "no search field at " << Pilote::emplacement().toStdString();
    // Back to a search already made, the field may wait for a click, as a user gives it.
    if (!attendreQue([&] { return Pilote::focusDans(champ); }, 2000))
        cliquerAuRepos(champ);
    ASSERT_TRUE(attendreQue([&] { return Pilote::focusDans(champ); }, 3000))
        << "the search field has not the focus: " << Pilote::cheminDuFocus().toStdString();
    // Selects what a former search left in the field, so that typing replaces it instead of adding
    // to it.
    Pilote::taper(Qt::Key_A, Qt::ControlModifier);
    Pilote::ecrire(requete);
    ASSERT_TRUE(attendreQue([&] { return Pilote::texte(titre) != nullptr; }, 10000))
        << Pilote::textesVisibles().join(u'|').toStdString();
    const QString avant = Pilote::emplacement();
    // The result is looked up again for the click, since the list may have been rebuilt since the
    // wait found it.
    cliquerAuRepos(Pilote::texte(titre));
    ASSERT_TRUE(Parcours::attendreEmplacementQui([&](const QString &e) {
        return e != avant && (e.startsWith(QLatin1String("/movie/")) || e.startsWith(QLatin1String("/series/")));
    }, 5000)) << titre.toStdString() << " opened " << Pilote::emplacement().toStdString();
}

void allerAuPremierRangDeFilms()
{
    // Going up to the hero or the top bar first gives a known start, whatever row held the focus;
    // from there Down alone leads to the recent films.
    const auto enHaut = [] {
        return nomDe(rangeeDuFocus()) == QLatin1String("herosDeLAccueil")
               || Pilote::cheminDuFocus().contains(QLatin1String("menu QUELSO"));
    };
    // Each Up gets up to 0.7 s to reach the top, which also spaces the presses while the page
    // scrolls. The bound of 12 ends the loop if the focus is stuck, and the assertion after it
    // then reports where.
    for (int n = 0; n < 12 && !enHaut(); ++n) {
        Pilote::taper(Qt::Key_Up);
        attendreQue(enHaut, 700);
    }
    ASSERT_TRUE(enHaut()) << "Up does not lead to the top: " << Pilote::cheminDuFocus().toStdString();
    const auto surUnFilm = [] {
        return nomDe(rangeeDuFocus()) == QLatin1String("rangee.filmsRecents") && Pilote::aLEcran(Pilote::focus());
    };
    for (int n = 0; n < 8 && !surUnFilm(); ++n) {
        Pilote::taper(Qt::Key_Down);
        attendreQue(surUnFilm, 700);
    }
    ASSERT_TRUE(surUnFilm()) << "Down does not reach the recent films: " << Pilote::cheminDuFocus().toStdString();
    // The row may still be scrolling when it takes the focus, so callers get a card that has
    // stopped moving, unless the wait runs out.
    attendreLeRepos(Pilote::focus());
}

// Checks the focus ring in the pixels of the window, not just in the properties. `pourquoi` may be
// null; otherwise it receives the reason of a failure, or an empty string when the ring is seen.
bool anneauDuFocusALEcran(std::string *pourquoi)
{
    std::string raison;
    // The checks sit in a lambda called on the spot, so each can return early and the reason is
    // still handed over below.
    const bool vu = [&] {
        EtatFocusable *enveloppe = nullptr;
        // Stops at the nearest wrapper above the focused item, the one whose ring should be drawn.
        for (QQuickItem *i = Pilote::focus(); i && !enveloppe; i = i->parentItem())
            enveloppe = qobject_cast<EtatFocusable *>(i);
        if (!enveloppe) {
            raison = "the focus is in no focus wrapper: " + Pilote::cheminDuFocus().toStdString();
            return false;
        }
        // The ring fades in; below 0.99 its colour would still be mixed with the background and
        // the pixel test would be meaningless.
        if (!enveloppe->montre() || enveloppe->anneau() < 0.99) {
            raison = "the wrapper draws no ring (shown " + std::to_string(enveloppe->montre()) + ", ring "
                     + std::to_string(enveloppe->anneau()) + ") on " + Pilote::cheminDuFocus().toStdString();
            return false;
        }
        // The ring's band, scaled as the wrapper is about its centre: its
        // middle at the top and at the left edge must be the ring's colour.
        const QRectF boite = enveloppe->mapRectToScene(QRectF(0, 0, enveloppe->width(), enveloppe->height()));
        const double e = enveloppe->echelle();
        const double d = enveloppe->debordAnneau();
        const double w = enveloppe->largeurAnneau();
        const QPointF c = boite.center();
        // Half the ring's outer size. For a box 200 wide, an overhang of 4 and a scale of 1.1,
        // demiL is (100 + 4) * 1.1 = 114.4. With a band 2 wide, its middle lies 1.1 further in, at
        // 113.3 from the centre.
        const double demiL = (boite.width() / 2 + d) * e, demiH = (boite.height() / 2 + d) * e;
        const QImage image = Pilote::fenetre()->grabWindow();
        // The grab is in device pixels, the scene in logical ones: a grab 1920 wide for a window
        // 1280 wide gives 1.5.
        const double ratio = image.width() / double(Pilote::fenetre()->width());
        const QColor voulue(0xBA, 0xA0, 0xFF);
        for (const QPointF p : {QPointF(c.x(), c.y() - demiH + w * e / 2), QPointF(c.x() - demiL + w * e / 2, c.y())}) {
            // The pixel that holds the point: pixel i spans [i, i + 1), so a
            // point rounded to the nearest whole lands on the next pixel for
            // half of the positions, the band's partly covered edge.
            const QPointF ici = p * ratio;
            const QPoint px(int(std::floor(ici.x())), int(std::floor(ici.y())));
            if (!image.rect().contains(px)) {
                raison = "the ring lies outside the window";
                return false;
            }
            const QColor vue = image.pixelColor(px);
            // Each channel may differ by 40, which leaves room for blending at the edges: red from
            // 146 to 226, green from 120 to 200, blue from 215 up.
            if (std::abs(vue.red() - voulue.red()) > 40 || std::abs(vue.green() - voulue.green()) > 40
                || std::abs(vue.blue() - voulue.blue()) > 40) {
                raison = "the window shows " + vue.name().toStdString() + " where the ring lies, on "
                         + Pilote::cheminDuFocus().toStdString();
                return false;
            }
        }
        return true;
    }();
    if (pourquoi)
        *pourquoi = raison;
    return vu;
}

void verifierLAccueilApresLePremierFilm()
{
    ASSERT_EQ(Pilote::emplacement(), QStringLiteral("/"));
    // Among Home's rails, on screen or not.
    const auto avecReprise = [] {
        // Reads the page's state rather than its items, because a rail below the view may have no
        // item yet.
        QQuickItem *accueil = Pilote::item(QStringLiteral("accueilNormal"));
        QObject *etat = accueil ? accueil->property("etat").value<QObject *>() : nullptr;
        if (!etat)
            return false;
        for (const RailDeLAccueil &rail : qvariant_cast<QList<RailDeLAccueil>>(etat->property("rails")))
            if (rail.genre == QLatin1String("reprise"))
                return true;
        return false;
    };
    ASSERT_TRUE(attendreQue(avecReprise, 15000)) << "no Resume rail after the film" << Parcours::finDuJournal();
    QPointer<QQuickItem> rangee;
    // The hero would satisfy rangeeDuFocus too, so the prefix is tested to make sure that a real
    // row has the focus.
    ASSERT_TRUE(attendreQue([&] { return (rangee = rangeeDuFocus()) && nomDe(rangee).startsWith(QLatin1String("rangee.")); }, 5000))
        << "the focus is not back on a row: " << Pilote::cheminDuFocus().toStdString();
    // The new rail must not draw the focus to itself: the user comes back to the row the film was
    // started from.
    ASSERT_NE(nomDe(rangee), QStringLiteral("rangee.reprise"));
    QPointer<QQuickItem> accueil = Pilote::item(QStringLiteral("accueilNormal"));
    ASSERT_TRUE(accueil);
    // At rest where the new rail and the focus coming back left it.
    attendreLeRepos(Pilote::focus());
    // Read again after the first wait, as the focus may have passed to another card meanwhile;
    // that card is then waited for in its turn.
    QPointer<QQuickItem> carte = Pilote::focus();
    attendreLeRepos(carte);
    const auto cadre = [](const QQuickItem *i) { return i->mapRectToScene(QRectF(0, 0, i->width(), i->height())); };
    // The visible band in scene coordinates: from the page's top inset, under the bar, down to the
    // page's bottom edge.
    const double sousLaBarre = accueil->mapToScene(QPointF(0, accueil->property("hautInset").toDouble())).y();
    const double basDeLaVue = accueil->mapToScene(QPointF(0, accueil->height())).y();
    const auto enVue = [&](const QQuickItem *i) {
        // Half a pixel of tolerance absorbs fractional scroll positions. With the bar ending at
        // 64, a top at 63.6 passes and one at 63.4 does not.
        return i && Pilote::aLEcran(i) && cadre(i).top() >= sousLaBarre - 0.5 && cadre(i).bottom() <= basDeLaVue + 0.5;
    };
    // "rangee." is 7 characters long, so "rangee.filmsRecents" gives "rail.filmsRecents", searched
    // inside that row only.
    QQuickItem *rail = Pilote::item(QStringLiteral("rail.") + nomDe(rangee).mid(7), rangee);
    ASSERT_TRUE(rail) << nomDe(rangee).toStdString();
    QQuickItem *titre = Pilote::texte(rail->property("titre").toString(), rangee);
    Parcours::capturer(QStringLiteral("accueil-apres-le-premier-film"));
    ASSERT_TRUE(carte);
    EXPECT_TRUE(enVue(carte)) << "the focused card is not whole between the bar (" << sousLaBarre << ") and the bottom ("
                              << basDeLaVue << "): " << cadre(carte).top() << "-" << cadre(carte).bottom() << " "
                              << Pilote::cheminDuFocus().toStdString();
    EXPECT_TRUE(enVue(titre)) << "the focused row's title \"" << rail->property("titre").toString().toStdString()
                              << "\" is not in view under the bar: "
                              << (titre ? cadre(titre).top() : -1.0) << " (bar " << sousLaBarre << ")";
    // The view stays there: nothing scrolls it afterwards.
    const double ici = cadre(carte).top();
    // Here the wait hopes for nothing: it ends early if the card moves or disappears, and
    // otherwise lasts the full second. The two checks below give the verdict.
    attendreQue([&] { return !carte || cadre(carte).top() != ici; }, 1000);
    ASSERT_TRUE(carte);
    EXPECT_DOUBLE_EQ(cadre(carte).top(), ici) << "the view moved on after it came to rest";
}

void avancerEtReculerDeDixSecondes()
{
    // Playback runs on during the waits, hence the margins. From 100 s, Right must reach 109 s and
    // stay under 114 s; five seconds of plain playing could not get that far. If that gives 110 s,
    // Left must come down to 102 s or less.
    const double avant = position();
    Pilote::taper(Qt::Key_Right);
    EXPECT_TRUE(attendreQue([&] { return position() >= avant + 9.0; }, 5000))
        << "Right: " << avant << " s -> " << position() << " s";
    EXPECT_LT(position(), avant + 14.0);
    const double apres = position();
    Pilote::taper(Qt::Key_Left);
    EXPECT_TRUE(attendreQue([&] { return position() <= apres - 8.0; }, 5000))
        << "Left: " << apres << " s -> " << position() << " s";
}

void zapperEnHautEtEnBas(const QString &depart)
{
    // `depart` must be the key of the channel playing now, as Down is judged by the key's leaving
    // it.
    Pilote::taper(Qt::Key_Down);
    EXPECT_TRUE(attendreQue([&] { return cleEnLecture() != depart; }, 5000))
        << "Down did not zap (still " << depart.toStdString() << ")";
    const QString suivante = cleEnLecture();
    Pilote::taper(Qt::Key_Up);
    // Without the second condition, a Down that did nothing would let this pass at once, the
    // starting channel still being the one that plays.
    EXPECT_TRUE(attendreQue([&] { return cleEnLecture() == depart && suivante != depart; }, 5000))
        << "Up did not zap back: " << cleEnLecture().toStdString();
}

void parcourirLePanneauDesChaines(int ouvrir)
{
    // The panel opens on the playing channel's row; Down moves the panel's
    // highlight to the next row and OK plays that channel, the panel staying
    // open. The keys stay the player's own (the panel takes no keyboard
    // focus): what the user follows is the highlighted row.
    Pilote::taper(ouvrir);
    ASSERT_TRUE(attendreQue([] { return lecteur()->property("panneauDesChainesOuvert").toBool(); }, 3000));
    QPointer<QQuickItem> panneau;
    ASSERT_TRUE(attendreQue([&] { return Pilote::aLEcran(panneau = Pilote::item(QStringLiteral("panneauDesChaines"))); }, 3000));
    // The highlighted row, or null when none is on screen. It is searched for at each call,
    // because the highlight passes from one row item to another.
    const auto surligne = [&]() -> QQuickItem * {
        QQuickItem *l = panneau ? Pilote::parPropriete("selectionnee", true, panneau) : nullptr;
        return Pilote::aLEcran(l) ? l : nullptr;
    };
    QQuickItem *ligneAvant = nullptr;
    // "courante" marks the channel that plays, "selectionnee" the highlight; on opening both must
    // be on the same row.
    ASSERT_TRUE(attendreQue([&] { return (ligneAvant = surligne()) && ligneAvant->property("courante").toBool(); }, 3000))
        << "the panel does not open on the playing channel's row";
    Parcours::capturer(QStringLiteral("panneau-des-chaines"));
    // Noted before Down, so that the new row can be shown to lie lower than the old one, not
    // merely to be another item.
    const double yAvant = ligneAvant->mapToScene(QPointF()).y();
    const QString enLecture = cleEnLecture();
    Pilote::taper(Qt::Key_Down);
    QQuickItem *ligneApres = nullptr;
    EXPECT_TRUE(attendreQue([&] {
        ligneApres = surligne();
        return ligneApres && ligneApres != ligneAvant && ligneApres->mapToScene(QPointF()).y() > yAvant;
    }, 2000)) << "Down did not move the panel's highlight to the next row";
    EXPECT_EQ(cleEnLecture(), enLecture) << "Down in the panel changed the channel before OK";
    Parcours::capturer(QStringLiteral("panneau-des-chaines-bas"));
    Pilote::taper(Qt::Key_Return);
    // The key can be empty while nothing is loaded, which also differs from the old one; only a
    // new, non-empty key proves that a channel was chosen.
    EXPECT_TRUE(attendreQue([&] { return cleEnLecture() != enLecture && !cleEnLecture().isEmpty(); }, 5000))
        << "OK on the highlighted row did not play its channel";
    EXPECT_TRUE(attendreQue([&] { QQuickItem *l = surligne(); return l && l->property("courante").toBool(); }, 2000))
        << "the channel chosen is not the panel's playing row";
    EXPECT_TRUE(lecteur()->property("panneauDesChainesOuvert").toBool()) << "choosing a row closed the panel";
    Pilote::taper(Qt::Key_Escape);
    EXPECT_TRUE(attendreQue([] { return !lecteur()->property("panneauDesChainesOuvert").toBool(); }, 2000))
        << "the first Escape did not close the channel panel";
    // That Escape must be spent on the panel alone, without leaving the player.
    EXPECT_EQ(Pilote::emplacement(), QStringLiteral("/player"));
}

void revoirUnProgrammePasseAuClavier()
{
    // The guide's blocks arrive after the page itself, and the arrows have no programme to enter
    // before then.
    ASSERT_TRUE(attendreQue([] { return !Pilote::items(QStringLiteral("bloc:")).isEmpty(); }, 10000)) << Parcours::finDuJournal();
    // Chosen from the top bar by OK, the focus stays on the bar: Down enters
    // the page, and goes on past the guide's head (its days) to the grid.
    const auto auDessusDeLaGrille = [] {
        const QString chemin = Pilote::cheminDuFocus();
        return chemin.contains(QLatin1String("menu QUELSO")) || chemin.contains(QLatin1String("teteDuGuide"));
    };
    for (int n = 0; n < 4 && auDessusDeLaGrille(); ++n) {
        Pilote::taper(Qt::Key_Down);
        attendreQue([&] { return !auDessusDeLaGrille(); }, 500);
    }
    // The focus lands on the first channel; Right enters its programmes, now.
    attendreQue([] { return Pilote::focus() != nullptr && Pilote::cheminDuFocus().contains(QLatin1String("GuidePage")); }, 3000);
    const QString avantDroite = Pilote::cheminDuFocus();
    // When the focus is already in a programme, another Right would move on to a later one, and
    // the Left below would no longer lead to a past one.
    if (!avantDroite.contains(QLatin1String("bloc:")))
        Pilote::taper(Qt::Key_Right);
    ASSERT_TRUE(attendreQue([] { return Pilote::cheminDuFocus().contains(QLatin1String("bloc:")); }, 3000))
        << "Right from " << avantDroite.toStdString() << " led to " << Pilote::cheminDuFocus().toStdString();
    Parcours::capturer(QStringLiteral("guide"));
    const QString maintenant = Pilote::cheminDuFocus();
    // Left from the current programme leads to the one before it, already over, which is the kind
    // that can be replayed.
    Pilote::taper(Qt::Key_Left);
    ASSERT_TRUE(attendreQue([&] { return Pilote::cheminDuFocus() != maintenant; }, 2000)) << "Left moved nothing";
    Pilote::taper(Qt::Key_Return);
    ASSERT_TRUE(attendreQue([] { return Pilote::aLEcran(Pilote::item(QStringLiteral("feuilleDuProgramme"))); }, 3000));
    QQuickItem *revoir = nullptr;
    ASSERT_TRUE(attendreQue([&] { return Pilote::aLEcran(revoir = Pilote::item(QStringLiteral("revoir"))); }, 3000))
        << "no Replay on a past programme of a catch-up channel; focus " << maintenant.toStdString() << " then "
        << Pilote::cheminDuFocus().toStdString() << "; on screen: " << Pilote::textesVisibles().join(u'|').toStdString();
    Parcours::capturer(QStringLiteral("guide-feuille"));
    for (int n = 0; n < 3 && !Pilote::focusDans(revoir); ++n)
        Pilote::taper(Qt::Key_Right);
    ASSERT_TRUE(Pilote::focusDans(revoir)) << Pilote::cheminDuFocus().toStdString();
    // The panel keeps the requests of the whole test. Remembering their number limits the search
    // to new ones: with 3 already made, it starts at index 3.
    const std::size_t avant = panel().fluxDemandes().size();
    Pilote::taper(Qt::Key_Return);
    EXPECT_TRUE(Parcours::attendreEmplacement(QStringLiteral("/player"), 5000)) << Pilote::emplacement().toStdString();
    EXPECT_TRUE(attendreQue([&] {
        const auto flux = panel().fluxDemandes();
        for (std::size_t i = avant; i < flux.size(); ++i)
            if (flux[i].find("timeshift") != std::string::npos)
                return true;
        return false;
    }, 10000)) << "Replay did not ask the panel for the catch-up stream";
    // A request alone does not prove playback; the position must also move past half a second.
    EXPECT_TRUE(attendreQue([] { return position() > 0.5; }, 15000)) << "the catch-up does not play";
    EXPECT_FALSE(lecteur() && lecteur()->property("direct").toBool()) << "Replay started the live channel";
    ASSERT_TRUE(quitterLeLecteur());
}

QList<QQuickItem *> entreesDuMenu()
{
    // Other items share the prefix: "entree0" and "entree12" are kept, while "entree:Sources", an
    // entry of the settings' side column, is refused. Only entries on screen count, so an empty
    // list means that the menu is closed.
    static const QRegularExpression nom(QStringLiteral("^entree\\d+$"));
    QList<QQuickItem *> liste;
    for (QQuickItem *e : Pilote::items(QStringLiteral("entree")))
        if (nom.match(e->objectName()).hasMatch() && Pilote::aLEcran(e))
            liste << e;
    return liste;
}

QStringList libellesDuMenu()
{
    QStringList libelles;
    for (QQuickItem *e : entreesDuMenu()) {
        const QStringList t = Pilote::textesVisibles(e);
        // The empty string keeps ranks aligned: the label at index 1 is that of the menu's second
        // entry.
        libelles << (t.isEmpty() ? QString() : t.first());
    }
    return libelles;
}

QString libelleDeLaPiluleDuGuide()
{
    QQuickItem *l = Pilote::item(QStringLiteral("libellePilule"));
    return l ? l->property("text").toString() : QString();
}

// Starts on the guide and ends there with all channels shown again, so the steps that follow find
// the full grid.
void choisirUneCategorieDuGuideAuClavier()
{
    QPointer<QQuickItem> pilule = Pilote::item(QStringLiteral("piluleCategorie"));
    ASSERT_TRUE(Pilote::aLEcran(pilule));
    const auto surLaTete = [] { return Pilote::cheminDuFocus().contains(QLatin1String("teteDuGuide")); };
    for (int n = 0; n < 8 && !surLaTete(); ++n) {
        // The guide's head lies between the top bar and the grid, so the way to it depends on
        // where the focus is: Down from the bar, Up from elsewhere.
        Pilote::taper(Pilote::cheminDuFocus().contains(QLatin1String("menu QUELSO")) ? Qt::Key_Down : Qt::Key_Up);
        attendreQue(surLaTete, 300);
    }
    ASSERT_TRUE(surLaTete()) << "Up never reached the guide's head: " << Pilote::cheminDuFocus().toStdString();
    for (int n = 0; n < 8 && !Pilote::focusDans(pilule); ++n) {
        Pilote::taper(Qt::Key_Right);
        attendreQue([&] { return Pilote::focusDans(pilule); }, 300);
    }
    ASSERT_TRUE(Pilote::focusDans(pilule)) << "Right along the guide's head never reached the category pill; focus "
                                           << Pilote::cheminDuFocus().toStdString();
    Parcours::capturer(QStringLiteral("guide-pilule-au-clavier"));

    const auto entreeDuFocus = [] {
        for (QQuickItem *e : entreesDuMenu())
            if (Pilote::focusDans(e))
                return e;
        // The cast gives this return the same type as the one above, which the lambda's deduced
        // return type requires.
        return static_cast<QQuickItem *>(nullptr);
    };
    // Opens the menu by OK, then Down (or Up) to the entry of rank `rang`.
    const auto ouvrirEtAller = [&](int rang) {
        Pilote::taper(Qt::Key_Return);
        ASSERT_TRUE(attendreQue([] { return entreesDuMenu().size() >= 4; }, 3000)) << "OK on the pill opened no menu";
        // When no entry has the focus yet, indexOf finds no null in the list and gives -1. That is
        // below any rank, so the first key sent is Down.
        const auto rangDuFocus = [&] { return entreesDuMenu().indexOf(entreeDuFocus()); };
        for (int n = 0; n < 8 && rangDuFocus() != rang; ++n) {
            const int avant = rangDuFocus();
            Pilote::taper(avant < rang ? Qt::Key_Down : Qt::Key_Up);
            // Waits for each move before the next key; otherwise the rank would be read too early
            // and the loop would press once too often.
            ASSERT_TRUE(attendreQue([&] { return rangDuFocus() != avant; }, 2000))
                << "an arrow moved nothing in the menu; focus " << Pilote::cheminDuFocus().toStdString();
        }
        ASSERT_EQ(rangDuFocus(), rang) << Pilote::cheminDuFocus().toStdString();
    };
    const auto choisir = [&] {
        // The text has to be read before Return, as the entry is gone once the menu closes.
        const QStringList texte = Pilote::textesVisibles(entreeDuFocus());
        const QString voulu = texte.isEmpty() ? QString() : texte.first();
        Pilote::taper(Qt::Key_Return);
        ASSERT_TRUE(attendreQue([] { return entreesDuMenu().isEmpty(); }, 3000)) << "OK on an entry left the menu open";
        EXPECT_TRUE(attendreQue([&] { return libelleDeLaPiluleDuGuide() == voulu; }, 5000))
            << "the pill shows \"" << libelleDeLaPiluleDuGuide().toStdString() << "\" for \"" << voulu.toStdString()
            << "\"";
        EXPECT_TRUE(attendreQue([&] { return Pilote::focusDans(pilule); }, 2000))
            << "the focus did not come back to the pill: " << Pilote::cheminDuFocus().toStdString();
    };

    // The first category: past "All channels".
    ouvrirEtAller(1);
    // An assertion inside the lambda leaves only the lambda, so the failure is tested after each
    // call.
    if (::testing::Test::HasFatalFailure())
        return;
    // Read while the menu is open. The list serves until the end as the reference: index 0 for all
    // channels, index 1 for the first category.
    const QStringList libelles = libellesDuMenu();
    verifierLesLibelles(libelles, "guide category menu (keys)");
    Parcours::capturer(QStringLiteral("guide-categories-clavier"));
    choisir();
    if (::testing::Test::HasFatalFailure())
        return;
    EXPECT_EQ(libelleDeLaPiluleDuGuide(), libelles.value(1));
    Parcours::capturer(QStringLiteral("guide-categorie-choisie-au-clavier"));

    // Back closes the menu and chooses nothing.
    ouvrirEtAller(0);
    if (::testing::Test::HasFatalFailure())
        return;
    Pilote::taper(Qt::Key_Escape);
    ASSERT_TRUE(attendreQue([] { return entreesDuMenu().isEmpty(); }, 3000)) << "Back left the menu open";
    EXPECT_EQ(Pilote::emplacement(), QStringLiteral("/guide"));
    // The highlight was on entry 0 when Escape was pressed, so a menu that chose on closing would
    // show all channels here instead of the first category.
    EXPECT_EQ(libelleDeLaPiluleDuGuide(), libelles.value(1));
    ASSERT_TRUE(attendreQue([&] { return Pilote::focusDans(pilule); }, 2000)) << Pilote::cheminDuFocus().toStdString();

    // Every channel again, for what follows.
    ouvrirEtAller(0);
    if (::testing::Test::HasFatalFailure())
        return;
    choisir();
    EXPECT_EQ(libelleDeLaPiluleDuGuide(), libelles.value(0));
}

} // namespace quelso::test
