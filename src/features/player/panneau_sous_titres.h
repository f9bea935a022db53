#pragma once
// Opens the subtitle appearance panel in the application's dialog window.
// QML reads and hands back the settings as their stored keys.
#include "player/reglages_soustitres.h"

#include <QObject>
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
    Q_PROPERTY(quelso::ReglagesSousTitres reglages READ reglages CONSTANT)
    Q_PROPERTY(bool pisteImage READ pisteImage CONSTANT)

public:
    DemandeReglagesSousTitres(ReglagesSousTitres reglages, bool pisteImage,
                              std::function<void(const ReglagesSousTitres &)> rappel, QObject *parent = nullptr);
    ReglagesSousTitres reglages() const { return m_reglages; }
    bool pisteImage() const { return m_pisteImage; }
    // The settings the panel shows now, by their stored keys.
    Q_INVOKABLE void changer(const QString &taille, const QString &fond, const QString &position);

private:
    ReglagesSousTitres m_reglages;
    bool m_pisteImage;
    std::function<void(const ReglagesSousTitres &)> m_rappel;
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
QCoro::Task<void> ouvrirPanneauSousTitres(QQuickItem *contexte,
                                          std::function<void(const ReglagesSousTitres &)> surChangement,
                                          bool pisteImage, ReglagesSousTitres reglages, bool salon);

} // namespace quelso
