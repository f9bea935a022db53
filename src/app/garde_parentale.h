#pragma once
// The actions guarded by the parental code, the locations that ask for one
// before they are shown, and the proof itself. The profile screens install
// the code pad as the proof; until they do, every action is proved.
#include "app/redirection.h"
#include "app/routes.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace quelso {

enum class GesteProtege { entrer, quitterEnfant, lever, protegerAutrui };

// Editing a source ("/onboarding?edit=…", also when the launch opens a source
// for correction) leaves the kids profile: it asks for the same proof as
// managing the profiles. Nothing for any other location, or for adults.
std::optional<GesteProtege> gesteDeLEmplacement(const Emplacement &emplacement, const FaitsDeRedirection &faits);

class PreuveParentale
{
public:
    using Preuve = std::function<QCoro::Task<bool>(GesteProtege)>;
    // An empty proof puts back the one that proves everything.
    static void installer(Preuve preuve);
    // True when the gesture was proved; false when refused or dismissed.
    static QCoro::Task<bool> prouver(GesteProtege geste);
};

} // namespace quelso
