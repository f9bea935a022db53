#pragma once
// The profile gate's actions: the profiles it shows (never their codes), and
// entering one after its own parental code. Entering records the choice,
// makes it the active profile, marks that a profile was entered in this run
// and goes to the home screen.
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

class QQuickItem;

namespace quelso {

// Whether a profile was entered in this run (fills the start-up slot of the same name).
bool profilEntre();
void definirProfilEntre(bool entre);

// Enters the profile `id` once its code (if any) is proved with the pad shown
// from `contexte`; false when refused, dismissed or unknown.
QCoro::Task<bool> entrerDansLeProfil(qint64 id, QPointer<QQuickItem> contexte);

class PorteDesProfils : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit PorteDesProfils(QObject *parent = nullptr);
    // { id, nom, avatar, verrouille } per profile, in the repository's order.
    Q_INVOKABLE QVariantList profils() const;
    Q_INVOKABLE void entrer(qint64 id, QQuickItem *contexte);
};

} // namespace quelso
