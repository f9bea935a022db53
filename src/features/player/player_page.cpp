#include "features/player/player_page.h"

#include "app/conteneur_de_l_application.h"
#include "app/theme_qml.h"
#include "app/window_chrome.h"
#include "core/horloge.h"
#include "platform/instrument.h"
#include "core/journal.h"
#include "core/prefs.h"
#include "data/metadata/tmdb_info.h"
#include "data/skip_times.h"
#include "player/soustitres_quelso.h"
#include "app/mesure_arrivee.h"
#include "features/player/cotes_lecteur.h"
#include "features/player/en_millisecondes.h"
#include "features/player/habillage_lecteur.h"
#include "features/player/panneau_sous_titres.h"
#include "features/player/rideau.h"
#include "features/player/rive_lecteur.h"
#include "l10n/gen/app_localizations.h"
#include "l10n/localisation.h"
#include "platform/ecran_eveille.h"
#include "platform/focus_crochets_gui.h"
#include "platform/gestionnaire_fenetre_gui.h"
#include "player/player_service.h"
#include "player/vie_de_la_page.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QQuickWindow>

#include <cmath>

namespace quelso {

namespace {

using std::chrono::milliseconds;

// Monotonic milliseconds, for the double click and the sequencing instants.
qint64 maintenantMs()
{
    static QElapsedTimer depuis = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return depuis.elapsed();
}

} // namespace

// ---- The page

struct PlayerPageState::Abonnements
{
    QPointer<MoteurLecteur> moteur;
    QMetaObject::Connection position;
    QMetaObject::Connection lecture;
    QMetaObject::Connection premiereImage;
    QMetaObject::Connection video;
    std::function<void()> catalogue;

    void couperPremiereImage()
    {
        QObject::disconnect(premiereImage);
        QObject::disconnect(video);
    }
    void toutCouper()
    {
        couperPremiereImage();
        QObject::disconnect(position);
        QObject::disconnect(lecture);
        if (auto oublier = std::exchange(catalogue, nullptr))
            oublier();
    }
};

PlayerPageState::PlayerPageState(QQuickItem *parent)
    : QQuickItem(parent)
    , abonnements_(std::make_unique<Abonnements>())
    , pannes_([this](const QString &ligne) {
        if (services_)
            services_->incident(ligne);
    })
{
    porteDesCommandes_ = porteDesCommandes();
    commandes_ = std::make_unique<CommandesDuLecteur>(*porteDesCommandes_);
    porteDuZapping_ = porteDuZapping();
    zapping_ = std::make_unique<ZappingDeLaPage>(this, *porteDuZapping_);
    programme_ = std::make_unique<ProgrammeDeLaPage>(
        this,
        [this](DemandeProgrammeDuDirect d) {
            return services_ ? services_->demanderProgramme(std::move(d))
                             : QtFuture::makeReadyFuture(std::optional<EpgEntry>());
        },
        [this](const QString &cle, const std::optional<EpgEntry> &programme) {
            // The fresh programme replaces the one that ended, for that load only.
            if (!montee() || !donnees_ || donnees_->cle != cle)
                return;
            donnees_->programme = programme;
            emit change();
            emit tempsChange();
        });
    porteDeLaSuite_ = porteDeLaSuite();
    suite_ = std::make_unique<SuiteDeLaPage>(*porteDeLaSuite_);
    porteDesSuivants_ = porteDesSuivants();
    suivants_ = std::make_unique<SuivantsDeLaPage>(*porteDesSuivants_);
    porteDesChoix_ = porteDesChoix();
    choix_ = std::make_unique<ChoixDeLaPage>(*porteDesChoix_);
    sondeRepliques_.setInterval(200);
    setFlag(ItemIsFocusScope);
    setFlag(ItemHasContents, false);
    setAcceptedMouseButtons(Qt::NoButton);
    for (QTimer *t : {&minuteurTentative_, &recueilDePanne_, &minuteurRideau_, &retraitRideau_, &logoOn_, &logoOff_,
                      &minuteurFlash_}) {
        t->setSingleShot(true);
        t->setTimerType(Qt::PreciseTimer);
    }
    minuteurRideau_.setInterval(kLimiteRideauMs);
    retraitRideau_.setInterval(kRetraitRideauMs);
    logoOn_.setInterval(kLogoDebutMs);
    logoOff_.setInterval(kLogoFinMs);
    recueilDePanne_.setInterval(kRecueilDePanneMs);
    connect(&recueilDePanne_, &QTimer::timeout, this, &PlayerPageState::traiterLaPanne);
    connect(&minuteurRideau_, &QTimer::timeout, this, &PlayerPageState::baisserRideau);
    connect(&retraitRideau_, &QTimer::timeout, this, [this] {
        if (montee() && rideauMonte_) {
            rideauMonte_ = false;
            emit change();
        }
    });
    connect(&logoOn_, &QTimer::timeout, this, [this] {
        if (montee() && !logo_.isEmpty()) {
            logoVisible_ = true;
            emit change();
            // The logo gives way to a subtitle line on screen.
            ecouterLesRepliques(true);
        }
    });
    connect(&logoOff_, &QTimer::timeout, this, [this] {
        ecouterLesRepliques(false);
        if (montee() && logoVisible_) {
            logoVisible_ = false;
            emit change();
        }
    });
    connect(&minuteurFlash_, &QTimer::timeout, this, [this] {
        if (!montee())
            return;
        // The icon stays for the fade-out.
        messageFlash_.reset();
        emit change();
    });
    connect(&minuteurTentative_, &QTimer::timeout, this, [this] {
        auto charge = std::exchange(chargeDeTentative_, std::nullopt);
        if (montee() && proprietaire() && charge) {
            if (charge->isLive)
                charge->depart = DepartDuDirect{FaconDeDepart::reprise, monotoneMs()};
            ouvrir(*charge);
            // The engine chooses the tracks again for each open.
            choisirPourLeMedia(true);
        }
    });
    // A live start that shows no picture fails as a stream does: the retries,
    // then the error view, never a black player that claims to play.
    connect(&depart_, &SuiviDuDepart::sansImage, this, [this] {
        if (montee() && proprietaire())
            surErreurDeFlux(L10n::of().playerNoPicture());
    });
    // The curtain goes with the first picture drawn, whatever the engine says
    // of its position yet.
    connect(&depart_, &SuiviDuDepart::premiereImage, this, [this] {
        if (rideauLeve_)
            baisserRideau();
    });
    // The lines' lift follows the page's height.
    connect(this, &QQuickItem::heightChanged, this, &PlayerPageState::poserLaRemontee);
    // Connected before any binding: the words are built again once per change.
    connect(this, &PlayerPageState::change, this, [this] {
        pastillesSales_ = true;
        if (zapping_->revisionDuPanneau() != revisionDesLignes_) {
            revisionDesLignes_ = zapping_->revisionDuPanneau();
            lignesDuPanneau_ = lignesDuPanneau(zapping_->_channelPanelChannels);
            emit chainesDuPanneauChange();
        }
    });
}

PlayerPageState::~PlayerPageState() { eliminer(); }

QVariant PlayerPageState::load() const
{
    return chargeDonnee_ ? QVariant::fromValue(initiale_) : QVariant();
}

void PlayerPageState::setLoad(const QVariant &load)
{
    // The page plays one load for its whole life.
    if (chargeDonnee_ || load.metaType() != QMetaType::fromType<PlayLoad>())
        return;
    initiale_ = load.value<PlayLoad>();
    chargeDonnee_ = true;
    emit loadChange();
    emit change();
    if (isComponentComplete())
        demarrer();
}

ControleurVideo *PlayerPageState::controleurVideo() const
{
    return service_ ? service_->controleurActuel() : nullptr;
}

PlayLoad PlayerPageState::courante() const
{
    if (service_ && service_->chargeCourante())
        return *service_->chargeCourante();
    return initiale_;
}

const DonneesDuLecteur *PlayerPageState::donneesCourantes() const
{
    if (!donnees_ || donnees_->cle != cleDuLecteur(courante()))
        return nullptr;
    return &*donnees_;
}

bool PlayerPageState::proprietaire() const { return vie_ && vie_->proprietaire(); }

QString PlayerPageState::ligneRideau() const
{
    return ligneDuRideau(initiale_, programmeRideau_, L10n::of()).value_or(QString());
}

void PlayerPageState::componentComplete()
{
    QQuickItem::componentComplete();
    if (chargeDonnee_)
        demarrer();
}

void PlayerPageState::itemChange(ItemChange changement, const ItemChangeData &valeur)
{
    QQuickItem::itemChange(changement, valeur);
    if (changement == ItemSceneChange && valeur.window)
        fenetre_ = valeur.window;
}

// What the service tells the page while it owns it.
class PlayerPageState::EcouteDuService final : public PageProprietaire
{
public:
    explicit EcouteDuService(PlayerPageState &page) : page_(&page) {}

    void erreurDeFlux(const QString &texte) override
    {
        if (page_)
            page_->surErreurDeFlux(texte);
    }
    void finDeMedia() override
    {
        if (!page_ || !page_->montee())
            return;
        // A live channel has no end: a stream that ends has failed, and is
        // opened again like any failing stream.
        if (page_->courante().isLive)
            page_->surErreurDeFlux(QStringLiteral("end of stream"));
        else
            page_->suite_->_onCompleted();
    }
    void audioRelu() override
    {
        if (page_ && page_->montee())
            emit page_->change();
    }
    void sousTitreRefuse(const PisteMoteur &piste) override
    {
        if (page_)
            page_->choix_->_surSousTitreRefuse(piste);
    }

private:
    QPointer<PlayerPageState> page_;
};

void PlayerPageState::demarrer()
{
    if (demarree_ || eliminee_)
        return;
    if (Conteneur *k = conteneurVivant(conteneurCourant()))
        services_ = k->lire(fabriqueDesServicesDuLecteurProvider).creer();
    service_ = services_ ? services_->service() : nullptr;
    if (!service_) {
        torvJournal(QStringLiteral("lecteur: pas de service de lecture"));
        return;
    }
    demarree_ = true;
    instrumentImages().construit(QStringLiteral("Lecteur"));
    MesureArrivee::demarrer(QStringLiteral("/player"));

    // The picture's surface is given the engine first: the load waits for it
    // to draw, so that the video is on before the media starts.
    service_->attach();
    emit controleurVideoChange();
    // Counted, attached, owner of the service, the load opened without waiting.
    vie_ = std::make_unique<VieDeLaPageLecteur>(
        *service_,
        [services = services_.get()](std::function<void()> rappel) { services->apresLImage(std::move(rappel)); });
    QPointer<PlayerPageState> page(this);
    ecouteDuService_ = std::make_unique<EcouteDuService>(*this);
    vie_->demarrer(initiale_, *ecouteDuService_);
    depart_.commencer(initiale_, service_->player(), service_->controleurActuel());
    emit demarre();
    // The columns show a refused track at once.
    connect(service_, &PlayerService::etatSousTitreChange, this, [this] {
        if (montee())
            apresReconstruction();
    });
    // Without a sound output the picture plays on; the user is told once.
    connect(service_, &PlayerService::sansSortieSon, this, [this] {
        if (montee() && proprietaire())
            flashMessage(QStringLiteral("volume_off"),
                         L10n::of().playerNoSoundOutput(),
                         4000);
    });

    demanderDonnees();
    _refreshUpcoming();
    refreshSkipTimes();
    armerRideau();
    zapping_->_armLiveCount(initiale_);
    zapping_->_prechargerLeZapping();

    MoteurLecteur *moteur = service_->player();
    abonnements_->moteur = moteur;
    if (moteur) {
        abonnements_->lecture = connect(moteur, &MoteurLecteur::lectureChangee, this, &PlayerPageState::surLecture);
        abonnements_->position =
            connect(moteur, &MoteurLecteur::positionChangee, this, &PlayerPageState::surPositionMoteur);
    }
    choisirPourLeMedia(true);
    abonnements_->catalogue = services_->ecouterCatalogue([page] {
        if (page && page->montee()) {
            page->zapping_->catalogueChange();
            page->demanderDonnees();
        }
    });
    // The chrome is shown at the start: the window-buttons corner stays, and
    // the chrome hides once the picture has played a while.
    direAuCoin(false);
    commandes_->_armerMasquage();
    if (!hasActiveFocus())
        forceActiveFocus();
}

// ---- Player data

void PlayerPageState::demanderDonnees()
{
    if (!montee() || !services_)
        return;
    const int generation = ++generationDonnees_;
    DemandeLecteur demande{courante(), services_->profil()};
    QFuture<std::optional<DonneesDuLecteur>> futur = services_->demander(std::move(demande));
    QPointer<PlayerPageState> page(this);
    futur.then(this, [page, generation](std::optional<DonneesDuLecteur> reponse) {
        if (!page || !page->montee() || !reponse || generation != page->generationDonnees_)
            return;
        page->donnees_ = std::move(*reponse);
        emit page->change();
        page->surDonnees(*page->donnees_);
    });
}

void PlayerPageState::surDonnees(const DonneesDuLecteur &donnees)
{
    if (donnees.cle != cleDuLecteur(courante()))
        return;
    zapping_->surDonnees(donnees);
    _refreshUpcoming();
    refreshSkipTimes();
    if (!chaineRideau_.presente && donnees.chaine && rideauMonte_) {
        chaineRideau_ = ChaineDuRideau{true, donnees.chaine->name, adresseDImageWeb(donnees.chaine->logo)};
        programmeRideau_ = donnees.programme ? std::optional<QString>(donnees.programme->title) : std::nullopt;
        emit change();
    }
}

void PlayerPageState::rafraichirLesVisuels()
{
    const DonneesDuLecteur *d = donneesCourantes();
    const TmdbInfo *info = nullptr;
    if (d && d->infoFilm)
        info = &*d->infoFilm;
    else if (d && d->infoSerie)
        info = &*d->infoSerie;
    fondRideau_ = info ? adresseDImageWeb(tmdbImageUrl(info->backdrop, u"w1280")) : QString();
    emit change();
    cueBrandLogo(info ? adresseDImageWeb(tmdbImageUrl(info->logo, u"w500")) : QString());
}

// ---- Curtain, title logo and flash

void PlayerPageState::armerRideau()
{
    minuteurRideau_.start();
    MoteurLecteur *moteur = abonnements_->moteur ? abonnements_->moteur.data() : service_->player();
    if (!moteur)
        return;
    abonnements_->premiereImage =
        connect(moteur, &MoteurLecteur::positionChangee, this, &PlayerPageState::verifierPremiereImage);
    abonnements_->video =
        connect(moteur, &MoteurLecteur::parametresVideoChanges, this, &PlayerPageState::verifierPremiereImage);
}

void PlayerPageState::verifierPremiereImage()
{
    MoteurLecteur *moteur = abonnements_->moteur;
    if (!rideauLeve_ || !moteur)
        return;
    if (moteur->parametresVideo().largeur.value_or(0) > 0 && moteur->position() > 0)
        baisserRideau();
}

void PlayerPageState::baisserRideau()
{
    minuteurRideau_.stop();
    abonnements_->couperPremiereImage();
    if (!montee() || !rideauLeve_)
        return;
    cueBrandLogo(logo_);
    rideauLeve_ = false;
    emit change();
    retraitRideau_.start();
}

void PlayerPageState::finDuFonduDuRideau()
{
    if (montee() && !rideauLeve_ && rideauMonte_) {
        rideauMonte_ = false;
        emit change();
    }
}

void PlayerPageState::cueBrandLogo(const QString &adresse)
{
    logoOn_.stop();
    logoOff_.stop();
    logo_ = adresse;
    logoVisible_ = false;
    emit change();
    ecouterLesRepliques(false);
    if (!adresse.isEmpty()) {
        logoOn_.start();
        logoOff_.start();
    }
}

void PlayerPageState::flashMessage(const QString &icone, const QString &texte, int dureeMs)
{
    minuteurFlash_.stop();
    messageFlash_ = texte;
    iconeFlash_ = icone;
    emit change();
    minuteurFlash_.start(dureeMs > 0 ? dureeMs : 1800);
}

QRectF PlayerPageState::cadreDuLogo(double largeur, double hauteur) const
{
    const CotesLecteur ici = CotesLecteur::de(this);
    const double k = ici.salon ? ici.tailleTitreBande / 30.0 : 1.0;
    const QSizeF vue(largeur, hauteur);
    const CotesLecteur cotes = CotesLecteur::pour(vue, ici.salon, grandEcranPour(vue, ici.salon), k, 0);
    // The edge reserves the room of play/pause and the two seek (or channel)
    // commands; the page hands it no deck words yet.
    const GeometrieRive g = GeometrieRive::de(cotes, MargesSures::de(this, cotes), TorvCoinFenetre::de(this),
                                              kCommandesDeLaLigne, 0, {}, {});
    return g.placeDuLogo.value_or(QRectF());
}

double PlayerPageState::hautDeLOsdCentre(double k) const
{
    return quelso::hautDeLOsdCentre(TorvCoinFenetre::de(this), width(), k);
}

double PlayerPageState::basDuHautDeLaRive() const
{
    const GeometrieRive g = geometrie();
    return g.haut + g.habillage.hauteurHaut;
}

// ---- Engine feeds

void PlayerPageState::surLecture(bool enLecture)
{
    if (!montee())
        return;
    // The display stays awake while the owner's picture plays.
    if (proprietaire())
        if (EcranEveille *eveil = EcranEveille::instance())
            eveil->garderEveille(enLecture);
    // Playback that starts by itself (the first picture, the end of a
    // scrub) lets a chrome left up by a pause hide again.
    if (enLecture && proprietaire() && commandes_->_overlayVisible && !commandes_->masquageArme())
        commandes_->_armerMasquage();
    emit change();
    emit tempsChange();
    if (!courante().isLive && proprietaire())
        nourrirLaSuite();
}

void PlayerPageState::surPositionMoteur(double secondes)
{
    if (secondes < 0)
        return;
    if (const auto seconde = positionGrossiere_.entrer(static_cast<qint64>(secondes * 1'000'000)))
        surSeconde(*seconde);
}

void PlayerPageState::surSeconde(qint64 seconde)
{
    emit tempsChange();
    ecrireDureeDuFilm();
    ramenerDansLesBornes();
    // Only the owner's engine plays this page's media: a page beneath a newer
    // one would read another title's positions.
    if (!montee() || !proprietaire())
        return;
    pannes_.surPosition(courante(), seconde);
    if (!courante().isLive)
        nourrirLaSuite();
    poserLOffreAuxSousTitres();
}

void PlayerPageState::ecrireDureeDuFilm()
{
    MoteurLecteur *moteur = abonnements_->moteur;
    if (!db() || !moteur || !proprietaire())
        return;
    quelso::ecrireDureeDuFilm(*db(), courante(), moteur->duree(), dureeEcrite_);
}

void PlayerPageState::ramenerDansLesBornes()
{
    MoteurLecteur *moteur = abonnements_->moteur;
    if (!departAVerifier_ || !moteur || moteur->duree() <= 0 || !proprietaire())
        return;
    const milliseconds depart = *std::exchange(departAVerifier_, std::nullopt);
    const double duree = moteur->duree();
    if (depart <= enMs(duree) - milliseconds(15'000))
        return;
    const milliseconds cible = duree <= 15 ? milliseconds(0) : enMs(duree) - milliseconds(15'000);
    lancerSansAttendre(service_->seekTo(cible));
    if (montee()) {
        const double ecart = depart.count() / 1000.0 - std::trunc(duree);
        flashMessage(QStringLiteral("content_cut"), L10n::of().playerShorterVersion(dureeEcrite2(ecart)));
    }
}

void PlayerPageState::nourrirLaSuite()
{
    // The engine's progress belongs to the owner's media alone.
    if (abonnements_->moteur && proprietaire())
        suite_->_avancer();
}

AvanceDeSuite PlayerPageState::avanceDuMoteur()
{
    AvanceDeSuite a;
    MoteurLecteur *moteur = abonnements_->moteur;
    if (!moteur)
        return a;
    const auto enDuree = [](double s) { return DureeDeSuite(static_cast<qint64>(std::llround(std::max(0.0, s) * 1e6))); };
    // Whole seconds: the machine is fed once per second of the media.
    a.position = enDuree(std::floor(std::max(0.0, moteur->position())));
    a.duree = enDuree(moteur->duree());
    if (courante().itemType == kTypeEpisode && service_)
        a.debutDeFenetre = debutDeCarte_._endCardStart(a.duree, sauts_ ? sauts_->edStart : std::nullopt,
                                                       service_->chapitres());
    a.enLecture = moteur->enLecture();
    a.instant = horlogeDeLaSuite();
    // The open up-next panel holds the countdown.
    a.panneauOuvert = suivants_ && suivants_->_parcoursSuivants.ouvert;
    return a;
}

std::optional<double> PlayerPageState::debutDeCarteS() const
{
    const MoteurLecteur *moteur = abonnements_ ? abonnements_->moteur.data() : nullptr;
    if (!moteur || !service_ || courante().itemType != kTypeEpisode)
        return std::nullopt;
    const auto duree = DureeDeCarte(static_cast<qint64>(std::llround(std::max(0.0, moteur->duree()) * 1e6)));
    const auto d = debutDeCarte_._endCardStart(duree, sauts_ ? sauts_->edStart : std::nullopt,
                                               service_->chapitres());
    return d ? std::optional<double>(std::chrono::duration<double>(*d).count()) : std::nullopt;
}

void PlayerPageState::_refreshUpcoming()
{
    const bool aUneSuite = contexte_._refreshUpcoming(courante(), donneesCourantes(), minuteurMinutes_ == -1);
    if (!courante().isLive && proprietaire())
        suite_->_suiteConnue(aUneSuite);
}

void PlayerPageState::setMinuteurMinutes(int minutes)
{
    if (minutes == minuteurMinutes_)
        return;
    minuteurMinutes_ = minutes;
    emit change();
    emit minuteurChange();
    if (montee() && !courante().isLive && proprietaire())
        suite_->_suiteConnue(contexte_._suivant().has_value() && minuteurMinutes_ != -1);
}

void PlayerPageState::playNeighborEpisode(const EpisodeEtSerie &paire)
{
    if (montee() && proprietaire())
        suite_->_playNeighborEpisode(paire);
}

void PlayerPageState::okSurLaCarte()
{
    if (montee() && proprietaire())
        suite_->_okSurLaCarte();
}

void PlayerPageState::retourSurLaCarte()
{
    if (montee() && proprietaire())
        suite_->_retourSurLaCarte();
}

class PlayerPageState::PorteDeLaSuiteDeLaPage final : public PorteDeLaSuite
{
public:
    explicit PorteDeLaSuiteDeLaPage(PlayerPageState &page) : page_(page) {}

    bool montee() const override { return page_.montee(); }
    bool proprietaire() const override { return page_.proprietaire(); }
    bool direct() const override { return page_.courante().isLive; }
    AvanceDeSuite avance() override { return page_.avanceDuMoteur(); }
    ReglageDeSuite reglage() const override
    {
        if (!page_.db())
            return ReglageDeSuite{};
        TorvPrefs prefs(*page_.db());
        return ReglageDeSuite::depuis(prefs.autoNext(), prefs.autoNextDelay());
    }
    std::optional<EpisodeEtSerie> suivant() const override { return page_.contexte_._suivant(); }
    bool suivantsOuverts() const override { return page_.suivantsOuverts(); }
    void fermerSuivants() override
    {
        if (page_.suivants_)
            page_.suivants_->_fermerLesSuivants();
    }
    void carteChangee(bool contour) override
    {
        emit page_.carteChange();
        if (contour) {
            // A card at the end of the media comes with the chrome.
            const auto &carte = page_.suite_->_carte();
            if (carte && carte->aLaFin) {
                page_.commandes_->_overlayVisible = true;
                page_.commandes_->_overlayMounted = true;
            }
            page_.apresReconstruction();
        }
        page_.poserLOffreAuxSousTitres();
    }
    void montrerFin() override
    {
        page_.commandes_->_revealOverlay();
        page_.commandes_->oublierLeDernierPoke();
        page_.commandes_->_pokeOverlay();
        page_.apresReconstruction();
    }
    std::optional<qint64> profil() const override
    {
        return page_.services_ ? page_.services_->profil() : std::nullopt;
    }
    QCoro::Task<IssueDeLecture> charger(SeriesItem serie, Episode episode, std::optional<qint64> profil) override
    {
        if (!page_.services_)
            return []() -> QCoro::Task<IssueDeLecture> { co_return IssueDeLecture{}; }();
        return page_.services_->chargerEpisode(std::move(serie), std::move(episode), profil);
    }
    void ouvrirLaSuite(const PlayLoad &charge) override { page_.ouvrirLaSuite(charge); }
    void apresLaSuite() override
    {
        page_._refreshUpcoming();
        page_.refreshSkipTimes();
        page_.commandes_->_pokeOverlay();
        emit page_.tempsChange();
    }
    bool minuteurFinDEpisode() const override { return page_.minuteurMinutes_ == -1; }
    void retenirALaFin() override { page_.retenirALaFin(); }
    CauseDeFin causeDeFin() const override
    {
        return page_.service_ ? page_.service_->causeDeFin() : CauseDeFin::completed;
    }
    void journal(const QString &ligne) override { torvJournal(ligne); }

private:
    PlayerPageState &page_;
};

std::unique_ptr<PorteDeLaSuite> PlayerPageState::porteDeLaSuite()
{
    return std::make_unique<PorteDeLaSuiteDeLaPage>(*this);
}

void PlayerPageState::ouvrirLaSuite(const PlayLoad &charge)
{
    // A seek being gathered or a scrub belonged to the episode that ends.
    commandes_->_dropPendingSeek();
    commandes_->_abandonnerDefilement();
    pannes_.reessayer();
    introEcartee_ = false;
    pannes_.fermerLaRafale();
    pannes_.changementDeFichier();
    minuteurTentative_.stop();
    chargeDeTentative_.reset();
    dureeEcrite_ = false;
    emit change();
    ouvrir(charge);
    demanderDonnees();
    choisirPourLeMedia(false);
}

void PlayerPageState::retenirALaFin()
{
    minuteurMinutes_ = 0;
    emit change();
    if (MoteurLecteur *moteur = abonnements_->moteur)
        lancerSansAttendre(moteur->mettreEnPause());
    flashMessage(QStringLiteral("bedtime"), L10n::of().playerSleepTimerPaused(), 2800);
    commandes_->_pokeOverlay();
}

// ---- Intro

void PlayerPageState::refreshSkipTimes()
{
    const int generation = ++generationSauts_;
    // The backdrop and the title logo follow the media's player data.
    rafraichirLesVisuels();
    sauts_.reset();
    finDIntroApprise_.reset();
    serieCalee_.reset();
    emit change();
    emit tempsChange();
    const PlayLoad charge = courante();
    if (charge.itemType != kTypeEpisode || !charge.episodeId)
        return;
    contexte_._ensureEpisodeContext(charge, donneesCourantes());
    const std::optional<SeriesItem> &serie = contexte_._serie();
    if (!serie)
        return;
    serieCalee_ = serie->id;
    if (db())
        finDIntroApprise_ = lireFinDIntro(db()->getKv(cleDeFinDIntro(serie->id)));
    const std::optional<Episode> episode = contexte_._episodeEnCours();
    if (!episode || !services_)
        return;
    auto attendre = [](QPointer<PlayerPageState> page, int generation,
                       QCoro::Task<std::optional<TempsDeSaut>> tache) -> QCoro::Task<void> {
        std::optional<TempsDeSaut> reponse;
        try {
            reponse = co_await std::move(tache);
        } catch (...) {
            // A failure of the service is no answer: the learned end and the chapters still work.
        }
        if (!page || !page->montee() || generation != page->generationSauts_ || !reponse)
            co_return;
        page->sauts_ = std::move(reponse);
        emit page->change();
        emit page->tempsChange();
    };
    lancerSansAttendre(attendre(this, generation, services_->sauts(*episode, *serie)));
}

SourcesDIntro PlayerPageState::sourcesDIntro() const
{
    SourcesDIntro s;
    s.finApprise = finDIntroApprise_;
    s.sauts = sauts_;
    if (service_) {
        s.chapitres = service_->chapitres();
        if (const MoteurLecteur *moteur = abonnements_->moteur)
            s.duree = moteur->duree();
    }
    return s;
}

std::optional<double> PlayerPageState::introJumpTarget(double position) const
{
    return _introJumpTarget(position, sourcesDIntro());
}

bool PlayerPageState::passerIntroVisible() const
{
    const MoteurLecteur *moteur = abonnements_ ? abonnements_->moteur.data() : nullptr;
    if (!moteur || !proprietaire())
        return false;
    const qint64 position = static_cast<qint64>(std::floor(std::max(0.0, moteur->position())));
    const bool episode = courante().itemType == kTypeEpisode;
    if (!episode || pannes_.erreur() || introEcartee_)
        return false;
    return _passerIntroVisible(position, moteur->duree(), episode, false, false, contexte_._suivant().has_value(),
                               debutDeCarteS(), introJumpTarget(static_cast<double>(position)).has_value());
}

Invite PlayerPageState::inviteALEcran() const
{
    return _inviteALEcran(courante().itemType == kTypeEpisode, pannes_.erreur().has_value(), suite_->_carte(),
                          passerIntroVisible());
}

void PlayerPageState::skipIntro()
{
    MoteurLecteur *moteur = abonnements_->moteur;
    if (!montee() || !proprietaire() || !moteur || courante().itemType != kTypeEpisode)
        return;
    const std::optional<double> cible = introJumpTarget(std::floor(std::max(0.0, moteur->position())));
    if (!cible)
        return;
    lancerSansAttendre(service_->seekTo(milliseconds(std::llround(*cible * 1000))));
    flashMessage(QStringLiteral("fast_forward"), L10n::of().playerIntroSkipped());
}

void PlayerPageState::calibrateIntro()
{
    MoteurLecteur *moteur = abonnements_->moteur;
    if (!montee() || !proprietaire() || !moteur || courante().itemType != kTypeEpisode || !serieCalee_)
        return;
    const double x = moteur->position();
    if (x < 10)
        return;
    commandes_->porte().ecrireKv(cleDeFinDIntro(*serieCalee_), texteDeFinDIntro(x));
    finDIntroApprise_ = x;
    emit change();
    emit tempsChange();
    flashMessage(QStringLiteral("flag"), L10n::of().playerIntroEndSaved(), 2600);
}

void PlayerPageState::activerInvite(Invite invite)
{
    switch (invite) {
    case Invite::passerIntro: skipIntro(); return;
    case Invite::finDEpisode:
    case Invite::suite: okSurLaCarte(); return;
    case Invite::aucune: return;
    }
}

void PlayerPageState::ecarterInvite(Invite invite)
{
    switch (invite) {
    case Invite::passerIntro:
        introEcartee_ = true;
        emit change();
        emit tempsChange();
        poserLOffreAuxSousTitres();
        return;
    case Invite::finDEpisode:
    case Invite::suite: retourSurLaCarte(); return;
    case Invite::aucune: return;
    }
}

void PlayerPageState::jouerGeste(GestePupitre geste)
{
    if (!montee())
        return;
    recadrerLePupitre();
    choix_->_jouerGeste(geste);
}

ReperesBarre PlayerPageState::reperes() const
{
    const MoteurLecteur *moteur = abonnements_ ? abonnements_->moteur.data() : nullptr;
    const double duree = moteur && proprietaire() ? moteur->duree() : 0;
    std::optional<double> generique;
    if (duree > 0 && service_) {
        const auto d = _genericConnu(DureeDeCarte(static_cast<qint64>(std::llround(duree * 1e6))),
                                     sauts_ ? sauts_->edStart : std::nullopt, service_->chapitres());
        if (d)
            generique = std::chrono::duration<double>(*d).count();
    }
    return _reperesBarre(duree, courante().isLive, sauts_, finDIntroApprise_, generique);
}

// ---- Subtitle lines on screen

void PlayerPageState::poserRepliqueAffichee(bool v)
{
    if (v == repliqueAffichee_)
        return;
    repliqueAffichee_ = v;
    if (montee())
        emit change();
}

void PlayerPageState::ecouterLesRepliques(bool on)
{
    QObject::disconnect(abonnementRepliques_);
    sondeRepliques_.stop();
    disconnect(&sondeRepliques_, nullptr, this, nullptr);
    ++generationSonde_;
    MoteurLecteur *moteur = abonnements_->moteur;
    if (!on || !moteur || !service_) {
        poserRepliqueAffichee(false);
        return;
    }
    const auto regle = [this](const QString &texte) {
        return service_->etatSousTitre().texteAffichable() && !texte.trimmed().isEmpty();
    };
    poserRepliqueAffichee(regle(moteur->texteSousTitre()));
    abonnementRepliques_ = connect(moteur, &MoteurLecteur::texteSousTitreChange, this,
                                   [this, regle](const QString &texte) { poserRepliqueAffichee(regle(texte)); });
    const int generation = generationSonde_;
    connect(&sondeRepliques_, &QTimer::timeout, this, [this, generation] {
        // Only image subtitles, which the engine draws itself, need asking.
        if (!montee() || !service_ || service_->etatSousTitre().rendu != RenduSousTitre::moteur)
            return;
        auto sonder = [](QPointer<PlayerPageState> page, int generation, PlayerService *s) -> QCoro::Task<void> {
            const bool aEcran = co_await s->repliqueImageAEcran();
            if (page && generation == page->generationSonde_)
                page->poserRepliqueAffichee(aEcran);
        };
        lancerSansAttendre(sonder(this, generation, service_));
    });
    sondeRepliques_.start();
}

// ---- Offers on the edge

GeometrieRive PlayerPageState::geometrie() const
{
    const CotesLecteur ici = CotesLecteur::de(this);
    const double k = ici.salon ? ici.tailleTitreBande / 30.0 : 1.0;
    const QSizeF vue(width(), height());
    const CotesLecteur cotes = CotesLecteur::pour(vue, ici.salon, grandEcranPour(vue, ici.salon), k, 0);
    return GeometrieRive::de(cotes, MargesSures::de(this, cotes), TorvCoinFenetre::de(this), kCommandesDeLaLigne, 0,
                             {}, {});
}

bool PlayerPageState::offresPermises() const
{
    return courante().itemType == kTypeEpisode && !pannes_.erreur();
}

bool PlayerPageState::offreFocalisee() const
{
    const CommandesDuLecteur &c = *commandes_;
    const bool bande = commandes_->porte().bandeOuverte();
    return (c._pupitre.lieu == LieuFocus::dehors && !bande) || c._pupitre.lieu == LieuFocus::offre;
}

PlaceDesOffres PlayerPageState::placeDesOffres() const
{
    const GeometrieRive g = geometrie();
    const CotesHabillage &h = g.habillage;
    PlaceDesOffres place;
    place.droite = g.droite;
    place.bas = g.yBarre() + h.ecartOffres;
    place.basCarte = g.basDesOffres();
    place.largeurMax = g.largeurMaxDesOffres();
    place.hauteur = h.hauteurOffre;
    place.icone = h.iconeOffre;
    place.retrait = h.retraitOffre;
    place.taille = h.tailleOffre;
    return place;
}

VueDeLaCarteDeSuite PlayerPageState::carteDeSuite() const
{
    const std::optional<CarteDeSuite> &carte = suite_->_carte();
    const std::optional<EpisodeEtSerie> &suivant = contexte_._suivant();
    if (!carte || !suivant)
        return {};
    const bool fr = L10n::instance()->francais();
    const ReglageDeSuite &reglage = suite_->etat().reglage;
    const int longueur = static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(reglage.duree).count());
    const std::optional<Episode> enCours = contexte_._episodeEnCours();
    const QString mot = _motDeLaSuite(fr, enCours ? std::optional<qint64>(enCours->season) : std::nullopt,
                                      suivant->first);
    const QString secondaire = libelleSecondaireDeLaCarte(fr, carte->aLaFin);
    const GeometrieRive g = geometrie();
    const double largeurMax = largeurDeLaCarteDeSuite(g);
    const StyleTexte style = styleDOffre(StyleTexte{}, g.lecteur);
    const FormeDeLaCarte forme = formeDeLaCarteDeSuite(g.habillage, style, fr, mot, secondaire, largeurMax);
    VueDeLaCarteDeSuite vue;
    vue.present = true;
    vue.aLaFin = carte->aLaFin;
    vue.secondes = carte->secondes.value_or(-1);
    vue.progression = carte->progression;
    vue.enVol = carte->enVol;
    vue.cible = cibleDuRemplissage(*carte, longueur);
    vue.mot = mot;
    vue.sousTitre = sousTitreDeLaCarte(fr, suivant->first, courante().title);
    vue.secondaire = secondaire;
    vue.detail = carte->secondes ? detailDuDecompte(fr, *carte->secondes) : QString();
    vue.reserve = reglage.autoSuite ? detailDuDecompte(fr, longueur) : QString();
    vue.enchainement = reglage.autoSuite;
    vue.compact = forme.compact;
    vue.largeurMax = largeurMax;
    return vue;
}

std::optional<OffreAEviter> PlayerPageState::offreAEviter() const
{
    const bool bande = commandes_->porte().bandeOuverte();
    if (bande)
        return std::nullopt;
    const Invite invite = inviteALEcran();
    if (invite == Invite::aucune)
        return std::nullopt;
    const bool fr = L10n::instance()->francais();
    const std::optional<EpisodeEtSerie> &suivant = contexte_._suivant();
    const std::optional<Episode> enCours = contexte_._episodeEnCours();
    const QString mot =
        suivant ? _motDeLaSuite(fr, enCours ? std::optional<qint64>(enCours->season) : std::nullopt, suivant->first)
                : textes(fr).playerEpisode99();
    const GeometrieRive g = geometrie();
    return offreAEviterParLaReplique(g, styleDOffre(StyleTexte{}, g.lecteur), fr,
                                     commandes_->_overlayMounted && commandes_->_overlayVisible, invite, mot);
}

// The page's subtitle renderer, looked up once: the lines move each second
// and on every rebuild of the chrome.
SoustitresQuelso *PlayerPageState::renduDesSousTitres() const
{
    if (!rendu_)
        rendu_ = findChild<SoustitresQuelso *>(QStringLiteral("soustitres"));
    return rendu_;
}

void PlayerPageState::poserLOffreAuxSousTitres()
{
    poserLaRemontee();
    const std::optional<OffreAEviter> offre = montee() ? offreAEviter() : std::nullopt;
    if (offre == offrePosee_)
        return;
    offrePosee_ = offre;
    if (auto *rendu = renduDesSousTitres())
        rendu->setOffre(offre);
}

double PlayerPageState::_remonteeDeLaReplique() const
{
    const bool bande = commandes_->porte().bandeOuverte();
    const CommandesDuLecteur &c = *commandes_;
    const GeometrieRive g = geometrie();
    // While the band is open it alone lifts the lines; the chrome gives its
    // floor only while it is mounted and shown.
    const std::optional<double> plancher =
        c._overlayMounted && c._overlayVisible && !bande ? std::optional<double>(g.basDeLaReplique()) : std::nullopt;
    ReglagesSousTitres reglages;
    if (auto *rendu = renduDesSousTitres())
        reglages = rendu->reglages();
    return remonteeSousTitre(plancher, {height(), g.lecteur.hautBandeDecalage(), facteurDe(reglages.position)},
                             bande);
}

void PlayerPageState::poserLaRemontee()
{
    if (auto *rendu = renduDesSousTitres())
        rendu->setRemontee(montee() ? _remonteeDeLaReplique() : 0);
}

std::optional<QString> PlayerPageState::_titrePropreDeLEpisode() const
{
    const std::optional<Episode> enCours = contexte_._episodeEnCours();
    return enCours ? _titrePropre(*enCours, courante().title) : std::nullopt;
}

// ---- Stream failures

void PlayerPageState::surErreurDeFlux(const QString &texte)
{
    if (!montee() || !proprietaire())
        return;
    // The engine reports one failed open several times, in no fixed order
    // (the stream's own line, the loader's, the end of the file): the reports
    // of a short while are one failure, told by its most detailed text, and
    // the next open starts counting again.
    if (panneEnCours_)
        return;
    textesDePanne_.append(texte);
    if (!recueilDePanne_.isActive()) {
        MoteurLecteur *moteur = abonnements_->moteur;
        positionDePanne_ = moteur ? moteur->position() : 0;
        recueilDePanne_.start();
    }
}

void PlayerPageState::traiterLaPanne()
{
    const QStringList textes = std::exchange(textesDePanne_, {});
    if (!montee() || !proprietaire() || textes.isEmpty())
        return;
    panneEnCours_ = true;
    // The next open, if any, is watched anew.
    depart_.arreter();
    QString texte = textes.first();
    for (const QString &t : textes)
        if (t.size() > texte.size())
            texte = t;
    MoteurLecteur *moteur = abonnements_->moteur;
    const double p = positionDePanne_;
    const PlayLoad charge = courante();
    bool absorbee = false;
    if (!charge.isLive) {
        const auto enDuree = [](double s) { return DureeDeSuite(static_cast<qint64>(std::llround(std::max(0.0, s) * 1e6))); };
        absorbee = suite_->_erreur(ErreurDeSuite{enDuree(p), enDuree(moteur ? moteur->duree() : 0), horlogeDeLaSuite()});
    }
    const IssueDePanne issue =
        pannes_.surErreur(charge, texte, p, absorbee, [this](double position) { return autreVersion(position); });
    switch (issue.genre) {
    case IssueDePanne::Genre::finDeMedia:
        return;
    case IssueDePanne::Genre::nouvelleTentative:
        flashMessage(QStringLiteral("autorenew"), L10n::of().playerRetrying());
        chargeDeTentative_ = issue.charge;
        minuteurTentative_.start(static_cast<int>(issue.delaiMs));
        return;
    case IssueDePanne::Genre::autreVersion:
        flashMessage(QStringLiteral("swap_horiz"), L10n::of().playerOtherVersion());
        if (issue.charge)
            changerDeFichier(*issue.charge);
        return;
    case IssueDePanne::Genre::abandon:
        minuteurTentative_.stop();
        chargeDeTentative_.reset();
        emit change();
        return;
    }
}

std::optional<PlayLoad> PlayerPageState::autreVersion(double positionS)
{
    if (!services_)
        return std::nullopt;
    return autreVersionDe(courante(), donneesCourantes(), positionS, pannes_.versionsEssayees(),
                          [this](const VodItem &film) { return services_->playVod(film); });
}

void PlayerPageState::changerDeFichier(const PlayLoad &version)
{
    // Another file: a seek being gathered or a scrub in progress belonged to the old one.
    commandes_->_dropPendingSeek();
    commandes_->_abandonnerDefilement();
    minuteurTentative_.stop();
    chargeDeTentative_.reset();
    ouvrir(version);
    demanderDonnees();
    choisirPourLeMedia(true);
    dureeEcrite_ = false;
    pannes_.changementDeFichier();
    departAVerifier_ = version.startAt.value_or(milliseconds(0));
    emit change();
}

void PlayerPageState::ouvrir(const PlayLoad &charge)
{
    panneEnCours_ = false;
    recueilDePanne_.stop();
    textesDePanne_.clear();
    lancerSansAttendre(service_->open(std::make_shared<const PlayLoadLecteur>(charge)));
    depart_.commencer(charge, abonnements_->moteur, service_->controleurActuel());
}

void PlayerPageState::reessayer()
{
    if (!montee() || !pannes_.erreur())
        return;
    PlayLoad charge = courante();
    if (charge.isLive)
        charge.depart = DepartDuDirect{FaconDeDepart::reprise, monotoneMs()};
    pannes_.reessayer();
    emit change();
    forceActiveFocus();
    ouvrir(charge);
    choisirPourLeMedia(true);
}

// ---- Leaving, back, window

void PlayerPageState::sortir()
{
    if (services_)
        services_->quitter();
}

QString PlayerPageState::etatRive() const
{
    if (!courante().isLive)
        return QStringLiteral("posee");
    return _programmeDuDirect() ? QStringLiteral("directProgramme") : QStringLiteral("directNu");
}

ContenuDeLaRive PlayerPageState::contenuRive() const
{
    const MoteurLecteur *moteur = abonnements_ ? abonnements_->moteur.data() : nullptr;
    const bool ici = moteur && proprietaire();
    EntreesDeLaRive e;
    e.francais = L10n::instance()->francais();
    e.charge = courante();
    e.donnees = donneesCourantes();
    e.maintenant = QDateTime::currentDateTime();
    if (e.charge.isLive) {
        e.programme = _programmeDuDirect();
        e.depuis = _depuis(e.francais, zapping_->_liveSince, horlogeDesCommandesMs());
    } else {
        // The scrub target while the user scrubs, else the whole second played.
        e.position = commandes_->_cibleDuDefilement.value_or(ici ? std::floor(moteur->position()) : 0);
        e.duree = ici ? moteur->duree() : 0;
        if (e.charge.itemType == u"episode") {
            e.place = _placeDansLaSerie(e.charge, contexte_._episodeEnCours());
            e.titrePropre = _titrePropreDeLEpisode();
        }
    }
    return ContenuDeLaRive::de(_contenuRive(e));
}

double PlayerPageState::progressionRive() const
{
    const MoteurLecteur *moteur = abonnements_ ? abonnements_->moteur.data() : nullptr;
    if (courante().isLive || !moteur || !proprietaire() || !(moteur->duree() > 0))
        return 0;
    return std::clamp(moteur->position() / moteur->duree(), 0.0, 1.0);
}

bool PlayerPageState::enLecture() const
{
    const MoteurLecteur *moteur = abonnements_ ? abonnements_->moteur.data() : nullptr;
    return moteur && proprietaire() && moteur->enLecture();
}

double PlayerPageState::niveauSonore() const
{
    return commandes_->_volumeDeLaLigne().niveau;
}

bool PlayerPageState::muet() const
{
    return service_ && service_->muet();
}

void PlayerPageState::setHabillageMontre(bool v)
{
    CommandesDuLecteur &c = *commandes_;
    if (v == c._overlayVisible)
        return;
    c._overlayVisible = v;
    if (v) {
        c._overlayMounted = true;
    } else {
        c._pupitre.fermer();
        c._pupitreOuvert = false;
    }
    apresReconstruction();
}

void PlayerPageState::setPupitreOuvert(bool v)
{
    CommandesDuLecteur &c = *commandes_;
    if (v == c._pupitreOuvert)
        return;
    c._pupitreOuvert = v;
    if (v) {
        c._overlayVisible = true;
        c._overlayMounted = true;
    }
    apresReconstruction();
}

int PlayerPageState::osdSautTotal() const
{
    return commandes_->_osdSaut ? static_cast<int>(std::lround(commandes_->_osdSaut->second)) : 0;
}

int PlayerPageState::osdSautPas() const
{
    return commandes_->_osdSaut ? static_cast<int>(std::lround(commandes_->_osdSaut->first)) : 0;
}

void PlayerPageState::basculerLecture()
{
    if (montee() && proprietaire())
        commandes_->_togglePlayOsd();
}

void PlayerPageState::sauter(int pas)
{
    if (montee() && proprietaire())
        commandes_->_seekOsd(pas);
}

void PlayerPageState::poserNiveauSonore(double niveau)
{
    if (montee() && proprietaire() && std::isfinite(niveau))
        commandes_->surNiveau(niveau);
}

void PlayerPageState::basculerMuet()
{
    if (montee() && proprietaire())
        commandes_->surMuet();
}

void PlayerPageState::retourSysteme()
{
    // A back that does not come through the keys first closes what the deck
    // has open: a side panel folds, the deck focus closes.
    CommandesDuLecteur &c = *commandes_;
    if (choix_->decalageOuvert()) {
        choix_->_fermerDecalage();
        return;
    }
    if (suivantsOuverts()) {
        suivants_->_fermerLesSuivants(suivants_->_parcoursSuivants.visible);
        return;
    }
    if (c._pupitre.lieu == LieuFocus::panneau) {
        c._pupitre.replier();
        c._armerMasquage();
        apresReconstruction();
        return;
    }
    if (c._pupitre.lieu != LieuFocus::dehors) {
        c._pupitre.fermer();
        apresReconstruction();
        return;
    }
    c._abandonnerDefilement();
    sortir();
}

bool PlayerPageState::clicSurLImage(QPointF position)
{
    return doubleClic_.clic(maintenantMs(), position);
}

void PlayerPageState::basculerPleinEcran()
{
    if (montee())
        commandes_->_toggleFullscreen();
}

void PlayerPageState::quitterLePleinEcran()
{
    if (!commandes_->_fullscreen)
        return;
    commandes_->_fullscreen = false;
    if (GestionnaireDeFenetre *gestionnaire = GestionnaireDeFenetre::pour(fenetre_))
        gestionnaire->pleinEcran(false, {});
    DrapeauxDeFenetre::instance()->setFenetrePleinEcran(false);
}

namespace {

SortePointeur sorteDe(const QString &sorte)
{
    if (sorte == u"souris")
        return SortePointeur::souris;
    if (sorte == u"toucher")
        return SortePointeur::toucher;
    return SortePointeur::autre;
}

} // namespace

void PlayerPageState::survol()
{
    if (montee())
        commandes_->survol();
}

void PlayerPageState::tapSurLImage(const QString &sorte, double x, double y)
{
    if (montee())
        commandes_->_tapSurLImage(sorteDe(sorte), QPointF(x, y));
}

void PlayerPageState::doubleTapDeCote(int pas, const QString &sorte)
{
    if (montee() && !courante().isLive)
        commandes_->doubleTapDeCote(pas, sorteDe(sorte));
}

void PlayerPageState::molette(int angleVertical)
{
    if (montee())
        commandes_->_onScroll(angleVertical);
}

void PlayerPageState::surLaLigne(bool dessus)
{
    commandes_->_surLaLigne(dessus);
}

void PlayerPageState::finDuFonduDeLHabillage()
{
    if (montee())
        commandes_->finDuFondu();
}

void PlayerPageState::prendreBarre(double fraction)
{
    const MoteurLecteur *moteur = abonnements_->moteur;
    if (montee() && moteur && !courante().isLive)
        commandes_->_prendreBarre(fraction * moteur->duree());
}

void PlayerPageState::viserBarre(double fraction)
{
    const MoteurLecteur *moteur = abonnements_->moteur;
    if (montee() && moteur && !courante().isLive)
        commandes_->_viserBarre(fraction * moteur->duree());
}

void PlayerPageState::lacherBarre(double fraction)
{
    const MoteurLecteur *moteur = abonnements_->moteur;
    if (montee() && moteur && !courante().isLive)
        commandes_->_lacherBarre(fraction * moteur->duree());
}

HabillageDeLaRive PlayerPageState::habillage()
{
    instrumentImages().construit(QStringLiteral("ChromeLecteur"));
    const MoteurLecteur *moteur = abonnements_->moteur;
    const bool ici = moteur && proprietaire();
    HabillageDeLaRive h =
        commandes_->entreesDeLaRive(courante().isLive, ici ? moteur->duree() : 0, ici ? moteur->position() : 0);
    completerLaRive(h);
    return h;
}

class PlayerPageState::PorteDesCommandesDeLaPage final : public PorteDesCommandes
{
public:
    explicit PorteDesCommandesDeLaPage(PlayerPageState &page) : page_(page) {}

    // ---- Engine
    double position() const override { return moteur() ? moteur()->position() : 0.0; }
    double duree() const override { return moteur() ? moteur()->duree() : 0.0; }
    bool enLecture() const override { return moteur() && moteur()->enLecture(); }
    double volume() const override
    {
        return page_.service_ ? page_.service_->volumeChoisi() : 100.0;
    }
    bool muet() const override { return page_.service_ && page_.service_->muet(); }
    void seekTo(double s) override
    {
        if (PlayerService *x = service())
            lancerSansAttendre(x->seekTo(ms(s)));
    }
    void seekBy(double s) override
    {
        if (PlayerService *x = service())
            lancerSansAttendre(x->seekBy(milliseconds(std::llround(s * 1000))));
    }
    void seekRapide(double s) override
    {
        if (PlayerService *x = service())
            lancerSansAttendre(x->seekRapide(ms(s)));
    }
    void basculerLecture() override
    {
        if (PlayerService *x = service())
            lancerSansAttendre(x->togglePlay());
    }
    void jouer() override
    {
        if (MoteurLecteur *m = moteur())
            lancerSansAttendre(m->lire());
    }
    void pause() override
    {
        if (MoteurLecteur *m = moteur())
            lancerSansAttendre(m->mettreEnPause());
    }
    void setVolume(double v) override
    {
        PlayerService *x = service();
        if (!x)
            return;
        auto tache = [](QPointer<PlayerPageState> page, PlayerService *s, double n) -> QCoro::Task<void> {
            co_await s->setVolume(n);
            if (page)
                emit page->tempsChange();
        };
        lancerSansAttendre(tache(&page_, x, v));
    }
    double basculerMuet() override
    {
        PlayerService *x = service();
        if (!x)
            return 0;
        // What the service is about to do: remember and go silent, or give
        // back the remembered level (100 when it was almost silent).
        const double entendu = x->muet() ? (x->volumeAvantMuet() < 5 ? 100 : x->volumeAvantMuet()) : 0;
        auto tache = [](QPointer<PlayerPageState> page, PlayerService *s) -> QCoro::Task<void> {
            co_await s->toggleMute();
            if (page)
                emit page->tempsChange();
        };
        lancerSansAttendre(tache(&page_, x));
        return entendu;
    }
    std::function<void()> suivrePosition(std::function<void(double)> rappel) override
    {
        MoteurLecteur *m = page_.abonnements_->moteur;
        if (!m)
            return [] {};
        const QMetaObject::Connection c =
            QObject::connect(m, &MoteurLecteur::positionChangee, &page_, std::move(rappel));
        return [c] { QObject::disconnect(c); };
    }

    // ---- Page
    bool montee() const override { return page_.montee(); }
    bool direct() const override { return page_.courante().isLive; }
    bool episode() const override { return page_.courante().itemType == u"episode"; }
    bool salon() const override { return CotesLecteur::de(&page_).salon; }
    bool francais() const override { return L10n::instance()->francais(); }
    bool erreurMontree() const override { return page_.pannes_.erreur().has_value(); }
    void reconstruire() override { page_.apresReconstruction(); }
    void flash(const QString &icone, const QString &texte) override { page_.flashMessage(icone, texte); }
    void sortir() override
    {
        page_.commandes_->_abandonnerDefilement();
        page_.sortir();
    }
    std::optional<QString> lireKv(const QString &cle) const override
    {
        return page_.db() ? page_.db()->getKv(cle) : std::nullopt;
    }
    void ecrireKv(const QString &cle, const QString &valeur) override
    {
        if (page_.services_)
            page_.services_->ecrireReglage(cle, valeur);
    }
    void pleinEcranDeLaFenetre(bool voulu, std::function<void()> fait) override
    {
        GestionnaireDeFenetre *gestionnaire = GestionnaireDeFenetre::pour(page_.fenetre_);
        if (!gestionnaire) {
            fait();
            return;
        }
        QPointer<PlayerPageState> page(&page_);
        gestionnaire->pleinEcran(voulu, [page, fait = std::move(fait)] {
            if (page && page->montee())
                fait();
        });
    }
    void drapeauPleinEcran(bool v) override { DrapeauxDeFenetre::instance()->setFenetrePleinEcran(v); }

    // ---- The other parts of the screen
    Invite inviteALEcran() const override { return page_.inviteALEcran(); }
    void skipIntro() override { page_.skipIntro(); }
    void calibrateIntro() override { page_.calibrateIntro(); }
    void jouerGeste(GestePupitre g) override { page_.jouerGeste(g); }
    bool suivantsOuverts() const override { return page_.suivantsOuverts(); }
    ZoneSuivants zoneSuivants() const override
    {
        return page_.suivants_ ? page_.suivants_->_parcoursSuivants.zone : ZoneSuivants::cartes;
    }
    void jouerGesteDesSuivants(GestePupitre g) override
    {
        if (page_.suivantsOuverts())
            page_.suivants_->_jouerGesteDesSuivants(g);
    }
    void revenirDeLaLigne() override
    {
        if (!page_.suivants_)
            return;
        page_.suivants_->_parcoursSuivants.revenirDeLaLigne();
        emit page_.suivantsChange();
    }
    bool canZap() const override { return page_.zapping_->_canZap(); }
    void zap(int sens) override { page_.zapping_->_zap(sens); }
    void onZapDigit(int c) override { page_.zapping_->_onZapDigit(c); }
    void commitZap() override { page_.zapping_->_commitZap(); }
    void cancelZap() override { page_.zapping_->_cancelZap(); }
    bool zapEnCours() const override { return page_.zapping_->zapEnCours(); }
    bool panneauChainesOuvert() const override { return page_.zapping_->_channelPanelOpen; }
    void toggleChannelPanel() override { page_.basculerPanneauDesChaines(); }
    void deplacerDansLePanneau(int pas) override { page_.zapping_->deplacerLaSelection(pas); }
    void ouvrirLaSelectionDuPanneau() override { page_.zapping_->ouvrirLaSelection(); }
    int pageDuPanneau() const override
    {
        // The rows in sight under the panel's header, less one kept for context.
        const double ligne = 52 * TorvSalon::facteurDe(&page_);
        return std::max(1, static_cast<int>((page_.height() - 80) / ligne) - 1);
    }
    bool replierPanneau() override
    {
        page_.choix_->_replierPanneau();
        page_.commandes_->_armerMasquage();
        return true;
    }
    bool bandeOuverte() const override { return page_.choix_ && page_.choix_->decalageOuvert(); }
    void remettreDecalageAZero() override { page_.choix_->_remettreDecalageAZero(); }
    bool fenetreOuverte() const override { return page_.choix_ && page_.choix_->fenetreOuverte(); }

private:
    MoteurLecteur *moteur() const
    {
        return page_.montee() && page_.proprietaire() && page_.abonnements_->moteur ? page_.abonnements_->moteur.data()
                                                                                   : nullptr;
    }
    PlayerService *service() const
    {
        return page_.montee() && page_.proprietaire() ? page_.service_ : nullptr;
    }
    static milliseconds ms(double s) { return milliseconds(std::llround(std::max(0.0, s) * 1000)); }

    PlayerPageState &page_;
};

std::unique_ptr<PorteDesCommandes> PlayerPageState::porteDesCommandes()
{
    return std::make_unique<PorteDesCommandesDeLaPage>(*this);
}

void PlayerPageState::apresReconstruction()
{
    // The window-buttons corner tucks away with the chrome.
    if (montee())
        direAuCoin(!commandes_->_overlayVisible && !commandes_->porte().bandeOuverte());
    recadrerLePupitre();
    poserLOffreAuxSousTitres();
    emit change();
}

void PlayerPageState::direAuCoin(bool retire)
{
    if (retire == coinRetire_)
        return;
    coinRetire_ = retire;
    DrapeauxDeFenetre::instance()->setCoinEnRetrait(retire);
}

void PlayerPageState::keyPressEvent(QKeyEvent *evenement)
{
    if (!montee()) {
        QQuickItem::keyPressEvent(evenement);
        return;
    }
    ToucheDuLecteur t;
    t.touche = evenement->key();
    t.modificateurs = evenement->modifiers();
    t.texte = evenement->text();
    t.repetition = evenement->isAutoRepeat();
    t.pave = evenement->modifiers().testFlag(Qt::KeypadModifier);
    if (commandes_->_onKey(t))
        evenement->accept();
    else
        QQuickItem::keyPressEvent(evenement);
}

void PlayerPageState::keyReleaseEvent(QKeyEvent *evenement)
{
    evenement->ignore();
}

// ---- Choices

void PlayerPageState::choisirPourLeMedia(bool pistes)
{
    if (!montee() || !proprietaire())
        return;
    if (pistes)
        choix_->_appliquerPistesMemorisees();
    choix_->_chargerReglagesSousTitres();
}

class PlayerPageState::PorteDesChoixDeLaPage final : public PorteDesChoix
{
public:
    explicit PorteDesChoixDeLaPage(PlayerPageState &page) : page_(page) {}

    CommandesDuLecteur &commandes() override { return *page_.commandes_; }
    TorvDb *db() const override { return page_.db(); }
    bool montee() const override { return page_.montee(); }
    PlayerService *service() const override
    {
        return page_.montee() && page_.proprietaire() ? page_.service_ : nullptr;
    }
    MoteurLecteur *moteur() const override
    {
        return page_.montee() && page_.proprietaire() && page_.abonnements_->moteur ? page_.abonnements_->moteur.data()
                                                                                   : nullptr;
    }
    PlayLoad charge() const override { return page_.courante(); }
    const DonneesDuLecteur *donnees() const override { return page_.donneesCourantes(); }
    const ContexteDEpisode *contexte() const override { return &page_.contexte_; }
    bool salon() const override { return CotesLecteur::de(&page_).salon; }
    void reconstruire() override { page_.apresReconstruction(); }
    void flash(const QString &icone, const QString &texte, int ms) override { page_.flashMessage(icone, texte, ms); }
    std::vector<PastillePupitre> pastilles() const override { return page_._pastilles(); }
    void recadrerLesMots(const std::vector<PastillePupitre> &mots) override
    {
        _recadrerLesMots(page_.commandes_->_pupitre, mots);
    }
    void ouvrirSuivants(bool parTouche) override { page_.ouvrirLesSuivants(parTouche); }
    void fermerSuivants(bool revenirSurLeMot) override
    {
        if (page_.suivants_)
            page_.suivants_->_fermerLesSuivants(revenirSurLeMot);
    }
    std::optional<PlayLoad> playVod(const VodItem &v) override
    {
        return page_.services_ ? page_.services_->playVod(v) : std::nullopt;
    }
    void changerDeFichier(const PlayLoad &charge) override
    {
        // A switch by hand is neither a failure nor a recovery.
        page_.pannes_.fermerLaRafale();
        page_.pannes_.changementDeFichier();
        page_.changerDeFichier(charge);
    }
    void jouerVoisin(const EpisodeEtSerie &paire) override { page_.playNeighborEpisode(paire); }
    int minuteur() const override { return page_.minuteurMinutes_; }
    void poserMinuteur(int minutes) override { page_.setMinuteurMinutes(minutes); }
    void minuteurChange() override
    {
        if (page_.montee())
            emit page_.minuteurChange();
    }
    void retenirALaFin() override { page_.retenirALaFin(); }
    void activerInvite(Invite i) override { page_.activerInvite(i); }
    void ecarterInvite(Invite i) override { page_.ecarterInvite(i); }
    QCoro::Task<void> ouvrirApparence(ReglagesSousTitres depart, bool image, bool salon,
                                      std::function<void(ReglagesSousTitres)> surChangement) override
    {
        return ouvrirPanneauSousTitres(&page_, std::move(surChangement), image, depart, salon);
    }
    void poserReglagesAuRendu(const ReglagesSousTitres &r) override
    {
        if (auto *rendu = page_.renduDesSousTitres())
            rendu->setReglages(r);
        page_.poserLaRemontee();
    }
    void rendreLeFocus() override { page_.forceActiveFocus(); }

private:
    PlayerPageState &page_;
};

std::unique_ptr<PorteDesChoix> PlayerPageState::porteDesChoix()
{
    return std::make_unique<PorteDesChoixDeLaPage>(*this);
}

// ---- Disposal

void PlayerPageState::eliminer()
{
    if (!demarree_ || eliminee_)
        return;
    eliminee_ = true;
    commandes_->_abandonnerDefilement();
    commandes_->eliminer();
    choix_->eliminer();
    zapping_->eliminer();
    depart_.arreter();
    suite_->demonter();
    ecouterLesRepliques(false);
    for (QTimer *t : {&minuteurFlash_, &minuteurTentative_, &recueilDePanne_})
        t->stop();
    chargeDeTentative_.reset();
    pannes_.cloturer();
    logoOn_.stop();
    logoOff_.stop();
    minuteurRideau_.stop();
    retraitRideau_.stop();
    abonnements_->toutCouper();
    const bool proprio = proprietaire();
    if (proprio)
        if (EcranEveille *eveil = EcranEveille::instance())
            eveil->garderEveille(false);
    // Counted out and traced; the owner releases the engine, the last page
    // releases it after the next frame when nobody owns it.
    vie_->eliminer();
    quitterLePleinEcran();
    if (coinRetire_) {
        coinRetire_ = false;
        DrapeauxDeFenetre::instance()->setCoinEnRetrait(false);
    }
}

} // namespace quelso
