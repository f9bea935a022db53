#pragma once
// A road of the whole program: each TEST of a road is one of its steps, run in
// order inside the running program's event loop, against the one loopback
// panel of the process. A step checks what the user must see; the QML messages
// that appeared during a step fail that step.
#include "programme/pilote_du_programme.h"
#include "support/panel_du_parcours.h"

#include <gtest/gtest.h>

#include <string>

namespace quelso {
class PlayerPageState;
}

namespace quelso::test {

// The panel of this run, made by the suite's main before the program starts.
PanelDuParcours &panel();
// The program's log (the application folder's "quelso.log"), without stamps.
QStringList journalDuProgramme();

class Parcours : public ::testing::Test {
public:
    // Waits for a location of the router.
    static bool attendreEmplacement(const QString &emplacement, int ms = 15000);
    static bool attendreEmplacementQui(const std::function<bool(const QString &)> &condition, int ms = 15000);
    // The last lines of the program's log, for a failure message.
    static std::string finDuJournal(int lignes = 40);
    // Screenshot named "<road>-<name>-<language>" ("fr" or "en" from the interface).
    static void capturer(const QString &nom);

protected:
    void SetUp() override;
    void TearDown() override;
};

// ---- steps and looks the roads share ------------------------------------------

// Welcome → no account → the source form, filled by `remplirLaSource` →
// import → the profile gate.
void passerLOnboarding(const std::function<void()> &remplirLaSource);
// Back (Escape) until `emplacement`, at most `fois` presses; whether it is reached.
bool revenirA(const QString &emplacement, int fois = 4);
// Escape until the player is left (the first may only hide its controls).
bool quitterLeLecteur();
// The panel's address, user and password in the source form.
void remplirLaSourceXtream();
// Down from the top of Home, once a row: each Down must bring the next row's
// focus on screen, in order (at most four rows). The rows reached.
QStringList descendreLesRangees();
// Waits (at most 3 s) for the item to come to rest where a layout or scroll puts it.
void attendreLeRepos(QQuickItem *item);
// From anywhere on Home, Up to the hero (or the bar) then Down to the first row of films
// (the nearest below where Resume comes).
void allerAuPremierRangDeFilms();
// Back on Home after a first film, the Resume rail new above the row of the
// focused card: that card lies whole between the bar and the view's bottom,
// its own row's title in view under the bar, and the view stays there.
void verifierLAccueilApresLePremierFilm();
// Clicks the item once it has come to rest.
void cliquerAuRepos(QQuickItem *item);
// Clicks a field of the source form and types `valeur` into it.
void remplir(const QString &nom, const QString &valeur);
// The first profile by Return, then Home with its rows.
void entrerDansLAccueil();
// Settings › Sources: the first source's delete button, then Delete in the
// confirmation (its screenshot taken).
void supprimerLaPremiereSource();
// From the top bar's search: `requete` typed, then a click on the result that
// shows `titre`, which opens its page ("/movie/…" or "/series/…").
void ouvrirParLaRecherche(const QString &requete, const QString &titre);
// The settings, from the top bar's gear.
void ouvrirLesReglages();
// A section of the settings (its English and French titles, where it leads),
// from wherever the road stands.
void ouvrirLaRubrique(const QString &anglais, const QString &francais, const QString &route);

QString nomDe(const QQuickItem *item);
// The Home row ("rangee.<kind>", or the hero) that holds the focus, or null.
QQuickItem *rangeeDuFocus();
// The player page on screen, its position (s, -1 without one) and the key of what it plays.
PlayerPageState *lecteur();
double position();
QString cleEnLecture();
// A live channel plays on the player page and its picture shows in the
// window: a frame the engine drew there, not only a position it reports.
bool leDirectMontreSonImage();
// The label each visible item named `prefixe…` shows (its first visible text).
QStringList libellesDe(const QString &prefixe);
// Two different categories never show the same text, and none is cut down to
// the provider's prefix alone.
void verifierLesLibelles(const QStringList &libelles, const char *ou);

// Whether the element that holds the focus shows its focus ring, as the user
// sees it: its focus wrapper draws the ring, and the window's pixels on the
// ring are the ring's colour. `pourquoi` says what is missing when it does not.
bool anneauDuFocusALEcran(std::string *pourquoi = nullptr);

// A film playing: Right seeks ten seconds on, Left ten seconds back.
void avancerEtReculerDeDixSecondes();
// A live channel playing (`depart`): Down zaps to another, Up back to it.
void zapperEnHautEtEnBas(const QString &depart);
// A live channel playing: `ouvrir` opens the channel panel, Down moves its
// highlight, OK plays that row, Back closes the panel (the player stays).
void parcourirLePanneauDesChaines(int ouvrir);
// The entries of the pop-up menu on screen, in order (none while no menu is open).
QList<QQuickItem *> entreesDuMenu();
// What each of them shows.
QStringList libellesDuMenu();
// What the guide's category pill shows.
QString libelleDeLaPiluleDuGuide();
// On the guide, by keys only (a remote's arrows, OK and Back): up from the grid
// to the guide's head and along it to the category pill; OK opens the menu,
// each entry named apart; the arrows and OK choose the first category, which
// the pill then shows; OK then Back close the menu and choose nothing; OK, the
// arrows and OK bring every channel back.
void choisirUneCategorieDuGuideAuClavier();
// On the guide: Right into the programmes, Left to a past one, OK opens its
// sheet, Right to Replay, OK: the panel's catch-up plays; Back leaves the player.
void revoirUnProgrammePasseAuClavier();

} // namespace quelso::test
