#pragma once
// The rules by which background requests are queued: which executor their
// senders use, the queue keys built from a record or a profile, and the one
// key that every preload shares.
//
// In one executor a newer request with the same queue key replaces the
// pending one (which completes with nothing) and the lowest priority runs
// first. Preloads of records, of the guide and of the channel list all use
// "prechargement" at priority 3, so that the newest preload wins whatever its
// kind, while the gesture a preload anticipates keeps its own key at
// priority 1 and is never replaced by it.
#include <QString>
#include <QStringView>

#include <optional>

namespace quelso {

// The executor that a request's senders use: "torv-geste" for what a gesture
// waits on, "torv-fond" for bulk work, or each sender its own.
enum class ExecuteurDesEnvoyeurs { geste, fond, gesteEtFond };

// The default priority of a request (lower runs first).
inline constexpr int kPrioriteParDefaut = 5;
// A request a gesture waits on, and a preload that anticipates one.
inline constexpr int kPrioriteDuGeste = 1;
inline constexpr int kPrioriteDuPrechargement = 3;
// The queue key shared by every preload.
inline constexpr QStringView kFileDuPrechargement = u"prechargement";

// An id in a memo key, "null" without one.
QString texteOuNull(std::optional<qint64> valeur);

// The queue key of a request that may be a preload: the shared preload key,
// else its own.
QString fileDuGeste(bool prechargement, const QString &propre);
// Its priority: 3 for a preload, else 1.
int prioriteDuGeste(bool prechargement);

// The record key of the record requests: kind ("film" or "serie"), ":",
// primary key, ":", version's primary key or "-", ":", profile id or "-".
// The record cache keys its entries with the same text.
QString cleDeFiche(QStringView genre, qint64 pk, std::optional<qint64> profil, std::optional<qint64> versionPk);
// The queue key of a record request that is not a preload: "fiche:" and the record key.
QString fileDeFiche(const QString &cle);

// The bell's memo key: "coquille.cloche|", the active profile's id (or
// "null"), "|" and the filter version.
QString cleDeLaCloche(int versionDuFiltre, std::optional<qint64> profil);

// The memo keys of the settings pages (the gesture memo keeps their answers):
// "reglages.stats|" and the profile id; "reglages.totaux|", the profile id or
// "null", "|" and the filter version; and the queue key of a content filter,
// "reglages.filtre|", the source id, "|" and the kind.
struct ClesDesReglages {
    static QString stats(qint64 profil);
    static QString totaux(int filtre, std::optional<qint64> profil);
    static QString filtre(qint64 source, const QString &genre);
};

// For a request whose work is not built yet: fails with "not implemented",
// so that its sender gets nothing and the executor logs why.
[[noreturn]] void travailAVenir(const char *demande);

} // namespace quelso
