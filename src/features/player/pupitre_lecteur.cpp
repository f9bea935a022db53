/*
 * Moves the focus through the player's deck, and only decides: it changes its own state and
 * returns an effect that the caller carries out. A key first becomes a gesture, then geste() hands
 * it to the handler for the place that holds the focus. The door, the prompt, the bar and the
 * command line are rows crossed by Up and Down, while an unfolded panel has its own columns and
 * lines. Everything is held as indices, so the recadrer methods must be called whenever words,
 * commands or rows change, before the next gesture.
 */
#include "features/player/pupitre_lecteur.h"

#include <algorithm>

namespace quelso {

bool FormePanneau::vide() const
{
    // A shape without any column is empty too, since all_of is true over nothing. {0, 0} is empty,
    // {0, 3} is not.
    return std::all_of(lignesParColonne.begin(), lignesParColonne.end(), [](int n) { return n <= 0; });
}

FormePanneau PastillePupitre::forme() const
{
    FormePanneau f;
    f.lignesParColonne.reserve(colonnes.size());
    for (const ColonnePanneau &c : colonnes)
        f.lignesParColonne.push_back(int(c.lignes.size()));
    return f;
}

// No value means that the key is not the deck's and stays with the page. The order of the tests
// matters: keys that work with the deck closed come first, and the rest is cut off by the
// prendLesFleches test further down.
std::optional<GestePupitre> gesteDeLaToucheDuPupitre(int touche, bool prendLesFleches, bool invite, bool maj)
{
    const bool retour = touche == Qt::Key_Escape || touche == Qt::Key_Back;
    const bool entree = touche == Qt::Key_Return || touche == Qt::Key_Enter;
    if (touche == Qt::Key_Select || touche == toucheBoutonA)
        return GestePupitre::valider;
    // A prompt on screen takes Back and Enter even while the deck is closed.
    if (retour && invite && !prendLesFleches)
        return GestePupitre::retour;
    if (entree && invite && !prendLesFleches)
        return GestePupitre::valider;
    if (touche == Qt::Key_Menu)
        return GestePupitre::ouvrir;
    // Up and Down are taken even when the deck does not hold the arrows, because they are what
    // brings it in from outside.
    if (touche == Qt::Key_Up || touche == Qt::Key_Down) {
        // Shift with the arrows stays with the page's volume keys.
        if (maj && !prendLesFleches)
            return std::nullopt;
        return touche == Qt::Key_Up ? GestePupitre::haut : GestePupitre::bas;
    }
    // From here on the keys count only while the deck takes the arrows. Otherwise Left, Right and
    // Space go back to the page, as do Enter and Back when no prompt is up.
    if (!prendLesFleches)
        return std::nullopt;
    if (touche == Qt::Key_Left)
        return GestePupitre::gauche;
    if (touche == Qt::Key_Right)
        return GestePupitre::droite;
    if (entree || touche == Qt::Key_Space)
        return GestePupitre::valider;
    if (retour)
        return GestePupitre::retour;
    return std::nullopt;
}

bool gesteRepetable(GestePupitre geste, bool bandeOuverte, bool dansUnPanneau, bool surLaBarre)
{
    switch (geste) {
    case GestePupitre::gauche:
    case GestePupitre::droite:
        // Sideways repeats serve the open strip and the bar, where holding the key keeps moving.
        // On the command line a held key moves a single step.
        return bandeOuverte || surLaBarre;
    case GestePupitre::haut:
    case GestePupitre::bas:
        return dansUnPanneau;
    // Validate, open and back are never repeatable, so holding the key cannot trigger the same
    // action twice.
    default:
        return false;
    }
}

bool passerLIntroALEcran(double dureeDuMedia, bool fenetreDeFinCommencee, bool cibleConnue, double position)
{
    // Written as !(x > 0) so that a NaN is refused along with zero and negative values; x <= 0
    // would let it through.
    if (!cibleConnue || !(position > 0) || !(dureeDuMedia > 0))
        return false;
    return !fenetreDeFinCommencee;
}

int ParcoursPupitre::motBorne(int n) const
{
    // The empty case is set apart because std::clamp with an upper bound of -1 is undefined. With
    // 4 words, 7 becomes 3 and -2 becomes 0.
    return nbMots > 0 ? std::clamp(n, 0, nbMots - 1) : 0;
}

int ParcoursPupitre::commandeBornee(int n) const
{
    return std::clamp(n, 0, std::max(nbCommandes - 1, 0));
}

int ParcoursPupitre::ligneDe(int c) const
{
    const auto it = lignes.find(c);
    // A column with no recorded line starts at its first one. find() is used because operator[]
    // would insert an entry and cannot be called from a const method.
    return it == lignes.end() ? 0 : it->second;
}

void ParcoursPupitre::ouvrir()
{
    lieu = LieuFocus::pastille;
    // Expects at least one word; ouvrirParLeBas() checks this before calling. The starting word is
    // the one given at the last recadrer().
    mot = motBorne(motDeDepart);
    lieuDeLaLigne = LieuFocus::pastille;
}

void ParcoursPupitre::poserSurLaCommande()
{
    lieu = LieuFocus::commande;
    // Lands on the command that Up aims for, or on the first one if none is set. The line is then
    // remembered as left from its commands.
    commande = commandeBornee(commandeDuHaut.value_or(0));
    lieuDeLaLigne = LieuFocus::commande;
}

void ParcoursPupitre::viser(int n)
{
    if (nbMots <= 0)
        return;
    mot = motBorne(n);
    // While a panel is unfolded only the word index moves; the focus stays in the panel instead of
    // being pulled out to the line.
    if (lieu != LieuFocus::panneau) {
        lieu = LieuFocus::pastille;
        lieuDeLaLigne = LieuFocus::pastille;
    }
}

void ParcoursPupitre::deplier(const FormePanneau &nouvelle, const std::map<int, int> &depart)
{
    // An empty panel is refused before anything changes, so the focus stays on the word and never
    // enters a panel without lines.
    if (nouvelle.vide())
        return;
    forme = nouvelle;
    lieu = LieuFocus::panneau;
    colonne = 0;
    lignes.clear();
    for (int c = 0; c < int(forme.lignesParColonne.size()); ++c) {
        const int n = forme.lignesParColonne[std::size_t(c)];
        const auto it = depart.find(c);
        // The starting line is clamped to its column: with 5 lines, a start of 8 gives 4, and no
        // given start gives 0. An empty column takes 0 without clamping, as its upper bound would
        // be -1.
        lignes[c] = n > 0 ? std::clamp(it == depart.end() ? 0 : it->second, 0, n - 1) : 0;
    }
}

void ParcoursPupitre::replier()
{
    // Harmless when no panel is open. The word index is kept, so the focus comes back to the word
    // that had unfolded the panel.
    if (lieu != LieuFocus::panneau)
        return;
    lieu = LieuFocus::pastille;
    colonne = 0;
    lignes.clear();
    forme = {};
}

void ParcoursPupitre::fermer()
{
    // Only the position is reset. The counts, the kinds and the prompt are kept, so the deck can
    // be opened again without a rebuild.
    lieu = LieuFocus::dehors;
    mot = 0;
    commande = commandeDuHaut.value_or(0);
    colonne = 0;
    lignes.clear();
    forme = {};
    lieuDeLaLigne = LieuFocus::pastille;
}

void ParcoursPupitre::quitterLePanneau(bool revenirSurLeMot)
{
    if (revenirSurLeMot)
        replier();
    else
        fermer();
}

void ParcoursPupitre::recadrer(int nombreDeMots, const std::set<int> &quiAgissent, int depart,
                               std::optional<int> duHaut, const std::vector<MotDeLaLigne> &sortes,
                               const std::set<int> &inertes)
{
    nombreDeMots = std::max(nombreDeMots, 0);
    motsQuiAgissent = quiAgissent;
    // An aim outside the new list is dropped, not clamped: Up from outside then falls back on the
    // command or the ordinary opening, not on an unrelated word.
    motDuHaut = duHaut && *duHaut >= 0 && *duHaut < nombreDeMots ? duHaut : std::nullopt;

    // The focus follows its word's kind through a rebuild in another order.
    if (mot >= 0 && mot < int(sortesDesMots.size())) {
        // Compares the old kind with the new list, so it must run before sortesDesMots is
        // replaced. If the focused word was at 2 and its kind is now at 0, mot becomes 0. If the
        // kind is gone, its open panel is folded, and the old index is brought back into range
        // further down.
        const auto it = std::find(sortes.begin(), sortes.end(), sortesDesMots[std::size_t(mot)]);
        if (it != sortes.end())
            mot = int(it - sortes.begin());
        else if (lieu == LieuFocus::panneau)
            replier();
    }
    sortesDesMots = sortes;

    nbMots = nombreDeMots;
    motsInertes = inertes;
    motDeDepart = motBorne(depart);
    // Without words only a focus on a word or in its panel closes the deck; one on a command, the
    // bar, the prompt or the door stays where it is.
    if (nbMots == 0) {
        mot = 0;
        if (lieu == LieuFocus::pastille || lieu == LieuFocus::panneau)
            fermer();
        return;
    }
    if (mot >= nbMots)
        mot = nbMots - 1;
    if (mot < 0)
        mot = 0;
    // The focus must not rest on an inert word. The right side is tried first, then the left: at 1
    // with 1 and 2 inert out of 4, it goes to 3. If all are inert it stays put, and validating
    // there is refused.
    if (lieu == LieuFocus::pastille && inerte(mot)) {
        if (const auto droite = motPrenable(mot, +1))
            mot = *droite;
        else if (const auto gauche = motPrenable(mot, -1))
            mot = *gauche;
    }
}

void ParcoursPupitre::recadrerLesCommandes(int nb, std::optional<int> cible)
{
    nbCommandes = std::max(nb, 0);
    // Unlike the word aimed at by Up, the command is clamped: with 3 commands, a target of 5 gives
    // 2. Without commands there is no target.
    commandeDuHaut = cible && nbCommandes > 0 ? std::optional<int>(std::clamp(*cible, 0, nbCommandes - 1))
                                              : std::nullopt;
    // With no command left a focus on the commands closes the deck; otherwise an index past the
    // end moves to the last command and the focus stays.
    if (nbCommandes < 1) {
        commande = 0;
        if (lieu == LieuFocus::commande)
            fermer();
    } else if (commande >= nbCommandes) {
        commande = nbCommandes - 1;
    }
}

void ParcoursPupitre::recadrerLesRangees(bool barre, bool offre)
{
    avecBarre = barre;
    avecOffre = offre;
    // Notes the row that has just vanished under the focus. The new flags are already stored, so
    // suivante() below searches among the rows that remain.
    std::optional<Rangee> depuis;
    if (lieu == LieuFocus::offre && !avecOffre)
        depuis = Rangee::offre;
    else if (lieu == LieuFocus::barre && !avecBarre)
        depuis = Rangee::barre;
    if (!depuis)
        return;
    // The focus moves on towards the command line, not back up to the door, and the deck closes
    // only if nothing is left that way.
    if (const auto r = suivante(*depuis, +1))
        entrerDans(*r);
    else
        fermer();
}

std::optional<ParcoursPupitre::Rangee> ParcoursPupitre::rangeeActuelle() const
{
    switch (lieu) {
    case LieuFocus::porte: return Rangee::porte;
    case LieuFocus::offre: return Rangee::offre;
    case LieuFocus::barre: return Rangee::barre;
    case LieuFocus::commande:
    case LieuFocus::pastille: return Rangee::ligne;
    // Outside the deck and inside a panel there is no row, so verticale() stops there without
    // moving.
    default: return std::nullopt;
    }
}

bool ParcoursPupitre::existe(Rangee r) const
{
    switch (r) {
    // The door is always there, so Up from any lower row has somewhere to go, even with neither
    // prompt nor bar.
    case Rangee::porte: return true;
    case Rangee::offre: return avecOffre;
    case Rangee::barre: return avecBarre;
    case Rangee::ligne: return nbCommandes > 0 || nbMots > 0;
    }
    return false;
}

std::optional<ParcoursPupitre::Rangee> ParcoursPupitre::suivante(Rangee depuis, int pas) const
{
    // Steps over missing rows by counting through Rangee, which relies on porte having its lowest
    // value and ligne its highest. From the line with pas -1 and no other row present, it reaches
    // the door; from the door with pas -1 it finds nothing.
    for (int i = int(depuis) + pas; i >= int(Rangee::porte) && i <= int(Rangee::ligne); i += pas)
        if (existe(Rangee(i)))
            return Rangee(i);
    return std::nullopt;
}

void ParcoursPupitre::entrerDans(Rangee r)
{
    switch (r) {
    case Rangee::porte: lieu = LieuFocus::porte; return;
    case Rangee::offre: lieu = LieuFocus::offre; return;
    case Rangee::barre: lieu = LieuFocus::barre; return;
    case Rangee::ligne: break;
    }
    // Comes back to the half of the line, commands or words, that the focus last left. If that
    // half is now empty the other one takes over, and the index is clamped since the lists may
    // have shrunk meanwhile.
    if (lieuDeLaLigne == LieuFocus::commande && nbCommandes > 0) {
        lieu = LieuFocus::commande;
        commande = commandeBornee(commande);
    } else if (nbMots > 0) {
        lieu = LieuFocus::pastille;
        mot = motBorne(mot);
    } else if (nbCommandes > 0) {
        lieu = LieuFocus::commande;
        commande = commandeBornee(commande);
    } else {
        // An empty command line has nothing to hold the focus: the deck closes.
        fermer();
    }
}

EffetPupitre ParcoursPupitre::verticale(int pas)
{
    const auto actuelle = rangeeActuelle();
    if (!actuelle)
        return EffetPupitre::butee;
    const auto cible = suivante(*actuelle, pas);
    if (!cible)
        return EffetPupitre::butee;
    // Noted before entrerDans() overwrites lieu; otherwise the way back to this half of the line
    // would be lost.
    if (*actuelle == Rangee::ligne)
        lieuDeLaLigne = lieu;
    entrerDans(*cible);
    return EffetPupitre::deplace;
}

std::optional<int> ParcoursPupitre::motPrenable(int depuis, int pas) const
{
    // The starting index itself is not tested, so -1 with a step of +1 looks from the very first
    // word. From 0 with word 1 inert, a step of +1 gives 2.
    for (int i = depuis + pas; i >= 0 && i < nbMots; i += pas)
        if (!inerte(i))
            return i;
    return std::nullopt;
}

EffetPupitre ParcoursPupitre::ouvrirParLeBas()
{
    // Words come first and commands only when there are none. With neither, the focus stays
    // outside and the caller is asked to show the rim alone.
    if (nbMots > 0) {
        ouvrir();
        return EffetPupitre::ouvrir;
    }
    if (nbCommandes > 0) {
        poserSurLaCommande();
        return EffetPupitre::ouvrir;
    }
    return EffetPupitre::montrerLaRive;
}

EffetPupitre ParcoursPupitre::geste(GestePupitre g)
{
    switch (lieu) {
    case LieuFocus::dehors: return gesteDehors(g);
    case LieuFocus::commande: return gesteSurCommande(g);
    case LieuFocus::pastille: return gesteSurPastille(g);
    case LieuFocus::panneau: return gesteDansLePanneau(g);
    case LieuFocus::porte:
    case LieuFocus::offre:
    // The door, the prompt and the bar differ only in what validating does and in the bar's Left
    // and Right, so they share the switch below.
    case LieuFocus::barre: break;
    }
    switch (g) {
    case GestePupitre::valider:
        return lieu == LieuFocus::porte  ? EffetPupitre::quitter
               : lieu == LieuFocus::offre ? EffetPupitre::activerInvite
                                          : EffetPupitre::basculer;
    case GestePupitre::ouvrir:
    case GestePupitre::retour: fermer(); return EffetPupitre::fermer;
    case GestePupitre::gauche: return lieu == LieuFocus::barre ? EffetPupitre::reculer : EffetPupitre::butee;
    case GestePupitre::droite: return lieu == LieuFocus::barre ? EffetPupitre::avancer : EffetPupitre::butee;
    case GestePupitre::haut: return verticale(-1);
    case GestePupitre::bas: return verticale(+1);
    }
    return EffetPupitre::passe;
}

EffetPupitre ParcoursPupitre::gesteDehors(GestePupitre g)
{
    // With a prompt up, validating answers it and Back dismisses it. Without one, validating
    // toggles playback and Back is handed on, as are Left and Right in both cases.
    const bool avecInvite = invite != Invite::aucune;
    switch (g) {
    case GestePupitre::valider: return avecInvite ? EffetPupitre::activerInvite : EffetPupitre::basculer;
    case GestePupitre::ouvrir: return ouvrirParLeBas();
    case GestePupitre::retour: return avecInvite ? EffetPupitre::ecarterInvite : EffetPupitre::passe;
    case GestePupitre::gauche:
    case GestePupitre::droite: return EffetPupitre::passe;
    case GestePupitre::haut:
        // Up tries the word set for it, then the command set for it, and only then opens the deck
        // the way Down does.
        if (motDuHaut && *motDuHaut >= 0 && *motDuHaut < nbMots) {
            lieu = LieuFocus::pastille;
            mot = *motDuHaut;
            lieuDeLaLigne = LieuFocus::pastille;
            return EffetPupitre::ouvrir;
        }
        if (commandeDuHaut && nbCommandes > 0) {
            poserSurLaCommande();
            return EffetPupitre::ouvrir;
        }
        return ouvrirParLeBas();
    case GestePupitre::bas:
        // With a prompt up, the first Down only brings the command line in.
        if (avecInvite && !ligneMontree)
            return EffetPupitre::montrerLaLigne;
        return ouvrirParLeBas();
    }
    return EffetPupitre::passe;
}

EffetPupitre ParcoursPupitre::gesteSurCommande(GestePupitre g)
{
    switch (g) {
    case GestePupitre::valider: return EffetPupitre::activerCommande;
    case GestePupitre::ouvrir:
    case GestePupitre::retour: fermer(); return EffetPupitre::fermer;
    case GestePupitre::gauche:
        if (commande <= 0)
            return EffetPupitre::butee;
        --commande;
        return EffetPupitre::deplace;
    case GestePupitre::droite:
        if (commande < nbCommandes - 1) {
            ++commande;
            return EffetPupitre::deplace;
        }
        // Commands and words form a single line: Right from the last command enters the first word
        // that can take the focus, and stops if there is none.
        if (const auto premier = motPrenable(-1, +1)) {
            lieu = LieuFocus::pastille;
            mot = *premier;
            lieuDeLaLigne = LieuFocus::pastille;
            return EffetPupitre::deplace;
        }
        return EffetPupitre::butee;
    case GestePupitre::haut: lieuDeLaLigne = LieuFocus::commande; return verticale(-1);
    case GestePupitre::bas: return EffetPupitre::butee;
    }
    return EffetPupitre::passe;
}

EffetPupitre ParcoursPupitre::gesteSurPastille(GestePupitre g)
{
    switch (g) {
    case GestePupitre::valider:
        if (inerte(mot))
            return EffetPupitre::butee;
        // Here only the effect is returned and the focus stays on the word. It enters the panel
        // when the caller answers with deplier().
        return motsQuiAgissent.count(mot) ? EffetPupitre::agir : EffetPupitre::deplier;
    case GestePupitre::ouvrir:
    case GestePupitre::retour: fermer(); return EffetPupitre::fermer;
    case GestePupitre::gauche:
        if (const auto precedent = motPrenable(mot, -1)) {
            mot = *precedent;
            return EffetPupitre::deplace;
        }
        // The way back from the words: Left from the first usable word lands on the last command,
        // so with 5 commands the index is 4.
        if (nbCommandes > 0) {
            lieu = LieuFocus::commande;
            commande = nbCommandes - 1;
            lieuDeLaLigne = LieuFocus::commande;
            return EffetPupitre::deplace;
        }
        return EffetPupitre::butee;
    case GestePupitre::droite:
        if (const auto suivant = motPrenable(mot, +1)) {
            mot = *suivant;
            return EffetPupitre::deplace;
        }
        return EffetPupitre::butee;
    case GestePupitre::haut: lieuDeLaLigne = LieuFocus::pastille; return verticale(-1);
    case GestePupitre::bas: return EffetPupitre::butee;
    }
    return EffetPupitre::passe;
}

EffetPupitre ParcoursPupitre::gesteDansLePanneau(GestePupitre g)
{
    const int nbColonnes = int(forme.lignesParColonne.size());
    // A column index out of range counts as having no lines, so Down stops there and the vector is
    // not read beyond its end.
    const int nbLignes = colonne >= 0 && colonne < nbColonnes ? forme.lignesParColonne[std::size_t(colonne)] : 0;
    const int l = ligne();
    switch (g) {
    case GestePupitre::valider: return EffetPupitre::choisir;
    // Back leaves the panel only and returns to its word; a second Back, now handled on the word,
    // closes the deck.
    case GestePupitre::ouvrir:
    case GestePupitre::retour: replier(); return EffetPupitre::replier;
    case GestePupitre::gauche:
        if (colonne <= 0)
            return EffetPupitre::butee;
        // Changing column leaves the entries in lignes alone, so each column finds its own line
        // again when the focus returns to it.
        --colonne;
        return EffetPupitre::deplace;
    case GestePupitre::droite:
        if (colonne >= nbColonnes - 1)
            return EffetPupitre::butee;
        ++colonne;
        return EffetPupitre::deplace;
    case GestePupitre::haut:
        if (l <= 0)
            return EffetPupitre::butee;
        lignes[colonne] = l - 1;
        return EffetPupitre::deplace;
    case GestePupitre::bas:
        if (l >= nbLignes - 1)
            return EffetPupitre::butee;
        lignes[colonne] = l + 1;
        return EffetPupitre::deplace;
    }
    return EffetPupitre::passe;
}

} // namespace quelso
