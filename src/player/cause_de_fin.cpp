/*
 * Gives each cause its enumerator text and its trace word; neither switch has a default, so a
 * compiler can warn about a cause left out, and a value outside the enum yields an empty string.
 */
#include "player/cause_de_fin.h"

namespace quelso {

QString texteCauseDeFin(CauseDeFin cause)
{
    switch (cause) {
    case CauseDeFin::completed: return QStringLiteral("CauseDeFin.completed");
    case CauseDeFin::eof: return QStringLiteral("CauseDeFin.eof");
    case CauseDeFin::erreur: return QStringLiteral("CauseDeFin.erreur");
    case CauseDeFin::figee: return QStringLiteral("CauseDeFin.figee");
    }
    return {};
}

QString motCauseDeFin(CauseDeFin cause)
{
    switch (cause) {
    case CauseDeFin::completed: return QStringLiteral("completed");
    case CauseDeFin::eof: return QStringLiteral("eof");
    case CauseDeFin::erreur: return QStringLiteral("erreur de flux");
    case CauseDeFin::figee: return QStringLiteral("position figee");
    }
    return {};
}

} // namespace quelso
