#pragma once
// The player's control deck as data: its words, their side-panel columns and
// lines, the places the focus can take, the gestures a key turns into, the
// effects a gesture has, and the traversal that holds where the focus is.
// Plain C++ without any drawing: the page feeds it gestures and carries out
// the effects; the command line and the side panel draw what it holds.
#include <QMetaType>
#include <qnamespace.h>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace quelso {

// Where the deck focus is: outside the deck, back door, offer, timeline bar,
// a command, a word, inside an open panel.
enum class LieuFocus { dehors, porte, offre, barre, commande, pastille, panneau };

// A deck gesture: confirm, open (menu key), back, left, right, up, down.
enum class GestePupitre { valider, ouvrir, retour, gauche, droite, haut, bas };

// The prompt on screen: none, skip intro, end-of-episode card, next-episode card.
enum class Invite { aucune, passerIntro, finDEpisode, suite };

// Kinds of deck words, in the order the words stand on the line.
enum class MotDeLaLigne { precedent, suivant, episodes, chaines, sousTitres, audio, qualite, vitesse, plus };

enum class VoisinDEpisode { precedent, suivant };

// What a gesture did, or what it asks the page to do.
enum class EffetPupitre {
    passe,           // not the deck's gesture
    butee,           // blocked at an edge
    deplace,         // the focus moved
    ouvrir,          // the deck opened: show the command line
    fermer,          // the deck closed
    montrerLaLigne,  // show the command line, focus unchanged
    montrerLaRive,   // nothing to focus: only show the chrome
    deplier,         // open the focused word's panel
    replier,         // the panel folded back to its word
    choisir,         // run the focused line of the open panel
    agir,            // act on the focused word at once
    activerCommande, // run the focused command
    activerInvite,   // activate the prompt
    ecarterInvite,   // dismiss the prompt
    basculer,        // play / pause
    avancer,         // seek forward from the bar
    reculer,         // seek back from the bar
    quitter,         // leave the player
};

// One line of a side-panel column.
struct LignePanneau
{
    QString libelle;
    std::optional<QString> detail;  // a second, smaller line under the label
    std::optional<QString> aDroite; // a short value at the right end
    bool choisie = false;           // the current choice
    bool aPart = false;             // belongs to a group set apart from the lines above
    std::function<void()> action;
};

// One column of a side panel.
struct ColonnePanneau
{
    QString titre;
    std::vector<LignePanneau> lignes;
};

// The shape of an open panel: the number of lines of each column.
struct FormePanneau
{
    std::vector<int> lignesParColonne;

    bool vide() const;
    bool operator==(const FormePanneau &) const = default;
};

// One deck word.
struct PastillePupitre
{
    std::optional<VoisinDEpisode> voisin;
    std::optional<QString> libelleCourt;
    MotDeLaLigne sorte = MotDeLaLigne::plus;
    QStringList variantes;
    std::optional<QString> icone;
    QString libelle;
    std::vector<ColonnePanneau> colonnes;
    bool iconeSeule = false;
    bool ouvreLesSuivants = false;
    bool enPilule = false;
    bool inerte = false;
    std::optional<QString> infobulle;

    FormePanneau forme() const;
};

// No key of the toolkit stands for a game pad's A button: the map keeps its
// place under this code, which nothing produces yet.
inline constexpr int toucheBoutonA = 0x02000001;

// The deck gesture of a logical key (a Qt::Key). `prendLesFleches`: the focus
// is in the deck, or the subtitle-offset band is open.
std::optional<GestePupitre> gesteDeLaToucheDuPupitre(int touche, bool prendLesFleches, bool invite = false,
                                                     bool maj = false);

// Whether a held key replays the gesture.
bool gesteRepetable(GestePupitre geste, bool bandeOuverte, bool dansUnPanneau, bool surLaBarre);

// Whether the skip-intro offer is on screen.
bool passerLIntroALEcran(double dureeDuMedia, bool fenetreDeFinCommencee, bool cibleConnue, double position);

class ParcoursPupitre
{
public:
    int nbMots = 0;
    int motDeDepart = 0;
    std::set<int> motsInertes;
    std::set<int> motsQuiAgissent;
    std::optional<int> motDuHaut;
    Invite invite = Invite::aucune;
    bool ligneMontree = false;
    int nbCommandes = 0;
    std::optional<int> commandeDuHaut;
    bool avecBarre = true;
    bool avecOffre = false;
    LieuFocus lieu = LieuFocus::dehors;
    int mot = 0;
    int commande = 0;
    int colonne = 0;
    std::map<int, int> lignes;
    FormePanneau forme;
    LieuFocus lieuDeLaLigne = LieuFocus::pastille;
    std::vector<MotDeLaLigne> sortesDesMots;

    EffetPupitre geste(GestePupitre g);

    void ouvrir();
    void poserSurLaCommande();
    void viser(int n);
    void deplier(const FormePanneau &forme, const std::map<int, int> &depart = {});
    void replier();
    void fermer();
    void quitterLePanneau(bool revenirSurLeMot);

    int ligne() const { return ligneDe(colonne); }
    int ligneDe(int c) const;

    void recadrer(int nombreDeMots, const std::set<int> &quiAgissent, int depart, std::optional<int> duHaut,
                  const std::vector<MotDeLaLigne> &sortes, const std::set<int> &inertes);
    void recadrerLesCommandes(int nb, std::optional<int> cible);
    void recadrerLesRangees(bool barre, bool offre);

    bool ouvert() const { return lieu != LieuFocus::dehors; }

private:
    enum class Rangee { porte, offre, barre, ligne };

    std::optional<Rangee> rangeeActuelle() const;
    bool existe(Rangee r) const;
    std::optional<Rangee> suivante(Rangee depuis, int pas) const;
    void entrerDans(Rangee r);
    EffetPupitre verticale(int pas);
    std::optional<int> motPrenable(int depuis, int pas) const;
    EffetPupitre ouvrirParLeBas();
    bool inerte(int i) const { return motsInertes.count(i) > 0; }
    int motBorne(int n) const;
    int commandeBornee(int n) const;

    EffetPupitre gesteDehors(GestePupitre g);
    EffetPupitre gesteSurCommande(GestePupitre g);
    EffetPupitre gesteSurPastille(GestePupitre g);
    EffetPupitre gesteDansLePanneau(GestePupitre g);
};

} // namespace quelso
