/*
 * Turns the download manager's entries into display rows and relays the page's actions. Rows are
 * not cached: `lignes` rebuilds them from the manager at each read, and `change` tells QML to read
 * again. Retry and delete only call the manager, whose revision signal then brings the refresh.
 * Opening a row starts a coroutine that loads the item and hands the outcome to the page if it
 * still exists.
 */
#include "features/downloads/downloads_page_state.h"

#include "app/conteneur_de_l_application.h"
#include "data/demandes/demandes_lecture.h"
#include "data/etat/entrees.h"
#include "data/etat/lectures.h"
#include "widgets/lecture_sous_la_porte.h"
#include "l10n/localisation.h"

namespace quelso {

namespace {

DownloadManager *gestionnaireCourant() { return gestionnaireDeTelechargementsDe(conteneurCourant()); }

QString iconeDuStatut(DownloadStatus statut)
{
    switch (statut) {
    case DownloadStatus::attente:
        return QStringLiteral("schedule");
    case DownloadStatus::encours:
        return QStringLiteral("downloading");
    case DownloadStatus::termine:
        return QStringLiteral("download_done");
    case DownloadStatus::erreur:
        return QStringLiteral("error");
    }
    // Reached only for a value outside the enumeration; without a `default`, compilers can warn
    // when a new status has no case.
    return QStringLiteral("schedule");
}

} // namespace

DownloadsPageState::DownloadsPageState(QObject *parent)
    : QObject(parent)
    , m_gestionnaire(gestionnaireCourant())
{
    if (m_gestionnaire)
        connect(m_gestionnaire, &DownloadManager::revisionChanged, this, &DownloadsPageState::change);
    // The status texts are localised, so a language change must refresh the rows even when no
    // download moved.
    connect(L10n::instance(), &L10n::langueChangee, this, &DownloadsPageState::change);
}

QList<LigneDeTelechargement> DownloadsPageState::lignes() const
{
    QList<LigneDeTelechargement> liste;
    // The QPointer becomes null if the manager is destroyed, and the page then shows an empty
    // list.
    if (!m_gestionnaire)
        return liste;
    const QString langue = L10n::instance()->langue();
    for (const DownloadEntry &e : m_gestionnaire->all()) {
        const std::optional<double> p = e.progress();
        // Designated initialisers must follow the declaration order of the structure's fields.
        // `progression` is 0 both at the start and when unknown, so `progressionConnue` tells the
        // two apart.
        liste << LigneDeTelechargement{.type = e.itemType,
                                       .cle = e.itemKey,
                                       .titre = e.title,
                                       .sousTitre = e.subtitle.value_or(QString()),
                                       .statut = nomDuStatut(e.status),
                                       .icone = iconeDuStatut(e.status),
                                       .texte = texteDuStatut(e, langue),
                                       .enCours = e.status == DownloadStatus::encours,
                                       .progression = p.value_or(0.0),
                                       .progressionConnue = p.has_value(),
                                       .erreur = e.status == DownloadStatus::erreur,
                                       .ouvrable = e.status == DownloadStatus::termine};
    }
    return liste;
}

void DownloadsPageState::retry(const QString &itemType, const QString &itemKey)
{
    if (m_gestionnaire)
        m_gestionnaire->retry(itemType, itemKey);
}

void DownloadsPageState::remove(const QString &itemType, const QString &itemKey)
{
    if (m_gestionnaire)
        m_gestionnaire->remove(itemType, itemKey);
}

void DownloadsPageState::ouvrir(QQuickItem *page, const QString &itemType, const QString &itemKey)
{
    Conteneur *k = conteneurCourant();
    if (!k || (itemType != QLatin1String("vod") && itemType != QLatin1String("episode")))
        return;
    // The page can be closed while the load runs; the QPointer turns null then instead of
    // dangling.
    QPointer<QQuickItem> ici(page);
    const std::optional<Profile> &profil = k->lire(activeProfileProvider);
    // The id is copied out because `profil` is only a reference into the container and the
    // coroutine runs on past this call.
    const std::optional<qint64> profileId = profil ? std::optional<qint64>(profil->id) : std::nullopt;
    // The captures live in the closure, not in the coroutine frame, so the closure must stay alive
    // until the coroutine ends: `ici` is read after the wait.
    lancerSousLaPorte(k->lire(porteDesLecturesProvider), [ici, cle = itemKey, profileId]() -> QCoro::Task<> {
        // The container is fetched again, as it may have been replaced or disposed of by the time
        // this body runs.
        Conteneur *k = conteneurCourant();
        if (!k || k->estDispose())
            co_return;
        // The play load finds the finished file itself and plays it rather than the address.
        auto charge = chargeParCle(k->lire(lecteurDeGesteProvider), contexteCourant(*k)(), cle, profileId);
        const IssueDeLecture issue = co_await charge;
        // Without its page the outcome has nowhere to go and is dropped.
        if (ici)
            donnerSuiteALaCharge(issue, ici, {});
    }, QStringLiteral("telechargements"));
}

} // namespace quelso
