/*
 * Reduces window visibility and Qt's application state to one lifecycle state, and turns a close
 * into an exit that waits for the listeners' work. Both kinds of signal lead to the same
 * evaluation, which reads the current values afresh. A close event or a direct call starts the
 * exit task once; when it completes, the exit is marked finished, the detached state is announced
 * and the quit is posted. From then on evaluations do nothing and close events pass through.
 */
#include "platform/cycle_de_vie_gui.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

namespace quelso {

CycleDeVieQt::CycleDeVieQt(QWindow *fenetre, QObject *parent) : QObject(parent), fenetre_(fenetre)
{
    // Quitting the application closes its windows first, so the window's
    // close event stands for both requests.
    fenetre->installEventFilter(this);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &CycleDeVieQt::evaluer);
    connect(fenetre, &QWindow::visibilityChanged, this, &CycleDeVieQt::evaluer);
    connect(qGuiApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (!sortieDemandee())
            sortie_.emplace(demanderLaSortie({}));
        sortieFinie_ = true;
        changer(EtatDeCycle::detache);
    });
    evaluer();
}

CycleDeVieQt::~CycleDeVieQt()
{
    if (fenetre_)
        fenetre_->removeEventFilter(this);
}

void CycleDeVieQt::evaluer()
{
    if (sortieFinie_ || !fenetre_)
        return;
    const QWindow::Visibility visibilite = fenetre_->visibility();
    EtatDeCycle etat = EtatDeCycle::repris;
    // Visibility wins over the application state: a minimised window is paused even while the
    // application still counts as active.
    if (visibilite == QWindow::Minimized)
        etat = EtatDeCycle::enPause;
    else if (visibilite == QWindow::Hidden)
        etat = EtatDeCycle::cache;
    else
        switch (QGuiApplication::applicationState()) {
        case Qt::ApplicationActive: etat = EtatDeCycle::repris; break;
        case Qt::ApplicationInactive: etat = EtatDeCycle::inactif; break;
        case Qt::ApplicationHidden: etat = EtatDeCycle::cache; break;
        case Qt::ApplicationSuspended: etat = EtatDeCycle::enPause; break;
        }
    changer(etat);
}

bool CycleDeVieQt::eventFilter(QObject *objet, QEvent *evenement)
{
    if (objet != fenetre_ || evenement->type() != QEvent::Close || sortieFinie_)
        return false;
    // Held back while the exit work runs; the application then quits.
    evenement->ignore();
    fermer();
    return true;
}

void CycleDeVieQt::fermer()
{
    if (!sortieEnCours())
        sortie_.emplace(demanderLaSortie([this] { sortir(); }));
}

void CycleDeVieQt::sortir()
{
    // Set before the state is announced, so that a listener which closes the window or changes its
    // visibility in response does not start the exit again.
    sortieFinie_ = true;
    changer(EtatDeCycle::detache);
    // Not from inside the close event being refused.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
}

} // namespace quelso
