#pragma once
// How the container ties the interface thread to the background workers: the
// interface repository and its wiring to the counters, the deferred-write
// pump's hooks in the handle, and the door of the interface thread with the
// mirror refresh. Interface thread only.
#include "data/demandes/cles_des_demandes.h"
#include "data/etat/entrees.h"
#include "data/repo/empreinte_catalogue.h"

#include <QTimer>

#include <memory>

namespace quelso {

// The fingerprint of the catalogue as a worker's connection reads it.
struct DemandeEmpreinte {
    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::fond;
    QString file() const { return QStringLiteral("catalogue.empreinte"); }
    EmpreinteCatalogue executer(EnvironnementDeFond &env) { return env.repo.lireEmpreinte(); }
};

// The interface repository as the container holds it: a `Repo` with the
// wiring that raises the counters. Everything it schedules checks `mort`
// first, so that nothing reaches the counters once it is disposed.
class DepotDuConteneur final : public Repo {
public:
    // Watch notifications are coalesced into one raise per this delay.
    static constexpr int kDelaiDeVisionnageMs = 250;

    DepotDuConteneur(TorvDb &db, Conteneur &conteneur);
    ~DepotDuConteneur() override;

    // The watch-change callback: schedules one raise of the watch version
    // 250 ms later, unless one is already scheduled.
    void signalerVisionnage();
    // Asks "torv-fond" for the fingerprint and installs it; single flight
    // with one rerun.
    void pousserEmpreinte();
    void mourir();

    bool montee() const { return etat_->montee.isActive(); }
    int empreintesEnvoyees() const { return etat_->empreintesEnvoyees; }
    bool empreinteEnVol() const { return etat_->enVol; }

private:
    struct Etat {
        bool mort = false;
        QTimer montee;
        bool enVol = false;
        bool voulue = false;
        int empreintesEnvoyees = 0;
    };
    Conteneur &conteneur_;
    // Shared with the answers still on their way.
    std::shared_ptr<Etat> etat_ = std::make_shared<Etat>();
};

std::shared_ptr<Repo> creerLeDepotDuFil(Creation &c);
std::shared_ptr<PoseDesGestes> creerLaPose(Creation &c);
std::shared_ptr<GardeDuFil> creerLaGardeDuFil(Creation &c);

} // namespace quelso
