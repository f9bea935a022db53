#include "design/polices.h"

#include "app/theme.h"
#include "core/journal.h"

#include <QDirIterator>
#include <QFontDatabase>
#include <QGuiApplication>

namespace quelso {

int enregistrerPolices()
{
    static bool fait = false;
    if (fait)
        return 0;
    fait = true;
    int nombre = 0;
    QDirIterator fichiers(QStringLiteral(":/qt/qml/Quelso/design/fonts"),
                          {QStringLiteral("*.woff"), QStringLiteral("*.woff2"), QStringLiteral("*.ttf"), QStringLiteral("*.otf")});
    while (fichiers.hasNext()) {
        const QString chemin = fichiers.next();
        if (QFontDatabase::addApplicationFont(chemin) < 0)
            torvJournal(QStringLiteral("polices: ECHEC du chargement de ") + chemin);
        else
            ++nombre;
    }
    if (nombre > 0) {
        QFont police = QGuiApplication::font();
        police.setFamily(familleDuTheme);
        QGuiApplication::setFont(police);
    }
    return nombre;
}

} // namespace quelso
