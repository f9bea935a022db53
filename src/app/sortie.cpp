/*
 * Bounds how long shutdown may take: two flushes of deferred writes share one clock, then
 * lingering threads decide how the process ends.
 */
#include "app/sortie.h"

#include "core/db.h"
#include "core/isolat_ponctuel.h"
#include "core/journal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace quelso {

void SortieDeLaSeance::commencer(TorvDb &db)
{
    // A repeated request keeps the first start time.
    if (depart_)
        return;
    depart_.emplace();
    db.poserLesGestesEnAttendant(kBudgetMs);
}

void SortieDeLaSeance::apresLeConteneur(TorvDb &db)
{
    const qint64 ecoule = depart_ ? depart_->ecouleMs() : 0;
    // After 1500 ms, 500 remain; after 2300, zero rather than a negative wait.
    const int reste = static_cast<int>(std::max<qint64>(0, kBudgetMs - ecoule));
    db.poserLesGestesEnAttendant(reste);
}

int finirLeProcessus(int code)
{
    // Before the window and its engine are torn down (on return).
    const int restants = attendreLaFinDesFils(SortieDeLaSeance::kAttenteDesFils);
    if (restants == 0)
        return code;
    torvJournal(QStringLiteral("sortie: ") + QString::number(restants)
                    + QStringLiteral(" fil(s) encore en marche - fin du processus sans ses destructeurs statiques"),
                true);
    // `_Exit` does not flush stdio buffers, so this must come first.
    std::fflush(nullptr);
    std::_Exit(code);
}

} // namespace quelso
