#pragma once
// Opening a page and hearing when it is gone: the router's push, followed by
// a pending result that completes once the pushed page has left every stack
// of the router (popped, or dropped with the shell). A page opened "for a
// while" (the player, a record page) waits on it to act on its return.
#include <QCoroTask>
#include <QString>
#include <QVariant>

#include <optional>

namespace quelso {

class TorvRouteur;

// The keys of every page the router lists, at the root and in each branch.
QStringList clesDesPages(const TorvRouteur &routeur);

// Pushes `uri` with `extra` and completes when that page has left the router.
// A push that builds no page at once (a parental proof asked first, or a
// redirect elsewhere) completes at once: there is no page to wait for.
QCoro::Task<> pousserEtAttendre(QString uri, QVariant extra = {});

} // namespace quelso
