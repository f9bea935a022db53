/*
 * Converts deck words between the C++ form and the value type QML reads. motDuPupitre wraps a
 * whole word with its panel columns, and pastillesDe unwraps it again, so the word comes back from
 * the screen unchanged.
 */
#include "features/player/mot_du_pupitre.h"

#include "features/player/panneaux_lecteur.h"

namespace quelso {

QString MotDuPupitre::sorte() const
{
    // With no default case, a compiler can warn when a new kind lacks its name. These strings are
    // what QML compares, so renaming one means changing the views as well.
    switch (pastille.sorte) {
    case MotDeLaLigne::precedent: return QStringLiteral("precedent");
    case MotDeLaLigne::suivant: return QStringLiteral("suivant");
    case MotDeLaLigne::episodes: return QStringLiteral("episodes");
    case MotDeLaLigne::chaines: return QStringLiteral("chaines");
    case MotDeLaLigne::sousTitres: return QStringLiteral("sousTitres");
    case MotDeLaLigne::audio: return QStringLiteral("audio");
    case MotDeLaLigne::qualite: return QStringLiteral("qualite");
    case MotDeLaLigne::vitesse: return QStringLiteral("vitesse");
    case MotDeLaLigne::plus: return QStringLiteral("plus");
    }
    // Reached only by a value outside the listed kinds, which then reads as "plus".
    return QStringLiteral("plus");
}

QString MotDuPupitre::voisin() const
{
    // The optional has to be tested before it is dereferenced below; an empty string tells QML the
    // word is no neighbour.
    if (!pastille.voisin)
        return {};
    return *pastille.voisin == VoisinDEpisode::precedent ? QStringLiteral("precedent") : QStringLiteral("suivant");
}

MotDuPupitre motDuPupitre(const PastillePupitre &mot, QObject *proprietaire)
{
    return {mot, colonnesPourQml(mot.colonnes, proprietaire)};
}

QList<MotDuPupitre> motsDuPupitre(const std::vector<PastillePupitre> &mots, QObject *proprietaire)
{
    // Every word in the list gets the same owner for its column actions.
    QList<MotDuPupitre> l;
    l.reserve(static_cast<qsizetype>(mots.size()));
    for (const PastillePupitre &m : mots)
        l << motDuPupitre(m, proprietaire);
    return l;
}

std::vector<PastillePupitre> pastillesDe(const QList<MotDuPupitre> &mots)
{
    std::vector<PastillePupitre> l;
    l.reserve(std::size_t(mots.size()));
    // The columns are left behind: only the words return, in the same order.
    for (const MotDuPupitre &m : mots)
        l.push_back(m.pastille);
    return l;
}

} // namespace quelso
