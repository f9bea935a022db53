#pragma once
// What the program knows of a newer published build, and the container's
// entries of the update check: the delay before the offer is first tried and
// the check itself, and the report on an earlier hand-over.
#include "data/etat/conteneur.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace quelso {

// An available update.
struct MiseAJour {
    QString version; // "?" when the manifest gives none
    int build = 0;   // always greater than the program's own build
    QString url;     // the download address, never empty
    std::optional<QString> notes;
    friend bool operator==(const MiseAJour &, const MiseAJour &) = default;
};

// One check: an available update, or none; never fails.
using ChercherMiseAJour = std::function<QCoro::Task<std::optional<MiseAJour>>()>;

// How long after the application root starts the offer is first tried (30 s).
extern const Fournisseur<std::chrono::milliseconds> delaiMiseAJourProvider;
// The check: each call asks the update service once.
extern const Fournisseur<ChercherMiseAJour> chercherMiseAJourProvider;

} // namespace quelso
