#pragma once
// The interface thread's copy of what it reads at every turn once the launch
// has closed its connection to SQL: the key-value entries, the profiles, the
// sources and the downloads list. Loaded whole when the door closes, changed
// in place by the interface's own writes, and refreshed by snapshots that the
// workers send back when their own writes moved one of the mirrored tables.
//
// A change clock orders the two sources of change: every interface write
// takes the next clock value, and a snapshot made for a request sent when the
// clock read `compte` never undoes a write stamped after `compte`.
//
// Interface thread only; snapshots are plain values that cross by copy.
#include "core/sql.h"

#include <QHash>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace quelso {

// Keys never mirrored nor counted (durable memos and the journal's mark):
// they are always read from SQL.
bool cleExclueDuMiroir(const QString &cle);

// Which parts a snapshot reads.
struct PartiesDuMiroir {
    bool kv = true;
    bool profils = true;
    bool sources = true;
    bool telechargements = false;
};

// The mirrored tables as one connection read them. An absent part was not
// read (or could not be) and means "no change".
struct InstantaneDuMiroir {
    // Every key-value entry not excluded whose value is text.
    std::optional<QHash<QString, QString>> kv;
    // Whole rows: profiles and sources by id, downloads newest first.
    std::optional<std::vector<LigneSql>> profils;
    std::optional<std::vector<LigneSql>> sources;
    std::optional<std::vector<LigneSql>> telechargements;

    // Reads the requested parts on `connexion`. A part whose query fails with
    // an SQLite error is logged and left absent, so that one failed read
    // never empties what the interface shows; other failures pass on.
    static InstantaneDuMiroir depuisLaBase(Connexion &connexion, PartiesDuMiroir parties = {});
};

class MiroirDuFil {
public:
    // Copies every present part; absent ones start empty.
    explicit MiroirDuFil(const InstantaneDuMiroir &instantane);

    // ---- reading ----
    // The mirrored value of `cle`, absent when not mirrored.
    std::optional<QString> kv(const QString &cle) const;
    const QHash<QString, QString> &kv() const { return kv_; }
    const std::vector<LigneSql> &profils() const { return profils_; }
    const std::vector<LigneSql> &sources() const { return sources_; }
    // The download manager reads and edits this list in place; snapshots
    // never touch it.
    std::vector<LigneSql> &telechargements() { return telechargements_; }

    // ---- interface-side writes (each takes the next clock value) ----
    // An absent value removes the key; excluded keys are ignored.
    void ecrireKv(const QString &cle, const std::optional<QString> &valeur);
    void ecrireProfils(std::vector<LigneSql> lignes);
    void ecrireSources(std::vector<LigneSql> lignes);
    // A write of the interface has reached the file: a snapshot of a request
    // sent before now may have been read before it and must not undo it, so
    // the key (and the profiles when `profils`) take the next clock value.
    void marquerPose(const std::optional<QString> &cleKv, bool profils);

    // Applies a worker's snapshot of a request sent when the clock read
    // `compte`, except where interface writes are newer; calls `surChangement`
    // when anything changed.
    void appliquer(const InstantaneDuMiroir &instantane, qint64 compte);

    // ---- clock ----
    qint64 horloge() const { return horloge_; }
    qint64 horlogeDeLaCle(const QString &cle) const { return horlogesKv_.value(cle, 0); }
    qint64 horlogeProfils() const { return horlogeProfils_; }
    qint64 horlogeSources() const { return horlogeSources_; }

    // Called when a snapshot changed something (the container raises the
    // mirror version); never for interface-side writes.
    std::function<void()> surChangement;

    // Installed by the handle that owns the mirror: whether an interface
    // write of that key, or of the profiles, is still queued. A snapshot
    // never touches those, whatever its clock: the file does not hold them
    // yet.
    std::function<bool(const QString &cle)> cleEnAttente;
    std::function<bool()> profilsEnAttente;

private:
    QHash<QString, QString> kv_;
    std::vector<LigneSql> profils_;
    std::vector<LigneSql> sources_;
    std::vector<LigneSql> telechargements_;
    qint64 horloge_ = 0;
    QHash<QString, qint64> horlogesKv_;
    qint64 horlogeProfils_ = 0;
    qint64 horlogeSources_ = 0;
};

// Whether two lists of rows hold the same values: same length and, row by
// row, the same number of columns, each column of `anciennes` equal to the
// value under that name in `nouvelles`.
bool memesLignes(const std::vector<LigneSql> &anciennes, const std::vector<LigneSql> &nouvelles);

} // namespace quelso
