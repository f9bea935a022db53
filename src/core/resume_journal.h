#pragma once
// The summary of the diagnostic log that the diagnostics page shows: counters
// over every line of the current log file (freezes, slow frames, slow reads,
// playback failures and give-ups, sync or update failures, scroll measures)
// and the last run's lines, every one of them, masked as they are shown.
#include "core/journal_masque.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace quelso {

struct ResumeJournal {
    static constexpr qint64 kGelMaxMs = 300000; // from here a freeze is a machine sleep
    static constexpr qint64 kImageMaxMs = 9999; // above this a slow frame is set aside
    static constexpr qint64 kLectureLenteMs = 250;

    qint64 lignes = 0;
    qint64 lignesSession = 0;
    qint64 demarrages = 0;
    qint64 nombreGels = 0;
    qint64 pireGelMs = 0;
    qint64 nombreEcartes = 0;
    qint64 nombreImagesLentes = 0;
    qint64 nombreImagesDessin = 0;
    qint64 nombreLecturesLentes = 0;
    qint64 pireLectureMs = 0;
    std::optional<QString> natureLectureLente;
    qint64 nombrePannes = 0;
    qint64 nombreAbandons = 0;
    qint64 nombreEchecs = 0;
    qint64 nombreDefilements = 0;
    double pireDefilement = 0;
    // The last run's lines as written, the whole run, so that the page can go
    // back to its first line; and the masker they are shown through.
    QStringList lignesDeLaSession;
    MasqueJournal masque{};

    // `nombre` lines of the run from index `debut`, masked for display. Only
    // the lines shown are masked: masking runs every pattern and private
    // string of the masker over a line.
    QStringList lignesMasquees(qsizetype debut, qsizetype nombre) const;

    // The summary of these lines; the empty summary when a matched number
    // does not fit in 64 bits.
    static ResumeJournal lire(const QStringList &lignes, const MasqueJournal &masque);
    // The lines of the file, decoded as strict UTF-8; none when there is no
    // path, no file, or the file cannot be read or decoded. Any thread.
    static std::optional<QStringList> lignesDuFichier(const std::optional<QString> &chemin);
    // Both in one call, on the calling thread.
    static ResumeJournal lireFichier(const std::optional<QString> &chemin, const MasqueJournal &masque);
};

enum class VerdictDiagnostic { rienASignaler, saccades, gels };

VerdictDiagnostic verdictDiagnostic(const ResumeJournal &resume);

} // namespace quelso
