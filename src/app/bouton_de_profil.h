#pragma once
// The profile button: the active profile's avatar in the menu bar and as the
// last row of the television rail, and its menu (switch profile, history,
// manage profiles, who's watching) with the parental-code proofs in front of
// every step that leaves a kids profile or enters a protected one.
#include "app/ligne_de_menu.h"
#include "data/models.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

#include <QQuickItem>

namespace quelso {

class Conteneur;

// The rules of the circular avatar drawn by QuelsoAvatar.qml.
struct QuelsoAvatar
{
    // Not empty, first code point above U+2000, fewer than 4 code points.
    static bool isEmoji(const QString &texte);
    // The name's first character in upper case, "?" without a profile or a name.
    static QString lettre(const QString &nom);
};

// The rules for QML.
class ReglesDAvatar : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ReglesDAvatar(QObject *parent = nullptr) : QObject(parent) {}
    Q_INVOKABLE bool isEmoji(const QString &texte) const { return QuelsoAvatar::isEmoji(texte); }
    Q_INVOKABLE QString lettre(const QString &nom) const { return QuelsoAvatar::lettre(nom); }
};

// The active profile as the button draws it; `present` false without one.
struct ProfilDuBouton
{
    Q_GADGET
    QML_VALUE_TYPE(profilDuBouton)
    Q_PROPERTY(bool present MEMBER present)
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(QString nom MEMBER nom)
    Q_PROPERTY(QString avatar MEMBER avatar)

public:
    bool present = false;
    qint64 id = 0;
    QString nom;
    QString avatar;
    bool operator==(const ProfilDuBouton &) const = default;
};

// The state of one profile button. `bouton` is the button item: the pads open
// from it, and once it is gone no step after a proof runs.
class EtatDuBoutonDeProfil : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *bouton READ bouton WRITE setBouton NOTIFY boutonChange)
    Q_PROPERTY(quelso::ProfilDuBouton actif READ actif NOTIFY change)
    Q_PROPERTY(QString libelleRail READ libelleRail NOTIFY change)

public:
    explicit EtatDuBoutonDeProfil(QObject *parent = nullptr);
    ~EtatDuBoutonDeProfil() override;

    QQuickItem *bouton() const { return m_bouton; }
    void setBouton(QQuickItem *bouton);
    ProfilDuBouton actif() const;
    QString libelleRail() const;

    // The trimmed name; "Profils" / "Profiles" without a profile or a name.
    static QString libelleRail(const std::optional<Profile> &profil, bool francais);

    // The menu's entries, read when it opens.
    Q_INVOKABLE QList<quelso::LigneDeMenu> entrees() const;
    // The value the menu closed with.
    Q_INVOKABLE void choisir(const QVariant &valeur);
    QCoro::Task<> _choisir(QVariant valeur);

signals:
    void boutonChange();
    void change();

private:
    Conteneur *conteneur() const;

    QPointer<QQuickItem> m_bouton;
    Conteneur *m_conteneur = nullptr;
    QList<quint64> m_ecoutes;
};

} // namespace quelso
