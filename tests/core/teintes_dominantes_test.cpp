// labels: unit
// The three main colours of a picture: the empty and one-colour pictures, two
// clusters with a dead third centre, the 16-apart seeding rule, and a count
// larger than the buffer.
#include "core/teintes_dominantes.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quelso;

namespace {

std::vector<unsigned char> image(const std::vector<quint32> &pixels)
{
    std::vector<unsigned char> octets;
    for (quint32 p : pixels)
        octets.insert(octets.end(), {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                     static_cast<unsigned char>(p), 0x80});
    return octets;
}

std::array<quint32, 3> teintes(const std::vector<quint32> &pixels)
{
    const auto octets = image(pixels);
    return teintesDominantes(octets.data(), octets.size(), static_cast<long long>(pixels.size()));
}

} // namespace

TEST(TeintesDominantes, ClustersFromLargestToSmallest)
{
    const quint32 F = kTeinteDuFond, N = 0xFF000000u, B = 0xFFFFFFFFu, T = 0xFF336699u;
    struct Cas {
        const char *nom;
        std::vector<quint32> pixels;
        std::array<quint32, 3> attendu;
    };
    const std::vector<Cas> cas = {
        {"empty", {}, {F, F, F}},
        {"one colour", std::vector<quint32>(12, T), {T, T, T}},
        // The third centre duplicates black and wins no pixel: it comes last.
        {"half black, half white", {N, N, N, N, B, B, B, B}, {N, B, N}},
        {"larger white cluster first", {N, N, B, B, B, B, B, B}, {B, N, N}},
        {"three clusters", {0xFFFF0000u, 0xFF00FF00u, 0xFF00FF00u, 0xFF0000FFu, 0xFF00FF00u, 0xFF0000FFu},
         {0xFF00FF00u, 0xFF0000FFu, 0xFFFF0000u}},
    };
    for (const Cas &c : cas)
        EXPECT_EQ(teintes(c.pixels), c.attendu) << c.nom;
    const auto octets = image({T});
    EXPECT_EQ(teintesDominantes(octets.data(), octets.size(), 0), (std::array<quint32, 3>{F, F, F}));
    EXPECT_EQ(teintesDominantes(octets.data(), octets.size(), -3), (std::array<quint32, 3>{F, F, F}));
}

TEST(TeintesDominantes, QuantileSeedsAtLeastSixteenApart)
{
    // Six pixels: the quantiles fall on sorted positions 1, 3 (2.5 rounds up) and 4.
    struct Cas {
        const char *nom;
        quint32 clair;
        std::size_t germes;
    };
    const std::vector<Cas> cas = {
        {"9 apart in each channel (243)", 0xFF6D6D6Du, 1},
        {"16 apart in one channel (256)", 0xFF647464u, 2},
        {"15 apart in one channel (225)", 0xFF647364u, 1},
    };
    for (const Cas &c : cas) {
        const quint32 sombre = 0xFF646464u;
        const auto octets = image({sombre, sombre, sombre, c.clair, c.clair, c.clair});
        EXPECT_EQ(germesDesTeintes(octets.data(), octets.size(), 6).size(), c.germes) << c.nom;
    }
}

TEST(TeintesDominantes, NeverReadsPastTheBuffer)
{
    // Ten bytes hold two whole pixels; a claimed count of 100 reads only them.
    std::vector<unsigned char> octets = image({0xFF000000u, 0xFFFFFFFFu});
    octets.push_back(0x12);
    octets.push_back(0x34);
    ASSERT_EQ(octets.size(), 10u);
    const std::vector<unsigned char> juste(octets.begin(), octets.begin() + 8);
    EXPECT_EQ(teintesDominantes(octets.data(), octets.size(), 100),
              teintesDominantes(juste.data(), juste.size(), 2));
    EXPECT_EQ(teintesDominantes(octets.data(), 3, 100)[0], kTeinteDuFond);
}
