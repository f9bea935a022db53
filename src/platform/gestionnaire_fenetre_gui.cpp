#include "platform/gestionnaire_fenetre_gui.h"

#include "core/erreur.h"

#include <QVariant>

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
    if (auto *deja = fenetre->property(proprieteDuGestionnaire).value<GestionnaireDeFenetre *>())
        return deja;
    GestionnaireDeFenetre *g = fabriqueInstallee() ? fabriqueInstallee()(fenetre) : nullptr;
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
        emit etat == Qt::WindowMaximized ? maximisee() : restauree();
    });
}

bool GestionnaireDeFenetreQt::estMaximisee()
{
    if (!m_fenetre)
        throw ErreurEtat(QStringLiteral("fenetre disparue"));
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

// ---- Fake

GestionnaireDeFenetreFactice::GestionnaireDeFenetreFactice(QWindow *fenetre)
    : GestionnaireDeFenetre(fenetre)
{
}

void GestionnaireDeFenetreFactice::noter(const QString &appel)
{
    appels.append(appel);
    if (echouer)
        throw Erreur(QStringLiteral("gestionnaire de fenetres indisponible"));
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
    maximiseeActuelle = maximisee;
    emit maximisee ? this->maximisee() : restauree();
}

} // namespace quelso
