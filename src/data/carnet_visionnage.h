#pragma once
// The optimistic states that the interface's pending user-state writes carry
// (progress, marks, resets, removals from the resume rail, profile edits and
// deletions), and the fold that lays them over what the database returns, so
// that a mark or a new position shows before the write reaches the file.
// Plain immutable records: they travel inside the journal's copies.
#include "core/geste_differe.h"
#include "core/sql.h"
#include "data/models.h"

#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace quelso {

// Base of every state that concerns one profile's viewing.
struct EffetVisionnage : EtatDeGeste {
    explicit EffetVisionnage(qint64 profil) : profileId(profil) {}
    qint64 profileId;
};

struct EffetProfilSupprime final : EffetVisionnage {
    using EffetVisionnage::EffetVisionnage;
};

// Removal from the resume rail.
struct EffetRetrait final : EffetVisionnage {
    EffetRetrait(qint64 profil, QString type, QString cle, std::optional<qint64> pk, std::optional<QString> groupe)
        : EffetVisionnage(profil), itemType(std::move(type)), itemKey(std::move(cle)), seriesPk(pk),
          seriesGroup(std::move(groupe))
    {
    }
    QString itemType;
    QString itemKey;
    std::optional<qint64> seriesPk;
    std::optional<QString> seriesGroup;
};

// Progress reset.
struct EffetEffacement final : EffetVisionnage {
    EffetEffacement(qint64 profil, QString type, QString cle)
        : EffetVisionnage(profil), itemType(std::move(type)), itemKey(std::move(cle))
    {
    }
    QString itemType;
    QString itemKey;
};

// A whole work (group key) or a list of episodes marked or unmarked.
struct EffetCoches final : EffetVisionnage {
    EffetCoches(qint64 profil, QString type, bool vu, QSet<QString> cles, std::optional<QString> groupe)
        : EffetVisionnage(profil), itemType(std::move(type)), watched(vu), itemKeys(std::move(cles)),
          groupKey(std::move(groupe))
    {
    }
    QString itemType;
    bool watched;
    QSet<QString> itemKeys;
    std::optional<QString> groupKey;
};

// One item marked or unmarked.
struct EffetCoche final : EffetVisionnage {
    EffetCoche(qint64 profil, QString type, QString cle, bool vu)
        : EffetVisionnage(profil), itemType(std::move(type)), itemKey(std::move(cle)), watched(vu)
    {
    }
    QString itemType;
    QString itemKey;
    bool watched;
};

// A progress write.
struct EffetProgression final : EffetVisionnage {
    EffetProgression(qint64 profil, QString type, QString cle, qint64 position, qint64 duree, bool vu)
        : EffetVisionnage(profil), itemType(std::move(type)), itemKey(std::move(cle)), positionS(position),
          durationS(duree), watched(vu)
    {
    }
    QString itemType;
    QString itemKey;
    qint64 positionS;
    qint64 durationS;
    bool watched;
};

// A profile's whole row as it will be after a pending edit (not a viewing state).
struct EffetProfilEcrit final : EtatDeGeste {
    explicit EffetProfilEcrit(LigneSql l) : ligne(std::move(l)) {}
    LigneSql ligne;
};

using EtatsDuCarnet = std::vector<std::shared_ptr<const EtatDeGeste>>;

// A stored position under this many seconds never lowers a larger one.
inline constexpr qint64 kPlancherDeProgressionS = 30;

// What one item's progress reads as once the pending states of `profileId`
// are laid over the stored entry, in queue order; a pending deletion of the
// profile makes it absent whatever follows.
std::optional<WatchEntry> plierLeCarnet(const std::optional<WatchEntry> &stocke, const EtatsDuCarnet &etats,
                                        const QString &itemKey, const std::optional<QString> &groupKey,
                                        qint64 profileId, std::optional<qint64> seriesPk, const QString &itemType);

// The entry after one state.
std::optional<WatchEntry> appliquer(const std::optional<WatchEntry> &entree, const EffetVisionnage &effet,
                                    const QString &itemKey, const std::optional<QString> &groupKey,
                                    std::optional<qint64> seriesPk, const QString &itemType);

// The profiles whose deletion is pending.
QSet<qint64> profilsSupprimesAuCarnet(const EtatsDuCarnet &etats);

} // namespace quelso
