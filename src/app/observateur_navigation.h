#pragma once
// Reports page changes to the frame instrument, which logs them and names the
// page that later frame statistics belong to. Pages carry a name (their path);
// dialogs, sheets and pop-up menus are unnamed routes: a named page opened above
// one is reported as coming from the page that was current under it.
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace quelso {

// The instrument's side: start-up installs the frame instrument's
// (NavigationDesImages below); until then the reports go nowhere.
class InstrumentDeNavigation
{
public:
    virtual ~InstrumentDeNavigation() = default;
    // kind "push", "pop", "replace" or "onglet"; the page path; the page left.
    virtual void naviguer(const QString &genre, const QString &chemin, const std::optional<QString> &depuis) = 0;
    // The page the instrument last reported, if any.
    virtual std::optional<QString> pageCourante() const = 0;
};

void installerInstrumentDeNavigation(std::shared_ptr<InstrumentDeNavigation> instrument);
InstrumentDeNavigation *instrumentDeNavigation();

// The program's frame instrument (platform/instrument.h) seen from the router.
class NavigationDesImages final : public InstrumentDeNavigation
{
public:
    void naviguer(const QString &genre, const QString &chemin, const std::optional<QString> &depuis) override;
    std::optional<QString> pageCourante() const override;
};

// The scroll-smoothness measure (core/journal_defilement.h) names each gesture
// after the current page; the router's location handler gives it the path
// (nothing when unknown).
void poserCheminDeMesureDefilement(const std::optional<QString> &chemin);
std::optional<QString> cheminDeMesureDefilement();

// A route as the observer sees it: present or not, named or not.
struct RouteObservee
{
    std::optional<QString> nom;
};

class ObservateurNavigation
{
public:
    static constexpr int nomsRetenusMax = 8;

    void pousse(const RouteObservee &route, const std::optional<RouteObservee> &precedente);
    void remplace(const std::optional<RouteObservee> &nouvelle, const std::optional<RouteObservee> &ancienne);
    void retire(const RouteObservee &route, const std::optional<RouteObservee> &precedente);
    void depile(const RouteObservee &route, const std::optional<RouteObservee> &precedente);

    const QStringList &nomsRetenus() const { return m_noms; }

private:
    QStringList m_noms;
};

} // namespace quelso
