#pragma once
// The profiles settings page: one row per profile with its state, and the
// profile sheet to edit one or to add one. The page keeps nothing of its own:
// the rows are read again whenever the profiles, the mirror or the active
// profile change.
#include "data/models.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

namespace quelso {

class Conteneur;

// A row's subtitle: "Verrouillé" when the profile has a code, then whether
// its spoiler protection is on, joined by "  ·  ".
QString etatDuProfil(const Profile &profil, bool francais);

class ProfilesSettingsPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // { id, nom, titre, etat, enfant, avatar } per profile, in the repository's order.
    Q_PROPERTY(QVariantList rangees READ rangees NOTIFY change)
    // The page, from which the sheet opens; once it is gone nothing is rebuilt.
    Q_PROPERTY(QQuickItem *page READ page WRITE setPage NOTIFY pageChange)

public:
    explicit ProfilesSettingsPageState(QObject *parent = nullptr);
    ~ProfilesSettingsPageState() override;

    QVariantList rangees() const;
    QQuickItem *page() const { return m_page; }
    void setPage(QQuickItem *page);

    // Opens the sheet for the profile of that id, or for a new one when the id is not positive.
    Q_INVOKABLE void ouvrir(qint64 id);
    QCoro::Task<> _ouvrir(std::optional<Profile> profil);

signals:
    void change();
    void pageChange();

private:
    Conteneur *m_conteneur = nullptr;
    QList<quint64> m_ecoutes;
    QPointer<QQuickItem> m_page;
};

} // namespace quelso
