#pragma once
// The player page's side of the up-next panel: which episodes it lists, how
// each card is filled (title, code, thumbnails, watched and progress marks),
// what the info tab says, the season menu, the TMDB season asked once per
// page for better titles and stills, what a card press or a remote gesture
// does, and how opening and closing hold and resume the next-episode countdown.
//
// Plain C++ on the interface thread; the page hands it what it needs through
// `PorteDesSuivants`. The two background answers (watched state from the
// gesture worker, the TMDB season) check on arrival that the page is still
// mounted and the series unchanged.
#include "data/demandes/demandes_lecteur.h"
#include "features/player/contexte_episode.h"
#include "features/player/panneau_suivants.h"
#include "player/enchainement.h"

#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace quelso {

// What the panel needs from the page. What a page leaves as it stands answers
// its default or does nothing.
class PorteDesSuivants
{
public:
    virtual ~PorteDesSuivants() = default;
    virtual bool montee() const = 0;
    virtual bool francais() const { return true; }
    // The episode context and the player data of the load in play (null when none).
    virtual const ContexteDEpisode *contexte() const = 0;
    virtual const DonneesDuLecteur *donnees() const { return nullptr; }
    // The play load's title (the series name).
    virtual QString titreDeLaCharge() const { return {}; }
    // The engine's position and duration in seconds.
    virtual double position() const { return 0; }
    virtual double duree() const { return 0; }
    virtual std::optional<qint64> profil() const { return std::nullopt; }
    // The watched state of episodes, from the gesture worker ("lecteur.suivants").
    virtual QFuture<std::optional<EtatDesEpisodesDuLecteur>> etatDesEpisodes(DemandeEtatDesEpisodesDuLecteur demande);
    // One TMDB season (empty when it cannot be had).
    virtual QCoro::Task<QMap<qint64, TmdbEpisode>> saisonTmdb(qint64 tmdbId, qint64 saison);
    // The next-episode machine's state, and feeding it the engine's progress.
    virtual const EtatDeSuite *etatDeLaSuite() const { return nullptr; }
    virtual void avancerLaSuite() {}
    virtual void reconstruire() {}
    // The deck: closed, its command line shown, the focus put on the Episodes word.
    virtual void fermerLePupitre() {}
    virtual void montrerLaLigne() {}
    virtual void focusSurLesEpisodes() {}
    // The focus moved down to the command line: the Episodes word, else the line's first command.
    virtual void focusVersLaLigne() { focusSurLesEpisodes(); }
    // The chrome revealed and its hide timer restarted; the timer alone restarted.
    virtual void revelerLHabillage() {}
    virtual void rearmerLeMasquage() {}
    virtual void jouerVoisin(const EpisodeEtSerie &) {}
    // The season menu at the chip: entries as the pop-up menus take them; the chosen value.
    virtual QCoro::Task<std::optional<QVariant>> menuDesSaisons(QVariantList entrees);
};

class SuivantsDeLaPage
{
public:
    // `porte` outlives the panel.
    explicit SuivantsDeLaPage(PorteDesSuivants &porte);
    ~SuivantsDeLaPage();
    SuivantsDeLaPage(const SuivantsDeLaPage &) = delete;
    SuivantsDeLaPage &operator=(const SuivantsDeLaPage &) = delete;

    void _ouvrirLesSuivants(bool parTouche);
    void _fermerLesSuivants(bool revenirSurLeMot = false);
    std::vector<Episode> _episodesDesSuivants() const;
    std::vector<qint64> _saisonsDeLaSerie() const;
    void _demanderLaSaisonTmdb(qint64 saison);
    QMap<qint64, TmdbEpisode> _tmdbAligne(qint64 saison) const;
    std::optional<QString> _visuelDeLaSerie() const;
    std::vector<CarteSuivant> _cartesDesSuivants() const;
    InfosSuivants _infosDesSuivants() const;
    void _lireDepuisLesSuivants(int n);
    QCoro::Task<void> _choisirLaSaison();
    void _jouerGesteDesSuivants(GestePupitre geste);
    void surOnglet(OngletSuivants onglet);
    void surCarte(int n);
    void surSaison();
    // The fade-out came back to zero.
    void surEfface();

    // The chip's label: "Saison 2", "Hors-série"…; none without a season.
    std::optional<QString> libelleDeSaison() const;
    // The end-of-series tile follows the cards.
    bool finDeSerie() const;

    ParcoursSuivants _parcoursSuivants;
    bool _suivantsMontes = false;
    std::optional<qint64> _saisonChoisie;
    QSet<QString> _episodesVus;
    QHash<QString, double> _progressions;
    QMap<qint64, QMap<qint64, TmdbEpisode>> _saisonsTmdb;
    QSet<QString> _saisonsDemandees;

private:
    bool montee() const;
    bool francais() const;
    const ContexteDEpisode *contexte() const;
    std::optional<SeriesItem> serie() const;
    std::optional<Episode> enCours() const;
    std::optional<qint64> tmdbDeLaSerie() const;
    void reconstruire();
    bool decompte() const;
    // Closing's steps once the focus model is closed.
    void apresLaFermeture(bool revenirSurLeMot);

    PorteDesSuivants &p_;
    std::shared_ptr<int> vivant_ = std::make_shared<int>(0);
};

} // namespace quelso
