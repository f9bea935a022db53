/*
 * Reports the screen's name to the frame instrument once QML has set the properties; a name
 * changed later is reported when noter() is next called.
 */
#include "app/marque_image.h"

#include "platform/instrument.h"

namespace quelso {

MarqueImage::MarqueImage(QQuickItem *parent) : QQuickItem(parent) {}

void MarqueImage::setNom(const QString &nom)
{
    if (nom_ == nom)
        return;
    nom_ = nom;
    emit nomChange();
}

void MarqueImage::componentComplete()
{
    QQuickItem::componentComplete();
    noter();
}

void MarqueImage::noter()
{
    if (!nom_.isEmpty())
        instrumentImages().construit(nom_);
}

} // namespace quelso
