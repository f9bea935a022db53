#pragma once
// Re-probing the episode lists of followed series in the background: when a
// pass runs (90 s after start, every 3 h, 5 s after an episode's playback
// ends, after each import), and how it goes: a plan from "torv-fond", one
// panel call at a time, each answer handed to the worker to be written,
// calls spaced by the larger of 2 s and three times the previous call,
// stepping aside while something plays or heavy work runs, stopping on
// repeated failures and resting after panel refusals.
//
// Everything here runs on the interface thread's loop; the panel calls run on
// one-shot workers of their own, the database work on "torv-fond".
#include "data/fond/executeur_de_fond.h"
#include "data/resonde_calcul.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quelso {

// The cadence, in the order the service uses it; tests scale it.
struct RythmeResonde {
    std::chrono::milliseconds premierePasse{90'000};
    std::chrono::milliseconds periode{10'800'000};
    std::chrono::milliseconds espacementMinimal{2000};
    int facteurDEspacement = 3;
    std::chrono::milliseconds pasPendantLaLecture{5000};
    std::chrono::milliseconds pasPendantLesTravaux{2000};
    std::chrono::milliseconds delaiApresLecture{5000};
    int echecsDeSuite = 3;
};

// What the service reads of the program around it, and what it tells it.
class ServicesDeResonde {
public:
    virtual ~ServicesDeResonde() = default;
    // The context of a request sent now.
    virtual ContexteDeFond contexte() = 0;
    // Whether the playback service holds a play load.
    virtual bool enLecture() = 0;
    // Imports, guide refreshes and maintenance runs under way.
    virtual int travauxLourds() = 0;
    // Raises the catalogue version as background work.
    virtual void monterCatalogue() = 0;
};

struct DependancesResonde {
    // "torv-fond"; it outlives the service's last use of it (the service
    // stops before the container closes its executors).
    ExecuteurDeFond *executeur = nullptr;
    std::shared_ptr<ServicesDeResonde> services;
    RythmeResonde rythme;
    // The panel's receive time-out, when not the client's own.
    std::optional<std::chrono::milliseconds> delaiDuPanel;
};

class ResondeEpisodes {
public:
    // Tier-0 probes a service makes in its life, beyond which the plan looks
    // for no further never-fetched series.
    static constexpr qint64 kSondesP0Max = 150;

    explicit ResondeEpisodes(DependancesResonde dependances);
    // Stops.
    ~ResondeEpisodes();
    ResondeEpisodes(const ResondeEpisodes &) = delete;
    ResondeEpisodes &operator=(const ResondeEpisodes &) = delete;

    // The first pass after the first delay ("lancement"), then one each period ("cadence").
    void demarrer();
    // A pass 5 s after the playback of that episode row ended, its series first.
    void apresLecture(qint64 episodeId);
    // A pass after an import that ended without error.
    void apresImport();
    // A pass now (or right after the one running).
    void passer(const QString &motif, std::optional<qint64> lu = std::nullopt);
    // Cancels the timers and the waits; no pass starts afterwards. A panel
    // call in flight ends by itself.
    void arreter();

    bool enCours() const;
    // Passes that ended, whatever their outcome.
    int passesFinies() const;

private:
    class Moteur;
    std::shared_ptr<Moteur> moteur_;
};

} // namespace quelso
