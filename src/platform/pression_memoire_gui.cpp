/*
 * Builds the one notifier on first use, without a parent, and emits its signal for whoever is
 * connected.
 */
#include "platform/pression_memoire_gui.h"

namespace quelso {

PressionMemoire::PressionMemoire(QObject *parent)
    : QObject(parent)
{
}

PressionMemoire *PressionMemoire::instance()
{
    static PressionMemoire *unique = new PressionMemoire;
    return unique;
}

void PressionMemoire::signaler()
{
    emit instance()->pression();
}

} // namespace quelso
