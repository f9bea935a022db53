#include "features/detail/gestes_de_fiche.h"

#include "core/erreur.h"
#include "core/journal.h"
#include "data/etat/entrees.h"
#include "features/detail/ouverture_des_fiches.h"

namespace quelso {

namespace {

constexpr qint64 kAgeMaxDesMetadonneesS = 2'591'999;

QString nomDeLEchec(const std::exception &e)
{
    if (const auto *erreur = dynamic_cast<const Erreur *>(&e))
        return erreur->nom();
    return typeDeLErreur(e);
}

} // namespace

QCoro::Task<> passerSousLaPorte(PorteDesLectures &porte, std::function<QCoro::Task<>()> action, QString geste)
{
    try {
        // Named before it is awaited: GCC 12 destroys temporaries of a
        // co_await expression twice.
        QCoro::Task<> passage = porte.passer(std::move(action));
        co_await std::move(passage);
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("fiche: ") + geste + QStringLiteral(" interrompu - ") + nomDeLEchec(e));
    } catch (...) {
        torvJournal(QStringLiteral("fiche: ") + geste + QStringLiteral(" interrompu - inconnu"));
    }
}

bool metadonneesCourantes(const FicheTmdb &tmdb, qint64 maintenantS)
{
    return tmdb.existe && maintenantS - tmdb.fetchedAt <= kAgeMaxDesMetadonneesS
           && (!tmdb.info || tmdb.info->versionDetails >= 1);
}

void ouvrirBandeAnnonce(QQuickItem *contexte, const QString &cleVideo)
{
    // The opener catches its own failures and shows its own message.
    ouvrirLienExterne(contexte, lienDeBandeAnnonce(cleVideo));
}

bool ecrituresEnAttente(Conteneur &conteneur)
{
    return !conteneur.lire(torvDbProvider).gestesEnAttente().empty();
}

} // namespace quelso
