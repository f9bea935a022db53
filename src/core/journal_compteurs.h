#pragma once
// Small companions of the log that keep repetitive events from flooding it: a
// burst logger for repeated playback failures, a progress logger that writes at
// most one line a minute per item, an hourly summary of empty sync passes and a
// detector that playback got past the point where it failed. They run on the
// interface thread and read its clocks (core/horloge.h), so tests move time
// instead of waiting.
#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace quelso {

// Where a companion writes its lines (the log, with the owner's incident flag).
using SortieJournal = std::function<void(const QString &texte)>;

// The verdict of the interface heartbeat on one tick.
enum class VerdictPouls {
    normal, // on time
    gel,    // the interface thread was blocked
    veille, // the machine was asleep
};

// Writes a line unless the same key was written less than a minute ago; what
// it held back is summed in one "LECTURE " line before the next written one.
class JournalRafale {
public:
    static constexpr qint64 kFenetreMs = 60'000;

    explicit JournalRafale(SortieJournal sortie);

    void signaler(const QString &cle, const QString &texte);
    // Writes the summary of what was held back and forgets the key.
    void cloturer();

private:
    void resumer();

    SortieJournal sortie_;
    std::optional<QString> cle_;
    std::optional<qint64> ecrite_; // monotonic ms of the key's last written line
    int supprimees_ = 0;
};

// One progress line per item at once, then at most one a minute, the newest
// text winning; the last text of an item is written when the item changes or
// the logger is closed.
class JournalProgression {
public:
    static constexpr qint64 kFenetreMs = 60'000;

    explicit JournalProgression(SortieJournal sortie);

    void tic(const QString &cle, const QString &texte);
    void cloturer();

private:
    SortieJournal sortie_;
    std::optional<QString> cle_;
    std::optional<qint64> ecrite_;
    std::optional<QString> retenue_;
};

// Writes the first event of an hour in full, counts the others and writes one
// "synchro: " summary of them after the hour (or when closed).
class CompteHoraire {
public:
    static constexpr qint64 kPeriodeMs = 3'600'000;

    explicit CompteHoraire(SortieJournal sortie);

    void compter(const QString &texte, qint64 ms);
    // Writes the pending summary and ends the window (at application exit).
    void cloturer();

    int compte() const { return compte_; }

private:
    void resumer();

    SortieJournal sortie_;
    int compte_ = 0;
    std::optional<QDateTime> debut_;
    std::optional<QDateTime> dernier_;
    qint64 moins_ = 0;
    qint64 plus_ = 0;
};

// The program's one summary of sync passes that were partial and exchanged no
// row; interface thread only.
CompteHoraire &compteSynchrosVides();

// Armed at the position where playback failed; confirms once a position goes
// past it.
class DetecteurReprise {
public:
    static constexpr std::chrono::milliseconds kArmeDuDirect{2000};

    // A live channel arms at 2 s whatever the position. Answers the armed position.
    std::chrono::milliseconds armer(bool direct, std::chrono::milliseconds position);
    // True once when `position` is strictly past the armed one; then disarmed.
    bool confirmer(std::chrono::milliseconds position);
    void desarmer() { arme_.reset(); }
    std::optional<std::chrono::milliseconds> arme() const { return arme_; }

private:
    std::optional<std::chrono::milliseconds> arme_;
};

} // namespace quelso
