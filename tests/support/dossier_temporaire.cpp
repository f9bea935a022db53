#include "support/dossier_temporaire.h"

namespace quelso::test {

QString donneeDeTest(const QString &relatif)
{
    return QDir(QStringLiteral(QUELSO_TESTDATA)).filePath(relatif);
}

} // namespace quelso::test
