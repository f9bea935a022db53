/*
 * Both functions call glibc's malloc_trim with no padding kept; with any other C library their
 * bodies are empty.
 */
#include "platform/memoire_rendue.h"

#include <QThreadPool>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quelso {

void rendreLaMemoireLibre()
{
#if defined(__GLIBC__)
    QThreadPool::globalInstance()->start([] { malloc_trim(0); });
#endif
}

void rendreLaMemoireLibreIci()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace quelso
