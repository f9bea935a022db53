#pragma once
// The quality and version marks read in a version label, and the classes a
// label falls in. The cross-table SQL conditions are written from the same
// lists; `classesDeVersion` answers exactly what those conditions answer
// (ASCII case-insensitive substrings, whole words bounded by anything but
// A-Z and 0-9), in one pass of C++ per label instead of a dozen LIKE/GLOB.
#include <QStringList>

#include <cstddef>

namespace quelso::marques {

const QStringList &sousTitresSousChaines();
const QStringList &sousTitresMots();
const QStringList &versionOriginaleMots();
const QStringList &doubleeMots();
const QStringList &quatreK();
const QStringList &dolbyVision();

// Class bits of a label.
inline constexpr int kBitQuatreK = 1;
inline constexpr int kBitDolbyVision = 2;
inline constexpr int kBitSousTitree = 4;
inline constexpr int kBitDoublee = 8;

// The bits of a label given as UTF-8 bytes (up to the first NUL, as SQLite
// reads it); a null `octets` stands for a row without label (dubbed only).
int classesDeVersion(const char *octets, std::size_t taille);

} // namespace quelso::marques
