#pragma once
// Whether the desktop asks for animations to be switched off. The toolkit has
// no such setting here, so the desktop's own is read: GTK's
// "gtk-enable-animations" in $XDG_CONFIG_HOME/gtk-3.0/settings.ini (or
// ~/.config), or QUELSO_ANIMATIONS=0. Tests can force the answer.
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QJSEngine;

namespace quelso {

class ReglageAnimations : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool coupees READ coupees NOTIFY change)

public:
    static ReglageAnimations *instance();
    static ReglageAnimations *create(QQmlEngine *, QJSEngine *);

    // True when the desktop asks for no animations.
    static bool coupees();
    // Forces the answer (tests); nullopt goes back to the desktop's.
    static void forcer(std::optional<bool> coupees);
    // Reads the desktop's setting from a GTK settings file's text.
    static std::optional<bool> lireGtk(const QByteArray &contenu);

signals:
    void change();

private:
    explicit ReglageAnimations(QObject *parent = nullptr);
};

} // namespace quelso
