#pragma once
// Start-up's step tracker and its watchdog. The steps run on the interface
// thread; the watchdog runs on a thread of its own, because the database steps
// block the interface thread's event loop while they run, and a timer of that
// loop could never fire while start-up is stuck in one of them.
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace quelso {

// The step name quoted when something happens before the first step.
inline const QString kAvantLaPremiereEtape = QStringLiteral("avant la premiere etape");

// "7" -> "07"; longer numbers unchanged.
QString d2(qint64 n);

// The named steps of start-up, in order, with their timing. Written by the
// interface thread; the current name is also read by the watchdog thread.
class SuiviDesEtapes {
public:
    static constexpr qint64 kSeuilMs = 14; // a step is logged when it lasts longer

    // Closes the current step, logging "demarrage: NN <name> <ms>ms" when it
    // lasted more than 14 whole milliseconds, and begins `nom`. The first call
    // closes nothing.
    void pas(const QString &nom);

    QString etapeCourante() const;
    int etapesCommencees() const;

private:
    mutable std::mutex verrou_;
    QString nom_ = kAvantLaPremiereEtape;
    int commencees_ = 0;
    std::optional<qint64> debutNs_;
};

// The folder where the interface thread's log is installed, published for the
// watchdog thread (each thread has its own log writer).
void publierDossierDuJournal(const std::optional<QString> &dossier);
std::optional<QString> dossierDuJournalPublie();

// Installs the calling thread's log in the folder that `dossier` yields, unless
// this thread's log is installed already; gives up after `limite`. Failures and
// time-outs are ignored.
void derniereChanceJournal(const std::function<std::optional<QString>()> &dossier,
                           std::chrono::milliseconds limite = std::chrono::seconds(3));

// What the watchdog reads of start-up and how it ends the process; called
// on the watchdog's own thread.
class SurveillanceDuDemarrage {
public:
    virtual ~SurveillanceDuDemarrage() = default;
    // The step under way.
    virtual QString etape() const = 0;
    // The application folder, where the log goes when none was installed yet.
    virtual std::optional<QString> dossierPlateforme() const = 0;
    // Ends the process with `code`.
    virtual void terminer(int code) = 0;
};

// Stops the process when start-up has not finished in time: logs
// "DEMARRAGE BLOQUE a l etape "<step>" - arret force" into the log file and
// ends the process with exit code 3, even while the interface thread is stuck.
class ChienDeGarde {
public:
    static constexpr std::chrono::seconds kDelai{40};
    static constexpr int kCodeDeSortie = 3;

    // `surveillance` outlives the watchdog.
    explicit ChienDeGarde(SurveillanceDuDemarrage &surveillance, std::chrono::milliseconds delai = kDelai);
    ~ChienDeGarde(); // cancels
    ChienDeGarde(const ChienDeGarde &) = delete;
    ChienDeGarde &operator=(const ChienDeGarde &) = delete;

    void annuler();

private:
    void veiller();

    SurveillanceDuDemarrage &surveillance_;
    const std::chrono::milliseconds delai_;
    std::mutex verrou_;
    std::condition_variable reveil_;
    bool annule_ = false;
    std::thread fil_;
};

} // namespace quelso
