#pragma once
// The three main colours of a small picture (a poster decoded 32 pixels wide):
// quantile seeds on luminance, completed by the farthest pixels, refined by 8
// passes of k-means. Pure: bytes in, three opaque colours out.
#include <QtGlobal>

#include <array>
#include <cstddef>
#include <vector>

namespace quelso {

// The window's background, the answer for an empty picture.
inline constexpr quint32 kTeinteDuFond = 0xFF0B0A0Fu;

// `octets` holds RGBA pixels (alpha ignored), `taille` bytes; `n` is the number
// of pixels the caller claims. Only whole pixels inside the buffer are read.
// The colours come as 0xAARRGGBB, opaque, from the largest cluster down.
std::array<quint32, 3> teintesDominantes(const unsigned char *octets, std::size_t taille, long long n);

// The centres the quantile step seeds (before the farthest-point completion),
// as opaque colours; for the tests of the seeding rule.
std::vector<quint32> germesDesTeintes(const unsigned char *octets, std::size_t taille, long long n);

} // namespace quelso
