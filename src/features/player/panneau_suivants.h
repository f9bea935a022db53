#pragma once
// The up-next panel as data: its tabs, focus zones and the effects a deck
// gesture asks of the page; the cards and the information column the page
// fills; the focus model `ParcoursSuivants`; the panel's metrics by density
// profile; and the small rules of its layout (card width, the scroll target
// that keeps the focused card in view, the fade curve, French spacing).
// Plain C++ without any drawing: PanneauSuivants.qml draws what it is given.
#include "features/player/cotes_lecteur.h"
#include "features/player/pupitre_lecteur.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace quelso {

// The two tabs; the position is also the place in the tab row.
enum class OngletSuivants { infos, suivants };

// Where the panel's remote focus is: tab row, card row, or the command line below.
enum class ZoneSuivants { onglets, cartes, ligne };

// What a gesture asks of the page.
enum class EffetSuivants { butee, deplace, onglet, saisons, lire, versLaLigne, fermer };

// One episode card.
struct CarteSuivant
{
    QString titre;
    QString code;
    QString libelle;
    std::optional<QString> image;
    QStringList secours;
    bool vu = false;
    std::optional<double> progression;
    bool enCours = false;

    bool operator==(const CarteSuivant &) const = default;
};

// The information tab about the episode now playing.
struct InfosSuivants
{
    QString titre;
    QString ligneEpisode;
    std::optional<QString> faits;
    std::optional<QString> synopsis;

    bool operator==(const InfosSuivants &) const = default;
};

// The panel's focus model, one per player page.
class ParcoursSuivants
{
public:
    bool ouvert = false;
    OngletSuivants onglet = OngletSuivants::suivants;
    ZoneSuivants zone = ZoneSuivants::cartes;
    int carte = 0;
    int nbCartes = 0;
    bool saisons = false;
    int viseeOnglets = 1;
    bool visible = false;
    // Written by the page before each build: false while the panel takes the bottom.
    bool ligneAccessible = true;

    void ouvrir(int n, int depart, bool visible, bool saisons);
    void viserCarte(int i);
    void recadrer(int n, int depart, bool saisons);
    void choisirOnglet(OngletSuivants o);
    void revenirDeLaLigne();
    void fermer();
    EffetSuivants geste(GestePupitre g);

    // The season chip counts as a place of the tab row.
    bool avecPuce() const { return saisons && onglet == OngletSuivants::suivants; }
    int derniereVisee() const { return avecPuce() ? 2 : 1; }

private:
    EffetSuivants gesteSurLesCartes(GestePupitre g);
    EffetSuivants gesteSurLesOnglets(GestePupitre g);
};

// The panel's metrics (logical pixels) for a density profile.
struct CotesSuivants
{
    double largeurMax = 280;
    double largeurMin = 150;
    double rayon = 12;
    double ecart = 22;
    double tailleOnglet = 21;
    double ecartOnglets = 44;
    double ecartSousOnglets = 34;
    double tailleTitre = 17;
    double tailleCode = 14;
    double ecartSousImage = 14;
    double ecartEntreLignes = 3;
    double pastilleVu = 22;
    double hauteurProgression = 3;
    double hauteurPuce = 32;
    double taillePuce = 13;
    double tailleTitreInfos = 26;
    double tailleTexteInfos = 15;
    double largeurInfos = 620;

    // The set of the player metrics' profile; "salon" is the "bureau" set
    // times the salon factor.
    static CotesSuivants de(const CotesLecteur &lecteur);
    CotesSuivants _fois(double facteur) const;

    // A line `facteur` times the size high, the size passed through the
    // text scale, raised to whole pixels.
    static double ligne(double taille, double facteur, double echelleTexte);
    double hOnglets(double echelleTexte) const;
    double hSousLaCarte(double echelleTexte) const;
    double hauteurMinimale(double echelleTexte) const;

    // The card width for a panel area `hauteur` high.
    double largeurDeCarte(double hauteur, double echelleTexte) const;
    // One card's item extent in the row.
    double etendue(double largeurCarte) const { return largeurCarte + 10 + ecart; }

    bool operator==(const CotesSuivants &) const = default;
};

// The ease-out cubic curve of the fade, for the controller's value 0..1.
double courbeDuFondu(double marche);

// Whether the panel takes the bottom of the screen: the room above the
// timeline edge (`place`) is below its least height.
bool suivantsPrennentLeBas(const CotesLecteur &lecteur, double echelleTexte, double place);

// French spacing for display: no-break spaces before "!", "?", ":", ";", "»"
// and after "«".
QString sansVeuve(const QString &texte);

// Where the card row scrolls so that the focused card shows, none when it
// stays. `b`: the row's left inset; `largeurVue` the viewport's width;
// `maxDefilement` the largest offset.
std::optional<double> cibleDeLaVisee(double etendue, int carte, double b, double ecart, double droite,
                                     double defilement, double largeurVue, double maxDefilement);

} // namespace quelso
