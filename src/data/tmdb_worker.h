#pragma once
// The enrichment worker: which films and series get their TMDB record, in
// which order and at what pace.
//
// - Foreground lanes (6 at most) fetch what the screens show and ask for
//   (`ensure`, `exigerLesDetails`); works with a matched cache row are never
//   fetched by `ensure`, whatever its age.
// - Backfill lanes (exactly 4, started once by `startBackfill`) fetch every
//   work without a fresh cache row, newest additions first, by slices of at
//   most 600, and review the visuals of stored records.
// - Poster waves: after records changed, the poster version goes up and the
//   group keys whose poster may have changed are published, at most one wave
//   every 2.5 s while lanes run, and one more when the last lane of a kind
//   stops; always after the records are written.
//
// The worker fetches nothing itself: each work goes through the container's
// `TmdbClient`. It steps aside while a media is loaded or heavy work runs, and
// leaves a one-line trace of its progress in the kv entry "worker_state".
//
// Everything runs on the interface thread's loop; lanes interleave only where
// they wait. Fetches are bounded at 15 s without being cut: a lane that stops
// waiting leaves its fetch to finish and write its result.
#include "core/minuteries.h"
#include "data/etat/entrees.h"
#include "data/metadata/oeuvre_a_enrichir.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <memory>

namespace quelso {

class Conteneur;
class Creation;
class TmdbClient;

// The worker's pauses and bounds; tests scale them.
struct RythmeDuTravailleur {
    std::chrono::milliseconds pasDuFront{110};
    std::chrono::milliseconds pasDuFond{120};
    // While a media is loaded (foreground) or heavy work runs, or the
    // foreground is busy (backfill).
    std::chrono::milliseconds pauseOccupee{2000};
    // While a media is loaded (backfill).
    std::chrono::milliseconds pauseEnLecture{5000};
    std::chrono::milliseconds reposReseau{60000};
    std::chrono::milliseconds attenteDuRemplissage{300};
    std::chrono::milliseconds reprisesSansReponse{2000};
    std::chrono::milliseconds borne{15000};
    std::chrono::milliseconds espacementDesVagues{2500};
    std::chrono::milliseconds sondeDuRepos{50};
    std::chrono::milliseconds limiteDuRepos{3000};
};

class TmdbWorker final : public TravailleurDeMetadonnees, public std::enable_shared_from_this<TmdbWorker> {
public:
    static constexpr int kVoiesDuFront = 6;
    static constexpr int kVoiesDuFond = 4;
    // A wave of more keys than this is published as a full one.
    static constexpr qsizetype kClesParVague = 600;
    static constexpr int kEchecsAvantRepos = 20;
    static constexpr int kTranchesSansReponseMax = 10;
    // Further attempts of a record whose review failed.
    static constexpr int kReprisesDUneAffiche = 2;
    static constexpr int kFaitsParTrace = 25;
    static constexpr int kRevusParTrace = 100;
    static constexpr qint64 kFraicheurS = 2'592'000;
    static constexpr int kLongueurDErreur = 140;
    static inline const QString kCleDeTrace = QStringLiteral("worker_state");

    TmdbWorker(Conteneur &conteneur, RythmeDuTravailleur rythme = {});
    ~TmdbWorker() override;
    TmdbWorker(const TmdbWorker &) = delete;
    TmdbWorker &operator=(const TmdbWorker &) = delete;

    void ensure(const std::vector<OeuvreAEnrichir> &oeuvres) override;
    void exigerLesDetails(const std::vector<OeuvreAEnrichir> &oeuvres) override;
    void startBackfill() override;
    QCoro::Task<bool> auRepos() override;
    // Ends the lanes at their next check; fetches under way complete.
    void dispose();

    // ---- what tests and the log look at ----
    int ok() const { return ok_; }
    int ko() const { return ko_; }
    int frontsActifs() const { return frontsActifs_; }
    int fondsActifs() const { return fondsActifs_; }
    int faitsDeFond() const { return faitsDeFond_; }
    int visuelsRevus() const { return visuelsRevus_; }
    bool visuelsFinis() const { return visuelsFinis_; }
    bool fondEpuise() const { return fondEpuise_; }
    qsizetype enFile() const { return static_cast<qsizetype>(fileDuFront_.size()); }
    // Identity keys of the foreground queue, head first.
    QStringList file() const;
    bool clos() const { return clos_; }

private:
    using Garde = std::shared_ptr<TmdbWorker>;

    QCoro::Task<> _testerLesDepots(Garde garde);
    void _pump();
    QCoro::Task<> _front(Garde garde);
    void _finDuFront();
    QCoro::Task<> _frontDeFond(Garde garde, int voie);
    QCoro::Task<> _remplirFond();
    QCoro::Task<bool> _etapeVisuels(int voie);
    // Publishes a wave when the last one is at least the spacing old.
    void _vagueSiLHeure();
    void _publierVague();
    QCoro::Task<> _publierApresLesEcritures(Garde garde, QSet<QString> cles);
    void _trace(const QString &texte);
    // Waits, or less when the worker is disposed.
    QCoro::Task<bool> _pause(std::chrono::milliseconds delai);

    TmdbClient &client();
    bool mediaCharge();
    bool travauxLourds();
    qint64 horlogeDeVagueMs() const;
    void relancerHorlogeDeVague();

    Conteneur &conteneur_;
    const RythmeDuTravailleur rythme_;
    std::deque<OeuvreAEnrichir> fileDuFront_;
    std::deque<AfficheARevoir> fileDesVisuels_;
    bool visuelsFinis_ = false;
    int visuelsRevus_ = 0;
    int reponsesVides_ = 0;
    QHash<qint64, int> essaisVisuels_;
    // Records under review now, by any lane.
    int revuesEnCours_ = 0;
    std::deque<OeuvreAEnrichir> fileDeFond_;
    int fondsActifs_ = 0;
    bool fondLance_ = false;
    bool premiereVoiePrise_ = false;
    bool fondEpuise_ = false;
    bool remplissageEnCours_ = false;
    int faitsDeFond_ = 0;
    int echecsDeSuite_ = 0;
    QSet<QString> clesVues_;
    int frontsActifs_ = 0;
    bool clos_ = false;
    // Stopped at zero until the first pump; then the start of the running span.
    bool horlogeLancee_ = false;
    qint64 debutDeVagueNs_ = 0;
    bool vagueEnAttente_ = false;
    int ok_ = 0;
    int ko_ = 0;
    QSet<QString> vague_;
    QSet<QString> detailsExiges_;
    QSet<QString> detailsAFaire_;
    QList<OeuvreAEnrichir> depots_;
    bool testEnCours_ = false;
    // Fired by `dispose`: every pause ends at once.
    Declencheur arret_;
};

// The worker of a container, with its disposal registered.
std::shared_ptr<TravailleurDeMetadonnees> creerTmdbWorker(Creation &c, RythmeDuTravailleur rythme = {});

} // namespace quelso
