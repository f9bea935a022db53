// labels: unit
// Matching a catalogue title to a TMDB search result: scores, choice and the
// shorter third query.
#include "data/metadata/json_tmdb.h"
#include "data/metadata/tmdb_correspondance.h"
#include "data/naming.h"

#include <QJsonDocument>

#include <limits>

#include <gtest/gtest.h>

using namespace quelso;
using namespace quelso::correspondanceTmdb;

namespace {

QJsonObject film(qint64 id, const QString &titre, const QString &date, const QString &original = {})
{
    QJsonObject o{{"id", id}, {"title", titre}, {"release_date", date}};
    if (!original.isEmpty())
        o.insert("original_title", original);
    return o;
}

QJsonArray liste(const char *json) { return QJsonDocument::fromJson(json).array(); }

TEST(TmdbCorrespondance, DistanceEnUnitesUtf16)
{
    struct Cas {
        QString a, b;
        int attendu;
    } cas[] = {
        {"", "", 0},          {"abc", "", 3},          {"", "ab", 2},         {"chat", "chat", 0},
        {"chat", "chats", 1}, {"kitten", "sitting", 3}, {"flaw", "lawn", 2},
        // One astral character is two code units.
        {QString::fromUtf8("a\U0001F600"), "a", 2},
    };
    for (const Cas &c : cas) {
        EXPECT_EQ(distance(c.a, c.b), c.attendu) << c.a.toStdString() << " / " << c.b.toStdString();
        EXPECT_EQ(distance(c.b, c.a), c.attendu);
    }
}

TEST(TmdbCorrespondance, ScoresDeTitre)
{
    struct Cas {
        const char *requete;
        std::optional<QString> titre, original;
        int attendu;
    } cas[] = {
        {"matrix", QString("Matrix"), std::nullopt, 100},
        // The better of the two titles counts.
        {"matrix", QString("La Matrice"), QString("The Matrix"), 55 + 35 * 6 / 10},
        // A 13-unit title containing a 5-unit query: 55 + 35*5/13.
        {"alien", QString("alien le film"), std::nullopt, 68},
        // Resemblance only: 70 * (1 - 1/6) = 58.33 -> 58.
        {"matrix", QString("matrex"), std::nullopt, 58},
        // Both titles missing or folded to nothing: 0.
        {"matrix", std::nullopt, QString("!!!"), 0},
    };
    for (const Cas &c : cas)
        EXPECT_EQ(scoreTitre(foldForSearch(QString::fromUtf8(c.requete)), c.titre, c.original), c.attendu)
            << c.requete << " / " << c.titre.value_or("-").toStdString();
    // 59.5 rounds away from zero: distance 3 over 20 units.
    EXPECT_EQ(scoreTitre("abcdefghijklmnopqrst", QString("abcdefghijklmnopqxyz"), std::nullopt), 60);

    // Both folded texts are compared on their first 256 units: what follows
    // changes nothing, so that two long hostile titles cost what short ones do.
    const QString debut = QString(250, u'a') + u"bcdefg";
    ASSERT_EQ(debut.size(), kLongueurComparee);
    EXPECT_EQ(scoreTitre(debut + u"xyz", QString(debut + u"uvw"), std::nullopt), 100);
    EXPECT_EQ(scoreTitre(debut, QString(debut + QString(8000, u'z')), std::nullopt), 100);
    EXPECT_EQ(scoreTitre(QString(8000, u'q'), QString(8000, u'r'), std::nullopt), 0);
}

// Query and titles are folded by the one rule of every key: the final sigma
// and the dotted capital I read as the catalogue's keys read them.
TEST(TmdbCorrespondance, UneSeuleRegleDeCasse)
{
    struct Cas {
        const char16_t *catalogue;
        const char16_t *tmdb;
    } cas[] = {
        {u"ΟΔΥΣΣΕΑΣ", u"Οδυσσεας"}, {u"Ο ΔΡΟΜΟΣ", u"ο δρομος"}, {u"Bir İz", u"BIR IZ"}, {u"İSTANBUL", u"Istanbul"},
    };
    for (const Cas &c : cas) {
        const QString catalogue = QString::fromUtf16(c.catalogue);
        const QString tmdb = QString::fromUtf16(c.tmdb);
        EXPECT_EQ(scoreTitre(foldForSearch(catalogue), tmdb, std::nullopt), 100) << catalogue.toStdString();
        const NormalizedTitle a = normalizeTitle(catalogue);
        const NormalizedTitle b = normalizeTitle(tmdb);
        EXPECT_EQ(a.groupKey, b.groupKey) << catalogue.toStdString();
        EXPECT_EQ(foldForSearch(a.groupKey), foldForSearch(catalogue)) << catalogue.toStdString();
    }
}

TEST(TmdbCorrespondance, ScoresDAnnee)
{
    struct Cas {
        std::optional<qint64> annee;
        QString date;
        int attendu;
    } cas[] = {
        {std::nullopt, "1999-03-30", 0}, {1999, "1999-03-30", 25}, {1999, "2000-01-01", 12}, {1999, "1997", -10},
        {1999, "2003-05-05", -10},       {1999, "2004-01-01", -30}, {1999, "", 0},           {1999, "199", 0},
        {1999, "abcd-01-01", 0},
        // A year no date can write is an unknown year, whatever the date.
        {std::numeric_limits<qint64>::min(), "2024-01-01", 0}, {std::numeric_limits<qint64>::max(), "2024", 0},
        {-2024, "2024", 0}, {0, "0000", 0}, {10000, "9999", 0}, {9999, "9999", 25}, {1, "0001", 25},
    };
    for (const Cas &c : cas)
        EXPECT_EQ(scoreAnnee(c.annee, film(1, "x", c.date), true), c.attendu) << c.date.toStdString();
    // A series reads its first air date.
    EXPECT_EQ(scoreAnnee(2008, QJsonObject{{"first_air_date", "2008-01-20"}, {"release_date", "1990"}}, false), 25);
    // A date that is not a text is an answer we do not understand.
    EXPECT_THROW(scoreAnnee(2008, QJsonObject{{"release_date", 2008}}, true), ErreurReponseTmdb);
}

TEST(TmdbCorrespondance, LeChoixEtSonSeuil)
{
    const QJsonArray exact5AnsApres{film(1, "Solaris", "2002-01-01")};
    // Exact title, 5 years off: 100 - 30 = 70, accepted.
    ASSERT_TRUE(pickBest(exact5AnsApres, "Solaris", true, 1997));
    EXPECT_EQ(pickBest(exact5AnsApres, "Solaris", true, 1997)->value("id").toInteger(), 1);

    const QJsonArray contient{film(2, "Alien le film", "1979-05-25")};
    EXPECT_TRUE(pickBest(contient, "Alien", true, std::nullopt));  // 68
    EXPECT_TRUE(pickBest(contient, "Alien", true, 1979));          // 93
    for (const qint64 loin : {1977, 1981, 1983, 1975})             // 58
        EXPECT_FALSE(pickBest(contient, "Alien", true, loin)) << loin;

    // Ties keep the first; a later strictly better one wins.
    const QJsonArray egaux{film(10, "Nox", ""), film(11, "Nox", ""), film(12, "Nox", "2001")};
    EXPECT_EQ(pickBest(egaux, "Nox", true, std::nullopt)->value("id").toInteger(), 10);
    EXPECT_EQ(pickBest(egaux, "Nox", true, 2001)->value("id").toInteger(), 12);

    // Ids that are not integers, and things that are not objects, are skipped.
    EXPECT_FALSE(pickBest(liste(R"([{"id": 12.5, "title": "Nox"}, "Nox", {"title": "Nox"}])"), "Nox", true,
                          std::nullopt));
    EXPECT_TRUE(pickBest(liste(R"([{"id": 12.5, "title": "Nox"}, {"id": 7, "title": "Nox"}])"), "Nox", true,
                         std::nullopt));
    // Scores of 0 or less never win, even in a non-empty list.
    EXPECT_FALSE(pickBest(QJsonArray{film(3, "zzzzzzzz", "1950")}, "Nox", true, 2020));
    // A title that folds to nothing chooses nothing.
    EXPECT_FALSE(pickBest(egaux, "\u0301\u0301", true, std::nullopt));
    // Series read "name" and "original_name".
    EXPECT_TRUE(pickBest(liste(R"([{"id": 1396, "name": "Breaking Bad", "first_air_date": "2008-01-20"}])"),
                         "Breaking Bad", false, 2008));
    // A present title that is not a text ends the fetch.
    EXPECT_THROW(pickBest(liste(R"([{"id": 5, "title": 42}])"), "Nox", true, std::nullopt), ErreurReponseTmdb);
}

TEST(TmdbCorrespondance, LaTroisiemeRequeteCoupeLeTitre)
{
    struct Cas {
        QString titre;
        std::optional<QString> attendu;
    } cas[] = {
        {"Nox: la cite", QString("Nox")},
        {"Star Wars - Episode IV", QString("Star Wars")},
        {QString::fromUtf8("Alien \u2013 le huitième passager"), QString("Alien")},
        {"Nox : la cite", QString("Nox")},
        // A hyphen inside a word never cuts, nor a separator before position 3.
        {"Spider-Man", std::nullopt},
        {"X-Men: Origins", QString("X-Men")},
        {"Up: la suite", std::nullopt},
        {"Sans separateur", std::nullopt},
    };
    for (const Cas &c : cas)
        EXPECT_EQ(requeteCourte(c.titre), c.attendu) << c.titre.toStdString();
}

} // namespace
