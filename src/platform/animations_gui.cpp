/*
 * Answers whether animations are cut, taking the first source that speaks: a forced value, the
 * environment variable, then the GTK settings file, and otherwise no. The desktop's answer is read
 * once and kept for the process.
 */
#include "platform/animations_gui.h"

#include <QDir>
#include <QFile>
#include <QJSEngine>
#include <QQmlEngine>
#include <QStandardPaths>

namespace quelso {

namespace {

std::optional<bool> force;

bool duBureau()
{
    // A set variable settles the matter without opening the file. It says whether animations run,
    // so "0" or "false" returns true here, and other values return false.
    const QByteArray env = qgetenv("QUELSO_ANIMATIONS");
    if (!env.isEmpty())
        return env == "0" || env.compare("false", Qt::CaseInsensitive) == 0;
    QString dossier = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (dossier.isEmpty())
        dossier = QDir::homePath() + QStringLiteral("/.config");
    QFile f(dossier + QStringLiteral("/gtk-3.0/settings.ini"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return ReglageAnimations::lireGtk(f.read(64 * 1024)).value_or(false);
}

} // namespace

ReglageAnimations::ReglageAnimations(QObject *parent)
    : QObject(parent)
{
}

ReglageAnimations *ReglageAnimations::instance()
{
    static ReglageAnimations *seul = new ReglageAnimations;
    return seul;
}

ReglageAnimations *ReglageAnimations::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

bool ReglageAnimations::coupees()
{
    if (force)
        return *force;
    static const bool lu = duBureau();
    return lu;
}

void ReglageAnimations::forcer(std::optional<bool> coupees)
{
    force = coupees;
    emit instance()->change();
}

// The answer is the inverse of the setting: "gtk-enable-animations = 0" gives true. Section
// headers are ignored, the last recognised value wins, and nullopt means none was found.
std::optional<bool> ReglageAnimations::lireGtk(const QByteArray &contenu)
{
    std::optional<bool> resultat;
    for (QByteArray ligne : contenu.split('\n')) {
        ligne = ligne.trimmed();
        const int egal = ligne.indexOf('=');
        if (egal < 0 || ligne.left(egal).trimmed() != "gtk-enable-animations")
            continue;
        const QByteArray valeur = ligne.mid(egal + 1).trimmed().toLower();
        if (valeur == "0" || valeur == "false")
            resultat = true;
        else if (valeur == "1" || valeur == "true")
            resultat = false;
    }
    return resultat;
}

} // namespace quelso
