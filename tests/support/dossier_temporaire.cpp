#include "support/dossier_temporaire.h"

#include <QFileInfo>

namespace quelso::test {

QString donneeDeTest(const QString &relatif)
{
    // The samples are copied under tests/data/testdata/ in some checkouts.
    const QDir racine(QStringLiteral(QUELSO_TESTDATA));
    const QString direct = racine.filePath(relatif);
    if (QFileInfo::exists(direct))
        return direct;
    const QString dessous = racine.filePath(QStringLiteral("testdata/") + relatif);
    return QFileInfo::exists(dessous) ? dessous : direct;
}

} // namespace quelso::test
