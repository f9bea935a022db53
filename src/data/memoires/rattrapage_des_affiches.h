#pragma once
// When the metadata worker has found new posters, the grid cards on screen
// swap their provider image for the TMDB poster. Each card asks here; the
// asks of one event-loop turn go to "torv-geste" as one request, and asks for
// the same work in that turn share one answer. Interface thread only, but for
// the request's own work.
#include "core/fin_de_tour.h"
#include "data/demandes/cles_des_demandes.h"
#include "data/fond/executeur_de_fond.h"

#include <QFuture>
#include <QHash>
#include <QMap>
#include <QPromise>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace quelso {

// The posters of a batch of works: by item type ("movie" or "tv"), the group
// keys in first-asked order. Every batch has its own queue key, so that none
// replaces another.
struct DemandeAffichesRattrapees {
    QMap<QString, QStringList> demandes;
    int lot = 0;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::geste;
    QString file() const { return QStringLiteral("grille.affiches.") + QString::number(lot); }
    // By ask key (item type, ":", group key): the w500 poster address, or
    // none for a work without a matched metadata row or without a poster.
    QHash<QString, std::optional<QString>> executer(EnvironnementDeFond &env) const;
};

class RattrapageDesAffiches {
public:
    RattrapageDesAffiches(ExecuteurDeFond &executeur, FournisseurDeContexte contexte);
    // Asks still waiting get nothing.
    ~RattrapageDesAffiches();
    RattrapageDesAffiches(const RattrapageDesAffiches &) = delete;
    RattrapageDesAffiches &operator=(const RattrapageDesAffiches &) = delete;

    // The poster address of the work, later; nothing when it has none or the
    // request brought nothing.
    QFuture<std::optional<QString>> affiche(const QString &itemType, const QString &groupKey);

    // The number of the last batch sent (0 before the first).
    int numeroDuLot() const { return lot_; }

private:
    using Promesse = std::shared_ptr<QPromise<std::optional<QString>>>;
    struct Demande {
        QString cle;
        std::vector<Promesse> promesses;
    };

    void envoyer();
    static void tenir(const std::vector<Demande> &lot, const QHash<QString, std::optional<QString>> *reponse);

    ExecuteurDeFond &executeur_;
    FournisseurDeContexte contexte_;
    // The asks of this turn, in first-asked order, and their index by ask key.
    std::vector<Demande> enAttente_;
    QHash<QString, std::size_t> index_;
    bool planifie_ = false;
    int lot_ = 0;
    FinDeTour finDeTour_;
};

} // namespace quelso
