#pragma once
// What a test's watchdog reads of start-up: a fixed step and application
// folder; its end is only noted (with the thread it came on), the process
// goes on.
#include "app/demarrage_garde.h"

#include <QString>

#include <atomic>
#include <optional>
#include <thread>

namespace quelso::test {

class SurveillanceFactice final : public SurveillanceDuDemarrage {
public:
    explicit SurveillanceFactice(QString etape = kAvantLaPremiereEtape, std::optional<QString> dossier = std::nullopt)
        : etape_(std::move(etape)), dossier_(std::move(dossier))
    {
    }

    QString etape() const override { return etape_; }
    std::optional<QString> dossierPlateforme() const override { return dossier_; }
    void terminer(int code) override
    {
        filDeLaFin = std::this_thread::get_id();
        this->code = code;
    }

    // -1 until the watchdog ended the run.
    std::atomic<int> code = -1;
    std::atomic<std::thread::id> filDeLaFin;

private:
    const QString etape_;
    const std::optional<QString> dossier_;
};

} // namespace quelso::test
