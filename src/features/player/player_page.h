#pragma once
// The state of the player page at "/player": the one owner of everything the
// player screen shows. It attaches the shared playback service, opens the
// page's load, asks the gesture worker for the player data, lifts the curtain
// at the first picture (4 s at the latest), cues the title logo, flashes short
// notices, retries failing streams and falls back to another version, and
// releases the engine when it goes. Only the newest player page (the
// service's owner) reacts to the engine; a page beneath it only watches.
#include "data/demandes/demandes_lecteur.h"
#include "features/player/choix_de_la_page.h"
#include "features/player/commandes_du_lecteur.h"
#include "features/player/pannes_du_flux.h"
#include "features/player/parcours_du_pupitre.h"
#include "features/player/place_des_offres.h"
#include "features/player/regles_de_la_page.h"
#include "features/player/contexte_episode.h"
#include "features/player/debut_de_carte.h"
#include "features/player/suite_de_la_page.h"
#include "features/player/suivants_de_la_page.h"
#include "features/player/intro_de_la_page.h"
#include "features/player/carte_de_suite.h"
#include "features/player/mot_du_pupitre.h"
#include "features/player/contenu_de_la_rive.h"
#include "features/player/mots_du_pupitre.h"
#include "features/player/reperes_barre.h"
#include "features/player/rideau.h"
#include "features/player/rive_de_la_page.h"
#include "features/player/suivi_du_depart.h"
#include "features/player/services_du_lecteur.h"
#include "features/player/vue_de_la_carte_de_suite.h"
#include "features/player/vue_des_suivants.h"
#include "features/player/zapping_de_la_page.h"
#include "player/player_service.h"

#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QQuickWindow>
#include <QQuickItem>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace quelso {

class TorvDb;
class PageProprietaire;
class VieDeLaPageLecteur;

class SoustitresQuelso;

class PlayerPageState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // The page's initial play load (a PlayLoad), given once.
    Q_PROPERTY(QVariant load READ load WRITE setLoad NOTIFY loadChange)
    Q_PROPERTY(quelso::ControleurVideo *controleurVideo READ controleurVideo NOTIFY controleurVideoChange)
    Q_PROPERTY(quelso::PlayerService *service READ service NOTIFY demarre)
    Q_PROPERTY(bool direct READ direct NOTIFY change)
    // The curtain: opaque while `rideauLeve`, in the screen while `rideauMonte`.
    Q_PROPERTY(bool rideauLeve READ rideauLeve NOTIFY change)
    Q_PROPERTY(bool rideauMonte READ rideauMonte NOTIFY change)
    Q_PROPERTY(QString titreRideau READ titreRideau NOTIFY change)
    Q_PROPERTY(QString ligneRideau READ ligneRideau NOTIFY change)
    Q_PROPERTY(QString fondRideau READ fondRideau NOTIFY change)
    // The live channel once the player data named it.
    Q_PROPERTY(quelso::ChaineDuRideau chaineRideau READ chaineRideau NOTIFY change)
    // The title logo (an http/https address or empty) and whether it shows.
    Q_PROPERTY(QString logo READ logo NOTIFY change)
    Q_PROPERTY(bool logoVisible READ logoVisible NOTIFY change)
    Q_PROPERTY(QString messageFlash READ messageFlash NOTIFY change)
    Q_PROPERTY(QString iconeFlash READ iconeFlash NOTIFY change)
    // The masked error text while the error view shows; empty while playing.
    Q_PROPERTY(QString erreur READ erreur NOTIFY change)
    Q_PROPERTY(bool pleinEcran READ pleinEcran NOTIFY change)
    // The timeline edge: its state ("posee" or, for a live load, "directNu"),
    // its texts, the played fraction, and the volume as the command line shows it.
    Q_PROPERTY(QString etatRive READ etatRive NOTIFY change)
    Q_PROPERTY(quelso::ContenuDeLaRive contenuRive READ contenuRive NOTIFY tempsChange)
    Q_PROPERTY(double progressionRive READ progressionRive NOTIFY tempsChange)
    Q_PROPERTY(bool enLecture READ enLecture NOTIFY tempsChange)
    Q_PROPERTY(double niveauSonore READ niveauSonore NOTIFY tempsChange)
    Q_PROPERTY(bool muet READ muet NOTIFY tempsChange)
    // Whether the chrome shows, and with it whether the control deck is open.
    Q_PROPERTY(bool habillageMontre READ habillageMontre WRITE setHabillageMontre NOTIFY change)
    Q_PROPERTY(bool pupitreOuvert READ pupitreOuvert WRITE setPupitreOuvert NOTIFY change)
    // The chrome element exists (it lags `habillageMontre` by the fade-out).
    Q_PROPERTY(bool habillageMonte READ habillageMonte NOTIFY change)
    // The mouse cursor is hidden with the chrome.
    Q_PROPERTY(bool curseurCache READ curseurCache NOTIFY change)
    // The top-right box: a volume level (−1: none), or a seek read-out.
    Q_PROPERTY(double osdVolume READ osdVolume NOTIFY change)
    Q_PROPERTY(bool osdSautVisible READ osdSautVisible NOTIFY change)
    Q_PROPERTY(int osdSautTotal READ osdSautTotal NOTIFY change)
    Q_PROPERTY(int osdSautPas READ osdSautPas NOTIFY change)
    // The scrub target in seconds (−1: no scrub shown) and the preview wait mark.
    Q_PROPERTY(double cibleDuDefilement READ cibleDuDefilement NOTIFY change)
    Q_PROPERTY(bool attenteApercu READ attenteApercu NOTIFY change)
    Q_PROPERTY(bool statsVisibles READ statsVisibles NOTIFY change)
    // The next-episode card.
    Q_PROPERTY(quelso::VueDeLaCarteDeSuite carteDeSuite READ carteDeSuite NOTIFY carteChange)
    // The skip offer at the whole-second position.
    Q_PROPERTY(bool passerIntroVisible READ passerIntroVisible NOTIFY tempsChange)
    // The offers are built: an episode without an error view.
    Q_PROPERTY(bool offresPermises READ offresPermises NOTIFY change)
    // OK and Back reach the offers (the deck focus is outside or on the offer).
    Q_PROPERTY(bool offreFocalisee READ offreFocalisee NOTIFY change)
    // The timeline markers.
    Q_PROPERTY(quelso::ReperesBarre reperes READ reperes NOTIFY tempsChange)
    // Where the deck focus is.
    Q_PROPERTY(quelso::ParcoursDuPupitre parcours READ parcours NOTIFY change)
    // The open panel was opened by a key: its focused line is drawn.
    Q_PROPERTY(bool panneauAuClavier READ panneauAuClavier NOTIFY change)
    // The offset band's values.
    Q_PROPERTY(quelso::EtatDuDecalage decalage READ decalage NOTIFY change)
    // The up-next panel: in the page (until its fade-out ends), open, and a
    // counter that moves at each of its rebuilds.
    Q_PROPERTY(bool suivantsMontes READ suivantsMontes NOTIFY suivantsChange)
    Q_PROPERTY(bool suivantsOuverts READ suivantsOuverts NOTIFY suivantsChange)
    Q_PROPERTY(int revisionDesSuivants READ revisionDesSuivants NOTIFY suivantsChange)
    // Live TV: the typed channel number and the unknown-channel notice; the
    // channel panel (open, built, its rows, the channel playing).
    Q_PROPERTY(QString zapChiffres READ zapChiffres NOTIFY change)
    Q_PROPERTY(bool zapInconnue READ zapInconnue NOTIFY change)
    Q_PROPERTY(bool panneauDesChainesOuvert READ panneauDesChainesOuvert NOTIFY change)
    Q_PROPERTY(bool panneauDesChainesMonte READ panneauDesChainesMonte NOTIFY change)
    // Told only when the panel captures a list: a rebuild must not reset its rows.
    Q_PROPERTY(QList<quelso::ChaineDuPanneau> chainesDuPanneau READ chainesDuPanneau NOTIFY chainesDuPanneauChange)
    Q_PROPERTY(double chaineCourante READ chaineCourante NOTIFY change)
    // The panel's row selected by the keys (−1: none).
    Q_PROPERTY(int selectionDuPanneau READ selectionDuPanneau NOTIFY change)
    // The deck: its words (drawn, with their panels' lines, and planned) and its commands.
    Q_PROPERTY(QList<quelso::MotDuPupitre> pastilles READ pastilles NOTIFY change)
    Q_PROPERTY(QList<quelso::MotDuPupitre> motsPlanifies READ motsPlanifies NOTIFY change)
    Q_PROPERTY(QList<quelso::CommandeDuPupitre> commandesDuPupitre READ commandesDuPupitre NOTIFY change)
    Q_PROPERTY(int commandesReservees READ commandesReservees NOTIFY change)
    // A set sleep timer: the time left, or the end of the episode; empty when off.
    Q_PROPERTY(QString minuteurRestant READ minuteurRestant NOTIFY minuteurChange)

public:
    explicit PlayerPageState(QQuickItem *parent = nullptr);
    ~PlayerPageState() override;

    QVariant load() const;
    void setLoad(const QVariant &load);
    ControleurVideo *controleurVideo() const;
    PlayerService *service() const { return service_; }
    bool direct() const { return courante().isLive; }
    bool rideauLeve() const { return rideauLeve_; }
    bool rideauMonte() const { return rideauMonte_; }
    QString titreRideau() const { return initiale_.title; }
    QString ligneRideau() const;
    QString fondRideau() const { return fondRideau_; }
    ChaineDuRideau chaineRideau() const { return chaineRideau_; }
    QString logo() const { return logo_; }
    // The logo gives way to a subtitle line.
    bool logoVisible() const { return logoVisible_ && !repliqueAffichee_; }
    QString messageFlash() const { return messageFlash_.value_or(QString()); }
    QString iconeFlash() const { return iconeFlash_; }
    QString erreur() const { return pannes_.erreur().value_or(QString()); }
    bool pleinEcran() const { return commandes_->_fullscreen; }
    QString etatRive() const;
    ContenuDeLaRive contenuRive() const;
    double progressionRive() const;
    bool enLecture() const;
    double niveauSonore() const;
    bool muet() const;
    bool habillageMontre() const { return commandes_->_overlayVisible; }
    void setHabillageMontre(bool v);
    bool pupitreOuvert() const { return commandes_->_pupitreOuvert; }
    void setPupitreOuvert(bool v);
    bool habillageMonte() const { return commandes_->_overlayMounted; }
    bool curseurCache() const { return !commandes_->_overlayVisible; }
    double osdVolume() const { return commandes_->_osdVolume.value_or(-1); }
    bool osdSautVisible() const { return commandes_->_osdSautVisible; }
    int osdSautTotal() const;
    int osdSautPas() const;
    double cibleDuDefilement() const { return commandes_->_cibleDuDefilement.value_or(-1); }
    bool attenteApercu() const { return commandes_->_attenteApercu; }
    bool statsVisibles() const { return commandes_->_statsVisibles; }
    VueDeLaCarteDeSuite carteDeSuite() const;
    bool passerIntroVisible() const;
    bool offresPermises() const;
    bool offreFocalisee() const;
    ReperesBarre reperes() const;
    ParcoursDuPupitre parcours() const { return ParcoursDuPupitre::de(commandes_->_pupitre); }
    EtatDuDecalage decalage() const { return choix_->etatDecalage(); }
    bool panneauAuClavier() const { return choix_->_revenirSurLeMot; }
    // The offset band's actions.
    Q_INVOKABLE void poserDecalage(double secondes) { choix_->poserDecalageEnSecondes(secondes); }
    Q_INVOKABLE void remettreDecalageAZero() { choix_->_remettreDecalageAZero(); }
    Q_INVOKABLE void fermerDecalage() { choix_->_fermerDecalage(); }
    // What the viewer chooses: tracks, speed, timer, versions, offset, deck gestures.
    ChoixDeLaPage &choix() { return *choix_; }
    // The page's commands (keys, chrome, seeking, volume).
    CommandesDuLecteur &commandes() { return *commandes_; }
    // Live zapping and the channel panel.
    ZappingDeLaPage &zapping() { return *zapping_; }
    // The watch on each live start: its first picture, or none in time.
    const SuiviDuDepart &suiviDuDepart() const { return depart_; }
    ProgrammeDeLaPage &programme() { return *programme_; }
    QString zapChiffres() const { return zapping_->_zapDigits; }
    bool zapInconnue() const { return zapping_->_zapNotFound; }
    bool panneauDesChainesOuvert() const { return zapping_->_channelPanelOpen; }
    bool panneauDesChainesMonte() const { return zapping_->_channelPanelMounted; }
    QList<ChaineDuPanneau> chainesDuPanneau() const { return lignesDuPanneau_; }
    int selectionDuPanneau() const { return zapping_->_selectionDuPanneau; }
    double chaineCourante() const { return courante().channelId ? double(*courante().channelId) : -1; }
    Q_INVOKABLE void ouvrirChaineDuPanneau(int index);
    // Opening the channel panel closes the deck: the panel takes the keys.
    Q_INVOKABLE void basculerPanneauDesChaines();
    Q_INVOKABLE void finDuGlissementDesChaines() { zapping_->finDuGlissement(); }
    // The edge's live programme ("directProgramme") or neighbours, the chapter under the scrub.
    std::optional<ProgrammeDirect> _programmeDuDirect() const;
    // The deck's words (with their panels' columns) and commands for this build.
    std::vector<PastillePupitre> _pastilles() const;
    std::vector<CommandeDuPupitre> _commandes() const;
    QList<MotDuPupitre> pastilles();
    QList<MotDuPupitre> motsPlanifies() const;
    QList<CommandeDuPupitre> commandesDuPupitre() const;
    int commandesReservees() const;
    Q_INVOKABLE void activerCommande(int numero);
    Q_INVOKABLE void toucherUnMot(int index);

    // The load in play: the service's current one, else the page's own.
    PlayLoad courante() const;
    // The player data only while it belongs to the load in play.
    const DonneesDuLecteur *donneesCourantes() const;
    void demanderDonnees();
    bool proprietaire() const;

    // A short notice in the flash pill; a new one replaces the shown one.
    Q_INVOKABLE void flashMessage(const QString &icone, const QString &texte, int dureeMs = 1800);
    // The title logo, shown from 1 s to 6 s after its last cue.
    void cueBrandLogo(const QString &adresse);
    // The error view's retry: the same load again from its own start.
    Q_INVOKABLE void reessayer();
    // Leaves the player.
    Q_INVOKABLE void sortir();
    // The command line's commands: play or pause, seek by `pas` seconds, the volume.
    Q_INVOKABLE void basculerLecture();
    Q_INVOKABLE void sauter(int pas);
    Q_INVOKABLE void poserNiveauSonore(double niveau);
    Q_INVOKABLE void basculerMuet();
    // A system back: leaves when nothing is open, else closes what is.
    Q_INVOKABLE void retourSysteme();
    // A pointer click on the picture (monotonic time); true on a double click.
    Q_INVOKABLE bool clicSurLImage(QPointF position);
    // Full screen through the window manager; the chrome's flag follows.
    Q_INVOKABLE void basculerPleinEcran();
    // Pointer and touch on the picture. `sorte`: "souris", "toucher" or another word.
    Q_INVOKABLE void survol();
    Q_INVOKABLE void tapSurLImage(const QString &sorte, double x, double y);
    Q_INVOKABLE void doubleTapDeCote(int pas, const QString &sorte);
    Q_INVOKABLE void molette(int angleVertical);
    Q_INVOKABLE void surLaLigne(bool dessus);
    Q_INVOKABLE void finDuFonduDeLHabillage();
    // The timeline's drag, as a fraction of the bar.
    Q_INVOKABLE void prendreBarre(double fraction);
    Q_INVOKABLE void viserBarre(double fraction);
    Q_INVOKABLE void lacherBarre(double fraction);
    // The inputs of the timeline edge for one build; records "ChromeLecteur".
    Q_INVOKABLE quelso::HabillageDeLaRive habillage();
    // Records whether the window-buttons corner withdraws.
    void direAuCoin(bool retire);
    // The curtain's fade ended: it leaves the screen.
    Q_INVOKABLE void finDuFonduDuRideau();
    // Where the title logo stands over the picture in a view of that size: the
    // timeline edge's logo place, empty when the view is too short for it.
    Q_INVOKABLE QRectF cadreDuLogo(double largeur, double hauteur) const;
    // The flash pill's top for the salon factor k.
    Q_INVOKABLE double hautDeLOsdCentre(double k) const;
    // The bottom of the edge's top row (back door, titles), from the page's top.
    Q_INVOKABLE double basDuHautDeLaRive() const;

    // ---- Next episode and intro
    Q_INVOKABLE void skipIntro();
    Q_INVOKABLE void calibrateIntro();
    Q_INVOKABLE void okSurLaCarte();
    Q_INVOKABLE void retourSurLaCarte();
    // Where the offers stand in a view of the page's size.
    Q_INVOKABLE quelso::PlaceDesOffres placeDesOffres() const;
    // A neighbour episode asked for by hand.
    void playNeighborEpisode(const EpisodeEtSerie &paire);
    // The sleep timer: 0 off, −1 end of episode, else minutes.
    void setMinuteurMinutes(int minutes);
    int minuteurMinutes() const { return minuteurMinutes_; }
    QString minuteurRestant() const { return choix_->resteDuMinuteur().value_or(QString()); }
    SuiteDeLaPage &suite() { return *suite_; }
    const ContexteDEpisode &contexte() const { return contexte_; }
    std::optional<double> introJumpTarget(double position) const;
    Invite inviteALEcran() const;
    const std::optional<TempsDeSaut> &sauts() const { return sauts_; }
    std::optional<double> finDIntroApprise() const { return finDIntroApprise_; }
    bool introEcartee() const { return introEcartee_; }
    bool repliqueAffichee() const { return repliqueAffichee_; }
    // The rectangle the subtitle lines keep clear of; none without an offer.
    std::optional<OffreAEviter> offreAEviter() const;
    // How far the subtitle lines rise above the chrome or the offset band.
    double _remonteeDeLaReplique() const;
    // The playing episode's cleaned title; none when unknown.
    std::optional<QString> _titrePropreDeLEpisode() const;
    // ---- Up-next panel
    // The panel's state goes before the sequencing and the commands, which may still ask while they go.
    bool suivantsMontes() const { return suivants_ && suivants_->_suivantsMontes; }
    bool suivantsOuverts() const { return suivants_ && suivants_->_parcoursSuivants.ouvert; }
    int revisionDesSuivants() const { return revisionDesSuivants_; }
    SuivantsDeLaPage &suivants() { return *suivants_; }
    // Opens the panel (the deck's Episodes word); `parTouche`: by a key, so the focus shows.
    Q_INVOKABLE void ouvrirLesSuivants(bool parTouche);
    Q_INVOKABLE void fermerLesSuivants();
    // The panel's inputs for one build: metrics, cards, info, geometry, focus.
    Q_INVOKABLE quelso::VueDesSuivants panneauDesSuivants() const;
    // Pointer: a tab (0 "Infos", 1 "Suivants"), a card, the season chip; the fade-out ended.
    Q_INVOKABLE void surOngletDesSuivants(int onglet);
    Q_INVOKABLE void surCarteDesSuivants(int index);
    Q_INVOKABLE void surSaisonDesSuivants();
    Q_INVOKABLE void suivantsEffaces();
    // Where the card row scrolls to keep the focused card in view; −1: it stays.
    Q_INVOKABLE double viseeDesSuivants(double defilement, double largeurVue, double maxDefilement) const;
    // Whether the up-next panel takes the bottom of the screen over the timeline edge.
    bool _suivantsPrennentLeBas(const GeometrieRive &g) const;

    // The end-card start of the media in seconds, none for a film.
    std::optional<double> debutDeCarteS() const;

    // Ticks of the timers (tests read them, never change them).
    static constexpr int kLimiteRideauMs = 4000;
    static constexpr int kRetraitRideauMs = 460;
    static constexpr int kCommandesDeLaLigne = 3;
    static constexpr int kLogoDebutMs = 1000;
    static constexpr int kLogoFinMs = 6000;
    // How long the reports of one failed open are gathered.
    static constexpr int kRecueilDePanneMs = 200;

signals:
    void loadChange();
    // The engine's video controller is there: the picture binds to it before
    // the load is opened.
    void controleurVideoChange();
    void demarre();
    void change();
    void tempsChange();
    void carteChange();
    void suivantsChange();
    void minuteurChange();
    void chainesDuPanneauChange();

protected:
    void componentComplete() override;
    void itemChange(ItemChange changement, const ItemChangeData &valeur) override;
    void keyPressEvent(QKeyEvent *evenement) override;
    void keyReleaseEvent(QKeyEvent *evenement) override;

private:
    struct Abonnements;

    SoustitresQuelso *renduDesSousTitres() const;
    // The catalogue handle of the page's services; none before the start.
    TorvDb *db() const { return services_ ? services_->db() : nullptr; }
    mutable QPointer<SoustitresQuelso> rendu_;

    void demarrer();
    void eliminer();
    bool montee() const { return demarree_ && !eliminee_; }
    void surDonnees(const DonneesDuLecteur &donnees);
    void rafraichirLesVisuels();
    void armerRideau();
    void verifierPremiereImage();
    void baisserRideau();
    void surPositionMoteur(double secondes);
    void surSeconde(qint64 seconde);
    void surLecture(bool enLecture);
    void ecrireDureeDuFilm();
    void ramenerDansLesBornes();
    // Hands the engine's progress to the next-episode machine.
    void nourrirLaSuite();
    AvanceDeSuite avanceDuMoteur();
    // Places the playing episode in its series and tells the next-episode
    // machine whether one follows.
    void _refreshUpcoming();
    class PorteDeLaSuiteDeLaPage;
    std::unique_ptr<PorteDeLaSuite> porteDeLaSuite();
    void ouvrirLaSuite(const PlayLoad &charge);
    void retenirALaFin();
    void refreshSkipTimes();
    void activerInvite(Invite invite);
    void ecarterInvite(Invite invite);
    void jouerGeste(GestePupitre geste);
    void ecouterLesRepliques(bool on);
    void poserRepliqueAffichee(bool v);
    void poserLOffreAuxSousTitres();
    void poserLaRemontee();
    SourcesDIntro sourcesDIntro() const;
    GeometrieRive geometrie() const;
    void surErreurDeFlux(const QString &texte);
    void traiterLaPanne();
    void changerDeFichier(const PlayLoad &version);
    std::optional<PlayLoad> autreVersion(double positionS);
    void ouvrir(const PlayLoad &charge);
    void quitterLePleinEcran();
    class PorteDesCommandesDeLaPage;
    std::unique_ptr<PorteDesCommandes> porteDesCommandes();
    class PorteDesChoixDeLaPage;
    std::unique_ptr<PorteDesChoix> porteDesChoix();
    // A media opened in this page: remembered tracks, subtitle settings and offset.
    void choisirPourLeMedia(bool pistes);
    class PorteDesSuivantsDeLaPage;
    std::unique_ptr<PorteDesSuivants> porteDesSuivants();
    // The deck focus on its Episodes word; false when the deck has none.
    bool focusSurLesEpisodes();
    class PorteDuZappingDeLaPage;
    std::unique_ptr<PorteDuZapping> porteDuZapping();
    // Adds the live programme state, the neighbours, the scrubbed chapter and
    // the up-next panel's place to the edge's inputs.
    void completerLaRive(HabillageDeLaRive &h) const;
    // Keeps the deck traversal in step with the words and commands shown.
    void recadrerLePupitre();
    void apresReconstruction();

    // What the page asks of the program, from the container at the start.
    std::unique_ptr<ServicesDuLecteur> services_;
    PlayerService *service_ = nullptr;
    PlayLoad initiale_;
    bool chargeDonnee_ = false;
    bool demarree_ = false;
    bool eliminee_ = false;
    class EcouteDuService;
    std::unique_ptr<PageProprietaire> ecouteDuService_;
    std::unique_ptr<VieDeLaPageLecteur> vie_;
    std::unique_ptr<Abonnements> abonnements_;

    std::optional<DonneesDuLecteur> donnees_;
    int generationDonnees_ = 0;
    PositionGrossiere positionGrossiere_;
    bool dureeEcrite_ = false;
    std::optional<std::chrono::milliseconds> departAVerifier_;
    bool coinRetire_ = false;
    DoubleClicSouris doubleClic_;
    // What the parts of the screen reach the page through; they go after the parts.
    std::unique_ptr<PorteDesCommandes> porteDesCommandes_;
    std::unique_ptr<PorteDuZapping> porteDuZapping_;
    std::unique_ptr<PorteDeLaSuite> porteDeLaSuite_;
    std::unique_ptr<PorteDesSuivants> porteDesSuivants_;
    std::unique_ptr<PorteDesChoix> porteDesChoix_;
    std::unique_ptr<CommandesDuLecteur> commandes_;
    std::unique_ptr<ZappingDeLaPage> zapping_;
    std::unique_ptr<ProgrammeDeLaPage> programme_;
    std::unique_ptr<SuiteDeLaPage> suite_;
    std::unique_ptr<SuivantsDeLaPage> suivants_;
    int revisionDesSuivants_ = 0;
    std::unique_ptr<ChoixDeLaPage> choix_;
    std::deque<std::unique_ptr<QObject>> actionsDesMots_;
    QList<MotDuPupitre> pastillesCache_;
    // The channel panel's rows, made once per captured list.
    QList<ChaineDuPanneau> lignesDuPanneau_;
    int revisionDesLignes_ = 0;
    bool pastillesSales_ = true;
    ContexteDEpisode contexte_;
    mutable MemoDebutDeCarte debutDeCarte_;
    int minuteurMinutes_ = 0;

    std::optional<TempsDeSaut> sauts_;
    int generationSauts_ = 0;
    std::optional<double> finDIntroApprise_;
    std::optional<qint64> serieCalee_;
    bool introEcartee_ = false;
    bool repliqueAffichee_ = false;
    QMetaObject::Connection abonnementRepliques_;
    QTimer sondeRepliques_;
    int generationSonde_ = 0;
    std::optional<OffreAEviter> offrePosee_;

    PannesDuFlux pannes_;
    SuiviDuDepart depart_;
    QTimer minuteurTentative_;
    std::optional<PlayLoad> chargeDeTentative_;
    // A failure of the file in play was handled; its further reports are ignored.
    bool panneEnCours_ = false;
    QTimer recueilDePanne_;
    QStringList textesDePanne_;
    double positionDePanne_ = 0;
    QPointer<QQuickWindow> fenetre_;

    bool rideauLeve_ = true;
    bool rideauMonte_ = true;
    QTimer minuteurRideau_;
    QTimer retraitRideau_;
    bool guetteImage_ = false;
    QString fondRideau_;
    ChaineDuRideau chaineRideau_;
    std::optional<QString> programmeRideau_;
    QString logo_;
    bool logoVisible_ = false;
    QTimer logoOn_;
    QTimer logoOff_;

    std::optional<QString> messageFlash_;
    QString iconeFlash_;
    QTimer minuteurFlash_;
};

} // namespace quelso
