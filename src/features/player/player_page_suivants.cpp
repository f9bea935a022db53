// The player page's up-next panel: the door its content class works through,
// the inputs of each build for PanneauSuivants.qml, and the pointer entries.
#include "features/player/player_page.h"

#include "app/couches.h"
#include "features/player/cotes_lecteur.h"
#include "features/player/rive_lecteur.h"
#include "l10n/localisation.h"

#include <QQuickWindow>

#include <algorithm>

namespace quelso {

namespace {

// Searches depth first and returns the first visible item with that object name, or null. The root
// itself is not tested, only what lies beneath it. A hidden item with the right name is passed
// over, which matters when a view keeps an unused copy of the same element.
QQuickItem *chercherObjet(QQuickItem *racine, const QString &nom)
{
    if (!racine)
        return nullptr;
    for (QQuickItem *enfant : racine->childItems()) {
        if (enfant->objectName() == nom && enfant->isVisible())
            return enfant;
        if (QQuickItem *trouve = chercherObjet(enfant, nom))
            return trouve;
    }
    return nullptr;
}

// A future that has already finished with nothing.
template<class T>
QFuture<std::optional<T>> rienDeSuite()
{
    // The order start, result, finish is what QPromise expects. The result must be added even
    // though it is empty: a finished future without one would leave the reader nothing to take.
    // The future shares the promise's state, so it stays valid after this local promise is gone.
    QPromise<std::optional<T>> rien;
    rien.start();
    rien.addResult(std::nullopt);
    rien.finish();
    return rien.future();
}

} // namespace

class PlayerPageState::PorteDesSuivantsDeLaPage final : public PorteDesSuivants
{
public:
    explicit PorteDesSuivantsDeLaPage(PlayerPageState &page) : page_(page) {}

    bool montee() const override { return page_.montee(); }
    bool francais() const override { return L10n::instance()->francais(); }
    const ContexteDEpisode *contexte() const override { return &page_.contexte_; }
    const DonneesDuLecteur *donnees() const override { return page_.donneesCourantes(); }
    QString titreDeLaCharge() const override { return page_.courante().title; }
    double position() const override { return page_.commandes_->porte().position(); }
    double duree() const override { return page_.commandes_->porte().duree(); }
    std::optional<qint64> profil() const override
    {
        return page_.services_ ? page_.services_->profil() : std::nullopt;
    }
    QFuture<std::optional<EtatDesEpisodesDuLecteur>> etatDesEpisodes(DemandeEtatDesEpisodesDuLecteur d) override
    {
        if (page_.services_)
            return page_.services_->etatDesEpisodes(std::move(d));
        return rienDeSuite<EtatDesEpisodesDuLecteur>();
    }
    QCoro::Task<QMap<qint64, TmdbEpisode>> saisonTmdb(qint64 id, qint64 saison) override
    {
        // This function is not a coroutine itself, so the empty answer comes from a small one
        // called on the spot. The lambda must capture nothing: it is destroyed at the end of the
        // statement, and a captured value would go with it while the task may still be alive.
        if (!page_.services_)
            return []() -> QCoro::Task<QMap<qint64, TmdbEpisode>> { co_return {}; }();
        return page_.services_->saisonTmdb(id, saison);
    }
    const EtatDeSuite *etatDeLaSuite() const override { return &page_.suite_->etat(); }
    void avancerLaSuite() override { page_.nourrirLaSuite(); }
    void reconstruire() override
    {
        // The number is raised before the signal goes out, so that a binding evaluated again by
        // the signal already reads the new revision.
        ++page_.revisionDesSuivants_;
        emit page_.suivantsChange();
        page_.apresReconstruction();
    }
    void fermerLePupitre() override { page_.commandes_->_pupitre.fermer(); }
    void montrerLaLigne() override { page_.commandes_->_pupitreOuvert = true; }
    void focusSurLesEpisodes() override { page_.focusSurLesEpisodes(); }
    void focusVersLaLigne() override
    {
        // Down from the panel always lands on the line, so that Up can bring the focus back.
        if (!page_.focusSurLesEpisodes())
            page_.commandes_->_pupitre.poserSurLaCommande();
    }
    void revelerLHabillage() override { page_.commandes_->_revealOverlay(); }
    void rearmerLeMasquage() override { page_.commandes_->_armerMasquage(); }
    void jouerVoisin(const EpisodeEtSerie &paire) override { page_.playNeighborEpisode(paire); }
    QCoro::Task<std::optional<QVariant>> menuDesSaisons(QVariantList entrees) override
    {
        // The menu is placed by the season chip, looked up at each call because the view may have
        // created or hidden it since. Without a visible chip the task finishes with no value, just
        // as if there were no choice to act on.
        QQuickItem *puce = chercherObjet(&page_, QStringLiteral("puceDeSaison"));
        if (!puce)
            return []() -> QCoro::Task<std::optional<QVariant>> { co_return std::nullopt; }();
        return torvMenuPres(puce, entrees, QColor::fromRgba(0xFF1C1A24), 20.0);
    }

private:
    PlayerPageState &page_;
};

std::unique_ptr<PorteDesSuivants> PlayerPageState::porteDesSuivants()
{
    return std::make_unique<PorteDesSuivantsDeLaPage>(*this);
}

bool PlayerPageState::focusSurLesEpisodes()
{
    ParcoursPupitre &pupitre = commandes_->_pupitre;
    const auto &sortes = pupitre.sortesDesMots;
    // Looks the word up by its kind, as its place in the line can change from one build to the
    // next: if it is third, viser(2) is called. When it is missing the focus is left untouched and
    // false tells the caller to fall back on something else.
    const auto it = std::find(sortes.begin(), sortes.end(), MotDeLaLigne::episodes);
    if (it == sortes.end())
        return false;
    pupitre.viser(static_cast<int>(it - sortes.begin()));
    return true;
}

bool PlayerPageState::_suivantsPrennentLeBas(const GeometrieRive &g) const
{
    // The platform gives no text scale of its own here: sizes are taken as they are.
    return suivantsPrennentLeBas(g.lecteur, 1.0, g.placeDesSuivants());
}

void PlayerPageState::ouvrirLesSuivants(bool parTouche)
{
    // Only the opening checks that the page is mounted; closing and the pointer entries below go
    // straight to the content class.
    if (montee())
        suivants_->_ouvrirLesSuivants(parTouche);
}

void PlayerPageState::fermerLesSuivants()
{
    suivants_->_fermerLesSuivants();
}

void PlayerPageState::surOngletDesSuivants(int onglet)
{
    // Tab 0 is the information tab; any other number selects the up-next tab.
    suivants_->surOnglet(onglet == 0 ? OngletSuivants::infos : OngletSuivants::suivants);
}

void PlayerPageState::surCarteDesSuivants(int index)
{
    suivants_->surCarte(index);
}

void PlayerPageState::surSaisonDesSuivants()
{
    suivants_->surSaison();
}

void PlayerPageState::suivantsEffaces()
{
    suivants_->surEfface();
}

VueDesSuivants PlayerPageState::panneauDesSuivants() const
{
    const GeometrieRive g = geometrie();
    const bool enBas = _suivantsPrennentLeBas(g);
    ParcoursSuivants &parcours = suivants_->_parcoursSuivants;
    // Although this method is const, it writes to the navigation state: a panel that takes the
    // bottom leaves no line for the focus to go down to. The view and the keys thus follow the
    // same placement.
    parcours.ligneAccessible = !enBas;

    const CotesSuivants c = CotesSuivants::de(g.lecteur);
    VueDesSuivants vue;
    vue.haut = g.haut;
    vue.bas = enBas ? g.bas : g.basDesSuivants();
    // Clamped so that a small window gives no negative height: 600 high with margins of 80 and 120
    // leaves 400, while 150 high leaves 0.
    const double H = std::max(0.0, height() - vue.haut - vue.bas);
    vue.largeurCarte = c.largeurDeCarte(H, 1.0);
    vue.etendue = c.etendue(vue.largeurCarte);
    vue.gauche = g.gaucheHaut;
    vue.droite = g.droiteHaut;

    CotesDesSuivants &cotes = vue.cotes;
    cotes.rayon = c.rayon;
    cotes.ecart = c.ecart;
    cotes.tailleOnglet = c.tailleOnglet;
    cotes.ecartOnglets = c.ecartOnglets;
    cotes.ecartSousOnglets = c.ecartSousOnglets;
    cotes.tailleTitre = c.tailleTitre;
    cotes.tailleCode = c.tailleCode;
    cotes.ecartSousImage = c.ecartSousImage;
    cotes.ecartEntreLignes = c.ecartEntreLignes;
    cotes.pastilleVu = c.pastilleVu;
    cotes.hauteurProgression = c.hauteurProgression;
    cotes.hauteurPuce = c.hauteurPuce;
    cotes.taillePuce = c.taillePuce;
    cotes.tailleTitreInfos = c.tailleTitreInfos;
    cotes.tailleTexteInfos = c.tailleTexteInfos;
    cotes.largeurInfos = c.largeurInfos;
    // The 1.0 here and in the calls around it is the text scale, the same as in
    // _suivantsPrennentLeBas(). It has to change in all of them together, or the reserved heights
    // would no longer match the choice of placement.
    cotes.hOnglets = c.hOnglets(1.0);
    cotes.hSousLaCarte = c.hSousLaCarte(1.0);
    cotes.ligneTitre = CotesSuivants::ligne(c.tailleTitre, 1.25, 1.0);
    cotes.ligneCode = CotesSuivants::ligne(c.tailleCode, 1.25, 1.0);

    // A card without a progress gets -1, which keeps it apart from one whose progress is really 0.
    // A missing image becomes an empty string.
    for (const CarteSuivant &k : suivants_->_cartesDesSuivants())
        vue.cartes << CarteDesSuivants{sansVeuve(k.titre), k.code,  k.libelle, k.image.value_or(QString()),
                                       k.secours,          k.vu,    k.progression.value_or(-1), k.enCours};
    const InfosSuivants infos = suivants_->_infosDesSuivants();
    vue.infos.titre = infos.titre;
    vue.infos.ligneEpisode = sansVeuve(infos.ligneEpisode);
    vue.infos.faits = infos.faits.value_or(QString());
    vue.infos.synopsis = infos.synopsis ? sansVeuve(*infos.synopsis) : QString();
    const std::optional<QString> saison = suivants_->libelleDeSaison();
    vue.saison = saison.value_or(QString());
    vue.finDeSerie = suivants_->finDeSerie();
    vue.ouvert = parcours.ouvert;
    // The view receives the enums as plain numbers, so reordering OngletSuivants or ZoneSuivants
    // changes what the QML side reads.
    vue.onglet = static_cast<int>(parcours.onglet);
    vue.zone = static_cast<int>(parcours.zone);
    vue.carte = parcours.carte;
    vue.viseeOnglets = parcours.viseeOnglets;
    vue.visible = parcours.visible;
    vue.enBas = enBas;
    // The chip needs both the navigation state's consent and a season label; either one alone
    // hides it.
    vue.puce = parcours.avecPuce() && saison.has_value();
    return vue;
}

double PlayerPageState::viseeDesSuivants(double defilement, double largeurVue, double maxDefilement) const
{
    const ParcoursSuivants &parcours = suivants_->_parcoursSuivants;
    // -1 means that no scrolling is wanted, which is the case as soon as the focus is not on the
    // cards of a visible panel.
    if (!parcours.visible || parcours.zone != ZoneSuivants::cartes)
        return -1;
    const GeometrieRive g = geometrie();
    const CotesSuivants c = CotesSuivants::de(g.lecteur);
    // Same bottom margin, height and text scale as in panneauDesSuivants(). The two must stay
    // alike: a different card width here would aim the scroll at a place where the card is not
    // drawn.
    const double bas = _suivantsPrennentLeBas(g) ? g.bas : g.basDesSuivants();
    const double w = c.largeurDeCarte(std::max(0.0, height() - g.haut - bas), 1.0);
    // The left margin is reduced by 5 but never goes below zero: 40 gives 35, and 3 gives 0.
    const auto cible = cibleDeLaVisee(c.etendue(w), parcours.carte, std::max(0.0, g.gaucheHaut - 5), c.ecart,
                                      g.droiteHaut, defilement, largeurVue, maxDefilement);
    return cible.value_or(-1);
}

} // namespace quelso
