// The player page's live TV (zapping, the channel panel, the programme on
// air) and its deck words and commands.
#include "features/lecteur/player_page.h"

#include "features/lecteur/cotes_lecteur.h"
#include "l10n/localisation.h"
#include "player/player_service.h"

#include <QLocale>

namespace quelso {

// Wires the zapping to this page through closures. Each one captures the page and reads its state
// when called, not when wired, so the answers follow the load in play; the closures must not be
// called once the page is destroyed.
PorteDuZapping PlayerPageState::porteDuZapping()
{
    PorteDuZapping p;
    p.montee = [this] { return montee(); };
    p.courante = [this] { return courante(); };
    p.donnees = [this] { return donneesCourantes(); };
    p.demanderZapping = [this](DemandeZapping d) {
        // Without a service the caller still gets a finished future, holding no answer, so it can
        // chain on it in the same way.
        return services_.demanderZapping ? services_.demanderZapping(std::move(d))
                                         : QtFuture::makeReadyFuture(std::optional<Zapping>());
    };
    p.playChannel = [this](const Channel &c) {
        return services_.playChannel ? services_.playChannel(c) : std::nullopt;
    };
    p.countLiveWatch = [this](const QString &cle) {
        if (services_.countLiveWatch)
            services_.countLiveWatch(cle);
    };
    // Everything but the lists and the count: what the next episode's switch
    // does (seek and scrub dropped, error view gone, failure journal closed,
    // the duration written again), then the open and the player data.
    p.ouvrir = [this](const PlayLoad &charge) {
        // A load arriving after the page left the screen, or with no playback service, is dropped
        // here.
        if (montee() && services_.service)
            ouvrirLaSuite(charge);
    };
    p.flash = [this](const QString &icone, const QString &texte) { flashMessage(icone, texte); };
    p.effacerLOsd = [this] { commandes_->effacerLOsd(); };
    p.reconstruire = [this] { apresReconstruction(); };
    p.pokeOverlay = [this] { commandes_->_pokeOverlay(); };
    return p;
}

QVariantList PlayerPageState::chainesDuPanneau() const
{
    return lignesDuPanneau(zapping_->_channelPanelChannels);
}

void PlayerPageState::ouvrirChaineDuPanneau(int index)
{
    const std::vector<Channel> &liste = zapping_->_channelPanelChannels;
    // The index is checked against the panel list as it stands now, which may differ from the one
    // drawn when the row was pressed.
    if (!montee() || index < 0 || index >= static_cast<int>(liste.size()))
        return;
    // Copied, so the channel stays valid even if opening it changes the list the reference points
    // into.
    const Channel chaine = liste[std::size_t(index)];
    zapping_->_openChannel(chaine);
}

std::optional<ProgrammeDirect> PlayerPageState::_programmeDuDirect() const
{
    return programme_->_programmeDuDirect(courante(), donneesCourantes(), QDateTime::currentDateTime());
}

// Adds to the map only the keys that fit the moment: state and progress for a live load with a
// known programme, neighbour channels for one without, the aimed chapter for a recorded load being
// scrubbed. Readers must therefore accept that any of these keys is absent; only the last
// insertion happens in every case.
void PlayerPageState::completerLaRive(QVariantMap &m) const
{
    const PlayLoad charge = courante();
    if (charge.isLive) {
        const QDateTime maintenant = QDateTime::currentDateTime();
        if (const std::optional<ProgrammeDirect> p = _programmeDuDirect()) {
            m.insert(QStringLiteral("etat"), QStringLiteral("directProgramme"));
            m.insert(QStringLiteral("progression"), p->avancement(maintenant));
        } else {
            QVariantList voisines;
            for (const ChaineVoisine &v : _voisines(zapping_->_siblingChannels(), charge))
                voisines << QVariantMap{{QStringLiteral("libelle"), v.libelle},
                                        {QStringLiteral("courante"), v.courante}};
            m.insert(QStringLiteral("voisines"), voisines);
        }
    } else if (const std::optional<double> x = commandes_->_cibleDuDefilement) {
        // No service, or no chapter at the aimed position, leaves the key out rather than
        // inserting an empty name.
        if (services_.service)
            if (const std::optional<QString> c = _chapitreVise(services_.service->chapitres(), *x))
                m.insert(QStringLiteral("chapitre"), *c);
    }
    m.insert(QStringLiteral("suivantsEnBas"), _suivantsPrennentLeBas(geometrie()));
}

// ---- Deck words and commands

std::vector<PastillePupitre> PlayerPageState::_pastilles() const
{
    // Gathers in one value everything the words depend on. A hook that is not set answers a
    // neutral default: no definition, zero versions, and normal speed.
    EntreesDesMots e;
    e.francais = L10n::instance()->francais();
    e.charge = courante();
    e.canZap = zapping_->_canZap();
    // A pointer to the page's own member, not a copy, so the entries are to be used up within this
    // call.
    e.contexte = &contexte_;
    e.definition = crochets_.qualiteDuFlux ? crochets_.qualiteDuFlux() : std::nullopt;
    e.versions = crochets_.versionsDuFilm ? crochets_.versionsDuFilm() : 0;
    e.vitesse = crochets_.motDeVitesse ? crochets_.motDeVitesse() : QStringLiteral("1×");
    const QLocale locale = e.francais ? QLocale(QLocale::French) : QLocale(QLocale::English);
    // Three significant digits without trailing zeros: 1.0 reads "1×", and 1.25 reads "1.25×" in
    // English and "1,25×" in French.
    for (double r : {0.5, 0.75, 1.0, 1.25, 1.5, 2.0})
        e.vitesses << locale.toString(r, 'g', 3) + QStringLiteral("×");
    // The qualification is needed: inside the class the plain name finds this method, which takes
    // no argument, and hides the free function.
    return quelso::_pastilles(e);
}

std::vector<CommandeDuPupitre> PlayerPageState::_commandes() const
{
    const CotesLecteur cotes = CotesLecteur::de(this);
    // Same reason for the qualified name as in _pastilles(). The playing state and the seek step
    // are read at each call, so the commands are built afresh rather than kept.
    return quelso::_commandes(L10n::instance()->francais(), courante(), zapping_->_canZap(), cotes.salon, enLecture(),
                              commandes_->_seekStep(), CotesLigne::de(cotes).iconeLecture);
}

QVariantList PlayerPageState::pastilles() const
{
    QVariantList l;
    for (const PastillePupitre &m : _pastilles())
        l << pastilleEnQml(m);
    return l;
}

QVariantList PlayerPageState::motsPlanifies() const
{
    QVariantList l;
    for (const PastillePupitre &m : motsDuPlan(_pastilles(), _motsAVenir(L10n::instance()->francais(), courante())))
        l << pastilleEnQml(m);
    return l;
}

QVariantList PlayerPageState::commandesDuPupitre() const
{
    QVariantList l;
    for (const CommandeDuPupitre &c : _commandes())
        l << commandeEnQml(c);
    return l;
}

int PlayerPageState::commandesReservees() const
{
    // Takes only the load, the zapping and the layout, not the playing state or the seek step, so
    // the reserved count doesn't depend on play or pause.
    return _commandesDuPlan(courante(), zapping_->_canZap(), CotesLecteur::de(this).salon);
}

void PlayerPageState::recadrerLePupitre()
{
    // Works on the deck's own focus model by reference. Words and commands are both computed again
    // here, so the model is fitted to what the deck holds now and not to an earlier build.
    ParcoursPupitre &parcours = commandes_->_pupitre;
    _recadrerLesMots(parcours, _pastilles());
    _recadrerLesCommandes(parcours, courante(), zapping_->_canZap(), static_cast<int>(_commandes().size()),
                          !pannes_.erreur() && inviteALEcran() != Invite::aucune);
}

void PlayerPageState::activerCommande(int numero)
{
    if (!montee())
        return;
    // Once set, the hook takes every command number and the built-in handling below no longer
    // runs.
    if (crochets_.activerCommande) {
        crochets_.activerCommande(numero);
        return;
    }
    // Until the deck's gestures run the commands: play or pause, then the
    // channel steps of a zappable live channel or the seek steps.
    if (numero == 0) {
        basculerLecture();
    } else if (numero == 1 || numero == 2) {
        // Command 1 goes back and 2 goes forward: on a recorded load with a step of 10, they jump
        // by -10 and +10. On a live load the same sign picks the previous or next channel. Other
        // numbers do nothing.
        const int sens = numero == 1 ? -1 : 1;
        if (courante().isLive)
            zapping_->_zap(sens);
        else
            sauter(sens * commandes_->_seekStep());
    }
}

void PlayerPageState::toucherUnMot(int index)
{
    // Built once, so the index is checked and read on the same list even if the state behind the
    // words moves during the press.
    const std::vector<PastillePupitre> mots = _pastilles();
    if (!montee() || index < 0 || index >= static_cast<int>(mots.size()))
        return;
    ParcoursPupitre &parcours = commandes_->_pupitre;
    // The order of these tests matters: neighbour words go to their own hook, then a second press
    // on an open word closes it, and only then is a panel opened. Without the hook a neighbour
    // word does nothing.
    if (mots[std::size_t(index)].voisin) {
        if (crochets_.agirSurLeMot)
            crochets_.agirSurLeMot(index);
        return;
    }
    // The word whose panel is already open folds it. The rebuild comes after the closing so that
    // it draws the closed state, and the hide timer starts again last.
    if (parcours.lieu == LieuFocus::panneau && parcours.mot == index) {
        parcours.fermer();
        apresReconstruction();
        commandes_->_armerMasquage();
        return;
    }
    // This and the Channels case below serve only while no unfolding hook is set; with one, both
    // words go through the hook like the rest.
    if (mots[std::size_t(index)].sorte == MotDeLaLigne::episodes && !crochets_.deplierPanneau) {
        // The Episodes word opens or closes the up-next panel.
        if (suivantsOuverts())
            fermerLesSuivants();
        else
            ouvrirLesSuivants(false);
        return;
    }
    if (mots[std::size_t(index)].sorte == MotDeLaLigne::chaines && !crochets_.deplierPanneau) {
        // The Channels word opens the channel panel.
        zapping_->_toggleChannelPanel();
        return;
    }
    if (crochets_.deplierPanneau)
        crochets_.deplierPanneau(index);
}

} // namespace quelso
