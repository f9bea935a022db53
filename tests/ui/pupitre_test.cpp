// labels: unit
// The control deck's key map and its focus traversal, without a screen.
#include "features/player/pupitre_lecteur.h"

#include <gtest/gtest.h>

using namespace quelso;

namespace {

using G = GestePupitre;
using E = EffetPupitre;
using L = LieuFocus;
using M = MotDeLaLigne;

// A deck with `mots` words of kinds in line order, `commandes` commands.
ParcoursPupitre pupitre(int commandes, std::vector<M> sortes, std::set<int> inertes = {}, int depart = 0,
                        std::set<int> agissent = {})
{
    ParcoursPupitre p;
    p.recadrerLesCommandes(commandes, std::nullopt);
    p.recadrer(int(sortes.size()), agissent, depart, std::nullopt, sortes, inertes);
    return p;
}

// Checks the invariants every operation must keep.
void invariants(const ParcoursPupitre &p)
{
    if (p.nbMots > 0) {
        EXPECT_GE(p.mot, 0);
        EXPECT_LT(p.mot, p.nbMots);
    } else {
        EXPECT_EQ(p.mot, 0);
    }
    if (p.nbCommandes > 0) {
        EXPECT_GE(p.commande, 0);
        EXPECT_LT(p.commande, p.nbCommandes);
    } else {
        EXPECT_EQ(p.commande, 0);
    }
    if (p.lieu == L::panneau) {
        EXPECT_FALSE(p.forme.vide());
        EXPECT_LT(p.colonne, int(p.forme.lignesParColonne.size()));
    }
}

} // namespace

TEST(Pupitre, ToucheEnGeste)
{
    struct Cas
    {
        int touche;
        bool prend;
        bool invite;
        bool maj;
        std::optional<G> attendu;
    };
    const std::optional<G> rien;
    const Cas table[] = {
        // Select and the pad's A confirm whatever the state.
        {Qt::Key_Select, false, false, false, G::valider},
        {Qt::Key_Select, true, true, true, G::valider},
        {toucheBoutonA, false, false, false, G::valider},
        // Back keys: with a prompt while closed, or while the deck takes the arrows.
        {Qt::Key_Escape, false, false, false, rien},
        {Qt::Key_Escape, false, true, false, G::retour},
        {Qt::Key_Escape, true, false, false, G::retour},
        {Qt::Key_Back, false, true, false, G::retour},
        {Qt::Key_Back, true, false, false, G::retour},
        {Qt::Key_Back, false, false, false, rien},
        // Enter: the same rule, and Space only inside the deck.
        {Qt::Key_Return, false, false, false, rien},
        {Qt::Key_Return, false, true, false, G::valider},
        {Qt::Key_Enter, false, true, false, G::valider},
        {Qt::Key_Enter, true, false, false, G::valider},
        {Qt::Key_Space, false, false, false, rien},
        {Qt::Key_Space, false, true, false, rien},
        {Qt::Key_Space, true, false, false, G::valider},
        // The menu key always opens.
        {Qt::Key_Menu, false, false, false, G::ouvrir},
        {Qt::Key_Menu, true, true, false, G::ouvrir},
        // Up and Down: Shift outside stays with the volume keys.
        {Qt::Key_Up, false, false, false, G::haut},
        {Qt::Key_Down, false, false, false, G::bas},
        {Qt::Key_Up, false, false, true, rien},
        {Qt::Key_Down, false, true, true, rien},
        {Qt::Key_Up, true, false, true, G::haut},
        {Qt::Key_Down, true, false, true, G::bas},
        // Left and Right only inside.
        {Qt::Key_Left, false, false, false, rien},
        {Qt::Key_Right, false, true, false, rien},
        {Qt::Key_Left, true, false, false, G::gauche},
        {Qt::Key_Right, true, false, true, G::droite},
        // Anything else is never the deck's.
        {Qt::Key_A, true, false, false, rien},
        {Qt::Key_M, false, true, false, rien},
        {Qt::Key_Tab, true, false, false, rien},
    };
    for (const Cas &c : table)
        EXPECT_EQ(gesteDeLaToucheDuPupitre(c.touche, c.prend, c.invite, c.maj), c.attendu)
            << std::hex << c.touche << " prend " << c.prend << " invite " << c.invite << " maj " << c.maj;
    // The defaults: no prompt, no Shift.
    EXPECT_EQ(gesteDeLaToucheDuPupitre(Qt::Key_Escape, false), rien);
    EXPECT_EQ(gesteDeLaToucheDuPupitre(Qt::Key_Up, false), G::haut);
}

TEST(Pupitre, RepetitionDesGestes)
{
    struct Cas
    {
        G geste;
        bool bande, panneau, barre;
        bool attendu;
    };
    const Cas table[] = {
        {G::gauche, true, false, false, true},  {G::droite, true, false, false, true},
        {G::gauche, false, false, true, true},  {G::droite, false, false, true, true},
        {G::gauche, false, true, false, false}, {G::haut, false, true, false, true},
        {G::bas, false, true, false, true},     {G::haut, false, false, true, false},
        {G::bas, true, false, false, false},    {G::valider, true, true, true, false},
        {G::retour, false, true, false, false}, {G::ouvrir, false, false, true, false},
    };
    for (const Cas &c : table)
        EXPECT_EQ(gesteRepetable(c.geste, c.bande, c.panneau, c.barre), c.attendu)
            << int(c.geste) << c.bande << c.panneau << c.barre;
}

TEST(Pupitre, OffreDePasserLIntro)
{
    struct Cas
    {
        double duree;
        bool fin;
        bool cible;
        double position;
        bool attendu;
    };
    const Cas table[] = {
        {3000, false, true, 12, true}, {3000, true, true, 12, false}, {3000, false, false, 12, false},
        {3000, false, true, 0, false}, {0, false, true, 12, false},   {-1, false, true, 12, false},
    };
    for (const Cas &c : table)
        EXPECT_EQ(passerLIntroALEcran(c.duree, c.fin, c.cible, c.position), c.attendu)
            << c.duree << c.fin << c.cible << c.position;
}

TEST(Pupitre, DehorsSelonLInviteEtLesRangees)
{
    // Nothing to focus: only the chrome shows.
    ParcoursPupitre vide;
    for (G g : {G::ouvrir, G::haut, G::bas}) {
        EXPECT_EQ(vide.geste(g), E::montrerLaRive);
        EXPECT_EQ(vide.lieu, L::dehors);
    }
    EXPECT_EQ(vide.geste(G::valider), E::basculer);
    EXPECT_EQ(vide.geste(G::retour), E::passe);
    EXPECT_EQ(vide.geste(G::gauche), E::passe);
    EXPECT_EQ(vide.geste(G::droite), E::passe);

    // A prompt on screen: Down first shows the line, the next Down opens on the start word.
    ParcoursPupitre p = pupitre(2, {M::sousTitres, M::audio, M::vitesse}, {}, 1);
    p.invite = Invite::suite;
    EXPECT_EQ(p.geste(G::valider), E::activerInvite);
    EXPECT_EQ(p.geste(G::retour), E::ecarterInvite);
    EXPECT_EQ(p.geste(G::bas), E::montrerLaLigne);
    EXPECT_EQ(p.lieu, L::dehors);
    p.ligneMontree = true;
    EXPECT_EQ(p.geste(G::bas), E::ouvrir);
    EXPECT_EQ(p.lieu, L::pastille);
    EXPECT_EQ(p.mot, 1);
    invariants(p);

    // Up lands on the up word, else on the up command, else opens from below.
    ParcoursPupitre haut = pupitre(3, {M::precedent, M::suivant, M::audio}, {}, 2);
    haut.recadrer(3, {0, 1}, 2, 1, {M::precedent, M::suivant, M::audio}, {});
    EXPECT_EQ(haut.geste(G::haut), E::ouvrir);
    EXPECT_EQ(std::make_pair(haut.lieu, haut.mot), std::make_pair(L::pastille, 1));
    EXPECT_EQ(haut.geste(G::valider), E::agir);
    haut.fermer();
    haut.recadrer(3, {}, 2, 7, {M::precedent, M::suivant, M::audio}, {}); // out of range: no up word
    EXPECT_EQ(haut.motDuHaut, std::nullopt);
    haut.recadrerLesCommandes(3, 9); // clamped to the last command
    EXPECT_EQ(haut.geste(G::haut), E::ouvrir);
    EXPECT_EQ(std::make_pair(haut.lieu, haut.commande), std::make_pair(L::commande, 2));
    EXPECT_EQ(haut.lieuDeLaLigne, L::commande);
    haut.fermer();
    EXPECT_EQ(haut.commande, 2); // closing parks the command on the up command
    haut.recadrerLesCommandes(3, std::nullopt);
    EXPECT_EQ(haut.geste(G::haut), E::ouvrir);
    EXPECT_EQ(std::make_pair(haut.lieu, haut.mot), std::make_pair(L::pastille, 2));

    // Commands alone: the deck opens on the first command.
    ParcoursPupitre commandes = pupitre(2, {});
    EXPECT_EQ(commandes.geste(G::ouvrir), E::ouvrir);
    EXPECT_EQ(std::make_pair(commandes.lieu, commandes.commande), std::make_pair(L::commande, 0));
}

TEST(Pupitre, LigneDeCommandesEtDeMots)
{
    // Commands 0..1, words: inert, audio, inert, speed, inert.
    ParcoursPupitre p = pupitre(2, {M::precedent, M::audio, M::qualite, M::vitesse, M::plus}, {0, 2, 4}, 1);
    ASSERT_EQ(p.geste(G::ouvrir), E::ouvrir);
    ASSERT_EQ(std::make_pair(p.lieu, p.mot), std::make_pair(L::pastille, 1));

    struct Pas
    {
        G geste;
        E effet;
        L lieu;
        int index; // the word or command focused after
    };
    const Pas parcours[] = {
        {G::droite, E::deplace, L::pastille, 3}, // skips the inert word
        {G::droite, E::butee, L::pastille, 3},   // only inert words beyond
        {G::gauche, E::deplace, L::pastille, 1},
        {G::gauche, E::deplace, L::commande, 1}, // first usable word: to the last command
        {G::gauche, E::deplace, L::commande, 0},
        {G::gauche, E::butee, L::commande, 0},
        {G::droite, E::deplace, L::commande, 1},
        {G::droite, E::deplace, L::pastille, 1}, // past the last command: the first usable word
        {G::bas, E::butee, L::pastille, 1},
        {G::valider, E::deplier, L::pastille, 1},
    };
    for (const Pas &pas : parcours) {
        EXPECT_EQ(p.geste(pas.geste), pas.effet) << int(pas.geste);
        EXPECT_EQ(p.lieu, pas.lieu) << int(pas.geste);
        EXPECT_EQ(p.lieu == L::commande ? p.commande : p.mot, pas.index) << int(pas.geste);
        invariants(p);
    }
    p.viser(2); // an inert word can be aimed at by the pointer; Enter bounces on it
    EXPECT_EQ(p.geste(G::valider), E::butee);
    EXPECT_EQ(p.geste(G::retour), E::fermer);
    EXPECT_EQ(p.lieu, L::dehors);
    EXPECT_EQ(p.mot, 0);

    // Without commands Left from the first usable word bounces.
    ParcoursPupitre seuls = pupitre(0, {M::audio, M::vitesse});
    seuls.ouvrir();
    EXPECT_EQ(seuls.geste(G::gauche), E::butee);
}

TEST(Pupitre, RangeesDeHautEnBas)
{
    ParcoursPupitre p = pupitre(2, {M::sousTitres, M::audio, M::vitesse}, {}, 1);
    p.avecOffre = true;
    p.ouvrir();
    p.geste(G::droite); // word 2
    struct Pas
    {
        G geste;
        E effet;
        L lieu;
    };
    const Pas montee[] = {
        {G::haut, E::deplace, L::barre},   {G::gauche, E::reculer, L::barre}, {G::droite, E::avancer, L::barre},
        {G::valider, E::basculer, L::barre}, {G::haut, E::deplace, L::offre}, {G::valider, E::activerInvite, L::offre},
        {G::gauche, E::butee, L::offre},   {G::haut, E::deplace, L::porte},   {G::haut, E::butee, L::porte},
        {G::droite, E::butee, L::porte},   {G::valider, E::quitter, L::porte}, {G::bas, E::deplace, L::offre},
        {G::bas, E::deplace, L::barre},    {G::bas, E::deplace, L::pastille},
    };
    for (const Pas &pas : montee) {
        EXPECT_EQ(p.geste(pas.geste), pas.effet) << int(pas.geste) << " " << int(pas.lieu);
        EXPECT_EQ(p.lieu, pas.lieu);
    }
    EXPECT_EQ(p.mot, 2); // back on the word it left from

    // Left from a command: Down from the bar returns to that command.
    for (int i = 0; i < 3; ++i)
        p.geste(G::gauche);
    ASSERT_EQ(std::make_pair(p.lieu, p.commande), std::make_pair(L::commande, 1));
    EXPECT_EQ(p.geste(G::haut), E::deplace);
    EXPECT_EQ(p.geste(G::bas), E::deplace);
    EXPECT_EQ(std::make_pair(p.lieu, p.commande), std::make_pair(L::commande, 1));

    // Without a bar and an offer, Up from the line reaches the back door.
    p.recadrerLesRangees(false, false);
    EXPECT_EQ(p.geste(G::haut), E::deplace);
    EXPECT_EQ(p.lieu, L::porte);
    EXPECT_EQ(p.geste(G::retour), E::fermer);
    EXPECT_EQ(p.lieu, L::dehors);
}

TEST(Pupitre, PanneauDepliePuisReplie)
{
    ParcoursPupitre p = pupitre(1, {M::sousTitres, M::audio}, {}, 0);
    p.ouvrir();
    // A shape without any line does nothing.
    p.deplier(FormePanneau{{0, 0}}, {{0, 3}});
    EXPECT_EQ(p.lieu, L::pastille);
    EXPECT_TRUE(p.forme.vide());

    p.deplier(FormePanneau{{4, 0, 3}}, {{0, 2}, {2, 9}});
    ASSERT_EQ(p.lieu, L::panneau);
    EXPECT_EQ(p.ligne(), 2);
    EXPECT_EQ(p.ligneDe(1), 0);
    EXPECT_EQ(p.ligneDe(2), 2); // start line clamped to the column
    struct Pas
    {
        G geste;
        E effet;
        int colonne, ligne;
    };
    const Pas parcours[] = {
        {G::bas, E::deplace, 0, 3}, {G::bas, E::butee, 0, 3},     {G::gauche, E::butee, 0, 3},
        {G::droite, E::deplace, 1, 0}, {G::bas, E::butee, 1, 0},  {G::haut, E::butee, 1, 0},
        {G::droite, E::deplace, 2, 2}, {G::droite, E::butee, 2, 2}, {G::haut, E::deplace, 2, 1},
        {G::gauche, E::deplace, 1, 0}, {G::gauche, E::deplace, 0, 3}, // columns keep their own line
        {G::valider, E::choisir, 0, 3},
    };
    for (const Pas &pas : parcours) {
        EXPECT_EQ(p.geste(pas.geste), pas.effet) << int(pas.geste);
        EXPECT_EQ(p.colonne, pas.colonne);
        EXPECT_EQ(p.ligne(), pas.ligne);
        invariants(p);
    }
    EXPECT_EQ(p.geste(G::retour), E::replier);
    EXPECT_EQ(p.lieu, L::pastille);
    EXPECT_TRUE(p.lignes.empty());
    EXPECT_TRUE(p.forme.vide());

    // Leaving a panel opened by a tap closes the deck; by a key, back to the word.
    p.deplier(FormePanneau{{2}});
    p.quitterLePanneau(true);
    EXPECT_EQ(p.lieu, L::pastille);
    p.deplier(FormePanneau{{2}});
    p.viser(1); // a tap on another word while the panel is open keeps the panel
    EXPECT_EQ(std::make_pair(p.lieu, p.mot), std::make_pair(L::panneau, 1));
    p.quitterLePanneau(false);
    EXPECT_EQ(p.lieu, L::dehors);
}

TEST(Pupitre, RecadrageApresReconstruction)
{
    // Rebuilt in another order: the focus follows the kind.
    ParcoursPupitre p = pupitre(2, {M::sousTitres, M::audio, M::vitesse}, {}, 1);
    p.ouvrir();
    p.geste(G::droite);
    ASSERT_EQ(p.mot, 2);
    p.recadrer(4, {}, 1, std::nullopt, {M::precedent, M::vitesse, M::sousTitres, M::audio}, {});
    EXPECT_EQ(std::make_pair(p.lieu, p.mot), std::make_pair(L::pastille, 1));

    // Its kind gone while its panel is open: the panel folds back.
    p.deplier(FormePanneau{{3}});
    p.recadrer(3, {}, 1, std::nullopt, {M::precedent, M::sousTitres, M::audio}, {});
    EXPECT_EQ(p.lieu, L::pastille);
    EXPECT_TRUE(p.forme.vide());
    invariants(p);

    // The kind found again keeps the panel open.
    p.viser(2);
    p.deplier(FormePanneau{{3}});
    p.recadrer(2, {}, 0, std::nullopt, {M::audio, M::qualite}, {});
    EXPECT_EQ(std::make_pair(p.lieu, p.mot), std::make_pair(L::panneau, 0));

    // Fewer words: the focus is clamped; an inert word moves it right, else left.
    p.replier();
    p.viser(1);
    p.recadrer(3, {}, 0, std::nullopt, {M::sousTitres, M::plus, M::vitesse}, {1});
    EXPECT_EQ(p.mot, 2);
    p.recadrer(3, {}, 0, std::nullopt, {M::sousTitres, M::audio, M::vitesse}, {2});
    EXPECT_EQ(p.mot, 1);
    p.recadrer(2, {}, 0, std::nullopt, {M::sousTitres, M::qualite}, {});
    p.viser(1);
    p.recadrer(2, {}, 0, std::nullopt, {M::plus, M::chaines}, {0, 1}); // all inert: stays
    EXPECT_EQ(p.mot, 1);

    // No word left: a focused word closes the deck.
    p.recadrer(0, {}, 0, std::nullopt, {}, {});
    EXPECT_EQ(p.lieu, L::dehors);
    invariants(p);
    EXPECT_EQ(p.motDeDepart, 0);
}

TEST(Pupitre, CommandesEtOffreQuiDisparaissent)
{
    // The last command vanishing under the focus closes the deck.
    ParcoursPupitre p = pupitre(3, {});
    p.poserSurLaCommande();
    p.geste(G::droite);
    p.geste(G::droite);
    p.recadrerLesCommandes(2, std::nullopt);
    EXPECT_EQ(std::make_pair(p.lieu, p.commande), std::make_pair(L::commande, 1));
    p.recadrerLesCommandes(0, std::nullopt);
    EXPECT_EQ(p.lieu, L::dehors);
    invariants(p);

    // The offer vanishing while focused: to the bar, or to the line without a bar.
    struct Cas
    {
        bool barre;
        int commandes;
        std::vector<M> mots;
        L attendu;
    };
    const Cas table[] = {
        {true, 2, {M::audio}, L::barre},
        {false, 2, {M::audio}, L::pastille},
        {false, 2, {}, L::commande},
        {false, 0, {}, L::dehors}, // nothing below to hold the focus
    };
    for (const Cas &c : table) {
        ParcoursPupitre o = pupitre(c.commandes, c.mots);
        o.recadrerLesRangees(c.barre, true);
        o.lieu = L::offre;
        o.recadrerLesRangees(c.barre, false);
        EXPECT_EQ(o.lieu, c.attendu) << c.barre << " " << c.commandes;
        invariants(o);
    }
    // The bar vanishing while focused: into the line.
    ParcoursPupitre b = pupitre(1, {M::audio});
    b.ouvrir();
    b.geste(G::haut);
    ASSERT_EQ(b.lieu, L::barre);
    b.recadrerLesRangees(false, false);
    EXPECT_EQ(b.lieu, L::pastille);
}
