#pragma once
// A position or a length of the engine, in seconds, as the milliseconds of a
// load or a seek: rounded to the nearest one.
#include <QtGlobal>

#include <chrono>
#include <cmath>

namespace quelso {

inline std::chrono::milliseconds enMs(double secondes)
{
    return std::chrono::milliseconds(static_cast<qint64>(std::llround(secondes * 1000)));
}

} // namespace quelso
