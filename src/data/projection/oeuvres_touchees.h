#pragma once
// The works projection and its cross tables brought up to date for the works
// an import touched, rather than rebuilt whole: the rows of those works are
// built again from the catalogue as it stands, and the rest of both tables
// are kept, being what they were when they last served, the catalogue's other
// works not having moved since. Both are put back in service in the same
// transaction.
#include "core/erreur.h"
#include "core/sql.h"
#include "core/trous_du_verrou.h"
#include "data/projection/projection_oeuvres.h"

#include <QSet>
#include <QString>

#include <map>

namespace quelso {

// The tables are not those the import found in service: something else built,
// emptied or armed them meanwhile. Nothing was written; a whole rebuild is
// needed.
class OeuvresNonReprises : public Erreur {
public:
    using Erreur::Erreur;
    QString type() const override { return QStringLiteral("OeuvresNonReprises"); }
};

// What one update did.
struct MesureDesTouchees {
    qint64 oeuvres = 0;    // works built again, both kinds
    qint64 tenueMaxMs = 0; // the longest write transaction
    int transactions = 0;
};

// In write transactions of its own (the connection in autocommit mode), the
// breather's pause owed after each: checks that the projection and the cross
// tables still hold what they held when their states were `etat` and
// `classes` (the texts of "oeuvres.etat" and "oeuvres.classes" the import
// noted before its first write), and takes them with a token as a sliced
// build does (neither serves until the end); builds again the rows of the
// works `cles` of each kind, at most 2000 works a transaction; and stores both
// states anew with the last. Throws `OeuvresNonReprises` when the check fails
// or another build takes the tables meanwhile, and a database or completeness
// error otherwise; what it opened is rolled back first, and the tables are
// then left off for a whole rebuild.
MesureDesTouchees mettreAJourLesOeuvresTouchees(Connexion &connexion, const std::map<Genre, QSet<QString>> &cles,
                                                const QString &etat, const QString &classes, TrousDuVerrou &trous);

} // namespace quelso
