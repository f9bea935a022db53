#pragma once
// Opens the subtitle appearance panel in the application's dialog window.
// Settings travel as their stored codes: { taille, fond, position }.
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>

class QQuickItem;

namespace quelso {

// What the opener hands the panel: its starting settings and the image-track
// flag, and where the panel reports each change.
class DemandeReglagesSousTitres : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QVariantMap reglages READ reglages CONSTANT)
    Q_PROPERTY(bool pisteImage READ pisteImage CONSTANT)

public:
    DemandeReglagesSousTitres(QVariantMap reglages, bool pisteImage, std::function<void(const QVariantMap &)> rappel,
                              QObject *parent = nullptr);
    QVariantMap reglages() const { return m_reglages; }
    bool pisteImage() const { return m_pisteImage; }
    Q_INVOKABLE void changer(const QVariantMap &reglages);

private:
    QVariantMap m_reglages;
    bool m_pisteImage;
    std::function<void(const QVariantMap &)> m_rappel;
};

// The open requests by number, so that the panel's content finds its own.
class DemandesDePanneau : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit DemandesDePanneau(QObject *parent = nullptr);
    Q_INVOKABLE QObject *demande(int numero) const;
};

// Completes when the dialog closes. `salon` is forced on the dialog.
QCoro::Task<void> ouvrirPanneauSousTitres(QQuickItem *contexte, std::function<void(const QVariantMap &)> surChangement,
                                          bool pisteImage, QVariantMap reglages, bool salon);

} // namespace quelso
