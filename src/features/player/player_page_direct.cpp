// The player page's live TV (zapping, the channel panel, the programme on
// air) and its deck words and commands.
#include "features/player/player_page.h"

#include "features/player/cotes_lecteur.h"
#include "l10n/localisation.h"
#include "player/player_service.h"

#include <QLocale>

namespace quelso {

// Zapping works on the page through this door: questions and orders are passed to the page, its
// services or its commands object, which keeps the page's private members out of the zapping code.
// It keeps a bare reference to the page, so it must not be used once the page is gone.
class PlayerPageState::PorteDuZappingDeLaPage final : public PorteDuZapping
{
public:
    explicit PorteDuZappingDeLaPage(PlayerPageState &page) : page_(page) {}

    bool montee() const override { return page_.montee(); }
    PlayLoad courante() const override { return page_.courante(); }
    const DonneesDuLecteur *donnees() const override { return page_.donneesCourantes(); }
    QFuture<std::optional<Zapping>> demanderZapping(DemandeZapping d) override
    {
        // With no services the answer is a future that has already finished with an empty
        // optional, so a caller waiting on it goes on at once and sees "no zapping" instead of
        // waiting for ever.
        return page_.services_ ? page_.services_->demanderZapping(std::move(d))
                               : QtFuture::makeReadyFuture(std::optional<Zapping>());
    }
    std::optional<PlayLoad> playChannel(const Channel &c) override
    {
        return page_.services_ ? page_.services_->playChannel(c) : std::nullopt;
    }
    void countLiveWatch(const QString &cle) override
    {
        if (page_.services_)
            page_.services_->countLiveWatch(cle);
    }
    // Everything but the lists and the count: what the next episode's switch
    // does (seek and scrub dropped, error view gone, failure journal closed,
    // the duration written again), then the open and the player data.
    void ouvrir(const PlayLoad &charge) override
    {
        // Does nothing on a page that is no longer mounted or has no player service, so a late
        // answer from a channel request cannot start playback there.
        if (page_.montee() && page_.service_)
            page_.ouvrirLaSuite(charge);
    }
    void flash(const QString &icone, const QString &texte) override { page_.flashMessage(icone, texte); }
    void effacerLOsd() override { page_.commandes_->effacerLOsd(); }
    void reconstruire() override { page_.apresReconstruction(); }
    void pokeOverlay() override { page_.commandes_->_pokeOverlay(); }

private:
    PlayerPageState &page_;
};

std::unique_ptr<PorteDuZapping> PlayerPageState::porteDuZapping()
{
    return std::make_unique<PorteDuZappingDeLaPage>(*this);
}

void PlayerPageState::basculerPanneauDesChaines()
{
    // The flag is read before the toggle: closed here means the panel is about to open, and only
    // then is the deck told to close. Testing after the toggle would reverse the two cases.
    if (!zapping_->_channelPanelOpen)
        choix_->_fermerPupitre();
    zapping_->_toggleChannelPanel();
}

void PlayerPageState::ouvrirChaineDuPanneau(int index)
{
    const std::vector<Channel> &liste = zapping_->_channelPanelChannels;
    // The index comes from the view and is checked against the current list: with 3 channels, 0 to
    // 2 open one, while -1 or 3 is ignored.
    if (!montee() || index < 0 || index >= static_cast<int>(liste.size()))
        return;
    // A copy, not a reference into the list, so the channel stays valid even if opening it
    // replaces the panel's channels.
    const Channel chaine = liste[std::size_t(index)];
    zapping_->_openChannel(chaine);
}

std::optional<ProgrammeDirect> PlayerPageState::_programmeDuDirect() const
{
    return programme_->_programmeDuDirect(courante(), donneesCourantes(), QDateTime::currentDateTime());
}

void PlayerPageState::completerLaRive(HabillageDeLaRive &h) const
{
    const PlayLoad charge = courante();
    // Three separate cases: a live channel with a known programme gets its progress, a live
    // channel without one gets its neighbours, and anything else gets the chapter under the scrub
    // target while there is one. Fields of the other cases keep what the caller put in h.
    if (charge.isLive) {
        const QDateTime maintenant = QDateTime::currentDateTime();
        if (const std::optional<ProgrammeDirect> p = _programmeDuDirect()) {
            h.etat = QStringLiteral("directProgramme");
            h.progression = p->avancement(maintenant);
        } else {
            for (const ChaineVoisine &v : _voisines(zapping_->_siblingChannels(), charge))
                h.voisines << v;
        }
    } else if (const std::optional<double> x = commandes_->_cibleDuDefilement) {
        if (service_)
            if (const std::optional<QString> c = _chapitreVise(service_->chapitres(), *x))
                h.chapitre = *c;
    }
    // Set in every case, because the place of the up-next panel depends on the geometry alone and
    // not on what is playing.
    h.suivantsEnBas = _suivantsPrennentLeBas(geometrie());
}

// ---- Deck words and commands

std::vector<PastillePupitre> PlayerPageState::_pastilles() const
{
    EntreesDesMots e;
    e.francais = L10n::instance()->francais();
    e.charge = courante();
    e.canZap = zapping_->_canZap();
    // Only the address is stored. That holds because e is a local used up within this call, while
    // the context belongs to the page.
    e.contexte = &contexte_;
    e.definition = choix_->_qualiteDuFlux().motDeDefinition();
    e.versions = static_cast<int>(choix_->_versionsDuFilm().size());
    e.vitesse = choix_->_motDeVitesse();
    for (double r : ChoixDeLaPage::vitesses())
        e.vitesses << ChoixDeLaPage::texteDeVitesse(r, e.francais);
    // The namespace must be spelled out: inside the class the bare name finds this member
    // function, which takes no argument, and hides the free one.
    std::vector<PastillePupitre> mots = quelso::_pastilles(e);
    // Each word that unfolds a side panel carries its columns.
    for (PastillePupitre &m : mots)
        m.colonnes = choix_->colonnesDu(m.sorte);
    return mots;
}

std::vector<CommandeDuPupitre> PlayerPageState::_commandes() const
{
    const CotesLecteur cotes = CotesLecteur::de(this);
    return quelso::_commandes(L10n::instance()->francais(), courante(), zapping_->_canZap(), cotes.salon, enLecture(),
                              commandes_->_seekStep(), CotesLigne::de(cotes).iconeLecture);
}

QList<MotDuPupitre> PlayerPageState::pastilles()
{
    // The list is rebuilt only when pastillesSales_ has been raised since the last call; otherwise
    // the cached words, with their actions, are returned as they are.
    if (!pastillesSales_)
        return pastillesCache_;
    pastillesSales_ = false;
    // The lines' actions live three builds: a binding still reading the
    // previous list is re-evaluated before its actions go.
    actionsDesMots_.push_back(std::make_unique<QObject>());
    // A fourth owner pushes out the oldest: after build 5, those of builds 3, 4 and 5 remain.
    // release() hands the object over to deleteLater(), which waits for the event loop, so an
    // action that is itself causing this rebuild is not destroyed while it runs.
    while (actionsDesMots_.size() > 3) {
        actionsDesMots_.front().release()->deleteLater();
        actionsDesMots_.pop_front();
    }
    pastillesCache_ = montee() ? motsDuPupitre(_pastilles(), actionsDesMots_.back().get()) : QList<MotDuPupitre>();
    return pastillesCache_;
}

QList<MotDuPupitre> PlayerPageState::motsPlanifies() const
{
    // No owner is passed for the actions, unlike in pastilles(), and neither the cache nor the
    // list of owners is touched, so this may be called at any time without ageing the words on
    // screen.
    return motsDuPupitre(motsDuPlan(_pastilles(), _motsAVenir(L10n::instance()->francais(), courante())));
}

QList<CommandeDuPupitre> PlayerPageState::commandesDuPupitre() const
{
    const std::vector<CommandeDuPupitre> c = _commandes();
    return QList<CommandeDuPupitre>(c.begin(), c.end());
}

int PlayerPageState::commandesReservees() const
{
    return _commandesDuPlan(courante(), zapping_->_canZap(), CotesLecteur::de(this).salon);
}

void PlayerPageState::recadrerLePupitre()
{
    ParcoursPupitre &parcours = commandes_->_pupitre;
    // To be run when the words, the commands or the prompt change, since the focus holds plain
    // indices into both lists. A prompt counts for the commands only while no error is shown.
    _recadrerLesMots(parcours, _pastilles());
    _recadrerLesCommandes(parcours, courante(), zapping_->_canZap(), static_cast<int>(_commandes().size()),
                          !pannes_.erreur() && inviteALEcran() != Invite::aucune);
}

void PlayerPageState::activerCommande(int numero)
{
    if (montee())
        choix_->_activerCommande(numero);
}

void PlayerPageState::toucherUnMot(int index)
{
    const std::vector<PastillePupitre> mots = _pastilles();
    // The words are built afresh here, so the index is checked against the present list and not
    // the one the finger saw.
    if (!montee() || index < 0 || index >= static_cast<int>(mots.size()))
        return;
    // A word marked voisin acts at once and unfolds no panel, so it never reaches the folding test
    // below.
    if (mots[std::size_t(index)].voisin) {
        choix_->_agirSurLeMot(index);
        return;
    }
    // A tap on the word whose panel is open folds it.
    ParcoursPupitre &parcours = commandes_->_pupitre;
    // The mot test matters: a tap on another word while a panel is open must go on to unfold that
    // word's panel. Folding by tap takes the focus out of the deck altogether, then rebuilds and
    // restarts the hiding delay.
    if (parcours.lieu == LieuFocus::panneau && parcours.mot == index) {
        parcours.fermer();
        apresReconstruction();
        commandes_->_armerMasquage();
        return;
    }
    // Opened by a tap: Back from the panel closes the deck.
    choix_->_revenirSurLeMot = false;
    choix_->_deplierPanneau(index);
}

} // namespace quelso
