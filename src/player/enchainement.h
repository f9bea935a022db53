#pragma once
// When the next-episode card shows, whether its countdown runs, when the next
// item is launched and how an end, a freeze or a late stream error of the
// media is handled. `enchainer` is a pure step: every instant arrives inside
// an event, read by the player screen from `horlogeDeLaSuite`; the screen
// keeps the state it returns and performs the actions it asks for.
#include "player/cause_de_fin.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <variant>

namespace quelso {

// Durations and instants of the machine, in microseconds; instants count from
// the start of `horlogeDeLaSuite`.
using DureeDeSuite = std::chrono::microseconds;
using InstantDeSuite = std::chrono::microseconds;

// Time elapsed on the process's one monotonic stopwatch, started at first use.
InstantDeSuite horlogeDeLaSuite();

enum class PhaseDeSuite { repos, propose, decompte, lance, ecartee, finie, demontee };

// "PhaseDeSuite.repos", ...
QString textePhaseDeSuite(PhaseDeSuite phase);

struct ReglageDeSuite {
    bool autoSuite = true; // a countdown runs
    DureeDeSuite duree = std::chrono::seconds(5);

    // `secondes` clamped to 3..15.
    static ReglageDeSuite depuis(bool autoSuite, int secondes);
    friend bool operator==(const ReglageDeSuite &, const ReglageDeSuite &) = default;
};

// What the card shows.
struct CarteDeSuite {
    bool aLaFin = false;
    std::optional<int> secondes;
    double progression = 0;
    bool enVol = false;

    // "CarteDeSuite(fin, 5 s, 16 %)", "CarteDeSuite(generique, - s, 100 %, en vol)".
    QString texte() const;
    friend bool operator==(const CarteDeSuite &, const CarteDeSuite &) = default;
};

size_t qHash(const CarteDeSuite &carte, size_t graine = 0);

// A changed optional field of the state: its new value, which may be none.
template <typename T>
using ChampDeSuite = std::optional<std::optional<T>>;

class EtatDeSuite {
public:
    // The page's starting state: at rest, no next item, nothing seen.
    explicit EtatDeSuite(ReglageDeSuite reglage = {});

    PhaseDeSuite phase = PhaseDeSuite::repos;
    bool aUneSuite = false;
    ReglageDeSuite reglage;
    bool aLaFin = false;
    std::optional<InstantDeSuite> echeance;
    std::optional<DureeDeSuite> restant;
    std::optional<InstantDeSuite> dernierTic;
    std::optional<DureeDeSuite> positionFigee;
    std::optional<InstantDeSuite> figeeDepuis;
    std::optional<DureeDeSuite> positionVue;
    std::optional<DureeDeSuite> positionDeFin;
    std::optional<InstantDeSuite> lanceA;
    bool depuisLaCarte = false;
    bool enOuverture = false;

    // The fields to replace; an optional field is given with its new value
    // (which may be none); a field not given keeps its value. The settings of
    // the media are never replaced.
    struct Changements {
        std::optional<PhaseDeSuite> phase;
        std::optional<bool> aUneSuite;
        std::optional<bool> aLaFin;
        ChampDeSuite<InstantDeSuite> echeance;
        ChampDeSuite<DureeDeSuite> restant;
        ChampDeSuite<InstantDeSuite> dernierTic;
        ChampDeSuite<DureeDeSuite> positionFigee;
        ChampDeSuite<InstantDeSuite> figeeDepuis;
        ChampDeSuite<DureeDeSuite> positionVue;
        ChampDeSuite<DureeDeSuite> positionDeFin;
        ChampDeSuite<InstantDeSuite> lanceA;
        std::optional<bool> depuisLaCarte;
        std::optional<bool> enOuverture;
    };
    EtatDeSuite copie(const Changements &c) const;

    // Countdown left at `maintenant`, never negative.
    DureeDeSuite resteA(InstantDeSuite maintenant) const;
    // When the page should feed the machine again; none for no wake-up.
    std::optional<DureeDeSuite> reveil(InstantDeSuite maintenant) const;
    std::optional<CarteDeSuite> carte(InstantDeSuite maintenant) const;

    // "EtatDeSuite(PhaseDeSuite.decompte a la fin, suite: true, auto: true)".
    QString texte() const;
    friend bool operator==(const EtatDeSuite &, const EtatDeSuite &) = default;
};

struct TransitionDeSuite {
    EtatDeSuite etat;
    bool lancer = false;
    bool montrerFin = false;
    std::optional<QString> trace;
    bool erreurPrise = false;
    bool fermerSuivants = false;
};

// ---- input events ----
struct NouveauMediaDeSuite {
    ReglageDeSuite reglage;
};
struct SuiteConnueDeSuite {
    bool aUneSuite = false;
};
struct AvanceDeSuite {
    DureeDeSuite position{0};
    DureeDeSuite duree{0};
    std::optional<DureeDeSuite> debutDeFenetre; // episodes only
    bool enLecture = false;
    InstantDeSuite instant{0};
    bool panneauOuvert = false;
};
struct FinDeSuite {
    CauseDeFin cause = CauseDeFin::completed;
    InstantDeSuite instant{0};
};
struct ErreurDeSuite {
    DureeDeSuite position{0};
    DureeDeSuite duree{0};
    InstantDeSuite instant{0};
};
struct FlecheDeSuite {
    InstantDeSuite instant{0};
};
struct OkDeSuite {
    InstantDeSuite instant{0};
};
struct RetourDeSuite {};
struct ChargeEchoueeDeSuite {
    QString motif;
};
struct DemontageDeSuite {};

using EntreeDeSuite = std::variant<NouveauMediaDeSuite, SuiteConnueDeSuite, AvanceDeSuite, FinDeSuite,
                                   ErreurDeSuite, FlecheDeSuite, OkDeSuite, RetourDeSuite,
                                   ChargeEchoueeDeSuite, DemontageDeSuite>;

// One step; reads no clock.
TransitionDeSuite enchainer(const EtatDeSuite &etat, const EntreeDeSuite &entree);

// Where the card is offered from: the credits when they start late enough in
// the media, else 30 s before the end; none for a media too short.
std::optional<DureeDeSuite> debutDeLaFenetreDeSuite(DureeDeSuite duree, std::optional<DureeDeSuite> debutDuGenerique);

} // namespace quelso
