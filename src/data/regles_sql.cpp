/*
 * Connects core's SQL layer to the title naming rules.
 */
#include "data/regles_sql.h"

#include "core/regles_sql.h"
#include "data/naming.h"

namespace quelso {

void installerReglesSqlDeNommage()
{
    // Argument order matters: folding first, then the saga key.
    poserReglesSql([](const QString &texte) { return foldForSearch(texte); },
                   [](const QString &titre) { return cleDeSaga(titre); });
}

} // namespace quelso
