/*
 * Holds at most one Back action, either a C++ function with its owner's token or a JavaScript
 * function, and runs it on demand. Setting one kind empties the other, and the change signal goes
 * out once the new content is in place.
 */
#include "app/retour_dans_la_barre.h"

#include <QJSEngine>

namespace quelso {

RetourDansLaBarre::RetourDansLaBarre(QObject *parent)
    : QObject(parent)
{
}

RetourDansLaBarre *RetourDansLaBarre::instance()
{
    static RetourDansLaBarre *unique = new RetourDansLaBarre;
    return unique;
}

RetourDansLaBarre *RetourDansLaBarre::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

void RetourDansLaBarre::poser(const void *jeton, std::function<void()> action)
{
    m_jeton = jeton;
    m_action = std::move(action);
    m_js = QJSValue();
    emit change();
}

void RetourDansLaBarre::effacerSi(const void *jeton)
{
    // A null token clears nothing, even an action that was set with a null one.
    if (jeton && jeton == m_jeton && m_action)
        effacer();
}

void RetourDansLaBarre::poser(const QJSValue &action)
{
    if (!action.isCallable()) {
        effacer();
        return;
    }
    // Setting the same function again is not a change and emits no signal.
    if (m_js.strictlyEquals(action))
        return;
    m_jeton = nullptr;
    m_action = nullptr;
    m_js = action;
    emit change();
}

void RetourDansLaBarre::effacerSi(const QJSValue &action)
{
    if (m_js.isCallable() && m_js.strictlyEquals(action))
        effacer();
}

void RetourDansLaBarre::effacer()
{
    // An empty slot stays silent, so clearing twice signals once.
    if (!present())
        return;
    m_jeton = nullptr;
    m_action = nullptr;
    m_js = QJSValue();
    emit change();
}

void RetourDansLaBarre::declencher()
{
    // A copy: the action may replace or clear the slot.
    if (m_action) {
        const auto action = m_action;
        action();
    } else if (m_js.isCallable()) {
        QJSValue action = m_js;
        action.call();
    }
}

} // namespace quelso
