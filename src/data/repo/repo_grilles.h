#pragma once
// The browse grids of films and series: the page answer, the sort keys and
// the state the repository keeps between pages (last crossing status logged,
// last refusal of the cross tables).
#include "core/erreur.h"
#include "core/sql.h"
#include "data/models.h"
#include "data/projection/croisements.h"
#include "data/projection/projection_oeuvres.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace quelso {

// One page of a grid: `aSuite` when the read gave every row it asked for.
template <class T>
struct PageDOeuvres {
    bool aSuite = false;
    std::vector<T> items;
};

// A sort key no reader of the grid can serve (an unknown text, or the
// Bayesian order where neither fast path serves). Raised before any SQL runs
// for an unknown text.
class TriNonServi : public Erreur {
public:
    using Erreur::Erreur;
    QString type() const override { return QStringLiteral("TriNonServi"); }
};

// Reads up to n rows of a grid, one per work, in grid order.
using LecteurDeGrille = std::function<std::vector<LigneSql>(qint64 n)>;

// The sort key trimmed, upper-cased, white space runs made one blank.
QString triNormalise(const QString &tri);
// The cross-table order of a key; absent for the Bayesian key and others.
std::optional<QString> triCroisePourTest(const QString &tri);
// The projection order without the Bayesian case.
std::optional<QString> triProjetePourTest(const QString &tri);
// The key is the newest-first order.
bool triEstRecentPourTest(const QString &tri);
// The fixed ORDER BY text of the grouped catalogue read; absent for the
// Bayesian key and any text that is not one of the screens' keys.
std::optional<QString> triAncienPourTest(const QString &tri);

// The text forms "TorvQualite.quatreK", "TorvVersion.doublee".
QString texteDe(TorvQualite qualite);
QString texteDe(TorvVersion version);
// Quality index x 3 + version index (1 to 8); absent for (toutes, toutes).
std::optional<int> numeroDeClasse(TorvQualite qualite, TorvVersion version);

// The filters of one grid request, as the statement builders take them.
struct FiltresDeGrille {
    std::optional<QString> genre;
    QString itemType = QStringLiteral("movie");
    TorvQualite qualite = TorvQualite::toutes;
    bool sansGenre = false;
    TorvVersion version = TorvVersion::toutes;
};

// What the freshness guard found: the cross-table state when they may serve,
// the projection state when the projection may.
struct GardeDesGrilles {
    std::optional<EtatCroisements> croisements;
    std::optional<EtatProjection> projection;
};

// What the repository remembers of its grids.
struct EtatDesGrilles {
    std::optional<QString> dernierStatut;
    std::optional<QString> raisonDeRefus;
    bool ancienneFormeSeule = false;
};

} // namespace quelso
