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
    QPromise<std::optional<T>> rien;
    rien.start();
    rien.addResult(std::nullopt);
    rien.finish();
    return rien.future();
}

QVariant ouRien(const std::optional<QString> &t) { return t ? QVariant(*t) : QVariant(QString()); }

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
        if (!page_.services_)
            return []() -> QCoro::Task<QMap<qint64, TmdbEpisode>> { co_return {}; }();
        return page_.services_->saisonTmdb(id, saison);
    }
    const EtatDeSuite *etatDeLaSuite() const override { return &page_.suite_->etat(); }
    void avancerLaSuite() override { page_.nourrirLaSuite(); }
    void reconstruire() override
    {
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
    if (montee())
        suivants_->_ouvrirLesSuivants(parTouche);
}

void PlayerPageState::fermerLesSuivants()
{
    suivants_->_fermerLesSuivants();
}

void PlayerPageState::surOngletDesSuivants(int onglet)
{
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

QVariantMap PlayerPageState::panneauDesSuivants() const
{
    const GeometrieRive g = geometrie();
    const bool enBas = _suivantsPrennentLeBas(g);
    ParcoursSuivants &parcours = suivants_->_parcoursSuivants;
    parcours.ligneAccessible = !enBas;

    const CotesSuivants c = CotesSuivants::de(g.lecteur);
    const double haut = g.haut;
    const double bas = enBas ? g.bas : g.basDesSuivants();
    const double H = std::max(0.0, height() - haut - bas);
    const double w = c.largeurDeCarte(H, 1.0);

    QVariantList cartes;
    for (const CarteSuivant &k : suivants_->_cartesDesSuivants())
        cartes << QVariantMap{{QStringLiteral("titre"), sansVeuve(k.titre)},
                              {QStringLiteral("code"), k.code},
                              {QStringLiteral("libelle"), k.libelle},
                              {QStringLiteral("image"), ouRien(k.image)},
                              {QStringLiteral("secours"), k.secours},
                              {QStringLiteral("vu"), k.vu},
                              {QStringLiteral("progression"), k.progression.value_or(-1)},
                              {QStringLiteral("enCours"), k.enCours}};
    const InfosSuivants infos = suivants_->_infosDesSuivants();
    const std::optional<QString> saison = suivants_->libelleDeSaison();
    return {
        {QStringLiteral("cotes"),
         QVariantMap{{QStringLiteral("rayon"), c.rayon},
                     {QStringLiteral("ecart"), c.ecart},
                     {QStringLiteral("tailleOnglet"), c.tailleOnglet},
                     {QStringLiteral("ecartOnglets"), c.ecartOnglets},
                     {QStringLiteral("ecartSousOnglets"), c.ecartSousOnglets},
                     {QStringLiteral("tailleTitre"), c.tailleTitre},
                     {QStringLiteral("tailleCode"), c.tailleCode},
                     {QStringLiteral("ecartSousImage"), c.ecartSousImage},
                     {QStringLiteral("ecartEntreLignes"), c.ecartEntreLignes},
                     {QStringLiteral("pastilleVu"), c.pastilleVu},
                     {QStringLiteral("hauteurProgression"), c.hauteurProgression},
                     {QStringLiteral("hauteurPuce"), c.hauteurPuce},
                     {QStringLiteral("taillePuce"), c.taillePuce},
                     {QStringLiteral("tailleTitreInfos"), c.tailleTitreInfos},
                     {QStringLiteral("tailleTexteInfos"), c.tailleTexteInfos},
                     {QStringLiteral("largeurInfos"), c.largeurInfos},
                     {QStringLiteral("hOnglets"), c.hOnglets(1.0)},
                     {QStringLiteral("hSousLaCarte"), c.hSousLaCarte(1.0)},
                     {QStringLiteral("ligneTitre"), CotesSuivants::ligne(c.tailleTitre, 1.25, 1.0)},
                     {QStringLiteral("ligneCode"), CotesSuivants::ligne(c.tailleCode, 1.25, 1.0)}}},
        {QStringLiteral("haut"), haut},
        {QStringLiteral("bas"), bas},
        {QStringLiteral("gauche"), g.gaucheHaut},
        {QStringLiteral("droite"), g.droiteHaut},
        {QStringLiteral("largeurCarte"), w},
        {QStringLiteral("etendue"), c.etendue(w)},
        {QStringLiteral("cartes"), cartes},
        {QStringLiteral("infos"),
         QVariantMap{{QStringLiteral("titre"), infos.titre},
                     {QStringLiteral("ligneEpisode"), sansVeuve(infos.ligneEpisode)},
                     {QStringLiteral("faits"), ouRien(infos.faits)},
                     {QStringLiteral("synopsis"), infos.synopsis ? sansVeuve(*infos.synopsis) : QString()}}},
        {QStringLiteral("saison"), ouRien(saison)},
        {QStringLiteral("finDeSerie"), suivants_->finDeSerie()},
        {QStringLiteral("ouvert"), parcours.ouvert},
        {QStringLiteral("onglet"), static_cast<int>(parcours.onglet)},
        {QStringLiteral("zone"), static_cast<int>(parcours.zone)},
        {QStringLiteral("carte"), parcours.carte},
        {QStringLiteral("viseeOnglets"), parcours.viseeOnglets},
        {QStringLiteral("visible"), parcours.visible},
        {QStringLiteral("enBas"), enBas},
        {QStringLiteral("puce"), parcours.avecPuce() && saison.has_value()},
    };
}

double PlayerPageState::viseeDesSuivants(double defilement, double largeurVue, double maxDefilement) const
{
    const ParcoursSuivants &parcours = suivants_->_parcoursSuivants;
    if (!parcours.visible || parcours.zone != ZoneSuivants::cartes)
        return -1;
    const GeometrieRive g = geometrie();
    const CotesSuivants c = CotesSuivants::de(g.lecteur);
    const double bas = _suivantsPrennentLeBas(g) ? g.bas : g.basDesSuivants();
    const double w = c.largeurDeCarte(std::max(0.0, height() - g.haut - bas), 1.0);
    const auto cible = cibleDeLaVisee(c.etendue(w), parcours.carte, std::max(0.0, g.gaucheHaut - 5), c.ecart,
                                      g.droiteHaut, defilement, largeurVue, maxDefilement);
    return cible.value_or(-1);
}

} // namespace quelso
