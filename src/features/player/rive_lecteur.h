#pragma once
// The timeline edge as data: its four states, the texts it shows, and its
// geometry, the reference for everything placed relative to the timeline
// (offers, subtitles, the launch logo, the up-next panel, the offset band).
// Plain values computed at each rebuild of the chrome; QML only draws them.
#include "features/player/chaine_voisine.h"
#include "features/player/cotes_lecteur.h"
#include "features/player/fenetre_des_voisines.h"
#include "features/player/ligne_lecteur.h"

#include <QDateTime>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace quelso {

enum class EtatRive { posee, chasse, directNu, directProgramme };
QString texteDeLEtat(EtatRive e);

struct ContenuRive
{
    std::optional<QString> titre;
    std::optional<QString> surtitre;
    std::optional<QString> direct;
    std::optional<QString> temps;
    std::optional<QString> duree;
    std::optional<QString> reste;
    bool operator==(const ContenuRive &) const = default;
};

struct ProgrammeDirect
{
    QString titre;
    QDateTime debut;
    QDateTime fin;

    // Share of the programme elapsed at `t`, 0 to 1.
    double avancement(const QDateTime &t) const;
};

struct PlaceDansLaSerie
{
    int saison = 0; // 0: the specials
    int episode = 0;
};

// The view's system insets; all 0 in the salon profile.
struct MargesSures
{
    double gauche = 0;
    double haut = 0;
    double droite = 0;
    double bas = 0;

    // The insets of the view `item` sits in; none in the salon profile, and
    // none where the platform reports none (desktop windows).
    static MargesSures de(const QQuickItem *item, const CotesLecteur &lecteur);

    bool aucune() const { return gauche <= 0 && haut <= 0 && droite <= 0 && bas <= 0; }
};

class GeometrieRive
{
public:
    CotesLecteur lecteur;
    CotesHabillage habillage;
    CotesLigne ligne;
    double gauche = 0;
    double droite = 0;
    double gaucheHaut = 0;
    double droiteHaut = 0;
    double haut = 0;
    PlanLigne plan;
    double hauteurLigne = 0;
    double bas = 0;
    std::optional<QRectF> placeDuLogo;

    // `coin`: the window-buttons corner (zero when none); `mesure` measures
    // the words (the program's text-measure layer when empty).
    static GeometrieRive de(const CotesLecteur &lecteur, const MargesSures &marges, QSizeF coin, int commandes,
                            int commandesReservees, const std::vector<PastillePupitre> &dessines,
                            const std::vector<PastillePupitre> &planifies, MesureDeMot mesure = {});

    // Heights above the bottom of the view.
    double basTemps() const;
    double yBarre() const;
    double hBarre() const;
    double basBarre() const;
    double hautDuBas() const;
    double basDesSuivants() const;
    double placeDesSuivants() const;
    double basDesOffres() const;
    double basDeLaReplique() const;
    double encreHaute() const;
    double largeurMaxDesOffres() const;
};

// Width of the deck panel of a word, given the width available.
double largeurDuPanneau(const CotesLecteur &lecteur, const PastillePupitre &mot, double disponible);

// Texts of the edge.
QString horlogeDuLecteur(double secondes);
ContenuRive contenuDuDirect(bool francais, const std::optional<QString> &tempsDeVisionnage, const QDateTime &maintenant,
                            const QString &chaine, std::optional<int> numero,
                            const std::optional<ProgrammeDirect> &programme);
// A time left in whole minutes, rounded down, and in seconds under a minute
// ("1 min", "4 s"); the same in both languages.
QString dureeRestante(qint64 secondes);
// The time left at the right end of the time row ("Encore 1 min", "4 s left").
QString texteDuReste(bool francais, qint64 secondes);
QString surtitreDEpisode(bool francais, const PlaceDansLaSerie &place, const QString &titre);
QString titreDEpisode(bool francais, const PlaceDansLaSerie &place, bool court = false);

// The timeline bar's gesture rules. A tap gives one press and one release at
// the same fraction; a drag one press, updates, then one release at the shown
// target; a gesture cancelled for good releases once, after the current event,
// unless a new gesture began or the bar went away meanwhile.
// The bar the gestures act on: told of each press, target and release, it
// says which fraction it shows and whether it is still on screen.
class BarreDesGestes
{
public:
    virtual ~BarreDesGestes() = default;
    virtual void barrePrise(double fraction) = 0;
    virtual void barreVisee(double fraction) = 0;
    virtual void barreLachee(double fraction) = 0;
    // Runs a step after the current event.
    virtual void apresLEvenement(std::function<void()> etape) = 0;
    // The fraction shown (the scrub target while scrubbing).
    virtual double progressionMontree() const = 0;
    // Whether the bar is still on screen.
    virtual bool barreMontee() const = 0;
};

class GestesBarre
{
public:
    explicit GestesBarre(BarreDesGestes &barre) : barre_(barre) {}

    double largeur = 1;
    bool tenue = false;
    int generation = 0;

    double fraction(double x) const;
    void presse(double x) { prendre(fraction(x)); }
    void glisse(double x);
    void finDuGlisse();
    void relache(double x) { lacher(fraction(x)); }
    void annule() { arrache(); }

    void prendre(double f);
    void lacher(double f);
    void arrache();

private:
    BarreDesGestes &barre_;
};

// What the bar draws: thickness, knob diameter and halo.
struct TraitDeLaBarre
{
    double trait = 0;
    double bouton = 0;
    double halo = 0;
};
TraitDeLaBarre traitDeLaBarre(const CotesHabillage &h, bool chasse, bool visee, bool survol, bool interactive);

} // namespace quelso
