#pragma once
// The lifecycle of a desktop window (see cycle_de_vie.h). Desktops have no
// paused application: a minimised window is "paused", a window not shown is
// "hidden", and a shown one is resumed or inactive as Qt's application state
// says (focus in this program or elsewhere).
//
// Closing the window or quitting the application is an exit request: the
// close or quit is held back while the listeners' exit work runs, then the
// application quits. An exit forced without a request (QCoreApplication::exit)
// still runs what the exit work does before its first wait.
#include "platform/cycle_de_vie.h"

#include <QObject>
#include <QPointer>

#include <optional>

class QWindow;

namespace quelso {

class CycleDeVieQt final : public QObject, public CycleDeVie {
    Q_OBJECT

public:
    explicit CycleDeVieQt(QWindow *fenetre, QObject *parent = nullptr);
    ~CycleDeVieQt() override;

    // An exit asked from outside the window (a termination signal): the same
    // exit work as its close button, then the application quits. Nothing
    // when an exit is already under way.
    void fermer();
    bool sortieEnCours() const { return sortieFinie_ || sortieDemandee(); }

protected:
    bool eventFilter(QObject *objet, QEvent *evenement) override;

private:
    void evaluer();
    void sortir();

    QPointer<QWindow> fenetre_;
    std::optional<QCoro::Task<>> sortie_;
    bool sortieFinie_ = false;
};

} // namespace quelso
