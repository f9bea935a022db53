#include "features/player/suite_de_la_page.h"

#include "core/masquage_identifiants.h"
#include "player/moteur_lecteur.h"

#include <exception>

namespace quelso {

namespace {

// The card's outline: whether it shows, at the end or not, launching or not,
// counting or not. Only a change of it rebuilds the page.
bool memeContour(const std::optional<CarteDeSuite> &a, const std::optional<CarteDeSuite> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    return a->aLaFin == b->aLaFin && a->enVol == b->enVol && a->secondes.has_value() == b->secondes.has_value();
}

} // namespace

// One next-episode load: the first of its answer and its limit wins.
struct SuiteDeLaPage::Vol
{
    bool fini = false;
};

SuiteDeLaPage::SuiteDeLaPage(PorteDeLaSuite &porte) : p_(porte) {}

SuiteDeLaPage::~SuiteDeLaPage()
{
    reveil_.annuler();
    limite_.annuler();
}

bool SuiteDeLaPage::montee() const { return p_.montee(); }

bool SuiteDeLaPage::proprietaire() const { return p_.proprietaire(); }

EtatDeSuite &SuiteDeLaPage::suite()
{
    // Created by the first feed, with the settings of that moment.
    if (!suite_)
        suite_ = std::make_unique<EtatDeSuite>(p_.reglage());
    return *suite_;
}

const EtatDeSuite &SuiteDeLaPage::etat() const
{
    static const EtatDeSuite repos;
    return suite_ ? *suite_ : repos;
}

TransitionDeSuite SuiteDeLaPage::_nourrirLaSuite(const EntreeDeSuite &entree)
{
    TransitionDeSuite t = enchainer(suite(), entree);
    *suite_ = t.etat;
    if (t.trace)
        p_.journal(u"lecteur: suite " + *t.trace);
    if (!montee()) {
        reveil_.annuler();
        return t;
    }
    if (t.fermerSuivants && p_.suivantsOuverts())
        p_.fermerSuivants();
    _poserLaCarte();
    _armerLeReveil();
    if (t.lancer)
        _executerLancement();
    if (t.montrerFin)
        _showEndControls();
    return t;
}

void SuiteDeLaPage::_avancer()
{
    _nourrirLaSuite(p_.avance());
}

bool SuiteDeLaPage::_erreur(const ErreurDeSuite &erreur) { return _nourrirLaSuite(erreur).erreurPrise; }

void SuiteDeLaPage::_suiteConnue(bool aUneSuite) { _nourrirLaSuite(SuiteConnueDeSuite{aUneSuite}); }

void SuiteDeLaPage::_poserLaCarte()
{
    const std::optional<CarteDeSuite> nouvelle = suite().carte(horlogeDeLaSuite());
    if (nouvelle == carte_)
        return;
    const std::optional<CarteDeSuite> ancienne = std::exchange(carte_, nouvelle);
    if (!ancienne && nouvelle && p_.suivantsOuverts())
        p_.fermerSuivants();
    p_.carteChangee(!memeContour(ancienne, nouvelle));
}

void SuiteDeLaPage::_armerLeReveil()
{
    reveil_.annuler();
    const std::optional<DureeDeSuite> d = suite().reveil(horlogeDeLaSuite());
    if (!d || p_.direct())
        return;
    // Rounded up: waking a hair early would find the same second again.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*d);
    // The engine plays another page's media while this one is beneath it: its
    // positions are not this page's to feed.
    reveil_.armer(static_cast<int>(std::max<qint64>(0, ms.count())), [this] {
        if (montee() && proprietaire())
            _avancer();
    });
}

void SuiteDeLaPage::_showEndControls()
{
    if (montee())
        p_.montrerFin();
}

void SuiteDeLaPage::_executerLancement()
{
    std::optional<EpisodeEtSerie> paire = std::exchange(voisinDemande_, std::nullopt);
    if (!paire)
        paire = p_.suivant();
    if (!paire) {
        _nourrirLaSuite(ChargeEchoueeDeSuite{QStringLiteral("aucun episode a lancer")});
        return;
    }
    episodeALancer_ = paire->first;
    serieALancer_ = paire->second;
    _playNext();
}

void SuiteDeLaPage::_playNext()
{
    if (!episodeALancer_ || !serieALancer_ || chargementEnCours_)
        return;
    // A page beneath a newer one never starts an episode on the shared engine;
    // the machine hears of it, or it would wait in its launch for ever.
    if (!proprietaire()) {
        episodeALancer_.reset();
        serieALancer_.reset();
        _nourrirLaSuite(ChargeEchoueeDeSuite{QStringLiteral("moteur tenu par une autre page")});
        return;
    }
    const std::optional<qint64> profil = p_.profil();
    chargementEnCours_ = true;
    auto vol = std::make_shared<Vol>();
    vol_ = vol;
    const Episode episode = *episodeALancer_;
    limite_.armer(kLimiteDeChargeMs, [this, vol] {
        finirLaCharge(vol, std::nullopt, QStringLiteral("charge sans reponse en 15 s"));
    });
    auto attendre = [](std::weak_ptr<int> vivant, SuiteDeLaPage *suite, std::shared_ptr<Vol> vol,
                       QCoro::Task<IssueDeLecture> tache, qint64 episodeId) -> QCoro::Task<void> {
        std::optional<PlayLoad> charge;
        QString motif;
        try {
            IssueDeLecture issue = co_await std::move(tache);
            charge = std::move(issue.charge);
            if (!charge)
                motif = issue.introuvable ? u"episode introuvable (" + QString::number(episodeId) + u')'
                                          : QStringLiteral("charge perdue par l isolat de geste");
        } catch (const std::exception &e) {
            motif = motifDErreur(QString::fromUtf8(e.what()));
        } catch (...) {
            motif = motifDErreur(QString());
        }
        if (vivant.expired())
            co_return;
        suite->finirLaCharge(vol, std::move(charge), std::move(motif));
    };
    std::optional<QCoro::Task<IssueDeLecture>> tache;
    try {
        tache.emplace(p_.charger(*serieALancer_, episode, profil));
    } catch (const std::exception &e) {
        finirLaCharge(vol, std::nullopt, motifDErreur(QString::fromUtf8(e.what())));
        return;
    }
    lancerSansAttendre(attendre(vivant_, this, vol, std::move(*tache), episode.id));
}

void SuiteDeLaPage::finirLaCharge(const std::shared_ptr<Vol> &vol, std::optional<PlayLoad> charge, QString motif)
{
    // The limit already gave its reason: a late answer changes nothing.
    if (vol->fini)
        return;
    vol->fini = true;
    if (vol_ == vol) {
        limite_.annuler();
        vol_.reset();
    }
    chargementEnCours_ = false;
    if (!montee())
        return;
    episodeALancer_.reset();
    serieALancer_.reset();
    if (!charge) {
        _nourrirLaSuite(ChargeEchoueeDeSuite{motif.isEmpty() ? QStringLiteral("charge vide") : motif});
        return;
    }
    p_.ouvrirLaSuite(*charge);
    _nourrirLaSuite(NouveauMediaDeSuite{p_.reglage()});
    p_.apresLaSuite();
}

QString SuiteDeLaPage::motifDErreur(const QString &texte)
{
    // A failure text can carry a stream address with its credentials.
    return u"charge en erreur : " + masquerIdentifiants(texte);
}

void SuiteDeLaPage::_playNeighborEpisode(const EpisodeEtSerie &paire)
{
    voisinDemande_ = paire;
    _nourrirLaSuite(FlecheDeSuite{horlogeDeLaSuite()});
    voisinDemande_.reset();
}

void SuiteDeLaPage::_okSurLaCarte() { _nourrirLaSuite(OkDeSuite{horlogeDeLaSuite()}); }

void SuiteDeLaPage::_retourSurLaCarte() { _nourrirLaSuite(RetourDeSuite{}); }

void SuiteDeLaPage::_onCompleted()
{
    if (!montee())
        return;
    if (p_.minuteurFinDEpisode()) {
        // The machine is not told: the viewer asked to stop here.
        p_.journal(QStringLiteral("lecteur: suite retenue (minuteur fin de l episode)"));
        p_.retenirALaFin();
        return;
    }
    _nourrirLaSuite(FinDeSuite{p_.causeDeFin(), horlogeDeLaSuite()});
}

void SuiteDeLaPage::demonter()
{
    reveil_.annuler();
    limite_.annuler();
    if (suite_)
        _nourrirLaSuite(DemontageDeSuite{});
}

} // namespace quelso
