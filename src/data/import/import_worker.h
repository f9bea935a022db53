#pragma once
// Every import of a source runs on a thread of its own, "torv-import", with its
// own connection to the catalogue file and its own log writer. The interface
// thread starts it with `importSource` and receives its progress as events (by
// value, queued to the thread that started it); it may ask it to stop.
#include "data/import/delais_arret.h"
#include "data/import/etape_import.h"
#include "data/import/port_de_messages.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>

#include <memory>
#include <optional>

namespace quelso {

class AtelierDImport;
struct Source;

// One progress event, fields in this order.
struct ImportProgress {
    QString stage;                 // stage code; "" for bytes; "fini", "annule" or "erreur" at the end
    qint64 count = 0;              // the count that goes with the stage
    bool done = false;             // true for the three end events
    std::optional<QString> error;  // the failure text of an error end
    std::optional<qint64> received; // bytes received so far (byte events)
    std::optional<qint64> total;   // announced body length, nothing when unknown (byte events)
    bool cancelled = false;        // true only for the end of a stopped import

    static ImportProgress etape(QString code, qint64 count);
    static ImportProgress octets(qint64 received, std::optional<qint64> total);
    static const ImportProgress &fini();
    static const ImportProgress &annule();
    static ImportProgress erreur(std::optional<QString> texte);

    bool operator==(const ImportProgress &) const = default;
};

// True for the stages during which the worker writes: it is then never
// stopped, the interface waits for its end.
bool etapeQuiEcrit(const QString &code);

// The interface side of one running import. Lives on the thread that called
// `importSource` and must be used there.
class ImportEnCours : public QObject {
    Q_OBJECT

public:
    // How long `annuler` waits for the control port, then for the worker's end
    // before the worker is stopped in its transfer.
    static constexpr int kAttentePilotageMs = 500;
    static constexpr int kGraceMs = 2000;

    ~ImportEnCours() override;

    // The last stage code seen ("" at first).
    const QString &derniereEtape() const { return derniereEtape_; }
    // An end event arrived.
    bool termine() const { return termine_; }
    // No event will come any more (after the end event, or a stop that had to
    // cut the worker's transfer).
    bool ferme() const;

    // Asks the worker to stop; completes when that has been handled. A second
    // call does nothing.
    QFuture<void> annuler();

    // Finishes when the worker thread has returned (after its connection closed).
    QFuture<void> finDuFil() const { return finDuFil_; }

    // At exit: the worker stops at its next step, even while it writes (its
    // transaction rolls back), and its transfer is cut; no event follows.
    void interrompre();

signals:
    void progres(const quelso::ImportProgress &evenement);
    // The stream has ended; after a cut stop it ends without an end event.
    void fluxFerme();

private:
    friend std::unique_ptr<ImportEnCours> importSource(const QString &cheminBase, const Source &source,
                                                       std::shared_ptr<const AtelierDImport> atelier);

    enum class Annulation { aucune, enCours, attenteFin, traitee };

    ImportEnCours();
    void recevoir(MessageImport message);
    void fermerLeFlux();
    void envoyerStop();
    void avancerAnnulation();
    void finirAnnulation();

    std::shared_ptr<PortDeMessages<MessageImport>> port_;
    std::shared_ptr<ControleDImport> pilotage_; // from the worker's "pilotage" message
    std::shared_ptr<ControleDImport> poignee_;  // the worker's handle, known once it started
    QFuture<void> finDuFil_;
    QString derniereEtape_;
    bool termine_ = false;

    Annulation annulation_ = Annulation::aucune;
    DelaisDArret delais_;
    std::unique_ptr<QPromise<void>> annulationTraitee_;
};

// Starts the import of `source` into the catalogue file `cheminBase` and
// returns at once; events come through the returned object's signals. The
// worker writes through `atelier` (the program's is `AtelierDuCatalogue`),
// which it keeps until its thread ends.
std::unique_ptr<ImportEnCours> importSource(const QString &cheminBase, const Source &source,
                                            std::shared_ptr<const AtelierDImport> atelier);

} // namespace quelso
