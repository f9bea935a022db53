/*
 * Holds the tint of a painted item and routes later colour changes through poser, which repaints.
 */
#include "design/element_teinte.h"

namespace quelso {

ElementTeinte::ElementTeinte(QQuickItem *parent, QColor couleur)
    : QQuickPaintedItem(parent)
    , m_couleur(couleur)
{
    setAntialiasing(true);
}

void ElementTeinte::setCouleur(const QColor &couleur)
{
    poser(m_couleur, couleur);
}

} // namespace quelso
