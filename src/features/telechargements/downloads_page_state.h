#pragma once
// The downloads page: the download manager's rows, newest first, as the page
// shows them (status icon and text, progress line, sizes), rebuilt each time
// the manager's change counter rises; retry and delete go to the manager.
#include "data/telechargements/download_manager.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quelso {

// Bytes as whole mebibytes, to the nearest: "12 Mo" in French, "12 MB" in English.
QString texteEnMo(qint64 octets, const QString &langue);

// What a stored failure says to a user: a cut or silent connection (which
// resumes by itself), a full disk, a refused address; the stored text itself
// (kept for the log) never shows.
QString messageDeTelechargement(const QString &erreur, const QString &langue);

// The row's status text: "En attente" / "Queued"; while running "63 % · 12 Mo /
// 19 Mo", or the received size alone while the total is missing; the size
// once done; a plain sentence for a failure (`messageDeTelechargement`).
QString texteDuStatut(const DownloadEntry &entree, const QString &langue);

class DownloadsPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // One map per download: {type, cle, titre, sousTitre, statut, icone,
    // texte, enCours, progression, progressionConnue, erreur}.
    Q_PROPERTY(QVariantList lignes READ lignes NOTIFY change)

public:
    explicit DownloadsPageState(QObject *parent = nullptr);

    QVariantList lignes() const;

    Q_INVOKABLE void retry(const QString &itemType, const QString &itemKey);
    Q_INVOKABLE void remove(const QString &itemType, const QString &itemKey);

signals:
    void change();

private:
    QPointer<DownloadManager> m_gestionnaire;
};

} // namespace quelso
