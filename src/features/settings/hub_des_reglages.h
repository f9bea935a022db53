#pragma once
// The settings hub's program-wide part: the remembered scroll offset of its
// list, the signed-in address shown under "Compte", and the warm-up of the
// data the settings pages show first.
#include "data/etat/conteneur.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace quelso {

// The hub list's scroll offset in pixels; 0 at start, kept for the whole run.
extern const Changeable<double> positionHubReglagesProvider;

class HubDesReglages : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static HubDesReglages *instance();
    static HubDesReglages *create(QQmlEngine *, QJSEngine *);

    // The remembered offset (0 without a container).
    Q_INVOKABLE double position() const;
    // Stores the list's current offset.
    Q_INVOKABLE void retenir(double offset);
    // Records one build of the hub with the frame instrument.
    Q_INVOKABLE void construit();
    // Starts the settings warm-up; waits for nothing.
    Q_INVOKABLE void prechauffer();
    // The signed-in account's address, or "" when none is linked.
    Q_INVOKABLE QString email() const;

private:
    explicit HubDesReglages(QObject *parent = nullptr);
};

} // namespace quelso
