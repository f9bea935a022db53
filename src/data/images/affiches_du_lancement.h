#pragma once
// The pictures of the first home screen fetched into the disk cache while the
// launch screen is still up, so that the home shows them at once.
#include <QCoroTask>
#include <QStringList>

#include <chrono>

namespace quelso {

class CacheAffiches;

// Asks the cache for every file at once and counts those that arrive; a failed
// fetch is ignored. Waits at most `limite`, then answers the count reached
// while the others go on. Interface thread.
QCoro::Task<qint64> chargerLesAffiches(CacheAffiches &cache, QStringList adresses, std::chrono::milliseconds limite);

} // namespace quelso
