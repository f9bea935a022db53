#pragma once
// The launch work as the program does it: every operation the launch loader
// asks for is carried out by the container's shared services on their
// workers. The GPU warm-up belongs to the interface: the launch waits for it
// through `AttenteDuPrechauffage`, which the program's container gives.
#include "data/chargement/chargeur_du_lancement.h"
#include "data/etat/conteneur.h"

#include <functional>
#include <memory>

namespace quelso {

// The loader's waiting rules (the defaults).
extern const Fournisseur<ReglesDAttente> reglesDAttenteProvider;

// The wait for the GPU warm-up that start-up began with the splash.
class AttenteDuPrechauffage {
public:
    virtual ~AttenteDuPrechauffage() = default;
    // Returns once the warm-up ended, or after `limite` at most.
    virtual QCoro::Task<> attendre(std::chrono::milliseconds limite) = 0;
};
// Returns at once until the program's container gives the real wait.
extern const Fournisseur<AttenteDuPrechauffage> attenteDuPrechauffageProvider;

class TravauxReels final : public TravauxDuLancement {
public:
    explicit TravauxReels(Conteneur &conteneur) : conteneur_(conteneur) {}

    QCoro::Task<std::optional<PlanDeChargement>> plan(QDateTime maintenant) override;
    QCoro::Task<> synchro(ms limite) override;
    bool compteConnecte() override;
    QCoro::Task<IssueReseau> importer(SourceDue source, Suivi suivi) override;
    QCoro::Task<IssueReseau> guide(SourceDue source, Suivi suivi) override;
    void annulerImport() override;
    void laisserFinirImport() override;
    void annulerGuide() override;
    QCoro::Task<bool> reseauPresent() override;
    QCoro::Task<> prechaufferDisque() override;
    QCoro::Task<> preparerAccueil(std::optional<Profile> profil) override;
    QCoro::Task<qint64> fichesVisibles(ms limite) override;
    QCoro::Task<qint64> affichesVisibles(ms limite) override;
    QCoro::Task<> gpu(ms limite) override;
    QStringList encoreEnFond() override;
    void ecrireHistoire(const HistoireDuLancement &histoire) override;

    Conteneur &conteneur() { return conteneur_; }

private:
    Conteneur &conteneur_;
    bool annule_ = false;
};

// Makes the launch work of a container.
using FabriqueDesTravaux = std::function<std::unique_ptr<TravauxDuLancement>(Conteneur &)>;
extern const Fournisseur<FabriqueDesTravaux> fabriqueDesTravauxProvider;

} // namespace quelso
