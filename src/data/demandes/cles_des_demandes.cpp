/*
 * Builds the texts under which background requests queue and answers are memoised, and chooses
 * between the shared preload queue and a gesture's own. Each function depends on its arguments
 * alone, so two senders that pass the same values get the same text and meet in the same queue
 * slot.
 */
#include "data/demandes/cles_des_demandes.h"

#include "data/etat/conteneur.h"

namespace quelso {

namespace {

QString ouTiret(std::optional<qint64> valeur) { return valeur ? QString::number(*valeur) : QStringLiteral("-"); }

} // namespace

QString texteOuNull(std::optional<qint64> valeur) { return valeur ? QString::number(*valeur) : QStringLiteral("null"); }

QString fileDuGeste(bool prechargement, const QString &propre)
{
    return prechargement ? kFileDuPrechargement.toString() : propre;
}

int prioriteDuGeste(bool prechargement) { return prechargement ? kPrioriteDuPrechargement : kPrioriteDuGeste; }

// The version comes before the profile in the text, although the parameters are in the other
// order: "film", primary key 12, profile 3 and no version give "film:12:-:3". The dash keeps the
// four parts in place when an id is absent.
QString cleDeFiche(QStringView genre, qint64 pk, std::optional<qint64> profil, std::optional<qint64> versionPk)
{
    return genre + u':' + QString::number(pk) + u':' + ouTiret(versionPk) + u':' + ouTiret(profil);
}

QString fileDeFiche(const QString &cle) { return QStringLiteral("fiche:") + cle; }

QString cleDeLaCloche(int versionDuFiltre, std::optional<qint64> profil)
{
    return QStringLiteral("coquille.cloche|") + texteOuNull(profil) + u'|' + QString::number(versionDuFiltre);
}

QString ClesDesReglages::stats(qint64 profil) { return QStringLiteral("reglages.stats|") + QString::number(profil); }

QString ClesDesReglages::totaux(int filtre, std::optional<qint64> profil)
{
    return QStringLiteral("reglages.totaux|") + texteOuNull(profil) + u'|' + QString::number(filtre);
}

QString ClesDesReglages::filtre(qint64 source, const QString &genre)
{
    return QStringLiteral("reglages.filtre|") + QString::number(source) + u'|' + genre;
}

void travailAVenir(const char *demande)
{
    throw ErreurNonImplementee(QLatin1StringView(demande) + QStringLiteral(" : travail pas encore construit"));
}

} // namespace quelso
