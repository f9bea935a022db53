#pragma once
// Application-wide listening to input that never consumes it: every key event
// of the program's windows before focus dispatch, and every pointer event
// (presses, wheel, trackpad gestures, moves). Screens that must give way to
// the user's input (the card budget of the catalogue pages) listen here; what
// they are told is only a reading of the event.
#include <QObject>

#include <vector>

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

// A listener of the program's input.
class EcouteurDEntree {
public:
    virtual ~EcouteurDEntree() = default;
    virtual void surTouche(const QKeyEvent &evenement) = 0;
    virtual void surPointeur(GesteDePointeur geste) = 0;
};

// Installed on the application while it lives; tells its listeners of every
// key and pointer event of the program's windows.
class EntreesDeLApplication final : public QObject {
    Q_OBJECT

public:
    explicit EntreesDeLApplication(QObject *parent = nullptr);

    // `ecouteur` is told until `oublier`; it must be forgotten before it goes.
    void ecouter(EcouteurDEntree &ecouteur);
    void oublier(EcouteurDEntree &ecouteur);
    int nombre() const { return int(ecouteurs_.size()); }

protected:
    bool eventFilter(QObject *objet, QEvent *evenement) override;

private:
    bool ecoute(const EcouteurDEntree *ecouteur) const;

    // In the order they started listening.
    std::vector<EcouteurDEntree *> ecouteurs_;
};

} // namespace quelso
