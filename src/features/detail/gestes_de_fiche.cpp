#include "features/detail/gestes_de_fiche.h"

#include "app/couches.h"
#include "core/erreur.h"
#include "core/journal.h"
#include "data/etat/entrees.h"
#include "l10n/localisation.h"
#include "platform/ouvreur_de_liens_gui.h"

#include <QPointer>
#include <QQuickItem>
#include <QUrl>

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

QString lienDeBandeAnnonce(const QString &cleVideo)
{
    return QStringLiteral("youtube.com/watch?v=") + cleVideo;
}

void ouvrirBandeAnnonce(QQuickItem *contexte, const QString &cleVideo)
{
    const QString texte = lienDeBandeAnnonce(cleVideo);
    const QUrl adresse(QStringLiteral("https://www.") + texte, QUrl::StrictMode);
    bool ouvert = false;
    try {
        ouvert = adresse.isValid() && OuvreurDeLiens::courant().ouvrir(adresse);
    } catch (...) {
        ouvert = false;
    }
    if (!ouvert && contexte && contexte->window()) {
        const bool francais = !L10n::instance() || L10n::instance()->francais();
        torvMessage(contexte, (francais ? QStringLiteral("Ce lien ne peut pas s'ouvrir ici : ")
                                        : QStringLiteral("This link cannot be opened here: "))
                                  + texte);
    }
}

bool ecrituresEnAttente(Conteneur &conteneur)
{
    return !conteneur.lire(torvDbProvider).gestesEnAttente().empty();
}

} // namespace quelso
