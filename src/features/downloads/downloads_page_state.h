#pragma once
// The downloads page: the download manager's rows, newest first, as the page
// shows them (status icon and text, progress line, sizes), rebuilt each time
// the manager's change counter rises; retry and delete go to the manager.
#include "data/telechargements/download_manager.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

namespace quelso {

// A download as its row shows it.
struct LigneDeTelechargement
{
    Q_GADGET
    QML_VALUE_TYPE(ligneDeTelechargement)
    Q_PROPERTY(QString type MEMBER type)
    Q_PROPERTY(QString cle MEMBER cle)
    Q_PROPERTY(QString titre MEMBER titre)
    Q_PROPERTY(QString sousTitre MEMBER sousTitre)
    Q_PROPERTY(QString statut MEMBER statut)
    Q_PROPERTY(QString icone MEMBER icone)
    Q_PROPERTY(QString texte MEMBER texte)
    Q_PROPERTY(bool enCours MEMBER enCours)
    Q_PROPERTY(double progression MEMBER progression)
    Q_PROPERTY(bool progressionConnue MEMBER progressionConnue)
    Q_PROPERTY(bool erreur MEMBER erreur)
    Q_PROPERTY(bool ouvrable MEMBER ouvrable)

public:
    QString type; // the item's type and key, as the manager names it
    QString cle;
    QString titre;
    QString sousTitre;
    QString statut;
    QString icone;
    QString texte;
    bool enCours = false;
    double progression = 0; // 0 while unknown
    bool progressionConnue = false;
    bool erreur = false;
    bool ouvrable = false; // finished: its file plays
    bool operator==(const LigneDeTelechargement &) const = default;
};

struct LignesDeTelechargementQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::LigneDeTelechargement>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::LigneDeTelechargement)
};

class DownloadsPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // One per download, newest first.
    Q_PROPERTY(QList<quelso::LigneDeTelechargement> lignes READ lignes NOTIFY change)

public:
    explicit DownloadsPageState(QObject *parent = nullptr);

    QList<LigneDeTelechargement> lignes() const;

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
