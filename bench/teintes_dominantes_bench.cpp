// The three main colours of a poster decoded 32 pixels wide (32 x 48 RGBA).
#include "core/teintes_dominantes.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// Times one call of the colour extraction on a synthetic picture filled once, before the timed
// loop, so making the pixels costs nothing in the result.
void BM_TeintesDominantesAffiche32x48(benchmark::State &etat)
{
    constexpr int L = 32, H = 48;
    std::vector<unsigned char> octets(static_cast<std::size_t>(L * H * 4));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < L; ++x) {
            unsigned char *px = &octets[static_cast<std::size_t>((y * L + x) * 4)];
            // Red and green climb without leaving a byte: red ends at 40 + 4 * 47 = 228 and green
            // at 30 + 6 * 31 = 216; blue swings between 28 and 228.
            px[0] = static_cast<unsigned char>(40 + 4 * y);
            px[1] = static_cast<unsigned char>(30 + 6 * x);
            px[2] = static_cast<unsigned char>(128 + 100 * std::sin(x * 0.3 + y * 0.2));
            px[3] = 255;
        }
    for (auto _ : etat)
        benchmark::DoNotOptimize(quelso::teintesDominantes(octets.data(), octets.size(), L * H));
}
BENCHMARK(BM_TeintesDominantesAffiche32x48)->Unit(benchmark::kMicrosecond);

} // namespace
