#include "data/demandes/porte_des_lectures.h"

namespace quelso {

QCoro::Task<> PorteDesLectures::passer(Action action)
{
    const std::shared_ptr<bool> occupee = occupee_;
    if (*occupee)
        co_return;
    *occupee = true;
    try {
        // Named before it is awaited: GCC 12 destroys temporaries of a
        // co_await expression twice.
        QCoro::Task<> preparation = action();
        co_await std::move(preparation);
    } catch (...) {
        *occupee = false;
        throw;
    }
    *occupee = false;
}

} // namespace quelso
