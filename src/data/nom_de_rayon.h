#pragma once
// A category's whole name, prefix included, with the capitals of its label
// (see libelleDeRayon in data/naming.h): what tells apart two categories whose
// labels are alike, "FR | ACTION" and "EN | ACTION".
#include <QString>
#include <QStringView>

namespace quelso {

QString nomEntierDeRayon(QStringView nom);

} // namespace quelso
