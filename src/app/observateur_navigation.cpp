/*
 * Turns route changes into named reports for the one installed instrument, and drops them while
 * none is installed. A change is reported only when a name can be given to the page that is now
 * current. Dialogs have no name, so a page pushed over one saves the instrument's current page on
 * a small stack, and the pop back onto that dialog takes the name off again to report it. Pushes,
 * removals and pops must therefore arrive in the order they happen.
 */
#include "app/observateur_navigation.h"

#include "platform/instrument.h"
#include "core/journal_defilement.h"

namespace quelso {
namespace {

std::shared_ptr<InstrumentDeNavigation> &instrumentInstalle()
{
    static std::shared_ptr<InstrumentDeNavigation> instrument;
    return instrument;
}

std::optional<QString> nomDe(const std::optional<RouteObservee> &route)
{
    return route ? route->nom : std::nullopt;
}

void signaler(const QString &genre, const QString &chemin, const std::optional<QString> &depuis)
{
    if (InstrumentDeNavigation *instrument = instrumentDeNavigation())
        instrument->naviguer(genre, chemin, depuis);
}

} // namespace

void installerInstrumentDeNavigation(std::shared_ptr<InstrumentDeNavigation> instrument)
{
    instrumentInstalle() = std::move(instrument);
}

InstrumentDeNavigation *instrumentDeNavigation()
{
    return instrumentInstalle().get();
}

void NavigationDesImages::naviguer(const QString &genre, const QString &chemin, const std::optional<QString> &depuis)
{
    instrumentImages().naviguer(genre, chemin, depuis);
}

std::optional<QString> NavigationDesImages::pageCourante() const
{
    return instrumentImages().pageCourante();
}

void poserCheminDeMesureDefilement(const std::optional<QString> &chemin)
{
    mesureDefilement().poserPageCourante(chemin);
}

std::optional<QString> cheminDeMesureDefilement()
{
    return mesureDefilement().pageCourante();
}

void ObservateurNavigation::pousse(const RouteObservee &route, const std::optional<RouteObservee> &precedente)
{
    if (!route.nom)
        return;
    if (precedente && !precedente->nom) {
        // A named page over a dialog: remember which page was current under it.
        if (InstrumentDeNavigation *instrument = instrumentDeNavigation())
            if (const auto courante = instrument->pageCourante()) {
                // At eight names the oldest goes: a ninth leaves names 2 to 9, so the most recent
                // pops still find theirs.
                if (m_noms.size() >= nomsRetenusMax)
                    m_noms.removeFirst();
                m_noms.append(*courante);
            }
    }
    signaler(QStringLiteral("push"), *route.nom, nomDe(precedente));
}

void ObservateurNavigation::remplace(const std::optional<RouteObservee> &nouvelle,
                                     const std::optional<RouteObservee> &ancienne)
{
    if (!nouvelle || !nouvelle->nom)
        return;
    signaler(QStringLiteral("replace"), *nouvelle->nom, nomDe(ancienne));
}

void ObservateurNavigation::retire(const RouteObservee &route, const std::optional<RouteObservee> &precedente)
{
    // A removal is not reported, but the name saved for that page must go, or a later pop would
    // take it.
    if (route.nom && precedente && !precedente->nom && !m_noms.isEmpty())
        m_noms.removeLast();
}

void ObservateurNavigation::depile(const RouteObservee &route, const std::optional<RouteObservee> &precedente)
{
    // The page beneath becomes current, so it is the path reported; the route that left may be an
    // unnamed dialog.
    if (precedente && precedente->nom) {
        signaler(QStringLiteral("pop"), *precedente->nom, route.nom);
        return;
    }
    if (!precedente || !route.nom)
        return;
    // A named page popped back onto a dialog: the page under the dialog is current again.
    if (m_noms.isEmpty())
        return;
    signaler(QStringLiteral("pop"), m_noms.takeLast(), route.nom);
}

} // namespace quelso
