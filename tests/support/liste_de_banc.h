/*
 * Builds the playlist in one string from the loop indices alone, so the same counts give the same
 * bytes. Modulo cycles choose prefixes, tags, groups and years, and the addresses are numbered
 * from 100000, 200000 and 400000, which keeps the kinds' numbers apart up to 100000 entries each.
 */
#pragma once
// The benchmarks' M3U playlist, with provider-like lines: every attribute,
// prefixed titles, years and tags; `chaines` channels, `films` films and
// `episodes` episodes of series of ten. Header-only: the benchmarks use it too.
#include <string>

namespace quelso::test {

inline std::string listeDeBanc(int chaines, int films, int episodes)
{
    static const char *prefixes[] = {"FR| ", "EN - ", "|VOSTFR| ", "", "MULTI: "};
    static const char *tags[] = {"", " 4K", " HD", " [MULTI]", " FHD HDR"};
    std::string s = "#EXTM3U x-tvg-url=\"http://epg.example/guide.xml\"\n";
    // 260 bytes an entry is an estimate that spares regrowth; a longer text only costs a
    // reallocation.
    s.reserve(std::size_t(chaines + films + episodes) * 260);
    const std::string hote = "http://fournisseur.example:8080";
    for (int i = 0; i < chaines; ++i) {
        // Prefix and tag follow the same cycle, so they come in fixed pairs: entry 3 has no prefix
        // and is "Chaine 3 [MULTI]".
        const std::string n = std::string(prefixes[i % 5]) + "Chaine " + std::to_string(i) + tags[i % 5];
        s += "#EXTINF:-1 tvg-id=\"chaine" + std::to_string(i) + ".fr\" tvg-name=\"" + n
             + "\" tvg-logo=\"http://logos.example/" + std::to_string(i) + ".png\" group-title=\"Direct "
             + std::to_string(i % 120) + "\"," + n + "\n" + hote + "/utilisateur/motdepasse/"
             + std::to_string(100000 + i) + "\n";
    }
    for (int i = 0; i < films; ++i) {
        // Two films in a row share a number, and every third has no year: entry 4 is "MULTI: Le
        // film numero 2 (1954) FHD HDR", entry 5 "FR| Le film numero 2 (1955)".
        const std::string n = std::string(prefixes[i % 5]) + "Le film numero " + std::to_string(i / 2)
                              + (i % 3 ? " (" + std::to_string(1950 + i % 70) + ")" : std::string()) + tags[i % 5];
        s += "#EXTINF:-1 tvg-id=\"\" tvg-name=\"" + n + "\" tvg-logo=\"http://images.example/films/"
             + std::to_string(i) + ".jpg\" group-title=\"Films " + std::to_string(i % 200) + "\"," + n + "\n"
             + hote + "/movie/utilisateur/motdepasse/" + std::to_string(200000 + i) + ".mkv\n";
    }
    for (int i = 0; i < episodes; ++i) {
        // Seasons turn within a series and episode numbers are not padded: entry 12 is "|VOSTFR|
        // La serie numero 1 S01E3".
        const std::string n = std::string(prefixes[i % 5]) + "La serie numero " + std::to_string(i / 10) + " S0"
                              + std::to_string(1 + i % 3) + "E" + std::to_string(1 + i % 10);
        s += "#EXTINF:-1 tvg-id=\"\" tvg-name=\"" + n + "\" tvg-logo=\"http://images.example/series/"
             + std::to_string(i / 10) + ".jpg\" group-title=\"Series " + std::to_string(i % 80) + "\"," + n
             + "\n" + hote + "/series/utilisateur/motdepasse/" + std::to_string(400000 + i) + ".mkv\n";
    }
    return s;
}

} // namespace quelso::test
