#pragma once
// Helpers for tests that read the log, run in a fresh execution context or
// drive the clocks.
#include "core/horloge.h"
#include "support/dossier_temporaire.h"
#include "support/impression_qt.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace quelso::test {

// Lines of "<dossier>/quelso.log" without their "HH:MM:SS.mmm " stamps.
QStringList lignesDuJournal(const QString &dossier);
// The whole lines, stamps included.
QStringList lignesBrutesDuJournal(const QString &dossier);
// True when one line of the log contains `morceau`.
bool journalContient(const QString &dossier, const QString &morceau);

// Runs `travail` on a thread of its own and waits for it: a fresh log context
// (no writer, empty waiting buffer) and the real clocks.
void dansUnContexteNeuf(const std::function<void()> &travail);

// A monotonic clock for the calling thread that moves only when told to, or by
// `pasParLecture` at every read. Restores the real clock when destroyed.
class HorlogeFactice {
public:
    HorlogeFactice();
    ~HorlogeFactice();
    HorlogeFactice(const HorlogeFactice &) = delete;
    HorlogeFactice &operator=(const HorlogeFactice &) = delete;

    void avancerMs(qint64 ms) { *ns_ += ms * 1'000'000; }
    // Every read returns the current time and then moves it on.
    void pasParLectureMs(qint64 ms) { *pas_ = ms * 1'000'000; }

private:
    std::shared_ptr<qint64> ns_;
    std::shared_ptr<qint64> pas_;
};

// A wall clock for the calling thread, fixed until moved. Restores the real one.
class HorlogeMuraleFactice {
public:
    explicit HorlogeMuraleFactice(const QDateTime &depart);
    ~HorlogeMuraleFactice();
    HorlogeMuraleFactice(const HorlogeMuraleFactice &) = delete;
    HorlogeMuraleFactice &operator=(const HorlogeMuraleFactice &) = delete;

    void poser(const QDateTime &instant) { *instant_ = instant; }

private:
    std::shared_ptr<QDateTime> instant_;
};

// A temp folder whose log this test installs and reads (on the test's thread).
class AvecJournal : public DossierTemporaire {
protected:
    void SetUp() override;
    void TearDown() override;
    QStringList journal() const { return lignesDuJournal(chemin()); }
    // The log without the lines that creating a new file writes (ladder steps
    // and the projection built by them).
    QStringList journalHorsMontee() const;
    bool journalContient(const QString &morceau) const { return test::journalContient(chemin(), morceau); }
};

} // namespace quelso::test
