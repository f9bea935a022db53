#pragma once
// The program-wide remote-mode flag and the application-wide hooks that set it:
// a key hook that sees every key before focus dispatch and a pointer hook that
// sees every pointer event, neither of which ever consumes an event. Also the
// logical reading of key events (which key, and whether down, repeat or up).
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QKeyEvent;
class QQmlEngine;
class QJSEngine;

namespace quelso {

enum class Touche {
    Autre,
    Haut,
    Bas,
    Gauche,
    Droite,
    Select,
    Entree,          // the main Enter (Return) key
    EntreeNumerique, // Enter of the numeric keypad
    Espace,
    MenuContextuel,
    Retour,
    Echap,
    Tab, // Tab and Shift+Tab
};

enum class Phase { Appui, Repetition, Relachement };

struct ToucheLue
{
    Touche touche = Touche::Autre;
    Phase phase = Phase::Appui;
};

// The key and its phase. Key repeat comes from the event itself; on X11 a held
// key repeats as release/press pairs both marked auto-repeat, and both read as
// Repetition, so that only the final release is a release.
ToucheLue lireTouche(const QKeyEvent *evenement);

// Select, Enter, Numpad Enter and Space activate a focused element.
bool estToucheDActivation(Touche touche);
// Arrows, Select, Enter, Tab and Back (Escape) pressed (not repeated) turn remote mode on.
bool alumeLaTelecommande(Touche touche);

class ModeTelecommande : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool actif READ actif NOTIFY change)

public:
    static ModeTelecommande *instance();
    static ModeTelecommande *create(QQmlEngine *, QJSEngine *);

    // True while the user drives the interface with keys, false with the pointer.
    static bool actif();
    static void definir(bool actif);

    // Installs the two application-wide hooks once per run (the first focusable does it).
    static void installerDetection();
    static bool detectionInstallee();

signals:
    void change();

protected:
    bool eventFilter(QObject *objet, QEvent *evenement) override;

private:
    explicit ModeTelecommande(QObject *parent = nullptr);
    bool m_actif = false;
    bool m_installe = false;
};

} // namespace quelso
