/*
 * Reduces RGBA pixels to three opaque colours. The pixel count is first cut to what the buffer
 * holds; seeds come from fixed ranks in the luminance order, and places still open go to the pixel
 * farthest from the centres already held. Eight rounds then assign each pixel to its nearest
 * centre and move the centres to their means, and the centres come out sorted by pixel count.
 * Distances are squared RGB distances throughout, so thresholds are squares too.
 */
#include "core/teintes_dominantes.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace quelso {

namespace {

struct Centre {
    double r = 0, g = 0, b = 0;
};

double distance2(const unsigned char *px, const Centre &c)
{
    const double dr = px[0] - c.r, dg = px[1] - c.g, db = px[2] - c.b;
    return dr * dr + dg * dg + db * db;
}

Centre centreDe(const unsigned char *px) { return {double(px[0]), double(px[1]), double(px[2])}; }

quint32 canal(double v) { return quint32(std::clamp(std::round(v), 0.0, 255.0)); }

quint32 couleur(const Centre &c) { return 0xFF000000u | (canal(c.r) << 16) | (canal(c.g) << 8) | canal(c.b); }

// Four bytes a pixel, rounded down: 10 bytes allow 2 pixels whatever n says. A null buffer gives
// 0, and a negative n passes through, so callers test n < 1.
long long pixelsLisibles(const unsigned char *octets, std::size_t taille, long long n)
{
    return octets ? std::min<long long>(n, static_cast<long long>(taille / 4)) : 0;
}

// Quantile seeds at 1/6, 1/2 and 5/6 of the luminance order, each kept only
// when at least 16 apart (squared distance 256) from those already chosen.
std::vector<Centre> germes(const unsigned char *octets, long long n)
{
    const auto pixel = [octets](long long i) { return octets + 4 * i; };
    std::vector<double> luminance(static_cast<std::size_t>(n));
    for (long long i = 0; i < n; ++i)
        luminance[i] = 0.2126 * pixel(i)[0] + 0.7152 * pixel(i)[1] + 0.0722 * pixel(i)[2];
    std::vector<long long> ordre(static_cast<std::size_t>(n));
    std::iota(ordre.begin(), ordre.end(), 0LL);
    std::sort(ordre.begin(), ordre.end(), [&](long long a, long long b) { return luminance[a] < luminance[b]; });

    std::vector<Centre> centres;
    centres.reserve(3);
    for (const double q : {1.0 / 6.0, 0.5, 5.0 / 6.0}) {
        // Ranks run from 0 to n - 1: with n = 32 they are 5, 16 and 26. With n = 1 all three are
        // 0, and the distance test keeps one seed.
        const auto position = static_cast<long long>(std::round(q * double(n - 1)));
        const unsigned char *px = pixel(ordre[position]);
        // True on the empty list, so the first seed is always kept and teintesDominantes can read
        // centres[0].
        const bool loin = std::all_of(centres.begin(), centres.end(),
                                      [px](const Centre &c) { return distance2(px, c) >= 256.0; });
        if (loin)
            centres.push_back(centreDe(px));
    }
    return centres;
}

} // namespace

std::array<quint32, 3> teintesDominantes(const unsigned char *octets, std::size_t taille, long long n)
{
    // Never read past the buffer, whatever count the caller passes.
    n = pixelsLisibles(octets, taille, n);
    if (n < 1)
        return {kTeinteDuFond, kTeinteDuFond, kTeinteDuFond};
    const auto pixel = [octets](long long i) { return octets + 4 * i; };

    std::vector<Centre> centres = germes(octets, n);
    while (centres.size() < 3) {
        long long choisi = 0;
        // Below any squared distance, so a picture of one colour still yields a pixel; its centre
        // then repeats an existing one.
        double plusLoin = -1;
        for (long long i = 0; i < n; ++i) {
            double proche = distance2(pixel(i), centres[0]);
            for (std::size_t c = 1; c < centres.size(); ++c)
                proche = std::min(proche, distance2(pixel(i), centres[c]));
            if (proche > plusLoin) {
                plusLoin = proche;
                choisi = i;
            }
        }
        centres.push_back(centreDe(pixel(choisi)));
    }

    std::array<long long, 3> comptes{};
    for (int passe = 0; passe < 8; ++passe) {
        comptes = {};
        std::array<Centre, 3> sommes{};
        for (long long i = 0; i < n; ++i) {
            const unsigned char *px = pixel(i);
            int meilleur = 0;
            double dMin = distance2(px, centres[0]);
            for (int c = 1; c < 3; ++c) {
                const double d = distance2(px, centres[c]);
                // Strict, so a tie stays with the lower index and the later of two equal centres
                // receives no pixel.
                if (d < dMin) {
                    dMin = d;
                    meilleur = c;
                }
            }
            ++comptes[meilleur];
            sommes[meilleur].r += px[0];
            sommes[meilleur].g += px[1];
            sommes[meilleur].b += px[2];
        }
        // An empty cluster keeps its centre, which avoids a division by zero and still leaves
        // three colours to return.
        for (int c = 0; c < 3; ++c)
            if (comptes[c] > 0)
                centres[c] = {sommes[c].r / double(comptes[c]), sommes[c].g / double(comptes[c]),
                              sommes[c].b / double(comptes[c])};
    }

    std::array<int, 3> rang{0, 1, 2};
    // Equal counts keep the order of the centres, so the result does not depend on the sort.
    std::stable_sort(rang.begin(), rang.end(), [&](int a, int b) { return comptes[a] > comptes[b]; });
    std::array<quint32, 3> teintes{};
    for (int i = 0; i < 3; ++i)
        teintes[i] = couleur(centres[rang[i]]);
    return teintes;
}

std::vector<quint32> germesDesTeintes(const unsigned char *octets, std::size_t taille, long long n)
{
    n = pixelsLisibles(octets, taille, n);
    std::vector<quint32> couleurs;
    if (n < 1)
        return couleurs;
    for (const Centre &c : germes(octets, n))
        couleurs.push_back(couleur(c));
    return couleurs;
}

} // namespace quelso
