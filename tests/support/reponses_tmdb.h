/*
 * Holds ready-made JSON texts that tests can serve or parse in place of live metadata. Two long
 * constants mix ordinary entries with awkward ones: a blank genre name, a director listed twice,
 * null image paths, a season without a number, ratings wrapped in spaces and two different French
 * ratings for the series. Searches have a function for one result and a constant for none. Nothing
 * here keeps state, but the order, the blanks and the duplicates are the content that matters:
 * tidying an entry can remove the case a test relies on.
 */
#pragma once
// Small answers shaped like TMDB v3's, for the metadata tests: a film's and a
// series' details with everything the client appends, and searches.
#include <string>

namespace quelso::test::tmdb {

// "/movie/603?append_to_response=credits,videos,release_dates,images": the
// third actor's name is blank, two teasers come before the trailer, the
// French certifications are "" then "12", one logo in English and one
// without text, a French poster with few votes and a better-voted English one.
inline const std::string kFilm = R"({
  "id": 603, "title": "Matrix", "original_title": "The Matrix", "original_language": "en",
  "overview": "Programmeur le jour, pirate la nuit...", "tagline": "",
  "poster_path": "/affiche-tmdb.jpg", "backdrop_path": "/fond-tmdb.jpg",
  "release_date": "1999-03-30", "runtime": 136, "vote_average": 8.2, "vote_count": 24000,
  "genres": [{"id": 28, "name": "Action"}, {"id": 878, "name": "Science-Fiction"}, {"id": 1, "name": ""}],
  "production_countries": [{"iso_3166_1": "US", "name": "United States of America"},
                           {"iso_3166_1": "XX", "name": "Pays Imaginaire"}],
  "origin_country": ["US"],
  "spoken_languages": [{"english_name": "English", "iso_639_1": "en", "name": "English"}],
  "credits": {
    "cast": [{"name": "Keanu Reeves", "character": "Neo", "profile_path": "/keanu.jpg"},
             {"name": "Laurence Fishburne", "character": "Morpheus", "profile_path": null},
             {"name": "   ", "character": "?", "profile_path": null},
             {"name": "Carrie-Anne Moss", "character": "Trinity", "profile_path": "/carrie.jpg"},
             {"character": "sans nom"}],
    "crew": [{"name": "Lana Wachowski", "job": "Director", "profile_path": "/lana.jpg"},
             {"name": "Lana Wachowski", "job": "Writer"},
             {"name": "Lilly Wachowski", "job": "Director", "profile_path": null},
             {"name": "Lana Wachowski", "job": "Director"},
             {"name": "Joel Silver", "job": "Producer"}]
  },
  "videos": {"results": [
    {"site": "YouTube", "type": "Teaser", "key": "teaser1", "name": "Teaser 1"},
    {"site": "Vimeo", "type": "Trailer", "key": "vimeo"},
    {"site": "YouTube", "type": "Teaser", "key": "teaser2"},
    {"site": "YouTube", "type": "Trailer", "key": "bande", "name": "Bande-annonce"},
    {"site": "YouTube", "type": "Clip", "key": "extrait"}]},
  "release_dates": {"results": [
    {"iso_3166_1": "US", "release_dates": [{"certification": "R", "type": 3}]},
    {"iso_3166_1": "FR", "release_dates": [{"certification": "", "type": 3}, {"certification": " 12 ", "type": 4}]}]},
  "images": {
    "posters": [
      {"file_path": "/affiche-fr.jpg", "iso_639_1": "fr", "width": 1000, "height": 1500, "aspect_ratio": 0.667,
       "vote_average": 5.3, "vote_count": 4},
      {"file_path": "/affiche-en.jpg", "iso_639_1": "en", "width": 1000, "height": 1500, "aspect_ratio": 0.667,
       "vote_average": 5.5, "vote_count": 10}],
    "backdrops": [
      {"file_path": "/fond-de.jpg", "iso_639_1": "de", "width": 1920, "height": 1080, "aspect_ratio": 1.778},
      {"file_path": "/fond-nu.jpg", "iso_639_1": null, "width": 1920, "height": 1080, "aspect_ratio": 1.778}],
    "logos": [
      {"file_path": "/logo-nu.png", "iso_639_1": null},
      {"file_path": "/logo-en.png", "iso_639_1": "en"}]}
})";

// "/tv/1396?append_to_response=credits,videos,images,content_ratings".
inline const std::string kSerie = R"({
  "id": 1396, "name": "Breaking Bad", "original_name": "Breaking Bad", "original_language": "en",
  "overview": "Un professeur de chimie...", "tagline": "Tout change.",
  "poster_path": "/bb.jpg", "backdrop_path": null, "first_air_date": "2008-01-20",
  "vote_average": 8.9, "vote_count": 12000, "number_of_seasons": 5,
  "genres": [{"name": "Drame"}], "production_countries": [], "origin_country": ["US"],
  "created_by": [{"name": "Vince Gilligan", "profile_path": "/vince.jpg"}, {"name": ""},
                 {"name": "Autre Createur"}, {"name": "Troisieme"}],
  "seasons": [{"season_number": 0, "name": "Épisodes spéciaux"}, {"season_number": 1, "name": "Saison 1"},
              {"season_number": 2, "name": "  Le Retour  "}, {"season_number": 3, "name": "SEASON 3"},
              {"season_number": 4, "name": "Specials"}, {"name": "sans numero"}],
  "next_episode_to_air": {"episode_number": 4, "season_number": 5, "name": "Fifty-One", "overview": "",
                          "still_path": "/still.jpg", "runtime": 47, "air_date": "2012-08-05"},
  "credits": {"cast": [{"name": "Bryan Cranston", "character": "Walter White", "profile_path": null}], "crew": []},
  "videos": {"results": []},
  "content_ratings": {"results": [{"iso_3166_1": "FR", "rating": " 16 "}, {"iso_3166_1": "FR", "rating": "18"},
                                  {"iso_3166_1": "DE", "rating": ""}, {"iso_3166_1": "US", "rating": "TV-MA"}]},
  "images": {"posters": [], "backdrops": [], "logos": []}
})";

// A search answer with one film.
inline std::string rechercheFilm(int id, const std::string &titre, const std::string &date)
{
    // The arguments are joined in without JSON escaping, so a title or date must not contain a
    // double quote, a backslash or a control character. Each raw piece before a text value ends
    // with the JSON quote that opens it, and the next piece begins with the one that closes it.
    // With 603, "Matrix" and "1999-03-30", the id is the bare number 603 and both titles are
    // "Matrix". An empty date still gives valid JSON, with "release_date" as an empty string. The
    // totals are fixed at 1 to agree with the single result.
    return R"({"page":1,"results":[{"adult":false,"id":)" + std::to_string(id) + R"(,"title":")" + titre
        + R"(","original_title":")" + titre + R"(","release_date":")" + date
        + R"(","genre_ids":[28]}],"total_pages":1,"total_results":1})";
}

// The "results" array is present but empty and both totals are 0, so this reads as a search that
// worked and found nothing, unlike an error body or an answer with the field missing. The page is
// still 1 while the page count is 0.
inline const std::string kRechercheVide = R"({"page":1,"results":[],"total_pages":0,"total_results":0})";

} // namespace quelso::test::tmdb
