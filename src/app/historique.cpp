/*
 * Keeps two process-wide memories for navigation: the stack of visited paths and the last scroll
 * offset noted for a path. arriver must come first on a new page, since noter and reposer work on
 * the path it makes current. It arms a restore when an offset is known; reposer can then be
 * retried until the list is long enough, the delay runs out or annulerRepos drops it.
 */
#include "app/historique.h"

#include "core/horloge.h"

#include <cmath>

namespace quelso {
namespace {

QStringList &pileDHistorique()
{
    static QStringList pile{QStringLiteral("/")};
    return pile;
}

struct Defilement
{
    QHash<QString, double> positions;
    QString courant;
    std::optional<QString> enAttente;
    double offsetEnAttente = 0;
    std::optional<qint64> depuisNs; // never armed: as old as can be
};

Defilement &defilement()
{
    static Defilement d;
    return d;
}

} // namespace

void TorvHistorique::visiter(const QString &chemin)
{
    QStringList &pile = pileDHistorique();
    if (!pile.isEmpty() && pile.last() == chemin)
        return;
    // Returning to a path already in the stack cuts what lies above it: with /, /a, /b, visiting
    // /a leaves /, /a. No path is therefore listed twice.
    const qsizetype deja = pile.indexOf(chemin);
    if (deja >= 0) {
        pile.resize(deja + 1);
        return;
    }
    pile.append(chemin);
    while (pile.size() > entreesMax)
        pile.removeFirst();
}

std::optional<QString> TorvHistorique::remonter()
{
    QStringList &pile = pileDHistorique();
    if (pile.size() < 2)
        return std::nullopt;
    // The new top is returned but stays in the stack, so visiting it next changes nothing.
    pile.removeLast();
    return pile.last();
}

QStringList TorvHistorique::pile()
{
    return pileDHistorique();
}

void TorvHistorique::reinitialiser()
{
    pileDHistorique() = QStringList{QStringLiteral("/")};
}

void TorvMemoireDefilement::arriver(const QString &chemin)
{
    Defilement &d = defilement();
    d.courant = chemin;
    const double offset = d.positions.value(chemin, 0);
    if (offset > 0) {
        d.enAttente = chemin;
        d.offsetEnAttente = offset;
        d.depuisNs = monotoneNs();
    } else {
        d.enAttente.reset();
    }
}

void TorvMemoireDefilement::noter(double offset)
{
    Defilement &d = defilement();
    if (offset > 0)
        d.positions.insert(d.courant, offset);
    else
        d.positions.remove(d.courant);
}

bool TorvMemoireDefilement::reposer(PositionDeDefilement &position)
{
    Defilement &d = defilement();
    if (d.enAttente != d.courant || !d.enAttente || !position.aDesPixels)
        return false;
    // The clock gives nanoseconds; dividing by 1000 matches the microseconds of delaiReposUs.
    if (!d.depuisNs || (monotoneNs() - *d.depuisNs) / 1000 > delaiReposUs) {
        d.enAttente.reset();
        return false;
    }
    // For a saved offset of 800, an extent of 799.4 still waits and 799.5 is enough.
    if (position.etendueMax < d.offsetEnAttente - 0.5)
        return false; // the list is not long enough yet
    // Cleared before the jump, so a call made from within sauter finds nothing pending.
    d.enAttente.reset();
    if (std::abs(position.pixels - d.offsetEnAttente) >= 0.5 && position.sauter)
        position.sauter(d.offsetEnAttente);
    return true;
}

bool TorvMemoireDefilement::reposeEnAttente()
{
    const Defilement &d = defilement();
    return d.enAttente && *d.enAttente == d.courant;
}

void TorvMemoireDefilement::annulerRepos()
{
    defilement().enAttente.reset();
}

std::optional<double> TorvMemoireDefilement::positionDe(const QString &chemin)
{
    const Defilement &d = defilement();
    const auto it = d.positions.constFind(chemin);
    return it == d.positions.cend() ? std::nullopt : std::optional<double>(*it);
}

void TorvMemoireDefilement::reinitialiser()
{
    defilement() = Defilement{};
}

} // namespace quelso
