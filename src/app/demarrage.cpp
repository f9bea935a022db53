#include "app/demarrage.h"

#include "data/import/guide_worker.h"

#include "app/televiseur.h"
#include "app/theme.h"
#include "core/connexion_instrumentee.h"
#include "core/db.h"
#include "core/ecritures_de_secours.h"
#include "core/erreur.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "core/version.h"
#include "data/import/guide_worker.h"
#include "data/ouverture_du_catalogue.h"
#include "l10n/localisation.h"
#include "platform/coffre_secret.h"
#include "platform/cycle_de_vie_gui.h"
#include "platform/horloge_images_gui.h"
#include "platform/signaux_de_sortie.h"
#include "player/libmpv_differee.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPixmapCache>
#include <QPromise>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <mpv/client.h>

#include <chrono>

namespace quelso {

using namespace std::chrono_literals;

namespace {

const QUrl kMain(QStringLiteral("qrc:/qt/qml/Quelso/Main.qml"));
const QUrl kSplash(QStringLiteral("qrc:/qt/qml/Quelso/TorvSplash.qml"));
const QUrl kPanne(QStringLiteral("qrc:/qt/qml/Quelso/EcranDePanne.qml"));
const QString kContenu = QStringLiteral("contenuDeLaFenetre");

constexpr int kLignesDePileMax = 6;
constexpr auto kAttenteDeLaPremiereImage = 2000ms;
constexpr auto kAttenteDUneImage = 1000ms;
// The longest the launch waits on the secret service, the database opening
// included: time enough for a keyring that answers at once, never enough to
// be seen. Past it the key comes in the background and only work on
// credentials waits for it, off the interface thread.
constexpr auto kAttenteDuCoffre = 250ms;

// ---- frames and measures -----------------------------------------------------

// Frames are counted from the render thread, hence atomics.
std::atomic<bool> g_imagesComptees = false;
std::atomic<int> g_images = 0;
std::atomic<qint64> g_premiereImageNs = 0;
std::optional<QFuture<int>> g_prechauffage;

qint64 horlogeSystemeNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---- what only tests ask for ---------------------------------------------------

// QUELSO_TEST_INCIDENT="echec:<step>" makes that step fail, "blocage:<step>"
// blocks the interface thread in it for 45 s. Unset in every normal run.
struct IncidentDEssai {
    QString genre;
    QString etape;
};

const std::optional<IncidentDEssai> &incidentDEssai()
{
    static const std::optional<IncidentDEssai> incident = []() -> std::optional<IncidentDEssai> {
        const QString valeur = qEnvironmentVariable("QUELSO_TEST_INCIDENT");
        const qsizetype deuxPoints = valeur.indexOf(QLatin1Char(':'));
        if (deuxPoints <= 0)
            return std::nullopt;
        return IncidentDEssai{valeur.left(deuxPoints), valeur.mid(deuxPoints + 1)};
    }();
    return incident;
}

void journaliserErreursQml(const QList<QQmlError> &erreurs)
{
    for (const auto &erreur : erreurs) {
        torvJournal(QStringLiteral("ERREUR ") + erreur.toString());
        // A screen element's error carries its place in the file, not a stack.
        journaliserPile(std::nullopt);
    }
}

void centrer(QWindow &fenetre, QSize taille)
{
    QScreen *ecran = fenetre.screen() ? fenetre.screen() : QGuiApplication::primaryScreen();
    if (!ecran)
        return;
    const QRect dispo = ecran->availableGeometry();
    fenetre.setPosition(dispo.x() + (dispo.width() - taille.width()) / 2,
                        dispo.y() + (dispo.height() - taille.height()) / 2);
}

QString codeDeLangueDeLaPlateforme()
{
    // QLocale already maps the deprecated codes (iw, in, ji…) to the current ones.
    return QLocale::languageToCode(QLocale::system().language());
}

} // namespace

// ---- pieces with no state -------------------------------------------------------

QString ligneDeDemarrage(const QDate &jour)
{
    return QStringLiteral("--- demarrage ") + QString::number(jour.year()) + QLatin1Char('-') + d2(jour.month())
           + QLatin1Char('-') + d2(jour.day()) + QStringLiteral(" v") + versionComplete();
}

std::optional<QString> dossierJournalDeSecours()
{
    const QString appdata = qEnvironmentVariable("APPDATA");
    if (appdata.isEmpty())
        return std::nullopt;
    return QDir(appdata).filePath(QStringLiteral("Quelso/Quelso"));
}

QString dossierDeLApplication() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }

void installerJournalDuFil(const std::optional<QString> &dossier)
{
    installerJournal(dossier);
    publierDossierDuJournal(cheminJournal() ? dossier : std::nullopt);
}

void journaliserPile(const std::optional<QString> &trace)
{
    if (!trace)
        return;
    QStringList lignes;
    for (const auto &ligne : trace->split(QLatin1Char('\n'))) {
        if (!ligne.trimmed().isEmpty())
            lignes << ligne;
    }
    if (lignes.isEmpty())
        return;
    const QString marqueur = marqueurDuProgramme();
    QStringList propres;
    for (const auto &ligne : lignes) {
        if (ligne.contains(marqueur))
            propres << ligne;
        if (propres.size() == kLignesDePileMax)
            break;
    }
    if (!propres.isEmpty()) {
        for (const auto &ligne : propres)
            torvJournal(QStringLiteral("   ") + ligne);
        return;
    }
    torvJournal(QStringLiteral("   (aucune image ") + marqueur + QStringLiteral(" - pile brute)"));
    for (const auto &ligne : lignes.mid(0, kLignesDePileMax))
        torvJournal(QStringLiteral("   ") + ligne);
}

void journaliserHorsInterface(const std::exception &erreur)
{
    torvJournal(QStringLiteral("ERREUR hors interface ") + texteDeLErreur(erreur));
    journaliserPile(pileDeLErreur(erreur));
}

qint64 attenteDeMarque(qint64 ecouleMs, bool sansSource)
{
    if (!sansSource || ecouleMs >= kTempsDeMarqueMs)
        return 0;
    return kTempsDeMarqueMs - ecouleMs;
}

QString texteMiseAJourBase(const QString &langueDeLaPlateforme)
{
    try {
        const QString langue = langueDeLaPlateforme == QLatin1String("en") ? QStringLiteral("en") : QStringLiteral("fr");
        return lookupAppLocalizations(langue).splashDatabaseUpdate();
    } catch (...) {
        return QStringLiteral("Mise à jour de la base…");
    }
}

QStringList lignesDeLEcran(std::optional<QSizeF> physique, double dpr, double texteSysteme, bool television)
{
    if (!physique)
        return {QStringLiteral("ecran: aucune vue (mode sans interface)")};
    const QSizeF logique = dpr > 0 ? *physique / dpr : *physique;
    return {
        QStringLiteral("ecran: physique ") + QString::number(physique->width(), 'f', 0) + QLatin1Char('x')
            + QString::number(physique->height(), 'f', 0) + QStringLiteral(" px - dpr ")
            + QString::number(dpr, 'f', 3) + QStringLiteral(" - logique ") + QString::number(logique.width(), 'f', 1)
            + QLatin1Char('x') + QString::number(logique.height(), 'f', 1)
            + QStringLiteral(" points - texte systeme x") + QString::number(texteSysteme, 'f', 2)
            + QStringLiteral(" - estTelevision=") + (television ? QStringLiteral("true") : QStringLiteral("false")),
        QStringLiteral("ecran: loi d echelle k=") + QString::number(TorvScale::k(logique, true, television), 'f', 3)
            + QStringLiteral(" si salon, 1,000 sinon"),
    };
}

std::optional<int> imagesDepuisLeLogo()
{
    if (!g_imagesComptees)
        return std::nullopt;
    return g_images.load();
}

const std::optional<QFuture<int>> &prechauffageLance() { return g_prechauffage; }

// ---- the application object -------------------------------------------------------

ApplicationQuelso::ApplicationQuelso(int &argc, char **argv) : QGuiApplication(argc, argv) {}

bool ApplicationQuelso::notify(QObject *destinataire, QEvent *evenement)
{
    try {
        return QGuiApplication::notify(destinataire, evenement);
    } catch (const std::exception &erreur) {
        journaliserHorsInterface(erreur);
    } catch (...) {
        torvJournal(QStringLiteral("ERREUR hors interface (echec sans texte)"));
    }
    return false;
}

// ---- the sequence ---------------------------------------------------------------------

Demarrage::Demarrage(SuiviDesEtapes &suivi, ChienDeGarde &chien, SuiteDuDemarrage &suite, QObject *parent)
    : QObject(parent), suivi_(suivi), chien_(chien), suite_(suite)
{
}

Demarrage::~Demarrage()
{
    if (!cycle_)
        return;
    cycle_->oublier(*this);
    if (cycleDeVieCourant() == cycle_.get())
        poserCycleDeVie(nullptr);
}

QQuickWindow *Demarrage::fenetre() const
{
    return fenetre_ ? fenetre_.data() : fenetreDePanne_.get();
}

void Demarrage::pas(const QString &nom)
{
    suivi_.pas(nom);
    const auto &incident = incidentDEssai();
    if (!incident || incident->etape != nom)
        return;
    if (incident->genre == QLatin1String("echec"))
        throw ErreurEtat(QStringLiteral("echec provoque pour essai a l etape ") + nom);
    if (incident->genre == QLatin1String("blocage"))
        QThread::sleep(45);
}

QCoro::Task<> Demarrage::lancer()
{
    std::exception_ptr echec;
    try {
        auto etapes = demarrer();
        co_await etapes;
    } catch (...) {
        echec = std::current_exception();
    }
    if (echec) {
        try {
            try {
                std::rethrow_exception(echec);
            } catch (const std::exception &erreur) {
                torvJournal(QStringLiteral("DEMARRAGE ECHOUE a l etape \"") + suivi_.etapeCourante()
                            + QStringLiteral("\" : ") + texteDeLErreur(erreur));
                journaliserPile(pileDeLErreur(erreur));
                ecranDePanne(texteDeLErreur(erreur));
            } catch (...) {
                torvJournal(QStringLiteral("DEMARRAGE ECHOUE a l etape \"") + suivi_.etapeCourante()
                            + QStringLiteral("\" : echec sans texte"));
                ecranDePanne(QStringLiteral("echec sans texte"));
            }
        } catch (const std::exception &erreur) {
            chien_.annuler();
            journaliserHorsInterface(erreur);
            co_return;
        } catch (...) {
            chien_.annuler();
            torvJournal(QStringLiteral("ERREUR hors interface (echec sans texte)"));
            co_return;
        }
    }
    chien_.annuler();
}

QCoro::Task<> Demarrage::demarrer()
{
    pas(QStringLiteral("dossiers de l application"));
    dossier_ = dossierDeLApplication();
    if (dossier_.isEmpty())
        throw ErreurEtat(QStringLiteral("le systeme ne donne aucun dossier pour les donnees de l application"));
    // Downloads go to our own cache folder, never to the shared temporary one
    // where anybody may plant a link under the name we would write.
    dossierTemporaire_ = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (dossierTemporaire_.isEmpty())
        dossierTemporaire_ = QDir(dossier_).filePath(QStringLiteral("cache"));
    installerJournalDuFil(dossier_);
    balayerLesGuidesAbandonnes(dossierTemporaire_);
    // The other error hook, for failures thrown out of event handlers, is the
    // application object's own (ApplicationQuelso::notify); the one for screen
    // elements is joined to each engine as it is made.

    pas(QStringLiteral("fenetre"));
    creerFenetre(lireFichierBornes(dossier_));

    pas(QStringLiteral("ecran de lancement"));
    monterEcranDeLancement({});
    logoNs_ = monotoneNs();
    compterLesImages();
    // Asked at each question: a viewer may enter a profile meanwhile.
    g_prechauffage = suite_.prechaufferLeGpu([suite = &suite_] { return suite->profilEntre(); });
    {
        // Lets the splash be laid out before the window appears.
        auto tour = QCoro::sleepFor(0ms);
        co_await tour;
        fenetre_->show();
        auto premiereImage = attendreUneImage(kAttenteDeLaPremiereImage);
        if (co_await premiereImage)
            fenetre_->requestActivate();
    }
    apresLaPremiereImage();

    pas(QStringLiteral("moteur video"));
    // libmpv is opened only now that the first frame is on screen, off this
    // thread so that the splash keeps moving. It keeps no process-wide state
    // to set up beyond its numeric locale; what can fail here is a library
    // missing, or of another major version than the one the program was
    // built against.
    {
        QFuture<QString> ouverture = QtConcurrent::run(&chargerLibmpv);
        if (const QString erreur = co_await ouverture; !erreur.isEmpty())
            throw ErreurEtat(QStringLiteral("libmpv n a pas pu etre ouverte : ") + erreur);
    }
    std::setlocale(LC_NUMERIC, "C");
    if (const unsigned long api = mpv_client_api_version(); (api >> 16) != (MPV_CLIENT_API_VERSION >> 16)) {
        throw ErreurEtat(QStringLiteral("libmpv offre l interface client %1.%2, %3.x attendue")
                             .arg(api >> 16)
                             .arg(api & 0xFFFF)
                             .arg(MPV_CLIENT_API_VERSION >> 16));
    }
    QPixmapCache::setCacheLimit(static_cast<int>(kOctetsDImagesEnMemoireMax / 1024));

    pas(QStringLiteral("version du schema"));
    const int version = TorvDb::versionDuFichier(dossier_);

    if (version >= 1 && version < TorvDb::kVersionSchema) {
        pas(QStringLiteral("montee du schema (isolat)"));
        monterEcranDeLancement(texteMiseAJourBase(codeDeLangueDeLaPlateforme()));
        auto noteAffichee = attendreUneImage(kAttenteDUneImage);
        co_await noteAffichee;
        try {
            QFuture<qint64> montee = migrerLeCatalogueHorsDuFil(dossier_);
            const qint64 ms = co_await montee;
            torvJournal(QStringLiteral("schema: montee ") + QString::number(version) + QStringLiteral(" -> ")
                        + QString::number(TorvDb::kVersionSchema) + QStringLiteral(" faite hors du fil en ")
                        + QString::number(ms) + QStringLiteral("ms"));
        } catch (const std::exception &erreur) {
            // Opening the database decides: it upgrades in place or recovers.
            torvJournal(QStringLiteral("schema: montee en isolat ECHOUEE (") + typeDeLErreur(erreur)
                        + QStringLiteral(" : ") + texteDeLErreur(erreur) + QLatin1Char(')'));
            journaliserPile(pileDeLErreur(erreur));
        }
        monterEcranDeLancement({});
    }

    pas(QStringLiteral("ouverture de la base"));
    {
        const Chrono ouverture;
        ouvrirLaBase();
        const auto reste = std::max(0ms, kAttenteDuCoffre - std::chrono::milliseconds(ouverture.ecouleMs()));
        auto cle = attendreLeScellement(reste);
        if (!co_await cle)
            torvJournal(QStringLiteral("coffre: pas de reponse du service de secrets en ")
                        + QString::number(kAttenteDuCoffre.count())
                        + QStringLiteral("ms - la cle de scellement arrive en fond, le demarrage continue"));
    }

    pas(QStringLiteral("renormalisation du catalogue"));
    try {
        QFuture<void> renormalisation = suite_.renormaliser(QDir(dossier_).filePath(QStringLiteral("torv.sqlite")));
        co_await renormalisation;
    } catch (const std::exception &erreur) {
        torvJournal(QStringLiteral("renormalisation: ECHEC au demarrage (") + typeDeLErreur(erreur)
                    + QStringLiteral(" : ") + texteDeLErreur(erreur) + QLatin1Char(')'));
        journaliserPile(pileDeLErreur(erreur));
    }
    suite_.chargerEtiquettesMemorisees(db_->connexion());

    pas(QStringLiteral("projection des oeuvres"));
    suite_.verifierProjection(*db_);

    pas(QStringLiteral("temps de marque sans source"));
    if (logoNs_) {
        const bool sansSource = db_->connexion().lire(QStringLiteral("SELECT 1 FROM sources LIMIT 1;")).empty();
        const qint64 attente = attenteDeMarque((monotoneNs() - *logoNs_) / 1'000'000, sansSource);
        if (attente > 0) {
            // A coarse timer may fire a little early; the 900 ms are a floor.
            QTimer marque;
            marque.setTimerType(Qt::PreciseTimer);
            marque.setSingleShot(true);
            marque.start(static_cast<int>(attente));
            co_await marque;
        }
    }

    pas(QStringLiteral("detection du televiseur"));
    Televiseur::definir(suite_.estTelevision());
    journaliserEcran();

    pas(QStringLiteral("premier rendu"));
    suite_.creerConteneur(ValeursDuConteneur{dossier_, dossierTemporaire_, db_.get()}, moteur());
    auto *racine = fenetre_->property("racine").value<QQmlComponent *>();
    if (!racine)
        throw ErreurEtat(QStringLiteral("la fenetre n a pas de racine a monter"));
    monter(*racine, {});

    pas(QStringLiteral("en marche"));
    const qint64 affiche = logoNs_ ? (monotoneNs() - *logoNs_) / 1'000'000 : 0;
    const int images = imagesDepuisLeLogo().value_or(0);
    const qint64 cadence = affiche >= 1 ? static_cast<qint64>(images) * 1000 / affiche : 0;
    torvJournal(QStringLiteral("demarrage: logo affiche pendant ") + QString::number(affiche) + QStringLiteral("ms, ")
                + QString::number(images) + QStringLiteral(" images (") + QString::number(cadence)
                + QStringLiteral(" img/s)"));
    ecrireLesMesures();
}

QQmlEngine &Demarrage::moteur()
{
    if (moteur_)
        return *moteur_;
    if (!moteurDePanne_) {
        moteurDePanne_ = std::make_unique<QQmlEngine>();
        moteurDePanne_->addImportPath(QStringLiteral("qrc:/qt/qml"));
        connect(moteurDePanne_.get(), &QQmlEngine::warnings, this, &journaliserErreursQml);
    }
    return *moteurDePanne_;
}

void Demarrage::creerFenetre(const std::optional<BornesSauvees> &bornes)
{
    moteur_ = std::make_unique<QQmlApplicationEngine>();
    // Qt 6.4 does not look for modules under the resource root by itself.
    moteur_->addImportPath(QStringLiteral("qrc:/qt/qml"));
    connect(moteur_.get(), &QQmlEngine::warnings, this, &journaliserErreursQml);
    const QSize taille = bornes ? bornes->taille : kTailleParDefaut;
    // Prepared hidden: it is shown once the splash is in it.
    moteur_->setInitialProperties({
        {QStringLiteral("visible"), false},
        {QStringLiteral("width"), taille.width()},
        {QStringLiteral("height"), taille.height()},
    });
    moteur_->load(kMain);
    const auto racines = moteur_->rootObjects();
    fenetre_ = racines.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(racines.first());
    if (!fenetre_)
        throw ErreurEtat(QStringLiteral("la fenetre du programme n a pas pu etre creee"));
    // The window's frames drive the frame layer: post-frame callbacks (the
    // launch page starts the launch from one) and the frame timings.
    auto *horloge = new HorlogeDImagesQt(fenetre_);
    poserHorlogeDImages(horloge);
    connect(horloge, &QObject::destroyed, [horloge] {
        if (&horlogeDImages() == horloge)
            poserHorlogeDImages(nullptr);
    });
    contenu_ = fenetre_->findChild<QQuickItem *>(kContenu);
    if (!contenu_)
        throw ErreurEtat(QStringLiteral("la fenetre n a pas de place pour son contenu"));
    if (bornes && bornes->position)
        fenetre_->setPosition(*bornes->position);
    else
        centrer(*fenetre_, taille);
    if (bornes && bornes->maximisee)
        fenetre_->setWindowStates(Qt::WindowMaximized);
}

QQuickItem *Demarrage::monter(QQmlComponent &composant, const QVariantMap &proprietes)
{
    QQuickItem *hote = contenu_ ? contenu_.data() : (fenetreDePanne_ ? fenetreDePanne_->contentItem() : nullptr);
    if (!hote)
        throw ErreurEtat(QStringLiteral("aucune fenetre ou montrer l ecran"));
    if (composant.isError())
        throw ErreurEtat(composant.errorString().trimmed());
    // What was shown goes: each screen is the whole window content.
    if (affiche_) {
        affiche_->setParentItem(nullptr);
        affiche_->deleteLater();
        affiche_ = nullptr;
    }
    QQmlContext *contexte = composant.creationContext() ? composant.creationContext() : moteur().rootContext();
    QObject *objet = composant.beginCreate(contexte);
    auto *element = qobject_cast<QQuickItem *>(objet);
    if (!element) {
        delete objet;
        throw ErreurEtat(QStringLiteral("ecran non cree : ") + composant.errorString().trimmed());
    }
    composant.setInitialProperties(element, proprietes);
    element->setParent(hote);
    element->setParentItem(hote);
    composant.completeCreate();
    affiche_ = element;
    return element;
}

void Demarrage::monterEcranDeLancement(const QString &note)
{
    QQmlComponent composant(&moteur(), kSplash);
    monter(composant, {{QStringLiteral("note"), note}});
}

QCoro::Task<bool> Demarrage::attendreUneImage(std::chrono::milliseconds limite)
{
    QQuickWindow *fenetre = fenetre_;
    if (!fenetre || !fenetre->isVisible())
        co_return false;
    // Frames are swapped on the render thread, several may come before this
    // thread looks: the first answer (a frame or the time limit) wins.
    auto promesse = std::make_shared<QPromise<bool>>();
    auto repondu = std::make_shared<std::atomic<bool>>(false);
    auto repondre = [promesse, repondu](bool vue) {
        if (repondu->exchange(true))
            return;
        promesse->addResult(vue);
        promesse->finish();
    };
    promesse->start();
    QFuture<bool> reponse = promesse->future();
    const auto lien = connect(
        fenetre, &QQuickWindow::frameSwapped, fenetre, [repondre] { repondre(true); }, Qt::DirectConnection);
    QTimer::singleShot(limite, fenetre, [repondre] { repondre(false); });
    fenetre->update();
    const bool vue = co_await reponse;
    disconnect(lien);
    co_return vue;
}

void Demarrage::compterLesImages()
{
    g_images = 0;
    g_imagesComptees = true;
    // For the rest of the run; frames are swapped on the render thread.
    connect(
        fenetre_, &QQuickWindow::frameSwapped, this,
        [] {
            if (g_images.fetch_add(1) == 0)
                g_premiereImageNs = horlogeSystemeNs();
        },
        Qt::DirectConnection);
}

void Demarrage::ouvrirLaBase()
{
    poserLieuSql(QStringLiteral("fil"));
    suite_.marquerFilDeLInterface();
    // Source passwords and parental codes are sealed under a key of the secure
    // store, fetched on a thread of its own while the database opens.
    scellement_ = std::make_unique<ScellementEnFond>(dossier_);
    // The only open allowed to put a damaged file aside: nothing else has it open yet.
    db_ = ouvrirLeCatalogue(dossier_,
                            ConnexionInstrumentee::enveloppe([suite = &suite_](double ms, const QString &libelle,
                                                                               const std::optional<QString> &cle) {
                                suite->observerSql(ms, libelle, cle);
                            }),
                            TorvDb::Recuperation::permise);
    // What the user did while the last run had a damaged file comes back
    // into the file opened now (put back from the backup, or found sound).
    rejouerLesEcrituresDeSecours(*db_);
    db_->poserModeDiffere(true);

    cycle_ = std::make_unique<CycleDeVieQt>(fenetre_);
    poserCycleDeVie(cycle_.get());
    cycle_->ecouter(*this);

    restaurerFichierBornes(*db_, dossier_);
    enregistreur_ = std::make_unique<EnregistreurDeBornes>(fenetre_, *db_, dossier_);
}

void Demarrage::surEtat(EtatDeCycle etat)
{
    if (etat == EtatDeCycle::cache && db_)
        db_->confierLaPose();
}

QCoro::Task<> Demarrage::surDemandeDeSortie()
{
    suite_.interrompreLesTravaux();
    if (db_)
        sortie_.commencer(*db_);
    co_return;
}

void Demarrage::surSignalDeSortie(int numero)
{
    const QString signal = SignauxDeSortie::nom(numero);
    if (!cycle_) {
        torvJournal(QStringLiteral("sortie: ") + signal + QStringLiteral(" recu pendant le demarrage - arret"));
        QCoreApplication::quit();
        return;
    }
    if (cycle_->sortieEnCours()) {
        torvJournal(QStringLiteral("sortie: ") + signal + QStringLiteral(" recu - sortie deja en cours"));
        return;
    }
    torvJournal(QStringLiteral("sortie: ") + signal + QStringLiteral(" recu - fermeture comme par la fenetre"));
    cycle_->fermer();
}

QCoro::Task<bool> Demarrage::attendreLeScellement(std::chrono::milliseconds limite)
{
    QFuture<void> regle = scellement_->regle();
    if (regle.isFinished())
        co_return true;
    // The first answer wins: the key settled, or the time limit.
    auto promesse = std::make_shared<QPromise<bool>>();
    auto repondu = std::make_shared<std::atomic<bool>>(false);
    auto repondre = [promesse, repondu](bool venu) {
        if (repondu->exchange(true))
            return;
        promesse->addResult(venu);
        promesse->finish();
    };
    promesse->start();
    QFuture<bool> reponse = promesse->future();
    regle.then(this, [repondre] { repondre(true); });
    QTimer::singleShot(limite, this, [repondre] { repondre(false); });
    co_return co_await reponse;
}

void Demarrage::journaliserEcran()
{
    const bool television = Televiseur::estTelevision();
    std::optional<QSizeF> physique;
    double dpr = 1;
    if (fenetre_) {
        dpr = fenetre_->devicePixelRatio();
        physique = QSizeF(fenetre_->size()) * dpr;
    }
    // Text sizes are given in pixels and the toolkit applies no system text
    // scale of its own: the factor is 1.
    for (const auto &ligne : lignesDeLEcran(physique, dpr, 1.0, television))
        torvJournal(ligne);
    // A desktop has no device facts to add.
}

void Demarrage::apresLaPremiereImage()
{
    if (apresLaPremiereImageFait_)
        return;
    apresLaPremiereImageFait_ = true;
    suite_.apresLaPremiereImage();
}

void Demarrage::ecranDePanne(const QString &message)
{
    // Its texts may use any of the program's fonts.
    apresLaPremiereImage();
    if (!contenu_ && !fenetreDePanne_) {
        // Start-up failed before the program's window existed: a plain window
        // of the same look carries the crash screen.
        fenetreDePanne_ = std::make_unique<QQuickWindow>();
        fenetreDePanne_->setTitle(QString(kTitreDeLaFenetre));
        fenetreDePanne_->setFlags(Qt::Window | Qt::FramelessWindowHint);
        fenetreDePanne_->setColor(QColor::fromRgba(TorvCouleurs::page));
        fenetreDePanne_->setMinimumSize(kTailleMinimale);
        fenetreDePanne_->resize(kTailleParDefaut);
        centrer(*fenetreDePanne_, kTailleParDefaut);
    }
    QQmlComponent composant(&moteur(), kPanne);
    monter(composant, {{QStringLiteral("message"), message}});
    try {
        if (QQuickWindow *fenetre = this->fenetre())
            fenetre->show();
    } catch (...) {
    }
}

void Demarrage::ecrireLesMesures()
{
    // QUELSO_TEST_MESURES names a file where the start-up benchmark reads when
    // the first frame was swapped and when start-up ended (system monotonic
    // clock). Unset in every normal run.
    const QString chemin = qEnvironmentVariable("QUELSO_TEST_MESURES");
    if (chemin.isEmpty())
        return;
    QSaveFile fichier(chemin);
    if (!fichier.open(QIODevice::WriteOnly))
        return;
    fichier.write("premiere_image_ns " + QByteArray::number(g_premiereImageNs.load()) + "\nen_marche_ns "
                  + QByteArray::number(horlogeSystemeNs()) + '\n');
    fichier.commit();
}

} // namespace quelso
