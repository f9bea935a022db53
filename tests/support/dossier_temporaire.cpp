#include "support/dossier_temporaire.h"

#include <QFile>

namespace quelso::test {

// The source tree's path is given to this file alone: in any other test
// source it would make the compiled object differ from one checkout folder to
// the next, and a build in a fresh clone could not reuse it from the cache.
QString fichierDesSources(const QString &relatif)
{
    return QDir(QStringLiteral(QUELSO_DOSSIER_DES_SOURCES)).filePath(relatif);
}

QString donneeDeTest(const QString &relatif)
{
    return QDir(fichierDesSources(QStringLiteral("tests/samples"))).filePath(relatif);
}

QString DossierTemporaire::creerFichier(const QString &nom, QByteArrayView contenu) const
{
    QFile f(chemin(nom));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << nom.toStdString();
    EXPECT_EQ(f.write(contenu.data(), contenu.size()), contenu.size());
    return f.fileName();
}

} // namespace quelso::test
