#pragma once
// The program's one diagnostic log, "quelso.log" in the application data
// folder. Every execution context (the interface thread, each worker) installs
// its own writer on that same file and appends whole lines to it; lines logged
// before a context installs its writer wait in that context's memory.
#include "core/horloge.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace quelso {

// Logs one line. `incident` forces (true) or forbids (false) the incident
// treatment (forcing the line to storage); without it the text's own words
// decide. Never throws.
void torvJournal(const QString &texte, std::optional<bool> incident = std::nullopt);

// Installs this execution context's writer on `dossier` and writes what waited
// in memory; no folder uninstalls.
void installerJournal(const std::optional<QString> &dossier);

// Path of this context's log file; absent when no writer is installed.
std::optional<QString> cheminJournal();

// "HH:MM:SS.mmm" of a local time.
QString horodateJournal(const QDateTime &instant);

// Short duration text of log lines: 850ms, 42s, 2min05s, 1h05.
QString dureeCourte(qint64 ms);
// A measure of log lines rounded to the nearest whole number: "17".
QString entierProche(double x);

// Where this context runs, appended to slow-read lines: "", " (fil)",
// " (isolat <name>)" or " (isolat <name> : <request key>)".
QString suffixeLieuSql();
// Set by the owners of each context: "fil" on the interface thread, the
// worker's name elsewhere; the queue key of the request being run.
void poserLieuSql(const std::optional<QString> &lieu);
void poserDemandeEnCours(const std::optional<QString> &demande);
// True on the interface thread: the context whose place is "fil".
bool estLeFilDInterface();

// What the last installation that found waiting lines did with them.
struct RapportDInstallation {
    qint64 retenuesAvantInstallation = 0;
    qint64 perduesAvantInstallation = 0;
};
RapportDInstallation rapportDInstallation();

// One context's writer on "<dossier>/quelso.log".
class TorvJournal {
public:
    static constexpr qint64 kTailleMax = 524288; // above this the file is moved to ".1"
    static constexpr int kTamponMax = 400;       // lines kept in memory before installation

    explicit TorvJournal(QString dossier);

    // Stamps the current local time and writes the line; false when it was lost.
    bool write(const QString &texte, std::optional<bool> incident = std::nullopt);

    // True when the text holds one of the incident words (case-sensitive).
    static bool estIncident(const QString &texte);
    // Whether a line goes to storage at once: the caller's flag, else its words.
    static bool doitForcer(const QString &texte, std::optional<bool> incident);

    QString chemin() const;
    qint64 perdues() const { return perdues_; }

private:
    friend void installerJournal(const std::optional<QString> &dossier);
    bool poser(const QString &heure, const QString &texte, std::optional<bool> incident);
    bool resoudre();

    QString dossier_;
    bool resolu_ = false;
    qint64 perdues_ = 0;
};

namespace detail {
// Runs `journaliser` with the elapsed whole milliseconds when it goes out of
// scope, so that a slow piece of work is logged whether it returns or throws.
class MesureDeDuree {
public:
    explicit MesureDeDuree(std::function<void(qint64)> journaliser) : journaliser_(std::move(journaliser)) {}
    ~MesureDeDuree() { journaliser_(chrono_.ecouleMs()); }
    MesureDeDuree(const MesureDeDuree &) = delete;
    MesureDeDuree &operator=(const MesureDeDuree &) = delete;

private:
    std::function<void(qint64)> journaliser_;
    Chrono chrono_;
};
void journaliserChrono(const QString &libelle, qint64 ms, std::optional<bool> incident);
void journaliserChronoBoucle(const QString &libelle, int requetes, qint64 ms);
} // namespace detail

// Times `travail` and logs "LENT <libelle> <ms>ms" when it took `seuil` ms or
// more (also when it throws); returns its value or lets its failure pass.
template <class F>
decltype(auto) torvChrono(const QString &libelle, F &&travail, qint64 seuil,
                          std::optional<bool> incident = std::nullopt)
{
    detail::MesureDeDuree mesure([&](qint64 ms) {
        if (ms >= seuil)
            detail::journaliserChrono(libelle, ms, incident);
    });
    return std::forward<F>(travail)();
}

// Times a read made of `requetes` SQL requests; from 250 ms logs
// "LENT lecture <ms>ms : <libelle> (<n> requetes)" and the place suffix.
template <class F>
decltype(auto) torvChronoBoucle(const QString &libelle, int requetes, F &&travail)
{
    detail::MesureDeDuree mesure([&](qint64 ms) {
        if (ms >= 250)
            detail::journaliserChronoBoucle(libelle, requetes, ms);
    });
    return std::forward<F>(travail)();
}

} // namespace quelso
