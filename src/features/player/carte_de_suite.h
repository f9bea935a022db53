#pragma once
// The next-episode card and the skip button on the timeline edge: their
// words, the card's shape (compact when the full card does not fit), the
// fill of its pill, and the rectangle the subtitle renderer keeps clear of.
#include "app/theme.h"
#include "data/models.h"
#include "features/player/cotes_lecteur.h"
#include "features/player/pupitre_lecteur.h"
#include "features/player/rive_lecteur.h"
#include "player/enchainement.h"
#include "player/soustitres_quelso.h"

#include <QString>

#include <optional>

namespace quelso {

// The card pill's word: "Épisode N" within the playing season (or for a
// special), else the short title with the season ("S2 · Épisode 1").
QString _motDeLaSuite(bool francais, std::optional<qint64> saisonEnCours, const Episode &suivant);
// The long episode title, then " — " and the cleaned episode title when it keeps something.
QString sousTitreDeLaCarte(bool francais, const Episode &episode, const QString &titreDeSerie);
// "Annuler" at the end of the media, "Regarder le générique" during the credits.
QString libelleSecondaireDeLaCarte(bool francais, bool aLaFin);
// "dans 3 s" / "in 3 s".
QString detailDuDecompte(bool francais, int secondes);
// Where the pill's fill goes this second: full while launching, one step
// ahead of the seconds left while counting, else empty.
double cibleDuRemplissage(const CarteDeSuite &carte, int longueurS);

// The card's widest: 90 % of the player and inside the edge's sides.
double largeurDeLaCarteDeSuite(const GeometrieRive &g);

struct FormeDeLaCarte
{
    bool compact = false;
    double largeur = 0;
};
// `style`: the offer text style (weight 600).
FormeDeLaCarte formeDeLaCarteDeSuite(const CotesHabillage &h, const StyleTexte &style, bool francais,
                                     const QString &mot, const QString &secondaire, double largeurMax);

// The offer rectangle the subtitle lines keep clear of.
OffreAEviter offreAEviterParLaReplique(const GeometrieRive &g, const StyleTexte &style, bool francais,
                                       bool riveMontree, Invite invite, const QString &mot);

} // namespace quelso
