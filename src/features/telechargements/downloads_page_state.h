#pragma once
// The downloads page: the download manager's rows, newest first, as the page
// shows them (status icon and text, progress line, sizes), rebuilt each time
// the manager's change counter rises; retry and delete go to the manager.
#include "data/telechargements/download_manager.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quelso {

class DownloadsPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // One map per download: {type, cle, titre, sousTitre, statut, icone,
    // texte, enCours, progression, progressionConnue, erreur, ouvrable}.
    Q_PROPERTY(QVariantList lignes READ lignes NOTIFY change)

public:
    explicit DownloadsPageState(QObject *parent = nullptr);

    QVariantList lignes() const;

    Q_INVOKABLE void retry(const QString &itemType, const QString &itemKey);
    Q_INVOKABLE void remove(const QString &itemType, const QString &itemKey);
    // Plays a finished film or episode from its file (with the profile's
    // resume point); the message bar of `page` says so when it is gone from
    // the catalogue.
    Q_INVOKABLE void ouvrir(QQuickItem *page, const QString &itemType, const QString &itemKey);

signals:
    void change();

private:
    QPointer<DownloadManager> m_gestionnaire;
};

} // namespace quelso
