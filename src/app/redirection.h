#pragma once
// Where the program lets the user go: onboarding while no source exists (but
// for the settings and the player once the user deleted their last source),
// the launch screen until the launch has finished, then the profile gate until
// a profile has been entered in this run. The three facts belong to the shared
// state (the repository's sources, the launch-finished flag, the process-wide
// entered-profile flag): the state container installs its source here; until
// it does, and in tests, the facts live in memory.
#include <QString>

#include <memory>
#include <optional>

namespace quelso {

struct FaitsDeRedirection
{
    bool sourcesPresentes = false;  // the repository lists at least one source
    bool chargementTermine = false; // the launch has finished
    bool profilEntre = false;       // a profile was entered in this run
    bool profilEnfant = false;      // the active profile is a kids profile
    qint64 idProfilActif = 0;       // the active profile's id, 0 when none
    bool derniereSourceSupprimee = false; // no source left since the user deleted the last one
};

class SourceDeRedirection
{
public:
    virtual ~SourceDeRedirection() = default;
    // Read at the moment of each navigation.
    virtual FaitsDeRedirection lire() const = 0;
};

class ConditionsDeRedirection
{
public:
    // A null source puts the in-memory one back.
    static void installer(std::shared_ptr<SourceDeRedirection> source);
    static FaitsDeRedirection lire();
    // Installs the in-memory source holding these facts.
    static void definirEnMemoire(FaitsDeRedirection faits);
};

// The one global redirect, on the path of the requested location (no query):
// the path to go to instead, or nothing to let the navigation proceed.
std::optional<QString> redirectionGlobale(const QString &chemin, const FaitsDeRedirection &faits);

} // namespace quelso
