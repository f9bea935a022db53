#pragma once
// The background schedulers' own entries: how a maintenance run is started
// (tests put a scripted one in its place) and the delays the schedulers keep.
#include "data/entretien/maintenance.h"
#include "data/etat/conteneur.h"

#include <QFuture>

#include <chrono>
#include <functional>

namespace quelso {

using LancerEntretien = std::function<QFuture<MaintenanceReport>(const QString &dbPath, bool allowVacuum)>;
// `runMaintenance` unless replaced.
extern const Fournisseur<LancerEntretien> lancerEntretienProvider;

// What the player calls when it starts releasing its engine: the sync
// scheduler puts its request here while it lives; empty otherwise.
using ApresLiberation = std::function<void()>;
extern const Fournisseur<ApresLiberation> liberationDuLecteurProvider;

namespace ordonnanceurs {
inline constexpr std::chrono::milliseconds kTicSynchro{60'000};
inline constexpr std::chrono::milliseconds kAttenteVisionnage{20'000};
inline constexpr std::chrono::milliseconds kVisionnageApresPasse{4'000};
inline constexpr std::chrono::milliseconds kAttenteProfil{1'500};
inline constexpr std::chrono::milliseconds kReessaiSynchro{5'000};
inline constexpr std::chrono::milliseconds kApresLiberation{1'200};
inline constexpr std::chrono::milliseconds kPremierEntretien{90'000};
inline constexpr std::chrono::milliseconds kReportEntretien{600'000};
inline constexpr int kReportsAvantRappel = 6;
} // namespace ordonnanceurs

} // namespace quelso
