#pragma once
// A few facts of the machine and the process for the frame instrument and the
// kept-alive tabs: mains or battery, CPU time of the calling thread, of the
// process and of Qt Quick's render thread, total physical memory and resident
// size. Every measure answers absent when the system does not give it, so its
// users simply leave it out; nothing here writes to the log or throws.
//
// On Linux they come from /sys/class/power_supply, the thread and process CPU
// clocks and /proc. Tests give a folder shaped like those, or the fake.
#include <QFuture>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace quelso {

struct Alimentation {
    bool surSecteur = false;
    std::optional<int> pourcentBatterie; // 0 to 100, absent when not reported
    bool operator==(const Alimentation &) const = default;

    // "secteur", "batterie 57 %" or "batterie".
    QString libelle() const;
};

class MesuresSysteme {
public:
    virtual ~MesuresSysteme() = default;

    // Absent when the system reports no mains line.
    virtual std::optional<Alimentation> alimentation() = 0;
    // CPU time (system plus user) in microseconds.
    virtual std::optional<qint64> cpuFilMicros() = 0;
    virtual std::optional<qint64> cpuProcessusMicros() = 0;
    // Qt Quick's render thread. The first call starts a search for it on a
    // one-shot worker and answers absent; later calls read it once found. The
    // search is never repeated in a run, even when it found nothing (the basic
    // render loop has no such thread).
    virtual std::optional<qint64> cpuRasterMicros() = 0;
    // Read once; a failed first read is not tried again.
    virtual std::optional<qint64> memoirePhysiqueOctets() = 0;
};

// Resident set size of the process, from /proc/self/statm; absent on failure.
std::optional<qint64> memoireResidenteOctets();

class MesuresSystemeLinux final : public MesuresSysteme {
public:
    // The folders read, replaceable by tests.
    struct Chemins {
        QString alimentations = QStringLiteral("/sys/class/power_supply");
        QString memoire = QStringLiteral("/proc/meminfo");
        QString fils = QStringLiteral("/proc/self/task");
        QString nomDuRendu = QStringLiteral("QSGRenderThread");
    };

    MesuresSystemeLinux();
    explicit MesuresSystemeLinux(Chemins chemins);

    std::optional<Alimentation> alimentation() override;
    std::optional<qint64> cpuFilMicros() override;
    std::optional<qint64> cpuProcessusMicros() override;
    std::optional<qint64> cpuRasterMicros() override;
    std::optional<qint64> memoirePhysiqueOctets() override;

    // The thread id the search found (absent while searching or when none).
    std::optional<qint64> filDuRendu() const { return filDuRendu_; }
    bool rechercheFinie() const { return rechercheFinie_; }

    // The search itself: the first thread of `dossierFils` whose name is
    // `nom` (case aside). Runs on any thread.
    static std::optional<qint64> chercherFil(const QString &dossierFils, const QString &nom);
    // CPU microseconds of a thread of this process.
    static std::optional<qint64> cpuDuFil(qint64 tid);

private:
    Chemins chemins_;
    bool rechercheLancee_ = false;
    bool rechercheFinie_ = false;
    QFuture<std::optional<qint64>> recherche_;
    std::optional<qint64> filDuRendu_;
    bool memoireLue_ = false;
    std::optional<qint64> memoire_;
};

// For tests: answers what it is told and counts the calls.
class MesuresSystemeFactices final : public MesuresSysteme {
public:
    std::optional<Alimentation> alim;
    std::optional<qint64> cpuFil;
    std::optional<qint64> cpuProcessus;
    std::optional<qint64> cpuRaster;
    std::optional<qint64> memoire;
    int appelsAlimentation = 0;

    std::optional<Alimentation> alimentation() override
    {
        ++appelsAlimentation;
        return alim;
    }
    std::optional<qint64> cpuFilMicros() override { return cpuFil; }
    std::optional<qint64> cpuProcessusMicros() override { return cpuProcessus; }
    std::optional<qint64> cpuRasterMicros() override { return cpuRaster; }
    std::optional<qint64> memoirePhysiqueOctets() override { return memoire; }
};

// The measures of the interface thread: the Linux ones unless replaced.
MesuresSysteme &mesuresSysteme();
// Installs `mesures` (kept alive by the caller); nullptr puts the real ones back.
void poserMesuresSysteme(MesuresSysteme *mesures);

} // namespace quelso
