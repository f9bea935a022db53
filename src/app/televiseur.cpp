/*
 * Holds one process-wide flag that C++ reads statically and QML through the same instance.
 */
#include "app/televiseur.h"

#include <QJSEngine>

namespace quelso {

Televiseur::Televiseur(QObject *parent)
    : QObject(parent)
{
}

Televiseur *Televiseur::instance()
{
    static Televiseur *unique = new Televiseur;
    return unique;
}

Televiseur *Televiseur::create(QQmlEngine *, QJSEngine *)
{
    // A parentless object returned to QML could otherwise be claimed and deleted by the engine
    // while C++ still uses it.
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

bool Televiseur::estTelevision()
{
    return instance()->m_television;
}

void Televiseur::definir(bool television)
{
    Televiseur *t = instance();
    if (t->m_television == television)
        return;
    t->m_television = television;
    emit t->change();
}

} // namespace quelso
