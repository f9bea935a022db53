#pragma once
// The slot through which a record page offers its Back action to the split
// bar: empty at start, one action at a time, with change notification. A page
// that clears it clears only its own action.
//   QML:  RetourDansLaBarre.poser(action) ... RetourDansLaBarre.effacerSi(action)
//   C++:  RetourDansLaBarre::instance()->poser(this, [this] { fermer(); });
#include <QJSValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

namespace quelso {

class RetourDansLaBarre : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool present READ present NOTIFY change)

public:
    static RetourDansLaBarre *instance();
    static RetourDansLaBarre *create(QQmlEngine *, QJSEngine *);

    bool present() const { return bool(m_action) || m_js.isCallable(); }

    // The owner's action; `jeton` names the owner for effacerSi.
    void poser(const void *jeton, std::function<void()> action);
    void effacerSi(const void *jeton);
    Q_INVOKABLE void poser(const QJSValue &action);
    // Clears the slot only when it still holds this action.
    Q_INVOKABLE void effacerSi(const QJSValue &action);
    Q_INVOKABLE void effacer();
    // Runs the action held (nothing when empty).
    Q_INVOKABLE void declencher();

signals:
    void change();

private:
    explicit RetourDansLaBarre(QObject *parent = nullptr);

    const void *m_jeton = nullptr;
    std::function<void()> m_action;
    QJSValue m_js;
};

} // namespace quelso
