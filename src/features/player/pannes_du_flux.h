#pragma once
// What the player does when the engine reports a stream error: retry the same
// load from where it stopped (three times, after 1, 2 then 3 s), then fall
// back to another version of the film, then give up and show the error view.
// Every outcome writes one log line, bursts of the same error folded into a
// count; the text shown and logged has its credentials masked.
#include "core/journal_compteurs.h"
#include "data/models.h"

#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace quelso {

struct DonneesDuLecteur;

struct IssueDePanne
{
    enum class Genre {
        finDeMedia,        // the end-of-media flow takes it: nothing more
        nouvelleTentative, // open `charge` again after `delaiMs`
        autreVersion,      // change file to `charge`
        abandon,           // show the error view
    };
    Genre genre = Genre::abandon;
    int tentative = 0;
    qint64 delaiMs = 0;
    std::optional<PlayLoad> charge;
};

class PannesDuFlux
{
public:
    static constexpr int kTentatives = 3;

    // `incident` writes one line to the log as an incident.
    explicit PannesDuFlux(SortieJournal incident);

    // One stream error at `positionS` of `courante`. `absorbeeEnFin`: the
    // next-episode machine took the failure as the end of the media.
    // `autreVersion` answers the next untried version (see `autreVersionDe`).
    IssueDePanne surErreur(const PlayLoad &courante, const QString &texte, double positionS, bool absorbeeEnFin,
                           const std::function<std::optional<PlayLoad>(double)> &autreVersion);
    // The restart check on each whole second while the page is mounted.
    void surPosition(const PlayLoad &courante, qint64 secondes);

    // Retry from the error view: the view goes, the count and the disarmed
    // detector stay, so the same failure goes straight to a version or the view.
    void reessayer() { erreur_.reset(); }
    // A change of file (a fallback included) resets the count.
    void changementDeFichier() { tentatives_ = 0; }
    // A zap forgets the versions tried and closes the burst.
    void zap();
    // A version chosen by the viewer, or the next episode starting.
    void fermerLaRafale();
    // The page goes: a pending count is written.
    void cloturer() { journal_.cloturer(); }

    int tentatives() const { return tentatives_; }
    const QSet<QString> &versionsEssayees() const { return versionsEssayees_; }
    QSet<QString> &versionsEssayees() { return versionsEssayees_; }
    // The masked error text while the error view is shown.
    const std::optional<QString> &erreur() const { return erreur_; }
    const DetecteurReprise &detecteur() const { return detecteur_; }

private:
    SortieJournal incident_;
    JournalRafale journal_;
    DetecteurReprise detecteur_;
    int tentatives_ = 0;
    QSet<QString> versionsEssayees_;
    std::optional<QString> erreur_;
};

// The next untried version of the film of `donnees` for `courante` (not live,
// kind "vod"), its start at `positionS` kept inside the version's last 15 s.
// The current key joins `essayees`. `playVod` builds a version's load, none
// when its source is gone.
std::optional<PlayLoad> autreVersionDe(const PlayLoad &courante, const DonneesDuLecteur *donnees, double positionS,
                                       QSet<QString> &essayees,
                                       const std::function<std::optional<PlayLoad>(const VodItem &)> &playVod);

// A start position kept inside a version of `dureeS` seconds: 15 s before its
// end when it lies after that, 0 for a version of at most 15 s.
std::chrono::milliseconds bornerSurLaVersion(std::chrono::milliseconds depart, std::optional<qint64> dureeS);

} // namespace quelso
