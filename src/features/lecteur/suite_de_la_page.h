#pragma once
// The page's next-episode machine, fed one event at a time. Times are
// monotonic milliseconds and media positions seconds.
#include "player/cause_de_fin.h"

#include <chrono>
#include <memory>
#include <optional>

namespace quelso {

class EtatDeSuite;

class SuiteDeLaPage
{
public:
    SuiteDeLaPage();
    // The settings of the first media (auto launch, countdown seconds clamped
    // to 3..15), given before the first feed.
    void regler(bool autoSuite, int secondes);
    ~SuiteDeLaPage();

    // An engine failure at `positionS` of `dureeS`; true when the machine
    // takes it as the end of the media (or is launching the next episode).
    bool erreur(double positionS, double dureeS, qint64 instantMs);
    // `debutDeFenetre`: where an episode's end card may start (none for a film).
    void avance(double positionS, double dureeS, bool enLecture, qint64 instantMs,
                std::optional<std::chrono::microseconds> debutDeFenetre = std::nullopt);
    void fin(CauseDeFin cause, qint64 instantMs);
    // Whether a next episode follows the one playing.
    void suiteConnue(bool aUneSuite);
    // The page goes: only the new state is kept.
    void demontage();
    const EtatDeSuite &etat() const { return *etat_; }

private:
    std::unique_ptr<EtatDeSuite> etat_;
};

} // namespace quelso
