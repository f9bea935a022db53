#pragma once
// The program's start: the named steps that bring up the log, the window, the
// splash, the media engine and the catalogue database, then mount the
// application root. A step that fails puts the crash screen in the window and
// the process stays up on it; the watchdog ends a start-up stuck for 40 s.
#include "app/demarrage_bornes.h"
#include "app/suite_du_demarrage.h"
#include "app/demarrage_garde.h"
#include "app/sortie.h"
#include "platform/cycle_de_vie.h"

#include <QCoroTask>
#include <QDate>
#include <QFuture>
#include <QGuiApplication>
#include <QPointer>
#include <QSizeF>
#include <QStringList>

#include <atomic>
#include <exception>
#include <memory>
#include <optional>

class QQmlComponent;
class QQmlEngine;
class QQmlApplicationEngine;
class QQuickItem;
class QQuickWindow;

namespace quelso {

class TorvDb;

inline constexpr QLatin1StringView kTitreDeLaFenetre("Quelso");
inline constexpr QSize kTailleMinimale{300, 560};
// The toolkit's decoded-image memory cache, raised before any catalogue image
// is drawn. The toolkit bounds it in bytes only; the image layer keeps to the
// count of images itself.
inline constexpr int kImagesEnMemoireMax = 2000;
inline constexpr qint64 kOctetsDImagesEnMemoireMax = 230686720;
// The brand stays at least this long on screen when no source exists yet.
inline constexpr qint64 kTempsDeMarqueMs = 900;

// ---- pieces with no state ----------------------------------------------------

// "--- demarrage 2024-03-07 v1.44.2+73".
QString ligneDeDemarrage(const QDate &jour);

// The folder the log opens in before the application folder is known: the
// `APPDATA` folder joined with "Quelso/Quelso" when that variable is set and not
// empty; otherwise none, and the first lines wait in memory.
std::optional<QString> dossierJournalDeSecours();

// The application-support folder as the platform gives it (on Linux the XDG
// data folder); empty when it has none.
QString dossierDeLApplication();

// Installs the interface thread's log in `dossier` (none: lines wait in memory)
// and tells the watchdog where it is.
void installerJournalDuFil(const std::optional<QString> &dossier);

// Logs the frames of a stack trace that belong to the program (at most 6),
// else the first 6 lines of the raw trace; nothing for an empty trace.
void journaliserPile(const std::optional<QString> &trace);

// Logs a failure that reached the top of the event loop outside the screens.
void journaliserHorsInterface(const std::exception &erreur);

// How much longer the brand stays on screen: zero with a source or once 900 ms
// have passed, else what is left of them.
qint64 attenteDeMarque(qint64 ecouleMs, bool sansSource);

// The splash note during a schema upgrade, in the platform's language: English
// for "en", French otherwise.
QString texteMiseAJourBase(const QString &langueDeLaPlateforme);

// The two "ecran: " lines about the view; `physique` empty means no view.
QStringList lignesDeLEcran(std::optional<QSizeF> physique, double dpr, double texteSysteme, bool television);

// ---- process-wide values of start-up -----------------------------------------

// Frames drawn since the splash was first mounted; none before.
std::optional<int> imagesDepuisLeLogo();
// The GPU warm-up started with the splash, which the launch waits on; none
// when it was not started.
const std::optional<QFuture<int>> &prechauffageLance();

// ---- the application object --------------------------------------------------

// The toolkit's application. A failure thrown out of an event handler reaches
// here: it is logged ("ERREUR hors interface …") and the program goes on.
class ApplicationQuelso : public QGuiApplication {
    Q_OBJECT
public:
    ApplicationQuelso(int &argc, char **argv);
    bool notify(QObject *destinataire, QEvent *evenement) override;
};

// ---- the sequence ------------------------------------------------------------

class ScellementEnFond;
class CycleDeVieQt;

class Demarrage : public QObject, private EcouteurDeCycle {
    Q_OBJECT
public:
    // `suite` is what start-up calls of the program it brings up; it outlives
    // this object.
    Demarrage(SuiviDesEtapes &suivi, ChienDeGarde &chien, SuiteDuDemarrage &suite, QObject *parent = nullptr);
    ~Demarrage() override;

    // Runs the steps; when one fails, logs the failure and its trace and shows
    // the crash screen. The watchdog is cancelled either way.
    QCoro::Task<> lancer();
    // The steps, in order; a failure of a step that is not guarded propagates.
    QCoro::Task<> demarrer();

    // Replaces whatever the window shows by the crash screen, and shows it.
    void ecranDePanne(const QString &message);

    QQuickWindow *fenetre() const;
    TorvDb *db() const { return db_.get(); }

    // A termination signal: the window's close path once start-up has made
    // it the program's lifecycle, else a plain quit (nothing is pending yet).
    void surSignalDeSortie(int numero);

    // Once the container is disposed at exit: its disposal's deferred writes
    // are applied within what is left of the exit budget.
    void apresLeConteneur()
    {
        if (db_)
            sortie_.apresLeConteneur(*db_);
    }

private:
    // The window lifecycle's first listener, for the whole run: hidden, the
    // pending writes go to a worker; asked to exit, they are applied here
    // before any other exit work (the application root's last sync).
    void surEtat(EtatDeCycle etat) override;
    QCoro::Task<> surDemandeDeSortie() override;

    void pas(const QString &nom);
    void creerFenetre(const std::optional<BornesSauvees> &bornes);
    QQmlEngine &moteur();
    QQuickItem *monter(QQmlComponent &composant, const QVariantMap &proprietes);
    void monterEcranDeLancement(const QString &note);
    QCoro::Task<bool> attendreUneImage(std::chrono::milliseconds limite);
    void compterLesImages();
    // Runs what the first frame did not need, once.
    void apresLaPremiereImage();
    void ouvrirLaBase();
    // True when the sealing key (or the locked keyring) came within `limite`.
    QCoro::Task<bool> attendreLeScellement(std::chrono::milliseconds limite);
    void journaliserEcran();
    void ecrireLesMesures();

    SuiviDesEtapes &suivi_;
    ChienDeGarde &chien_;
    SuiteDuDemarrage &suite_;
    QString dossier_;
    QString dossierTemporaire_;
    std::optional<qint64> logoNs_;
    bool apresLaPremiereImageFait_ = false;
    // Declared in the order of their dependencies: destroyed the other way
    // round, the screens go before the engines and the database goes last.
    std::unique_ptr<ScellementEnFond> scellement_;
    std::unique_ptr<TorvDb> db_;
    SortieDeLaSeance sortie_;
    std::unique_ptr<QQmlEngine> moteurDePanne_;
    std::unique_ptr<QQmlApplicationEngine> moteur_;
    std::unique_ptr<QQuickWindow> fenetreDePanne_;
    std::unique_ptr<EnregistreurDeBornes> enregistreur_;
    // The window's lifecycle; start-up's listener is its first.
    std::unique_ptr<CycleDeVieQt> cycle_;
    QPointer<QQuickWindow> fenetre_;
    QPointer<QQuickItem> contenu_;
    QPointer<QQuickItem> affiche_;
};

} // namespace quelso
