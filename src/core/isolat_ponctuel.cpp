#include "core/isolat_ponctuel.h"

#include <pthread.h>

namespace quelso {

void nommerLeFil(const QString &nom)
{
    QByteArray court = nom.toUtf8().left(15);
    pthread_setname_np(pthread_self(), court.constData());
}

} // namespace quelso
