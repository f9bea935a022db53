#pragma once
// The journal writer's pump: while the interface has deferred writes pending,
// it hands the whole journal to the "torv-fond" worker as one `PoserGestes`
// request every 60 ms, and drops from the journal what came back applied. The
// worker never waits for the write lock (busy time-out 0): a batch refused
// because someone else writes is simply sent again at the next tick. The pump
// sleeps when the journal is empty or when a request came back with nothing,
// and the next queued write (the handle's wake-up) or going to the background
// wakes it.
//
// Interface thread only. The shared container makes one, installs
// `reveiller` as the handle's wake-up, and calls `arreter` when it goes.
#include "core/pose_du_carnet.h"
#include "data/fond/executeur_de_fond.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

namespace quelso {

class TorvDb;

// Applies a copy of the journal on the worker's connection.
struct PoserGestes {
    std::vector<GesteDiffere> gestes;
    QString seance;

    QString file() const { return QStringLiteral("gestes"); }
    int priorite() const { return 5; }
    // It writes the viewing tables: the real ones, not copies.
    bool sousLeCarnet() const { return false; }

    ResultatDePose executer(EnvironnementDeFond &env);
};

class PoseDesGestes final : public QObject {
public:
    static constexpr std::chrono::milliseconds kPeriode{60};

    // Made asleep, not stopped, with no attempt counted.
    PoseDesGestes(TorvDb &db, ExecuteurDeFond &executeur, FournisseurDeContexte contexte,
                  std::chrono::milliseconds periode = kPeriode);
    ~PoseDesGestes() override;
    PoseDesGestes(const PoseDesGestes &) = delete;
    PoseDesGestes &operator=(const PoseDesGestes &) = delete;

    // Unless stopped or already awake: starts the periodic timer and tries once now.
    void reveiller();
    // Stops for good; an answer still on its way still drops what it applied.
    void arreter();

    bool eveillee() const { return minuterie_.isActive(); }
    bool enVol() const { return enVol_; }
    bool arrete() const { return arrete_; }
    // Requests sent since the pump last woke.
    int tentatives() const { return tentatives_; }

private:
    void tenter();
    void surReponse(const std::optional<ResultatDePose> &reponse);
    void dormir() { minuterie_.stop(); }

    TorvDb &db_;
    ExecuteurDeFond &executeur_;
    FournisseurDeContexte contexte_;
    QTimer minuterie_;
    bool enVol_ = false;
    bool arrete_ = false;
    int tentatives_ = 0;
    // Gone with this object: answers that arrive later are dropped.
    std::shared_ptr<bool> vivante_ = std::make_shared<bool>(true);
};

} // namespace quelso
