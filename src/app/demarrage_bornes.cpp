/*
 * Saves the window's place and size as a small JSON text and reads it back under checks. A window
 * event restarts a single-shot timer; when it runs out, the bounds become text, which is stored
 * under the database key and then written to the file. On reading, the text is parsed, its numbers
 * are checked, and a size or position out of range gives way to its default. When the file has
 * gone, the database copy is written out again unparsed, so a bad text is turned down only when it
 * is read.
 */
#include "app/demarrage_bornes.h"

#include "core/db.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include "core/fichiers_prives.h"

#include <QSaveFile>
#include <QWindow>

#include <cmath>

namespace quelso {

namespace {

// A member that is absent, a number, or something else (which spoils the text).
enum class Membre { absent, nombre, invalide };

// Leaves `valeur` untouched unless a number is found, so the default set by the caller survives an
// absent member.
Membre lireNombre(const QJsonObject &objet, QLatin1StringView cle, double &valeur)
{
    const auto it = objet.constFind(cle);
    if (it == objet.constEnd())
        return Membre::absent;
    if (!it->isDouble())
        return Membre::invalide;
    valeur = it->toDouble();
    return Membre::nombre;
}

// The way the program has always written these numbers: a whole value keeps a
// ".0", any other the shortest text that reads back the same.
QString nombreFlottant(double v)
{
    // 1180 gives "1180.0" and 0.5 gives "0.5". The 1e15 bound keeps huge whole values out of fixed
    // notation, which would spell out every digit.
    if (std::isfinite(v) && v == std::floor(v) && std::abs(v) < 1e15)
        return QString::number(v, 'f', 1);
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

} // namespace

QString cheminBornes(const QString &dossier) { return QDir(dossier).filePath(QStringLiteral("fenetre.json")); }

std::optional<BornesSauvees> lireBornes(const QString &texte)
{
    QJsonParseError erreur{};
    const QJsonDocument document = QJsonDocument::fromJson(texte.toUtf8(), &erreur);
    if (erreur.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject objet = document.object();

    double largeur = kTailleParDefaut.width();
    double hauteur = kTailleParDefaut.height();
    double x = 0;
    double y = 0;
    const Membre w = lireNombre(objet, QLatin1StringView("w"), largeur);
    const Membre h = lireNombre(objet, QLatin1StringView("h"), hauteur);
    const Membre mx = lireNombre(objet, QLatin1StringView("x"), x);
    const Membre my = lireNombre(objet, QLatin1StringView("y"), y);
    if (w == Membre::invalide || h == Membre::invalide || mx == Membre::invalide || my == Membre::invalide)
        return std::nullopt;

    // The size stands or falls as a pair: w 900 with h 800 fails the width test and gives 1180 x
    // 740, not 1180 x 800.
    BornesSauvees bornes;
    // Written as comparisons that a NaN fails.
    if (largeur >= 1024 && largeur <= 10000 && hauteur >= 640 && hauteur <= 10000)
        bornes.taille = QSize(static_cast<int>(std::lround(largeur)), static_cast<int>(std::lround(hauteur)));
    // Both coordinates must be present in the text, because the zeros set above would otherwise
    // pass for a saved position. Moderate negative values are kept: -8, -8 passes.
    if (mx == Membre::nombre && my == Membre::nombre && x > -4000 && y > -2000)
        bornes.position = QPoint(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
    // Unlike the numbers, a "max" of the wrong type does not spoil the text; it reads as false.
    const QJsonValue max = objet.value(QLatin1StringView("max"));
    bornes.maximisee = max.isBool() && max.toBool();
    return bornes;
}

std::optional<BornesSauvees> lireFichierBornes(const QString &dossier)
{
    QFile fichier(cheminBornes(dossier));
    if (!fichier.exists() || !fichier.open(QIODevice::ReadOnly))
        return std::nullopt;
    return lireBornes(QString::fromUtf8(fichier.readAll()));
}

QString texteDesBornes(double largeur, double hauteur, double x, double y, bool maximisee)
{
    return QStringLiteral("{\"w\":") + nombreFlottant(largeur) + QStringLiteral(",\"h\":") + nombreFlottant(hauteur)
           + QStringLiteral(",\"x\":") + nombreFlottant(x) + QStringLiteral(",\"y\":") + nombreFlottant(y)
           + QStringLiteral(",\"max\":") + (maximisee ? QStringLiteral("true") : QStringLiteral("false"))
           + QLatin1Char('}');
}

namespace {

// QSaveFile writes to a temporary file and puts it in place on commit, so each early return leaves
// the previous file as it was.
bool ecrireFichier(const QString &chemin, const QString &texte)
{
    QSaveFile fichier(chemin);
    if (!fichier.open(QIODevice::WriteOnly))
        return false;
    const QByteArray octets = texte.toUtf8();
    if (fichier.write(octets) != octets.size())
        return false;
    if (!fichier.commit())
        return false;
    // Done after the commit, since only then does the new content stand under `chemin`.
    rendreFichierPrive(chemin);
    return true;
}

} // namespace

void restaurerFichierBornes(TorvDb &db, const QString &dossier)
{
    try {
        const QString chemin = cheminBornes(dossier);
        // Only the presence of the file is tested: one with invalid content is kept, and the
        // stored copy is not used.
        if (QFileInfo::exists(chemin))
            return;
        if (const auto texte = db.getKv(kCleBornes))
            ecrireFichier(chemin, *texte);
    } catch (...) {
        // The file only spares a default-sized window at the next start.
    }
}

EnregistreurDeBornes::EnregistreurDeBornes(QWindow *fenetre, TorvDb &db, QString dossier, QObject *parent)
    : QObject(parent), fenetre_(fenetre), db_(db), dossier_(std::move(dossier))
{
    minuterie_.setSingleShot(true);
    minuterie_.setInterval(kAttenteMs);
    connect(&minuterie_, &QTimer::timeout, this, &EnregistreurDeBornes::enregistrer);
    // With no window nothing is connected, so no window event ever starts the timer.
    if (!fenetre)
        return;
    connect(fenetre, &QWindow::xChanged, this, &EnregistreurDeBornes::enregistrerBientot);
    connect(fenetre, &QWindow::yChanged, this, &EnregistreurDeBornes::enregistrerBientot);
    connect(fenetre, &QWindow::widthChanged, this, &EnregistreurDeBornes::enregistrerBientot);
    connect(fenetre, &QWindow::heightChanged, this, &EnregistreurDeBornes::enregistrerBientot);
    connect(fenetre, &QWindow::windowStateChanged, this, &EnregistreurDeBornes::enregistrerBientot);
}

// Starting a running timer begins its wait again: events at 0, 300 and 500 ms lead to one save, at
// 1100 ms.
void EnregistreurDeBornes::enregistrerBientot() { minuterie_.start(); }

void EnregistreurDeBornes::enregistrer()
{
    // The window can be destroyed while the wait runs; the QPointer is then null and nothing is
    // saved.
    if (!fenetre_)
        return;
    try {
        const bool maximisee = fenetre_->windowStates().testFlag(Qt::WindowMaximized);
        const QRect cadre = fenetre_->frameGeometry();
        const QString texte = texteDesBornes(cadre.width(), cadre.height(), cadre.x(), cadre.y(), maximisee);
        // The database comes first: if this throws, the file keeps its old bounds, and if the file
        // fails afterwards, the new ones are still under the key and no signal is sent.
        db_.setKv(kCleBornes, texte);
        if (!ecrireFichier(cheminBornes(dossier_), texte))
            return;
        emit enregistre();
    } catch (...) {
        // Dropped; the next window event saves again.
    }
}

} // namespace quelso
