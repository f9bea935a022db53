#pragma once
// What the viewer chooses in the player: the audio and subtitle tracks (and
// the tracks remembered per film or series), the subtitle appearance and
// offset, the speed, the sleep timer, the statistics switch and the film's
// versions; and what every deck gesture does on the page: opening, folding
// and choosing in panels, commands and neighbour-episode words.
//
// Plain C++ on the interface thread, owned by the player page, which hands it
// the engine, the deck and the rest of the screen through `PorteDesChoix`.
#include "data/models.h"
#include "features/player/contexte_episode.h"
#include "features/player/etat_du_decalage.h"
#include "features/player/pupitre_lecteur.h"
#include "player/moteur_lecteur.h"
#include "player/play_load_lecteur.h"
#include "player/qualite_flux.h"
#include "player/reglages_soustitres.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quelso {

class CommandesDuLecteur;
class ContexteDEpisode;
class PlayerService;
class TorvDb;
struct DonneesDuLecteur;

// What the choices need from the page.
class PorteDesChoix
{
public:
    virtual ~PorteDesChoix() = default;
    virtual CommandesDuLecteur &commandes() = 0;
    virtual TorvDb *db() const = 0;
    virtual bool montee() const = 0;
    // The service and its engine while this page owns them; null otherwise.
    virtual PlayerService *service() const = 0;
    virtual MoteurLecteur *moteur() const = 0;
    virtual PlayLoad charge() const = 0;
    virtual const DonneesDuLecteur *donnees() const = 0;
    virtual const ContexteDEpisode *contexte() const = 0;
    virtual bool salon() const = 0;
    virtual void reconstruire() = 0;
    virtual void flash(const QString &icone, const QString &texte, int dureeMs) = 0;
    // The words of the deck as they stand.
    virtual std::vector<PastillePupitre> pastilles() const = 0;
    // Refreshes the traversal with the words (count, start word, kinds...).
    virtual void recadrerLesMots(const std::vector<PastillePupitre> &mots) = 0;
    virtual std::optional<PlayLoad> playVod(const VodItem &version) = 0;
    // Opens another file of the same media, keeping the page.
    virtual void changerDeFichier(const PlayLoad &charge) = 0;
    virtual void jouerVoisin(const EpisodeEtSerie &paire) = 0;
    virtual int minuteur() const = 0;
    virtual void poserMinuteur(int minutes) = 0;
    // The time left on the sleep timer moved (once a second while it runs).
    virtual void minuteurChange() = 0;
    virtual void retenirALaFin() = 0;
    virtual void activerInvite(Invite invite) = 0;
    virtual void ecarterInvite(Invite invite) = 0;
    // The up-next panel: opens it, or closes it (back on its word when asked).
    virtual void ouvrirSuivants(bool revenirSurLeMot) = 0;
    virtual void fermerSuivants(bool revenirSurLeMot) = 0;
    // Opens the subtitle appearance panel; completes when it closes.
    virtual QCoro::Task<void> ouvrirApparence(ReglagesSousTitres depart, bool pisteImage, bool salon,
                                              std::function<void(ReglagesSousTitres)> surChangement) = 0;
    // Hands the settings to the subtitle renderer (which then lifts its lines).
    virtual void poserReglagesAuRendu(const ReglagesSousTitres &reglages) = 0;
    // Gives the keyboard focus back to the page.
    virtual void rendreLeFocus() = 0;
};

class ChoixDeLaPage
{
public:
    static constexpr int kDecalageMaxMs = 2000;
    static constexpr int kPasDecalageMs = 50;

    // `porte` outlives the choices.
    explicit ChoixDeLaPage(PorteDesChoix &porte);
    ~ChoixDeLaPage();
    ChoixDeLaPage(const ChoixDeLaPage &) = delete;
    ChoixDeLaPage &operator=(const ChoixDeLaPage &) = delete;

    // ---- Keys of the key-value table
    // "tv:" + series group key for an episode, "movie:" + group key otherwise;
    // none for live media or without a group key.
    static std::optional<QString> _cleDePistes(const PlayLoad &charge);
    // "subdelay." + item type + "." + item key; none for live or without an item key.
    static std::optional<QString> _cleDecalage(const PlayLoad &charge);

    // ---- Tracks, subtitle settings and offset
    void _appliquerPistesMemorisees();
    void _chargerReglagesSousTitres();
    std::vector<ColonnePanneau> _colonnesPistes();
    void _surSousTitreRefuse(const PisteMoteur &piste);
    std::optional<QString> _langueDuSousTitre() const;
    void _ouvrirApparenceSousTitres();
    void _poserReglageSt(const ReglagesSousTitres &nouveaux);
    // Runs a dialog opener while the chrome stays; a failing opener is logged once.
    QCoro::Task<void> _ouvrirPanneau(std::function<QCoro::Task<void>()> ouvreur);
    void _apresUnChoix(const std::function<void()> &action);
    const ReglagesSousTitres &reglagesSt() const { return _reglagesSt; }
    bool fenetreOuverte() const { return _fenetreOuverte; }

    // ---- Speed and sleep timer
    ColonnePanneau _colonneVitesse();
    QString _motDeVitesse() const;
    // The rates offered, slowest first.
    static const std::vector<double> &vitesses();
    static QString texteDeVitesse(double vitesse, bool francais);
    double vitesse() const { return vitesse_; }
    ColonnePanneau _colonneMinuteur();
    static QString libelleDuMinuteur(int minutes, bool francais);
    void _setSleep(int minutes);
    void _onSleepExpired();
    bool minuteurActif() const { return minuteurSommeil_.isActive(); }
    // What the edge shows of a set sleep timer: the time left ("24 min",
    // "45 s"), or the end of the episode; none when it is off.
    std::optional<QString> resteDuMinuteur() const;

    // ---- Offset band
    void _ouvrirDecalage();
    void _fermerDecalage();
    void _poserDecalage(int ms);
    void _remettreDecalageAZero();
    bool decalageOuvert() const { return _decalageOuvert; }
    int decalageMs() const { return _decalageMs; }
    // The band's values; closed when it is.
    EtatDuDecalage etatDecalage() const;
    // The band's setter: seconds rounded to whole milliseconds within ±2 s.
    void poserDecalageEnSecondes(double secondes);

    // ---- Quality and versions
    QualiteDuFlux _qualiteDuFlux() const;
    std::vector<VodItem> _versionsDuFilm();
    std::vector<LignePanneau> _lignesDeVersion();
    void _basculerVersion(const VodItem &version);
    static double _bornerSurLaVersion(double position, const VodItem &version);

    // The side-panel columns of a word of that kind (none for the others).
    std::vector<ColonnePanneau> colonnesDu(MotDeLaLigne sorte);

    // ---- Deck gestures
    void _jouerGeste(GestePupitre geste);
    void _agirSurLeMot(int n);
    void _activerCommande(int n);
    void _choisirDansLePanneau();
    void _deplierPanneau(int n);
    void _deplierLesColonnes(int n, const PastillePupitre &mot);
    static std::map<int, int> _departsDuPanneau(const PastillePupitre &mot);
    void _replierPanneau();
    void _fermerPupitre();
    bool _revenirSurLeMot = false;

    // Cancels the sleep timer (page disposal).
    void eliminer();

private:
    bool montee() const;
    TorvDb *db() const { return p_.db(); }
    bool fr() const;
    void reconstruire();
    void flash(const QString &icone, const QString &texte, int dureeMs = 1800);
    void appliquerDecalage();
    QCoro::Task<void> eteindreLesSousTitres(QPointer<MoteurLecteur> moteur,
                                            std::shared_ptr<const PlayLoadLecteur> charge);

    PorteDesChoix &p_;
    ReglagesSousTitres _reglagesSt;
    int _decalageMs = 0;
    bool _decalageOuvert = false;
    bool _decalageVientDOuvrir = true;
    bool _decalageRemisAZero = false;
    bool _fenetreOuverte = false;
    double vitesse_ = 1;
    QTimer minuteurSommeil_;
    QTimer ticDuMinuteur_;
    std::vector<VodItem> _versionsEnCache;
    std::optional<QString> _cleDesVersions;
    std::shared_ptr<bool> vivant_ = std::make_shared<bool>(true);
};

// "+0,05" / "−1,50" / "0,00": two decimals in the locale's form ("fr" or
// another), U+2212 for negative values.
QString decalageEcrit(int ms, const QString &locale);
// The seconds a grip position x in a width w stands for: 81 positions from −2 s to +2 s.
double valeurEn(double x, double largeur);
// `_fmtDur`: "05:03" below one hour, "1:05:03" from one hour on.
QString _fmtDur(double secondes);

} // namespace quelso
