#pragma once
// A fresh temporary folder per test, removed afterwards.
#include <QByteArrayView>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quelso::test {

class DossierTemporaire : public ::testing::Test {
protected:
    QTemporaryDir dossier_;

    QString chemin(const QString &nom = {}) const
    {
        return nom.isEmpty() ? dossier_.path() : QDir(dossier_.path()).filePath(nom);
    }
    // Writes `contenu` to the file `nom` of the folder; its path.
    QString creerFichier(const QString &nom, QByteArrayView contenu) const;
};

// Absolute path of a file of the shared test samples (tests/samples).
QString donneeDeTest(const QString &relatif);
// Absolute path of a file or folder of the source tree, e.g. "src/l10n".
QString fichierDesSources(const QString &relatif);

} // namespace quelso::test
