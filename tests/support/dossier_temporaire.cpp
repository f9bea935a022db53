#include "support/dossier_temporaire.h"

#include <QFile>

namespace quelso::test {

QString donneeDeTest(const QString &relatif)
{
    return QDir(QStringLiteral(QUELSO_TESTDATA)).filePath(relatif);
}

QString DossierTemporaire::creerFichier(const QString &nom, QByteArrayView contenu) const
{
    QFile f(chemin(nom));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << nom.toStdString();
    EXPECT_EQ(f.write(contenu.data(), contenu.size()), contenu.size());
    return f.fileName();
}

} // namespace quelso::test
