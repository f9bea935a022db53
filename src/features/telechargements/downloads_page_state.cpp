/*
 * Turns the download manager's entries into plain maps that a QML view can show, and passes the
 * view's retry and delete actions back to that manager. A new manager revision and a language
 * switch both end in the same change signal, which tells the view to read the list again. Playback
 * takes another path: it goes through the application container and a coroutine, and leaves the
 * manager alone.
 */
#include "features/telechargements/downloads_page_state.h"

#include "app/conteneur_de_l_application.h"
#include "data/demandes/demandes_lecture.h"
#include "data/etat/entrees.h"
#include "data/etat/lectures.h"
#include "widgets/lecture_sous_la_porte.h"
#include "l10n/localisation.h"

#include <QVariantMap>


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
    // Reached only by a value outside the four enumerators, which then shows as waiting.
    return QStringLiteral("schedule");
}

} // namespace

DownloadsPageState::DownloadsPageState(QObject *parent)
    : QObject(parent)
    , m_gestionnaire(gestionnaireCourant())
{
    // Without a manager the object still works: the list stays empty, and retry and delete do
    // nothing.
    if (m_gestionnaire)
        connect(m_gestionnaire, &DownloadManager::revisionChanged, this, &DownloadsPageState::change);
    // The status text depends on the language, so a switch must refresh the rows even when no
    // download has moved.
    connect(L10n::instance(), &L10n::langueChangee, this, &DownloadsPageState::change);
}

QVariantList DownloadsPageState::lignes() const
{
    QVariantList liste;
    if (!m_gestionnaire)
        return liste;
    const QString langue = L10n::instance()->langue();
    for (const DownloadEntry &e : m_gestionnaire->all()) {
        // Progress may be unknown. Such an entry gives progression 0.0 with progressionConnue
        // false, which tells it apart from a download that really stands at 0.
        const std::optional<double> p = e.progress();
        liste << QVariantMap{{QStringLiteral("type"), e.itemType},
                             {QStringLiteral("cle"), e.itemKey},
                             {QStringLiteral("titre"), e.title},
                             {QStringLiteral("sousTitre"), e.subtitle.value_or(QString())},
                             {QStringLiteral("statut"), nomDuStatut(e.status)},
                             {QStringLiteral("icone"), iconeDuStatut(e.status)},
                             {QStringLiteral("texte"), texteDuStatut(e, langue)},
                             {QStringLiteral("enCours"), e.status == DownloadStatus::encours},
                             {QStringLiteral("progression"), p.value_or(0.0)},
                             {QStringLiteral("progressionConnue"), p.has_value()},
                             {QStringLiteral("erreur"), e.status == DownloadStatus::erreur},
                             {QStringLiteral("ouvrable"), e.status == DownloadStatus::termine}};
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
    // The page can be destroyed while the load is awaited; the guarded pointer then reads as null
    // instead of dangling.
    QPointer<QQuickItem> ici(page);
    const std::optional<Profile> &profil = k->lire(activeProfileProvider);
    const std::optional<qint64> profileId = profil ? std::optional<qint64>(profil->id) : std::nullopt;
    lancerSousLaPorte(k->lire(porteDesLecturesProvider), [ici, cle = itemKey, profileId]() -> QCoro::Task<> {
        // Looked up again rather than captured, since the container may be gone or disposed of by
        // the time this body runs.
        Conteneur *k = conteneurCourant();
        if (!k || k->estDispose())
            co_return;
        // The play load finds the finished file itself and plays it rather than the address.
        auto charge = chargeParCle(k->lire(lecteurDeGesteProvider), contexteCourant(*k)(), cle, profileId);
        const IssueDeLecture issue = co_await charge;
        // With the page gone, the outcome of the load is dropped.
        if (ici)
            donnerSuiteALaCharge(issue, ici, {});
    }, QStringLiteral("telechargements"));
}

} // namespace quelso
