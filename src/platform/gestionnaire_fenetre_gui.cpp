/*
 * Gives each window one adapter that carries out the frame's requests and reports focus and
 * maximise changes as signals. The lookup first tries a property on the window, then the installed
 * factory, then the Qt adapter, and stores the result back on the window. The Qt adapter forwards
 * to QWindow and translates its signals, while the fake logs calls and emits signals only when a
 * test simulates them.
 */
#include "platform/gestionnaire_fenetre_gui.h"

#include "core/erreur.h"

#include <QTimer>
#include <QVariant>

#include <memory>
#include <utility>

namespace quelso {
namespace {

GestionnaireDeFenetre::Fabrique &fabriqueInstallee()
{
    static GestionnaireDeFenetre::Fabrique fabrique;
    return fabrique;
}

const char *const proprieteDuGestionnaire = "quelso_gestionnaire_de_fenetre";

} // namespace

GestionnaireDeFenetre::GestionnaireDeFenetre(QWindow *fenetre)
    : QObject(fenetre)
    , m_fenetre(fenetre)
{
}

GestionnaireDeFenetre *GestionnaireDeFenetre::pour(QWindow *fenetre)
{
    if (!fenetre)
        return nullptr;
    // An adapter already stored wins, so a factory installed later affects only windows that have
    // none yet.
    if (auto *deja = fenetre->property(proprieteDuGestionnaire).value<GestionnaireDeFenetre *>())
        return deja;
    GestionnaireDeFenetre *g = fabriqueInstallee() ? fabriqueInstallee()(fenetre) : nullptr;
    // Reached with no factory installed, and also when the factory returns null.
    if (!g)
        g = new GestionnaireDeFenetreQt(fenetre);
    fenetre->setProperty(proprieteDuGestionnaire, QVariant::fromValue(g));
    return g;
}

void GestionnaireDeFenetre::installerFabrique(Fabrique fabrique)
{
    fabriqueInstallee() = std::move(fabrique);
}

// ---- Qt

GestionnaireDeFenetreQt::GestionnaireDeFenetreQt(QWindow *fenetre)
    : GestionnaireDeFenetre(fenetre)
{
    connect(fenetre, &QWindow::activeChanged, this, [this] {
        if (m_fenetre)
            emit m_fenetre->isActive() ? focus() : flou();
    });
    connect(fenetre, &QWindow::windowStateChanged, this, [this](Qt::WindowState etat) {
        // Only the maximised state emits maximisee; minimised and full screen emit restauree, like
        // a return to normal.
        emit etat == Qt::WindowMaximized ? maximisee() : restauree();
    });
}

bool GestionnaireDeFenetreQt::estMaximisee()
{
    if (!m_fenetre)
        throw ErreurEtat(QStringLiteral("fenetre disparue"));
    // The states are flags, so a window both maximised and minimised still answers true.
    return m_fenetre->windowStates().testFlag(Qt::WindowMaximized);
}

void GestionnaireDeFenetreQt::maximiser()
{
    if (m_fenetre)
        m_fenetre->showMaximized();
}

void GestionnaireDeFenetreQt::restaurer()
{
    if (m_fenetre)
        m_fenetre->showNormal();
}

void GestionnaireDeFenetreQt::minimiser()
{
    if (m_fenetre)
        m_fenetre->showMinimized();
}

void GestionnaireDeFenetreQt::fermer()
{
    if (m_fenetre)
        m_fenetre->close();
}

void GestionnaireDeFenetreQt::deplacer()
{
    if (m_fenetre)
        m_fenetre->startSystemMove();
}

void GestionnaireDeFenetreQt::pleinEcran(bool actif, std::function<void()> fait)
{
    if (!m_fenetre)
        return;
    // Whichever comes first, the state change or the time-out, answers once.
    auto reponse = std::make_shared<std::function<void()>>(std::move(fait));
    // Both lambdas share one function through the pointer. The exchange empties it before the
    // call, so a second trigger, even from inside `fait`, finds nothing to run.
    auto repondre = [reponse] {
        if (auto f = std::exchange(*reponse, nullptr))
            f();
    };
    // Context of both the connection and the timer: deleting it cancels whichever has not fired.
    // As a child of the adapter, it also drops the pending answer if the adapter goes first.
    auto *garde = new QObject(this);
    connect(m_fenetre, &QWindow::windowStateChanged, garde, [garde, repondre] {
        repondre();
        garde->deleteLater();
    });
    QTimer::singleShot(1000, garde, [garde, repondre] {
        repondre();
        garde->deleteLater();
    });
    // Requested only after connecting, since the state may change during the call itself.
    if (actif)
        m_fenetre->showFullScreen();
    else
        m_fenetre->showNormal();
}

// ---- Fake

GestionnaireDeFenetreFactice::GestionnaireDeFenetreFactice(QWindow *fenetre)
    : GestionnaireDeFenetre(fenetre)
{
}

void GestionnaireDeFenetreFactice::noter(const QString &appel)
{
    // Recorded before the throw, so a refused call still appears in the list.
    appels.append(appel);
    if (echouer)
        throw Erreur(QStringLiteral("gestionnaire de fenetres indisponible"));
}

void GestionnaireDeFenetreFactice::pleinEcran(bool actif, std::function<void()> fait)
{
    noter(actif ? QStringLiteral("pleinEcran") : QStringLiteral("fenetre"));
    if (fait)
        fait();
}

bool GestionnaireDeFenetreFactice::estMaximisee()
{
    noter(QStringLiteral("estMaximisee"));
    return maximiseeActuelle;
}

void GestionnaireDeFenetreFactice::maximiser()
{
    noter(QStringLiteral("maximiser"));
}

void GestionnaireDeFenetreFactice::restaurer()
{
    noter(QStringLiteral("restaurer"));
}

void GestionnaireDeFenetreFactice::minimiser()
{
    noter(QStringLiteral("minimiser"));
}

void GestionnaireDeFenetreFactice::fermer()
{
    noter(QStringLiteral("fermer"));
}

void GestionnaireDeFenetreFactice::deplacer()
{
    noter(QStringLiteral("deplacer"));
}

void GestionnaireDeFenetreFactice::simulerFocus(bool focus)
{
    emit focus ? this->focus() : flou();
}

void GestionnaireDeFenetreFactice::simulerMaximisation(bool maximisee)
{
    // Set before the signal, so a slot that calls estMaximisee() reads the new state.
    maximiseeActuelle = maximisee;
    emit maximisee ? this->maximisee() : restauree();
}

} // namespace quelso
