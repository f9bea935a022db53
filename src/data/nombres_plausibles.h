#pragma once
// The ranges inside which a number sent by a panel or by TMDB means what it
// says. Outside them the number is a fault of the sender, and it is read as
// absent: never wrapped, saturated or cast, so that no later sum or product
// over it can leave 64 bits.
#include <QtGlobal>

#include <cmath>
#include <optional>

namespace quelso::plausible {

// A season or an episode number: soaps count episodes in the tens of
// thousands, nobody in the millions.
inline constexpr qint64 kNumeroMax = 999'999;
// A year of four digits, as dates write them.
inline constexpr qint64 kAnneeMin = 1;
inline constexpr qint64 kAnneeMax = 9999;
// A length in minutes (a week of programme is 10,080).
inline constexpr qint64 kMinutesMax = 999'999;
// An instant from 0001-01-01 to 9999-12-31 UTC, in seconds since the epoch:
// what a date written with a four-digit year can say.
inline constexpr qint64 kSecondesMin = -62'135'596'800;
inline constexpr qint64 kSecondesMax = 253'402'300'799;

inline std::optional<qint64> entre(std::optional<qint64> n, qint64 min, qint64 max)
{
    if (!n || *n < min || *n > max)
        return std::nullopt;
    return n;
}

// A JSON number (a double) that is a whole value within [min, max].
inline std::optional<qint64> entierEntre(double d, qint64 min, qint64 max)
{
    // Compared as doubles first: casting a double beyond 64 bits is undefined.
    if (!std::isfinite(d) || d < double(min) || d > double(max) || d != std::trunc(d))
        return std::nullopt;
    return static_cast<qint64>(d);
}

inline std::optional<qint64> numero(std::optional<qint64> n) { return entre(n, 0, kNumeroMax); }
inline std::optional<qint64> annee(std::optional<qint64> n) { return entre(n, kAnneeMin, kAnneeMax); }
inline std::optional<qint64> instant(std::optional<qint64> n) { return entre(n, kSecondesMin, kSecondesMax); }

} // namespace quelso::plausible
