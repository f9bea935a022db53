#pragma once
// The refresh of a source's programme guide runs on a thread of its own,
// "torv-guide", with its own connection to the catalogue file and its own log
// writer. It streams the provider's XMLTV file to a temporary file through the
// body guard, reads it back as a stream of XML events keeping the programmes
// that touch the seven days before and after now, and, when the result is
// plausible, replaces the source's guide rows in one transaction. A guide that
// cannot be fetched, is not XMLTV or is suspiciously small leaves the stored
// guide as it was.
//
// The interface thread starts it with `lancerGuide` and keeps the returned
// `GuideEnCours`, which carries the progress, the final count and the stop.
#include "core/erreur.h"
#include "data/import/delais_arret.h"
#include "data/import/etape_import.h"
#include "data/import/port_de_messages.h"
#include "data/models.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace quelso {

// The end of a guide import stopped at the user's request (or cut).
class GuideAnnule : public Erreur {
public:
    GuideAnnule() : Erreur(QStringLiteral("Guide arrete a la demande")) {}
    QString type() const override { return QStringLiteral("GuideAnnule"); }
};

// The failure of a guide import; its text is what the worker reported.
class ErreurGuide : public Erreur {
public:
    using Erreur::Erreur;
    QString type() const override { return QStringLiteral("ErreurGuide"); }
};

// The server answered with a guide that could not be read.
class GuideIllisible : public ErreurGuide {
public:
    using ErreurGuide::ErreurGuide;
    QString type() const override { return QStringLiteral("GuideIllisible"); }
};

// One progress event: a phase event carries only the phase, a byte event the
// phase, bytes and total, a count event the phase and the count.
struct ProgresGuide {
    QString phase;                     // "telechargement", "lecture", "ecriture"
    std::optional<qint64> octets;      // bytes received
    std::optional<qint64> total;       // announced length
    std::optional<qint64> programmes;  // programmes kept so far

    bool operator==(const ProgresGuide &) const = default;
};

// One message from the worker to its handle.
struct MessageGuide {
    enum class Genre { pilotage, phase, octets, programmes, fini, annule, erreur, sortie };

    Genre genre = Genre::sortie;
    QString phase;                             // phase
    qint64 nombre = 0;                         // octets (received), programmes, fini
    std::optional<qint64> total;               // octets
    std::optional<QString> texte;              // erreur
    bool illisible = false;                    // erreur: the guide received could not be read
    std::shared_ptr<ControleDImport> controle; // pilotage
};

// The interface side of one running guide import. Lives on the thread that
// called `lancerGuide` and must be used there.
class GuideEnCours : public QObject {
    Q_OBJECT

public:
    // How long `annuler` waits for the control port, then for the end.
    static constexpr int kAttentePilotageMs = 500;
    static constexpr int kGraceMs = 2000;

    ~GuideEnCours() override;

    // The last phase reported; "telechargement" at first.
    const QString &phase() const { return phase_; }
    // A stop has been asked.
    bool arretDemande() const { return arretDemande_; }

    // The number of programmes written, or the failure: `GuideAnnule` when
    // stopped, else an `ErreurGuide` holding the worker's text.
    QFuture<qint64> fin() const { return finFuture_; }

    // Asks the worker to stop. True when the import is stopped or over, false
    // when it could not be stopped: it was writing. A worker still in its
    // download after the grace has its transfer cut (it then unwinds by
    // itself). A call while another is pending gets the same answer.
    QFuture<bool> annuler();

    // Finishes when the worker thread has returned (its connection closed and
    // its temporary file deleted).
    QFuture<void> finDuFil() const { return finDuFil_; }

    // At exit: the worker stops at its next batch, even while it writes (its
    // transaction rolls back and the old guide stays), and its download is cut.
    void interrompre();

signals:
    void progres(const quelso::ProgresGuide &evenement);

private:
    friend std::unique_ptr<GuideEnCours> lancerGuide(const QString &cheminBase, const Source &source,
                                                     const QString &dossierTemp, std::function<void()> avantFichier);

    GuideEnCours();
    void recevoir(MessageGuide message);
    void terminer(std::optional<qint64> nombre, std::exception_ptr echec = {});
    void envoyerStop();
    void finDeLAttente();
    void repondre(bool arrete);

    std::shared_ptr<PortDeMessages<MessageGuide>> port_;
    std::shared_ptr<ControleDImport> pilotage_; // from the worker's "pilotage" message
    std::shared_ptr<ControleDImport> poignee_;  // the worker's handle, known once it started
    QString phase_ = QStringLiteral("telechargement");
    bool arretDemande_ = false;
    bool stopEnvoye_ = false;

    QPromise<qint64> fin_;
    QFuture<qint64> finFuture_;
    bool finie_ = false;
    QFuture<void> finDuFil_;

    DelaisDArret delais_;
    std::unique_ptr<QPromise<bool>> reponse_;
    QFuture<bool> reponseFuture_;
};

// Starts the guide import of `source` into the catalogue file `cheminBase`
// (the download goes to a file "epg_<id>_<unique>.xml" created in the
// program's own folder `dossierTemp`, made 0700) and returns at once; nothing
// when the source has no guide address. `avantFichier`, for tests, runs on
// the worker between the answer's headers and the creation of its file, where
// no stop reaches it.
std::unique_ptr<GuideEnCours> lancerGuide(const QString &cheminBase, const Source &source, const QString &dossierTemp,
                                          std::function<void()> avantFichier = {});

// Deletes the downloads that a killed program left in `dossierTemp` (the
// "epg_*" files; a link is removed, never followed). Called at start-up,
// before any guide import runs.
void balayerLesGuidesAbandonnes(const QString &dossierTemp);

// `lancerGuide`, then waits for its end, whose failure reaches the caller;
// returns at once when the source has no guide address.
QCoro::Task<> importEpg(QString cheminBase, Source source, QString dossierTemp);

} // namespace quelso
