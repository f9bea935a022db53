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
#include "features/lecteur/contexte_episode.h"
#include "features/lecteur/suivants.h"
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

// What the panel needs from the page. An empty query answers its default, an
// empty action does nothing.
struct PorteDesSuivants
{
    std::function<bool()> montee;
    std::function<bool()> francais;
    // The episode context and the player data of the load in play (null when none).
    std::function<const ContexteDEpisode *()> contexte;
    std::function<const DonneesDuLecteur *()> donnees;
    // The play load's title (the series name).
    std::function<QString()> titreDeLaCharge;
    // The engine's position and duration in seconds.
    std::function<double()> position;
    std::function<double()> duree;
    std::function<std::optional<qint64>()> profil;
    // The watched state of episodes, from the gesture worker ("lecteur.suivants").
    std::function<QFuture<std::optional<EtatDesEpisodesDuLecteur>>(DemandeEtatDesEpisodesDuLecteur)> etatDesEpisodes;
    // One TMDB season (empty when it cannot be had).
    std::function<QCoro::Task<QMap<qint64, TmdbEpisode>>(qint64 tmdbId, qint64 saison)> saisonTmdb;
    // The next-episode machine's state, and feeding it the engine's progress.
    std::function<const EtatDeSuite *()> etatDeLaSuite;
    std::function<void()> avancerLaSuite;
    std::function<void()> reconstruire;
    // The deck: closed, its command line shown, the focus put on the Episodes word.
    std::function<void()> fermerLePupitre;
    std::function<void()> montrerLaLigne;
    std::function<void()> focusSurLesEpisodes;
    // The focus moved down to the command line: the Episodes word, else the line's first command.
    std::function<void()> focusVersLaLigne;
    // The chrome revealed and its hide timer restarted; the timer alone restarted.
    std::function<void()> revelerLHabillage;
    std::function<void()> rearmerLeMasquage;
    std::function<void(const EpisodeEtSerie &)> jouerVoisin;
    // The season menu at the chip: entries as the pop-up menus take them; the chosen value.
    std::function<QCoro::Task<std::optional<QVariant>>(QVariantList entrees)> menuDesSaisons;
};

class SuivantsDeLaPage
{
public:
    explicit SuivantsDeLaPage(PorteDesSuivants porte);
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

    PorteDesSuivants p_;
    std::shared_ptr<int> vivant_ = std::make_shared<int>(0);
};

} // namespace quelso
