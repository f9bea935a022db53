/*
 * Builds the category, live channel, film and series lists as JSON text, sized by counts the
 * caller sets first. Each list method loops from 1 to its count and derives the varying fields
 * from the index, with no clock or random source, so equal settings give equal text. The lists
 * meet through the category number: channels, films and series draw theirs from the range the
 * category list writes out. Nothing is cached, so a changed field shows in the next call.
 */
#pragma once
// Generated Xtream panel lists in the shapes real panels send: ids as numbers
// or as texts, ratings as texts, dates as texts, empty texts and nulls, a
// backdrop list or a bare text. Header-only: the benchmarks use it too.
#include <cstdio>
#include <string>

namespace quelso::test {

// A count of zero gives "[]". The genre argument and suffixe are pasted in unescaped, so neither
// may hold a bare quote or backslash.
struct PanelGenere {
    int chaines = 0;
    int films = 0;
    int series = 0;
    // Must be at least 1 once another list has entries, being the divisor in i % categories + 1.
    // With 24, index 23 gets category 24 and index 24 wraps to 1.
    int categories = 24;
    // Added to every film and series name (a changed panel).
    std::string suffixe;

    static std::string entier(int n) { return std::to_string(n); }

    std::string categoriesJson(const char *genre) const
    {
        std::string s = "[";
        for (int i = 1; i <= categories; ++i) {
            if (i > 1)
                s += ',';
            s += "{\"category_id\":\"" + entier(i) + "\",\"category_name\":\"" + genre + " " + entier(i)
                 + "\",\"parent_id\":0}";
        }
        return s + "]";
    }

    // Channel i: stream id i (a number one time in two), category i % categories + 1.
    std::string chainesJson() const
    {
        std::string s = "[";
        // The cast comes before the product so that it is computed in std::size_t, not int. The
        // 300 is only a size estimate; a longer text still grows.
        s.reserve(std::size_t(chaines) * 300);
        for (int i = 1; i <= chaines; ++i) {
            if (i > 1)
                s += ',';
            const std::string id = i % 2 ? entier(i) : "\"" + entier(i) + "\"";
            // Channel 14 has a quoted id, tv_archive 1 and duration "3"; channel 15 has a numeric
            // id, an empty icon, a null guide id and no archive.
            s += "{\"num\":" + entier(i) + ",\"name\":\"FR: Chaine " + entier(i)
                 + " HD\",\"stream_type\":\"live\",\"stream_id\":" + id + ",\"stream_icon\":"
                 + (i % 5 ? "\"http://logos.invalid/c" + entier(i) + ".png\"" : std::string("\"\""))
                 + ",\"epg_channel_id\":" + (i % 3 ? "\"chaine" + entier(i) + ".fr\"" : std::string("null"))
                 + ",\"added\":\"1527267703\",\"category_id\":\"" + entier(i % categories + 1)
                 + "\",\"custom_sid\":\"\",\"tv_archive\":" + (i % 7 ? "0" : "1")
                 + ",\"direct_source\":\"\",\"tv_archive_duration\":" + (i % 7 ? "0" : "\"3\"") + "}";
        }
        return s + "]";
    }

    // Film i: titles of about 200 distinct works in several versions.
    std::string filmsJson() const
    {
        std::string s = "[";
        s.reserve(std::size_t(films) * 360);
        char note[16];
        for (int i = 1; i <= films; ++i) {
            if (i > 1)
                s += ',';
            // Ratings run from 2.0 to 9.9 and repeat every 80 films. Film 1 gets "2.1", and half
            // of that, cut to four characters, gives 1.05; every fourth film has null there
            // instead.
            std::snprintf(note, sizeof note, "%.1f", 2.0 + (i % 80) / 10.0);
            const std::string id = i % 2 ? entier(i) : "\"" + entier(i) + "\"";
            const char *version = i % 3 == 0 ? " FHD" : (i % 3 == 1 ? " (VOSTFR)" : "");
            // The + 1 keeps the divisor above zero when there are fewer than three films.
            s += "{\"num\":" + entier(i) + ",\"name\":\"Le Film " + entier(i % (films / 3 + 1)) + " ("
                 + entier(1960 + i % 60) + ")" + version + suffixe
                 + "\",\"stream_type\":\"movie\",\"stream_id\":" + id
                 + ",\"stream_icon\":\"http://images.invalid/affiches/" + entier(i)
                 + "_small.jpg\",\"rating\":\"" + note + "\",\"rating_5based\":"
                 + (i % 4 ? std::to_string((2.0 + (i % 80) / 10.0) / 2).substr(0, 4) : std::string("null"))
                 + ",\"added\":\"" + entier(1500000000 + i) + "\",\"category_id\":\"" + entier(i % categories + 1)
                 + "\",\"container_extension\":\"" + (i % 2 ? "mkv" : "mp4")
                 + "\",\"custom_sid\":\"\",\"direct_source\":\"\"}";
        }
        return s + "]";
    }

    std::string seriesJson() const
    {
        std::string s = "[";
        s.reserve(std::size_t(series) * 700);
        for (int i = 1; i <= series; ++i) {
            if (i > 1)
                s += ',';
            // Already JSON, so it is inserted below without quotes: a one-image array for odd
            // indexes, an empty one for even.
            const std::string fond = i % 2 ? "[\"http://images.invalid/fonds/" + entier(i) + "_0.jpg\"]"
                                           : std::string("[]");
            s += "{\"num\":" + entier(i) + ",\"name\":\"La Serie " + entier(i) + suffixe
                 + "\",\"series_id\":" + entier(i) + ",\"cover\":\"http://images.invalid/couvertures/" + entier(i)
                 + ".jpg\",\"plot\":\"Une histoire en plusieurs saisons, la numero " + entier(i)
                 + ", avec des personnages.\",\"cast\":\"Un, Deux, Trois\",\"director\":\"Quelqu'un\","
                   "\"genre\":\"Drame\",\"releaseDate\":\"2005-09-22\",\"last_modified\":\""
                 + entier(1530000000 + i) + "\",\"rating\":\"7\",\"rating_5based\":3.5,\"backdrop_path\":" + fond
                 + ",\"youtube_trailer\":\"\",\"episode_run_time\":\"42\",\"category_id\":\""
                 + entier(i % categories + 1) + "\"}";
        }
        return s + "]";
    }
};

} // namespace quelso::test
