#include "features/telechargements/downloads_page_state.h"

#include "app/conteneur_de_l_application.h"
#include "data/etat/entrees.h"
#include "l10n/localisation.h"

#include <QRegularExpression>
#include <QVariantMap>

#include <algorithm>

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

QString texteEnMo(qint64 octets, const QString &langue)
{
    return QString::number(std::llround(double(octets) / 1048576.0))
           + (langue == QLatin1String("en") ? QStringLiteral(" MB") : QStringLiteral(" Mo"));
}

QString messageDeTelechargement(const QString &erreur, const QString &langue)
{
    const bool fr = langue != QLatin1String("en");
    const QString bas = erreur.toLower();
    auto contient = [&](std::initializer_list<const char *> mots) {
        return std::any_of(mots.begin(), mots.end(), [&](const char *m) { return bas.contains(QLatin1String(m)); });
    };
    if (contient({"no space", "disque plein", "espace disque"}))
        return fr ? QStringLiteral("Disque plein : libérez de la place, puis réessayez.")
                  : QStringLiteral("Disk full: free some space, then retry.");
    static const QRegularExpression statut(QStringLiteral("status code of (\\d{3})"));
    if (const QRegularExpressionMatch m = statut.match(erreur); m.hasMatch())
        return fr ? QStringLiteral("Le serveur a refusé le téléchargement (HTTP %1).").arg(m.captured(1))
                  : QStringLiteral("The server refused the download (HTTP %1).").arg(m.captured(1));
    if (contient({"connection", "timeout", "socket", "partial", "trop lent", "failed host lookup"}))
        return fr ? QStringLiteral("Connexion interrompue. Le téléchargement reprendra tout seul.")
                  : QStringLiteral("Connection lost. The download will resume on its own.");
    return fr ? QStringLiteral("Échec du téléchargement") : QStringLiteral("Download failed");
}

QString texteDuStatut(const DownloadEntry &entree, const QString &langue)
{
    const bool francais = langue != QStringLiteral("en");
    switch (entree.status) {
    case DownloadStatus::attente:
        return francais ? QStringLiteral("En attente") : QStringLiteral("Queued");
    case DownloadStatus::encours:
        if (const std::optional<double> p = entree.progress(); p && entree.bytesTotal >= 1)
            return QString::number(std::llround(*p * 100)) + (francais ? QStringLiteral(" % · ") : QStringLiteral("% · "))
                   + texteEnMo(entree.bytesDone, langue) + QStringLiteral(" / ") + texteEnMo(entree.bytesTotal, langue);
        return texteEnMo(entree.bytesDone, langue);
    case DownloadStatus::termine:
        return texteEnMo(entree.bytesDone, langue);
    case DownloadStatus::erreur:
        return messageDeTelechargement(entree.error.value_or(QString()), langue);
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
