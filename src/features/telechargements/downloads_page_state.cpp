#include "features/telechargements/downloads_page_state.h"

#include "app/conteneur_de_l_application.h"
#include "data/etat/entrees.h"
#include "l10n/localisation.h"

#include <QVariantMap>

#include <cmath>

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
    return QStringLiteral("schedule");
}

} // namespace

QString texteEnMo(qint64 octets)
{
    return QString::number(std::llround(double(octets) / 1048576.0)) + QStringLiteral(" Mo");
}

QString texteDuStatut(const DownloadEntry &entree, const QString &langue)
{
    const bool francais = langue != QStringLiteral("en");
    switch (entree.status) {
    case DownloadStatus::attente:
        return francais ? QStringLiteral("En attente") : QStringLiteral("Queued");
    case DownloadStatus::encours:
        if (const std::optional<double> p = entree.progress(); p && entree.bytesTotal >= 1)
            return QString::number(std::llround(*p * 100)) + QStringLiteral(" % · ") + texteEnMo(entree.bytesDone)
                   + QStringLiteral(" / ") + texteEnMo(entree.bytesTotal);
        return texteEnMo(entree.bytesDone);
    case DownloadStatus::termine:
        return texteEnMo(entree.bytesDone);
    case DownloadStatus::erreur:
        if (entree.error && !entree.error->isEmpty())
            return *entree.error;
        return francais ? QStringLiteral("Échec du téléchargement") : QStringLiteral("Download failed");
    }
    return {};
}

DownloadsPageState::DownloadsPageState(QObject *parent)
    : QObject(parent)
    , m_gestionnaire(gestionnaireCourant())
{
    if (m_gestionnaire)
        connect(m_gestionnaire, &DownloadManager::revisionChanged, this, &DownloadsPageState::change);
    connect(L10n::instance(), &L10n::langueChangee, this, &DownloadsPageState::change);
}

QVariantList DownloadsPageState::lignes() const
{
    QVariantList liste;
    if (!m_gestionnaire)
        return liste;
    const QString langue = L10n::instance()->langue();
    for (const DownloadEntry &e : m_gestionnaire->all()) {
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
                             {QStringLiteral("erreur"), e.status == DownloadStatus::erreur}};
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

} // namespace quelso
