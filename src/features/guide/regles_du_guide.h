#pragma once
// The guide's rules that hold no state: the geometry of the grid for a window
// width and a salon factor, the x of an instant on the time axis, the layout
// of one channel row (which programme blocks are made, where, and when the row
// must be redrawn next), the sameness of two guide lists, the replay rule of
// the programme sheet and the guide's date texts.
#include "data/demandes/demandes_direct.h"
#include "data/models.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace quelso {

// Below this window width the guide is narrow.
inline constexpr double kGuideEtroit = 560;
// How far left of the left edge now stands after a recentring (unscaled).
inline constexpr double kRecentrage = 90;
// Channels whose programmes come with the list answer.
inline constexpr int kChainesAvecProgrammes = 24;
// Neighbours asked together when a row's programmes are missing.
inline constexpr int kVoisinsDeLigne = 12;

bool guideEtroit(double largeurFenetre);
double pxParHeureDuGuide(double largeurFenetre, double k);
double largeurColonneDesChaines(double largeurFenetre, double k);
inline double hauteurDeLigneDuGuide(double k) { return 72 * k; }

// Whole seconds from `debut` to `t` over an hour, times `pxParHeure`: a day
// with a clock change lays out as it passed.
double xDuGuide(const QDateTime &debut, const QDateTime &t, double pxParHeure);
// 30-minute slots in the window, the remainder dropped.
int creneauxDuGuide(const QDateTime &debut, const QDateTime &fin);
// The offset cut down to whole visible widths (0 when nothing is visible).
double trancheDuGuide(double decalage, double largeurVue);

// One programme block of a row.
struct BlocDuGuide {
    // Index of the programme in the row's list.
    int index = 0;
    double x0 = 0;
    double largeur = 0;
    bool enCours = false;
    bool passe = false;
};

struct LigneDuGuide {
    std::vector<BlocDuGuide> blocs;
    // The first programme start or end after now: the row redraws then.
    std::optional<QDateTime> prochainChangement;
};

// The row of `programmes` (sorted by start) for the window from `debut`,
// `largeurTotale` wide, drawn for `maintenant`; only blocks touching the band
// from one visible width before the slice to two after it are made (all of
// them when `largeurVue` is not above 0), and none under 6 × k wide. A
// programme ends at its successor's start when that comes first.
LigneDuGuide disposerLigneDuGuide(const std::vector<EpgEntry> &programmes, const QDateTime &debut,
                                  double largeurTotale, double pxParHeure, double k, const QDateTime &maintenant,
                                  double tranche, double largeurVue);

// Same list part: whether lists were read, source, category, and every
// category and channel field that the grid shows or uses.
bool memesListesDuGuide(const DonneesGuide &a, const DonneesGuide &b);

// How far from now the window reaches to show what the guide holds.
inline constexpr int kJoursDuGuideAutourDeMaintenant = 7;
// The window widened to every programme the guide holds within a week of
// `maintenant`: from the held start, brought down to the half hour, to the held
// end; never narrower than `fenetre`.
std::pair<QDateTime, QDateTime> fenetreAvecLeGuide(const std::pair<QDateTime, QDateTime> &fenetre,
                                                   const QDateTime &maintenant,
                                                   const std::optional<QDateTime> &debutDuGuide,
                                                   const std::optional<QDateTime> &finDuGuide);

// One local day the window touches, for the day choice.
struct JourDuGuide {
    // Where the day starts in the window (its midnight, or the window's start).
    QDateTime debut;
    // "Hier", "Aujourd'hui", "Demain" around `maintenant`, else "E d".
    QString texte;
    bool aujourdhui = false;
};
std::vector<JourDuGuide> joursDuGuide(const QDateTime &debut, const QDateTime &fin, const QDateTime &maintenant,
                                      bool francais);

// A past programme still within the channel's catch-up days.
bool replayPossible(const Channel &chaine, const EpgEntry &programme, const QDateTime &maintenant);
// "E d" of the instant, first letter upper-case ("Lun. 1", "Mon 1").
QString jourDuGuide(const QDateTime &t, bool francais);
// "MMMEd" of the instant, first letter upper-case ("Lun. 1 avr.", "Mon, Apr 1").
QString dateDuGuide(const QDateTime &t, bool francais);
// Empty on the day of `maintenant`, else the day of the start and " · ".
QString prefixeDuJour(const QDateTime &debut, const QDateTime &maintenant, bool francais);
// The guide's end in full: "31 mars 2024 14:00", "March 31, 2024 14:00".
QString finDuGuideEnClair(const QDateTime &fin, bool francais);

} // namespace quelso
