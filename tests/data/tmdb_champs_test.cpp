// labels: unit
// From a TMDB details answer to a record, and the choice of visuals: the
// pickers, the typed reading, and real captured answers.
#include "data/metadata/json_tmdb.h"
#include "data/metadata/tmdb_champs.h"
#include "data/metadata/tmdb_visuels.h"
#include "support/dossier_temporaire.h"
#include "support/reponses_tmdb.h"

#include <QFile>
#include <QJsonDocument>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::champsTmdb;
using ::testing::ElementsAre;

namespace {

// A parse error is reported but does not stop the test, which goes on with an empty object. Read
// the first failure before the ones that follow.
QJsonObject objet(const std::string &json)
{
    QJsonParseError erreur;
    const QJsonDocument d = QJsonDocument::fromJson(QByteArray::fromStdString(json), &erreur);
    EXPECT_EQ(erreur.error, QJsonParseError::NoError) << erreur.errorString().toStdString();
    return d.object();
}

// No parse check here: a malformed literal becomes an empty array.
QJsonArray tableau(const char *json) { return QJsonDocument::fromJson(json).array(); }

// If the file cannot be opened, the expectation fails and the caller gets an empty object, so the
// checks that follow fail too.
QJsonObject echantillon(const QString &nom)
{
    QFile f(test::donneeDeTest(QStringLiteral("tmdb/") + nom));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << nom.toStdString();
    return QJsonDocument::fromJson(f.readAll()).object();
}

// Goes through the record built from the film answer member by member, so a failure names the rule
// that changed.
TEST(TmdbChamps, UnFilmEntier)
{
    const TmdbInfo info = construireInfo(objet(test::tmdb::kFilm), 603, true);
    EXPECT_EQ(info.tmdbId, 603);
    EXPECT_EQ(info.title, "Matrix");
    // The original language's poster, then the textless backdrop.
    EXPECT_EQ(info.poster, "/affiche-en.jpg");
    EXPECT_EQ(info.backdrop, "/fond-nu.jpg");
    EXPECT_EQ(info.overview, "Programmeur le jour, pirate la nuit...");
    EXPECT_EQ(info.tagline, std::nullopt);
    EXPECT_EQ(info.rating, 8.2);
    EXPECT_THAT(info.genres, ElementsAre("Action", "Science-Fiction"));
    ASSERT_EQ(info.cast.size(), 4);
    EXPECT_EQ(info.cast[0], (TmdbCastMember{"Keanu Reeves", QString("Neo"), QString("/keanu.jpg")}));
    // The blank name is kept in the record, which leaves every other cast member at its original
    // position.
    EXPECT_EQ(info.cast[2].name, "   ");
    // Teaser, teaser, trailer: the trailer is the main one and comes first.
    EXPECT_EQ(info.trailerKey, "bande");
    EXPECT_THAT(info.trailers, ElementsAre(TmdbVideo{"bande", QString("Bande-annonce")},
                                           TmdbVideo{"teaser1", QString("Teaser 1")}, TmdbVideo{"teaser2", std::nullopt}));
    EXPECT_EQ(info.runtime, 136);
    EXPECT_EQ(info.voteCount, 24000);
    EXPECT_EQ(info.releaseDate, "1999-03-30");
    // The first of the two names listed in realisation further down; director holds only one.
    EXPECT_EQ(info.director, "Lana Wachowski");
    // French certifications "" then " 12 ".
    EXPECT_EQ(info.certification, "12");
    EXPECT_EQ(info.classifications, (QMap<QString, QString>{{"US", "R"}, {"FR", "12"}}));
    EXPECT_EQ(info.logo, "/logo-en.png");
    EXPECT_EQ(info.country, QString::fromUtf8("États-Unis"));
    EXPECT_THAT(info.pays, ElementsAre(QString::fromUtf8("États-Unis"), "Pays Imaginaire"));
    EXPECT_EQ(info.origLang, "Anglais");
    EXPECT_THAT(info.scenario, ElementsAre("Lana Wachowski"));
    EXPECT_THAT(info.realisation, ElementsAre(TmdbCastMember{"Lana Wachowski", std::nullopt, QString("/lana.jpg")},
                                              TmdbCastMember{"Lilly Wachowski", std::nullopt, std::nullopt}));
    EXPECT_TRUE(info.seasonNames.isEmpty());
    EXPECT_EQ(info.prochainEpisode, std::nullopt);
    // A film has no season count: the value is absent, not 0.
    EXPECT_EQ(info.nombreDeSaisons, std::nullopt);
    // A freshly built record already carries the current versions, so it does not look like an old
    // one.
    EXPECT_EQ(info.versionVisuels, 1);
    EXPECT_EQ(info.versionDetails, 1);
}

TEST(TmdbChamps, UneSerieEntiere)
{
    const TmdbInfo info = construireInfo(objet(test::tmdb::kSerie), 1396, false);
    EXPECT_EQ(info.title, "Breaking Bad");
    EXPECT_EQ(info.poster, "/bb.jpg"); // no image offered: TMDB's own choice
    EXPECT_EQ(info.backdrop, std::nullopt);
    EXPECT_EQ(info.releaseDate, "2008-01-20");
    // A series leaves certification empty and has its French rating only in the map, which is
    // where classificationPour finds the 16 below.
    EXPECT_EQ(info.certification, std::nullopt);
    EXPECT_EQ(info.classifications, (QMap<QString, QString>{{"FR", "16"}, {"US", "TV-MA"}}));
    EXPECT_EQ(info.classificationPour(QString("fr")), "16");
    // For a series realisation is filled while director stays empty, so code that needs a name
    // must not rely on director alone.
    EXPECT_THAT(info.realisation, ElementsAre(TmdbCastMember{"Vince Gilligan", std::nullopt, QString("/vince.jpg")},
                                              TmdbCastMember{"Autre Createur", std::nullopt, std::nullopt}));
    // Generic names in any case leave their season nameless.
    EXPECT_EQ(info.seasonNames, (QMap<qint64, QString>{{2, "Le Retour"}}));
    ASSERT_TRUE(info.prochainEpisode);
    EXPECT_EQ(*info.prochainEpisode,
              (TmdbEpisode{4, QString("Fifty-One"), QString(""), QString("/still.jpg"), 47, 5, QString("2012-08-05")}));
    EXPECT_EQ(info.nombreDeSaisons, 5);
    EXPECT_EQ(info.country, QString::fromUtf8("États-Unis"));
    EXPECT_EQ(info.director, std::nullopt);
}

// Captured answers are checked loosely, for presence and limits, since their exact content is not
// what is tested.
TEST(TmdbChamps, DesReponsesReellesSeLisent)
{
    const TmdbInfo film = construireInfo(echantillon("c-eg-themoviedbapi_movie_12313_append_to_response.json"), 12313, true);
    EXPECT_FALSE(film.title.value_or("").isEmpty());
    EXPECT_FALSE(film.cast.isEmpty());
    // The cast is cut at 14 members.
    EXPECT_LE(film.cast.size(), 14);
    const TmdbInfo serie = construireInfo(echantillon("c-eg-themoviedbapi_tv_1399.json"), 1399, false);
    EXPECT_EQ(serie.title, "Game of Thrones");
    EXPECT_TRUE(serie.nombreDeSaisons.has_value());
    EXPECT_TRUE(serie.prochainEpisode.has_value());
    EXPECT_FALSE(serie.realisation.isEmpty());
}

// Reading an answer is stricter than reading the cache: a runtime of "136" throws here, where the
// cache reader takes such a text as absent.
TEST(TmdbChamps, UnMembrePresentDUnAutreTypeEstIllisible)
{
    // Absent members fall back; present ones of an unexpected type end the fetch.
    EXPECT_NO_THROW(construireInfo(QJsonObject{}, 1, true));
    // Each entry has one member that is present with the wrong type, at the top level or deep
    // inside a list. The character 5 is reached because its cast member has a valid name.
    const char *illisibles[] = {
        R"({"title": 42})",
        R"({"overview": ["x"]})",
        R"({"runtime": "136"})",
        R"({"credits": []})",
        R"({"genres": [{"name": 3}]})",
        R"({"credits": {"cast": [{"name": "A", "character": 5}]}})",
        R"({"release_dates": {"results": [{"iso_3166_1": "FR", "release_dates": [{"certification": 12}]}]}})",
    };
    for (const char *json : illisibles)
        EXPECT_THROW(construireInfo(objet(json), 1, true), ErreurReponseTmdb) << json;
    // Where a rule tests the type, another type is only skipped.
    const char *sautes[] = {
        R"({"credits": {"cast": [{"name": 7}], "crew": [{"job": "Director", "name": null}]}})",
        R"({"videos": {"results": [{"site": "YouTube", "type": "Trailer", "key": 5}, "x"]}})",
        R"({"next_episode_to_air": "demain"})",
        R"({"genres": ["Action"]})",
    };
    // The cast name 7 is skipped although the genre name 3 above throws: it depends on whether the
    // rule looks at the type before reading.
    for (const char *json : sautes)
        EXPECT_NO_THROW(construireInfo(objet(json), 1, true)) << json;
    // Integers and reals apart.
    EXPECT_TRUE(jsonTmdb::estEntier(QJsonValue(12)));
    EXPECT_FALSE(jsonTmdb::estEntier(QJsonValue(12.5)));
    // The fraction is cut off, so 95.7 gives 95 and not 96.
    EXPECT_EQ(jsonTmdb::entier(objet(R"({"runtime": 95.7})"), u"runtime"), 95);
}

// One block per picker, each going down its order of preference until nothing is left to choose.
TEST(TmdbChamps, LesPetitsChoix)
{
    // French comes before English, and English before a logo without language, whatever the order
    // in the list. An entry without a path is not a candidate.
    const auto logos = [](const char *json) { return pickLogo(QJsonObject{{"images", QJsonObject{{"logos", tableau(json)}}}}); };
    EXPECT_EQ(logos(R"([{"file_path": "/nu", "iso_639_1": null}, {"file_path": "/en", "iso_639_1": "en"}])"), "/en");
    EXPECT_EQ(logos(R"([{"file_path": "/en", "iso_639_1": "en"}, {"file_path": "/fr", "iso_639_1": "fr"}])"), "/fr");
    EXPECT_EQ(logos(R"([{"file_path": "/nu", "iso_639_1": null}])"), "/nu");
    EXPECT_EQ(logos(R"([{"iso_639_1": "fr"}])"), std::nullopt);

    const auto certification = [](const char *json) {
        return pickCertificationFr(QJsonObject{{"release_dates", QJsonObject{{"results", tableau(json)}}}});
    };
    // The first French entry has only a blank and a missing value, so the search has to go on to
    // the second one to find 16.
    EXPECT_EQ(certification(R"([{"iso_3166_1": "FR", "release_dates": [{"certification": ""}, {}]},
                                {"iso_3166_1": "FR", "release_dates": [{"certification": "16"}]}])"), "16");
    EXPECT_EQ(certification(R"([{"iso_3166_1": "FR", "release_dates": [{"certification": " "}]}])"), std::nullopt);

    // A production country's own name serves when its code is unknown. With no usable production
    // country, the origin code is translated, JP to Japon, or returned as it is, like QQ.
    struct Pays {
        const char *json;
        std::optional<QString> pays;
    } cas[] = {
        {R"({"production_countries": [{"iso_3166_1": "XX", "name": "Ruritanie"}]})", QString("Ruritanie")},
        {R"({"production_countries": [], "origin_country": ["JP"]})", QString("Japon")},
        {R"({"production_countries": [{"iso_3166_1": "XX"}], "origin_country": ["QQ"]})", QString("QQ")},
        {R"({})", std::nullopt},
    };
    for (const Pays &c : cas)
        EXPECT_EQ(pickCountry(objet(c.json)), c.pays) << c.json;

    // Four steps in order: the known name of the code, the spoken language with the same code, the
    // first spoken language, then the bare code.
    struct Langue {
        const char *json;
        std::optional<QString> langue;
    } langues[] = {
        {R"({"original_language": "zh"})", QString("Chinois")},
        {R"({"original_language": "xx", "spoken_languages": [{"iso_639_1": "yy", "english_name": "Other"},
             {"iso_639_1": "xx", "english_name": "Xish"}]})", QString("Xish")},
        {R"({"original_language": "xx", "spoken_languages": [{"iso_639_1": "yy", "english_name": "Other"}]})",
         QString("Other")},
        {R"({"original_language": "xx"})", QString("xx")},
        {R"({})", std::nullopt},
    };
    for (const Langue &c : langues)
        EXPECT_EQ(pickLanguage(objet(c.json)), c.langue) << c.json;

    // A has two jobs but counts once, at its first place. The list stops at four names, so E is
    // left out.
    EXPECT_THAT(lireScenario(tableau(R"([{"job": "Writer", "name": "A"}, {"job": "Story", "name": "B"},
        {"job": "Screenplay", "name": "A"}, {"job": "Writer", "name": "C"}, {"job": "Writer", "name": "D"},
        {"job": "Writer", "name": "E"}])")), ElementsAre("A", "B", "C", "D"));

    // The four values fit (average x votes + 14) / (votes + 8). No votes: 14 / 8 = 1.75. Average
    // 10 over 8 votes: 94 / 16 = 5.875. Minus 3 votes count as none, and the text "9" counts as an
    // average of 0: 14 / 16 = 0.875.
    EXPECT_DOUBLE_EQ(noteCommunaute(QJsonValue(), QJsonValue()), 1.75);
    EXPECT_DOUBLE_EQ(noteCommunaute(10, 8), 5.875);
    EXPECT_DOUBLE_EQ(noteCommunaute(15, -3), 1.75);
    EXPECT_DOUBLE_EQ(noteCommunaute("9", 8), 0.875);

    // Goes back from the French name stored in a record to the code used by images. An unknown
    // name gives nothing, so no language is preferred.
    EXPECT_EQ(codeLangue(QString("Chinois")), "zh");
    EXPECT_EQ(codeLangue(QString::fromUtf8("Coréen")), "ko");
    EXPECT_EQ(codeLangue(QString("Klingon")), std::nullopt);
    EXPECT_EQ(codeLangue(QString()), std::nullopt);
}

// With no votes the two vote members are left out altogether, not set to 0, so such an image also
// tests the reading of absent votes. A null langue stands for an image without text.
QJsonObject image(const char *chemin, QJsonValue langue, int largeur, int hauteur, double moyenne = 0, int votes = 0)
{
    QJsonObject e{{"file_path", chemin}, {"iso_639_1", langue}, {"width", largeur}, {"height", hauteur}};
    if (votes > 0) {
        e.insert("vote_average", moyenne);
        e.insert("vote_count", votes);
    }
    return e;
}

TEST(TmdbVisuels, LeChoixDesAffichesEtDesFonds)
{
    using namespace visuelsTmdb;
    const QJsonValue nul(QJsonValue::Null);
    // French 5.3 over 4 votes against English 5.5 over 10: the English one,
    // even with French as the preferred language.
    const QJsonArray paire{image("/fr", "fr", 1000, 1500, 5.3, 4), image("/en", "en", 1000, 1500, 5.5, 10)};
    // Both images have the same size. By the formula above, the votes give about 2.93 to the
    // French one and 3.83 to the English one, a gap of 0.9. The scores are only 0.5 apart, so
    // preferring French makes up about 0.4, which is not enough.
    EXPECT_NEAR(scoreVisuel(paire[0].toObject(), QString("fr"), true), 4.13, 0.01);
    EXPECT_NEAR(scoreVisuel(paire[1].toObject(), QString("fr"), true), 4.63, 0.01);
    EXPECT_EQ(choisirAffiche(paire, QString("/secours"), QString("fr")), "/en");

    // "/secours" comes back only when no entry has a usable path. The template is a filter applied
    // before the scores: 499 wide loses to 500 despite an average of 10 over 100 votes. If it
    // removes everything, the small images compete again. On a tie the first in the list wins.
    struct Cas {
        QJsonArray entrees;
        std::optional<QString> attendu;
        const char *quoi;
    } affiches[] = {
        {QJsonArray{}, QString("/secours"), "empty list"},
        {tableau(R"([{"width": 1000}, {"file_path": ""}, 3])"), QString("/secours"), "nothing usable"},
        // Nothing passes the template: the best of all usable entries.
        {QJsonArray{image("/petite-en", "en", 300, 450), image("/petite-de", "de", 300, 450)}, QString("/petite-en"),
         "no template"},
        {QJsonArray{image("/a", "en", 1000, 1500), image("/b", "en", 1000, 1500)}, QString("/a"), "tie"},
        // 499 wide fails the template, 500 at 0.8 passes.
        {QJsonArray{image("/499", "en", 499, 749, 10, 100), image("/500", nul, 500, 625)}, QString("/500"), "template"},
    };
    for (const Cas &c : affiches)
        EXPECT_EQ(choisirAffiche(c.entrees, QString("/secours"), std::nullopt), c.attendu) << c.quoi;

    // Without "aspect_ratio", 1000 x 1500 is 0.667.
    EXPECT_NEAR(proportions(image("/p", "en", 1000, 1500), 1000, 1500), 2.0 / 3.0, 1e-9);
    EXPECT_TRUE(gabaritOk(image("/p", "en", 500, 625), true));
    // 499 / 624 is just under 0.8, the ratio accepted above, so the width alone makes this one
    // fail.
    EXPECT_FALSE(gabaritOk(image("/p", "en", 499, 624), true));

    // Same size and no votes on all three, so the differences between their scores come from the
    // language alone.
    const QJsonObject nu = image("/nu", nul, 1920, 1080);
    const QJsonObject de = image("/de", "de", 1920, 1080);
    const QJsonObject en = image("/en", "en", 1920, 1080);
    // No text is worth 13 more than German and English 9 more, which puts a textless backdrop 4
    // ahead of an English one.
    EXPECT_NEAR(scoreVisuel(nu, std::nullopt, false) - scoreVisuel(de, std::nullopt, false), 13, 1e-9);
    EXPECT_NEAR(scoreVisuel(en, std::nullopt, false) - scoreVisuel(de, std::nullopt, false), 9, 1e-9);
    // The winner is last in the list, so it is chosen by score and not by position.
    EXPECT_EQ(choisirFond(QJsonArray{de, en, nu}, std::nullopt), "/nu");
    // Size weighs little: going from 1920 to 3840 wide adds 0.5, far less than the language gaps
    // above.
    EXPECT_NEAR(scoreVisuel(image("/4k", nul, 3840, 2160), std::nullopt, false) - scoreVisuel(nu, std::nullopt, false),
                0.5, 1e-9);

    EXPECT_EQ(versionVisuels(std::nullopt), 0);
    EXPECT_EQ(versionVisuels(QString("")), 0);
    EXPECT_EQ(versionVisuels(QString("pas du json")), 0);
    // The version must be a number: the text "1" reads as 0, the same as extras that are missing,
    // empty or unreadable.
    EXPECT_EQ(versionVisuels(QString(R"({"vis":"1"})")), 0);
    EXPECT_EQ(versionVisuels(QString(R"({"vis":1})")), 1);
}

} // namespace
