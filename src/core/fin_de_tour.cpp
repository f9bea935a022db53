#include "core/fin_de_tour.h"

#include <QCoreApplication>
#include <QEvent>

namespace quelso {

namespace {

QEvent::Type typeDeLEtape()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

class EtapeDeFinDeTour final : public QEvent {
public:
    explicit EtapeDeFinDeTour(std::function<void()> etape_) : QEvent(typeDeLEtape()), etape(std::move(etape_)) {}
    std::function<void()> etape;
};

} // namespace

void FinDeTour::planifier(std::function<void()> etape)
{
    // A posted event of high priority is delivered before the posted events
    // of normal priority already queued: the step runs as soon as the turn
    // ends, before what was waiting.
    QCoreApplication::postEvent(this, new EtapeDeFinDeTour(std::move(etape)), Qt::HighEventPriority);
}

bool FinDeTour::event(QEvent *evenement)
{
    if (evenement->type() != typeDeLEtape())
        return QObject::event(evenement);
    // Moved out first: the step may plan the next one.
    const std::function<void()> etape = std::move(static_cast<EtapeDeFinDeTour *>(evenement)->etape);
    if (etape)
        etape();
    return true;
}

} // namespace quelso
