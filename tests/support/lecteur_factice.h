#pragma once
// The player page's services as a test gives them: the test's own playback
// service and catalogue handle; every request answers nothing, a setting goes
// straight into the handle, frames run at once, nothing is left, logged,
// counted or listened to. A fixture makes this run's container
// (`creerLeConteneur`), overrides what its cases look at, and hands its class
// to the container with
// `donnerLesServices<Services>(fabriqueDesServicesDuLecteurProvider, *this)`.
#include "app/suite_du_demarrage.h"
#include "core/db.h"
#include "features/player/services_du_lecteur.h"
#include "support/donner_les_services.h"

#include <QFuture>

namespace quelso::test {

class LecteurFactice : public ServicesDuLecteur {
public:
    LecteurFactice(PlayerService *service, TorvDb *db) : service_(service), db_(db) {}

    QFuture<std::optional<DonneesDuLecteur>> demander(DemandeLecteur) override { return rien<DonneesDuLecteur>(); }
    std::optional<qint64> profil() override { return std::nullopt; }
    TorvDb *db() override { return db_; }
    std::optional<PlayLoad> playVod(const VodItem &) override { return std::nullopt; }
    void ecrireReglage(const QString &cle, const QString &valeur) override
    {
        if (db_)
            db_->setKv(cle, valeur);
    }
    std::function<void()> ecouterCatalogue(std::function<void()>) override { return [] {}; }

    QFuture<std::optional<EpgEntry>> demanderProgramme(DemandeProgrammeDuDirect) override { return rien<EpgEntry>(); }
    QFuture<std::optional<Zapping>> demanderZapping(DemandeZapping) override { return rien<Zapping>(); }
    std::optional<PlayLoad> playChannel(const Channel &) override { return std::nullopt; }
    void countLiveWatch(const QString &) override {}

    QCoro::Task<IssueDeLecture> chargerEpisode(SeriesItem, Episode, std::optional<qint64>) override
    {
        co_return IssueDeLecture{};
    }
    QCoro::Task<std::optional<TempsDeSaut>> sauts(Episode, SeriesItem) override { co_return std::nullopt; }
    QFuture<std::optional<EtatDesEpisodesDuLecteur>> etatDesEpisodes(DemandeEtatDesEpisodesDuLecteur) override
    {
        return rien<EtatDesEpisodesDuLecteur>();
    }
    QCoro::Task<QMap<qint64, TmdbEpisode>> saisonTmdb(qint64, qint64) override { co_return {}; }

    PlayerService *service() override { return service_; }
    void quitter() override {}
    void apresLImage(std::function<void()> rappel) override { rappel(); }
    void incident(const QString &) override {}

protected:
    template <class T>
    static QFuture<std::optional<T>> rien()
    {
        return QtFuture::makeReadyFuture(std::optional<T>());
    }

private:
    PlayerService *service_;
    TorvDb *db_;
};

} // namespace quelso::test
