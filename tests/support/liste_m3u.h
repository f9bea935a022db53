#pragma once
// A generated M3U playlist whose contents a test can count: `live` channels
// (.ts addresses, 20 groups), `films` films (movie paths, 30 groups) and
// `episodes` episodes of series of ten episodes each (series paths).
#include <string>

namespace quelso::test {

inline std::string listeGeneree(int live, int films, int episodes)
{
    std::string s = "#EXTM3U\n";
    for (int i = 0; i < live; ++i)
        s += "#EXTINF:-1 tvg-id=\"c" + std::to_string(i) + "\" tvg-logo=\"http://l/" + std::to_string(i)
             + ".png\" group-title=\"Direct " + std::to_string(i % 20) + "\",Chaine " + std::to_string(i)
             + "\nhttp://h/u/p/" + std::to_string(i) + ".ts\n";
    for (int i = 0; i < films; ++i)
        s += "#EXTINF:-1 group-title=\"Films " + std::to_string(i % 30) + "\",Film numero " + std::to_string(i)
             + (i % 2 ? " (2001)" : "") + "\n#EXTVLCOPT:http-user-agent=X\nhttp://h/movie/u/p/" + std::to_string(i)
             + ".mkv\r\n";
    for (int i = 0; i < episodes; ++i)
        s += "#EXTINF:-1 group-title=\"Series " + std::to_string(i % 10) + "\",Serie numero "
             + std::to_string(i / 10) + " S01E" + std::to_string(i % 10 + 1) + "\nhttp://h/series/u/p/"
             + std::to_string(i) + ".mkv\n";
    return s;
}

} // namespace quelso::test
