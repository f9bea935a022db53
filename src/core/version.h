#pragma once
// The program's version: the text users see and the build number that the log,
// the catalogue stamps and the update check compare.
#include <QString>

namespace quelso {

inline constexpr QLatin1StringView kVersionDuProgramme("1.44.2");
inline constexpr int kBuildDuProgramme = 73;

// "1.44.2+73".
inline QString versionComplete()
{
    return QString(kVersionDuProgramme) + QLatin1Char('+') + QString::number(kBuildDuProgramme);
}

} // namespace quelso
