#pragma once
// The one place through which the interface starts, follows and cancels the
// import of a source and the refresh of its guide. The work runs in the
// "torv-import" and "torv-guide" workers; the controller turns their events
// into an `ImportState` that screens watch through the container, keeps the
// heavy-work count and names ("import", "guide"), logs each run, installs the
// learned labels and raises the catalogue version once an import's follow-up
// is done.
//
// Two rules of our own: error texts never carry an address beyond its host,
// nor the source's user name or password; and after a cancel, the next
// import's worker starts only once the cancelled worker has returned, so two
// workers never write the same source together (the state goes idle at once
// all the same, for the screens).
#include "core/minuteries.h"
#include "data/etat/conteneur.h"
#include "data/etat/entrees.h"
#include "data/import/atelier_d_import.h"
#include "data/import/guide_worker.h"
#include "data/import/import_worker.h"
#include "data/models.h"

#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace quelso {

struct ImportState {
    bool running = false;
    QString stage;
    qint64 count = 0;
    std::optional<QString> error;
    std::optional<qint64> sourceId;
    std::optional<qint64> bytesReceived;
    std::optional<qint64> bytesTotal;
    bool operator==(const ImportState &) const = default;
};
// The state screens watch; idle at first.
extern const Changeable<ImportState> importStateProvider;

// The key-value entry "epg_error" after a failed guide refresh, which the
// guide page reads when it has no guide to show: a download that failed, or a
// guide received that could not be read.
inline const QString kEpgErreurTelechargement = QStringLiteral("Le téléchargement du guide a échoué.");
inline const QString kEpgErreurIllisible = QStringLiteral("Le guide reçu est illisible.");

// The result of one guide refresh.
struct ResultatDuGuide {
    std::optional<QString> erreur;
    QString issue; // "ok", "annule", "erreur", "absent"
    qint64 programmes = 0;
};

// `texte` with every web address cut to its scheme and host, and the source's
// user name and password replaced by "***".
QString masquerPourLaSource(const QString &texte, const Source &source);
// The host of the source's server address, else of its playlist address; "?"
// when that does not parse.
QString hoteDeLaSource(const Source &source);

class ImportController final : public QObject,
                               public ControleurDImport,
                               public std::enable_shared_from_this<ImportController> {
public:
    explicit ImportController(Conteneur &conteneur);
    ~ImportController() override;

    const ImportState &etat() const { return etat_; }

    // Imports `source` unless an import runs; ends once the import's end has
    // been handled.
    QCoro::Task<> start(Source source, bool deFond = false, bool guideEnSuite = true);
    // Idle at once; ends once the worker was asked to stop and has stopped or
    // been ended.
    QCoro::Task<> annuler();
    void laisserFinirAvecSonGuide();
    QCoro::Task<ResultatDuGuide> rafraichirGuide(Source source, std::function<void(const ProgresGuide &)> progres);
    // True when no guide runs; else whether the current one stopped.
    QCoro::Task<bool> annulerGuide();

    // Interrupts the workers, then refuses any later start.
    void disposer() override;
    // At the exit request: the running import and guide workers stop now,
    // whatever they are doing, and no other starts.
    void interrompreLesTravaux();
    bool estDispose() const { return dispose_; }
    // The worker thread of the last import started (its end).
    std::optional<QFuture<void>> filDuDernierImport() const { return dernierFil_; }

private:
    QCoro::Task<ResultatDuGuide> demarrerGuide(Source source, bool deFond,
                                               std::function<void(const ProgresGuide &)> progres);
    void lancerGuideEnFond(const Source &source, bool deFond);
    // The follow-up of an import that ended well: labels, then the raise,
    // then `fin`.
    void suivre(bool deFond, Declencheur fin);
    QCoro::Task<> suites(bool deFond, Declencheur fin);
    void poserEtat(ImportState etat);
    void monterLeCatalogue(bool deFond);
    void travauxLourds(int delta);
    void daterLaTentative(qint64 sourceId);
    QString cheminBase();

    Conteneur &conteneur_;
    // What every import's worker writes through, shared with the worker
    // while its thread runs.
    const std::shared_ptr<const AtelierDImport> atelier_ = std::make_shared<AtelierDuCatalogue>();
    ImportState etat_;
    bool dispose_ = false;
    bool interrompu_ = false;
    ImportEnCours *courant_ = nullptr;
    // The import whose worker may still run, the user's stop notwithstanding.
    QPointer<ImportEnCours> enMarche_;
    bool guideEnSuite_ = false;
    GuideEnCours *guideCourant_ = nullptr;
    bool arretDuGuideDemande_ = false;
    // The worker of the last import, so that the next one waits for it.
    std::optional<QFuture<void>> dernierFil_;
    quint64 departs_ = 0;
    quint64 annulations_ = 0;
};

// The controller of the container (`importProvider`).
ImportController &controleurDImport(Conteneur &conteneur);

} // namespace quelso
