#pragma once
// The process-wide television flag: false until start-up has asked the platform
// once whether it runs on a television, then that answer for the whole run.
// Screens read it synchronously (television frame, focus-ring metrics, scale law).
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace quelso {

class Televiseur : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool actif READ estTelevision NOTIFY change)

public:
    static Televiseur *instance();
    static Televiseur *create(QQmlEngine *, QJSEngine *);

    static bool estTelevision();
    // Set by start-up after the platform's detection (and by tests that take the television paths).
    static void definir(bool television);

signals:
    void change();

private:
    explicit Televiseur(QObject *parent = nullptr);
    bool m_television = false;
};

} // namespace quelso
