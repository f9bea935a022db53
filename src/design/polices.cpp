/*
 * Loads the bundled font files into Qt's font database and sets the application's default family.
 * Both entry points gather paths and hand them to enregistrer, whose static set of paths makes a
 * later pass skip what an earlier one loaded. The QGuiApplication has to exist beforehand.
 */
#include "design/polices.h"

#include "core/journal.h"

#include <QDir>
#include <QDirIterator>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QSet>

namespace quelso {

namespace {

const QString kDossierDesPolices = QStringLiteral(":/qt/qml/Quelso/design/fonts");

// The brand's weight, and the body weight in which the launch layout measures its note.
const QStringList kPolicesDuLancement = {
    QStringLiteral("outfit-latin-400-normal.woff"),
    QStringLiteral("outfit-latin-600-normal.woff"),
};

int enregistrer(const QStringList &chemins)
{
    static QSet<QString> enregistres;
    static bool policeParDefaut = false;
    int nombre = 0;
    for (const QString &chemin : chemins) {
        if (enregistres.contains(chemin))
            continue;
        // Marked before loading, so a file that fails is logged once and not retried by a later
        // call.
        enregistres.insert(chemin);
        if (QFontDatabase::addApplicationFont(chemin) < 0)
            torvJournal(QStringLiteral("polices: ECHEC du chargement de ") + chemin);
        else
            ++nombre;
    }
    // Waits for one successful load; the current font's size and weight stay, as just its family
    // is replaced.
    if (nombre > 0 && !policeParDefaut) {
        policeParDefaut = true;
        QFont police = QGuiApplication::font();
        police.setFamily(familleDuTheme);
        QGuiApplication::setFont(police);
    }
    return nombre;
}

} // namespace

int enregistrerPolicesDuLancement()
{
    const QDir dossier(kDossierDesPolices);
    QStringList chemins;
    for (const QString &nom : kPolicesDuLancement)
        chemins << dossier.filePath(nom);
    return enregistrer(chemins);
}

int enregistrerPolices()
{
    QStringList chemins;
    QDirIterator fichiers(kDossierDesPolices,
                          {QStringLiteral("*.woff"), QStringLiteral("*.woff2"), QStringLiteral("*.ttf"), QStringLiteral("*.otf")});
    while (fichiers.hasNext())
        chemins << fichiers.next();
    return enregistrer(chemins);
}

} // namespace quelso
