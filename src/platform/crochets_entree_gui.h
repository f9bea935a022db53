#pragma once
// Application-wide listeners of input that never consume it: a key hook sees
// every key event of the program's windows before focus dispatch, a pointer
// hook every pointer event (presses, wheel, trackpad gestures, moves). Screens
// that must give way to the user's input (the card budget of the catalogue
// pages) listen here; what they are told is only a reading of the event.
#include <QObject>

#include <functional>
#include <map>

class QEvent;
class QKeyEvent;

namespace quelso {

// What a pointer event means to listeners that care only about gestures.
enum class GesteDePointeur {
    appui,                // a press (mouse button, touch, pen)
    molette,              // a wheel step of a mouse
    debutPanoramique,     // the start of a trackpad scroll
    debutZoom,            // the start of a trackpad pinch
    suiteDeDefilement,    // a trackpad scroll going on, its momentum or its end
    deplacement,          // moves and hovering
    relachement,          // a release
    autre,                // not a pointer event, or one nobody listens for
};

GesteDePointeur lireGesteDePointeur(const QEvent *evenement);

class CrochetsDEntree final : public QObject {
    Q_OBJECT

public:
    using SurTouche = std::function<void(const QKeyEvent &)>;
    using SurPointeur = std::function<void(GesteDePointeur)>;

    static CrochetsDEntree &instance();

    // Each answers a number for `retirer`. The first hook installs the
    // application-wide filter (once per run).
    quint64 ajouterTouche(SurTouche rappel);
    quint64 ajouterPointeur(SurPointeur rappel);
    void retirer(quint64 numero);
    int nombre() const { return int(touches_.size() + pointeurs_.size()); }

protected:
    bool eventFilter(QObject *objet, QEvent *evenement) override;

private:
    CrochetsDEntree() = default;
    void installer();

    bool installe_ = false;
    quint64 dernier_ = 0;
    std::map<quint64, SurTouche> touches_;
    std::map<quint64, SurPointeur> pointeurs_;
};

} // namespace quelso
