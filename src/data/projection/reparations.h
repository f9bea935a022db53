#pragma once
// Keeping the works projection and its cross tables in step with small
// changes, and the check made at every start.
//
// - `verifierProjection`: the start-up check (step "projection des oeuvres",
//   on the interface connection, before the background workers start).
// - `reparerProjection` / `reparerCroisements`: rebuild only the rows of the
//   works touched by one category whose visibility changed.
// - `reestampillerCroisements`: the cross tables stay as they are but are
//   declared built against the current projection, for changes that cannot
//   affect their rows (live categories).
//
// The repairs and the re-stamping open "BEGIN IMMEDIATE" themselves in
// autocommit mode and otherwise run inside the caller's transaction, leaving
// commit and rollback to it. Their checks of the stored states happen inside
// that transaction, so no other writer can change them in between.
#include "core/erreur.h"
#include "core/sql.h"
#include "data/projection/projection_oeuvres.h"

#include <QString>

namespace quelso {

// A repair or re-stamp refused because the tables it would complete are not
// complete themselves.
class ReparationRefusee : public Erreur {
public:
    using Erreur::Erreur;
    QString type() const override { return QStringLiteral("ReparationRefusee"); }
};

// Compares the stored projection state with the catalogue (epoch, visibility
// fingerprint, row counts and highest ids of films and series). True when
// they agree; otherwise logs the disagreement, rebuilds the projection in one
// transaction and answers false (whether or not the rebuild succeeded; after
// a failed one the projection is off and empty). The cross tables are not
// examined. Never throws.
bool verifierProjection(Connexion &connexion);

// Rebuilds the projection rows of every work that has a film (`vod`) or
// series (`series`) row in category `catId` of source `sourceId`, and arms the
// projection with the current state. Refused (`ReparationRefusee`) when no
// state is stored: a sliced build may hold the tables half copied. Answers the
// milliseconds taken; throws after rolling back what it opened.
qint64 reparerProjection(Connexion &connexion, Genre genre, qint64 sourceId, const QString &catId);

// The same for the cross rows of those works, against the armed projection.
// Fails when the projection is off (`ProjectionEteinte`) or while a cross
// rebuild is in progress or was interrupted (`ReparationRefusee`).
qint64 reparerCroisements(Connexion &connexion, Genre genre, qint64 sourceId, const QString &catId);

// Writes the cross-table state again against the armed projection, counting
// the rows but touching none, and logs it. On any failure logs it and turns
// the cross tables off. Never throws.
void reestampillerCroisements(Connexion &connexion, const QString &raison);

// Throws `ReparationRefusee` ("<action> refuse : une refonte des croisements
// est en cours ou a ete interrompue, les tables ne sont pas completes") while
// "oeuvres.classes.chantier" exists.
void exigerTablesCompletes(Connexion &connexion, const QString &action);

// Checks that the kind's projection holds exactly one row per visible work
// among the touched keys (`temp.oe_touchees`); `ProjectionIncomplete`
// otherwise.
void verifierTouchees(Connexion &connexion, Genre genre, const QString &visibilite);

} // namespace quelso
