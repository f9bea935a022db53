#pragma once
// The profiles settings page: one row per profile with its state, and the
// profile sheet to edit one or to add one. The page keeps nothing of its own:
// the rows are read again whenever the profiles, the mirror or the active
// profile change.
#include "data/models.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QList>
#include <QString>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

namespace quelso {

class Conteneur;

// A row's subtitle: "Verrouillé" when the profile has a code, then whether
// its spoiler protection is on, joined by "  ·  ".
QString etatDuProfil(const Profile &profil, bool francais);

// One row of the page.
struct RangeeDeProfil
{
    Q_GADGET
    QML_VALUE_TYPE(rangeeDeProfil)
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(QString nom MEMBER nom)
    Q_PROPERTY(QString titre MEMBER titre)
    Q_PROPERTY(QString etat MEMBER etat)
    Q_PROPERTY(bool enfant MEMBER enfant)
    Q_PROPERTY(QString avatar MEMBER avatar)

public:
    qint64 id = 0;
    QString nom;   // the name shown
    QString titre; // the name, marked when the profile is the active one
    QString etat;  // see etatDuProfil()
    bool enfant = false;
    QString avatar;
    bool operator==(const RangeeDeProfil &) const = default;
};

// The rows reach QML as a typed list.
struct RangeesDeProfilQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::RangeeDeProfil>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::RangeeDeProfil)
};

class ProfilesSettingsPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // One row per profile, in the repository's order.
    Q_PROPERTY(QList<quelso::RangeeDeProfil> rangees READ rangees NOTIFY change)
    // The page, from which the sheet opens; once it is gone nothing is rebuilt.
    Q_PROPERTY(QQuickItem *page READ page WRITE setPage NOTIFY pageChange)

public:
    explicit ProfilesSettingsPageState(QObject *parent = nullptr);
    ~ProfilesSettingsPageState() override;

    QList<RangeeDeProfil> rangees() const;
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
