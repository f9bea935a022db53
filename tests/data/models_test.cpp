// labels: unit
// Row readers are strict: a required column that is NULL or of another kind
// fails the read instead of taking a default.
#include "core/ligne.h"
#include "core/ouvreur_secrets.h"
#include "data/models.h"
#include "support/impression_qt.h"

#include <gtest/gtest.h>

using namespace quelso;

namespace {

// A default-constructed value plays the part of SQL NULL in the rows below.
const ValeurSql nul{};

// A film row that reads without error. Tests spoil one column of a fresh copy, so a refusal can
// come from that column alone. It has no backdrop column at all, which the reader must accept as
// an absent value.
LigneEnMemoire ligneDeFilm()
{
    return {{"id", qint64(7)},           {"source_id", qint64(1)},  {"stream_id", QString("901")},
            {"name", QString("|FR| LE PHARE")}, {"clean_name", QString("Le Phare")},
            {"group_key", QString("le phare")}, {"version_label", QString("FR")},
            {"year", nul},               {"rating", 4.2},           {"added_ts", qint64(1700000000)}};
}

// Stands for the sealing to come: values it sealed start with "scelle:".
class OuvreurDeTest final : public OuvreurDeSecrets {
public:
    // The prefix "scelle:" is seven characters long, so "scelle:1234" gives "1234". A value
    // without the prefix comes back unchanged, which keeps passwords stored in clear readable.
    QString ouvrir(const QString &stocke) const override
    {
        return stocke.startsWith(u"scelle:") ? stocke.sliced(7) : stocke;
    }
};

} // namespace

TEST(Modeles, NoteRameneeSurDix)
{
    // Ratings up to 5 count as marks out of five and are doubled, so 4.2 gives 8.4 and 5 gives 10,
    // while 5.5 is already out of ten. Zero, negative and NULL all mean no rating. Integers are
    // accepted as well as reals.
    struct Cas {
        ValeurSql brute;
        std::optional<double> attendue;
    } cas[] = {{4.2, 8.4}, {qint64(5), 10.0}, {5.5, 5.5}, {7.5, 7.5}, {qint64(4), 8.0},
               {qint64(0), std::nullopt}, {-1.0, std::nullopt}, {nul, std::nullopt}};
    for (const auto &c : cas) {
        LigneEnMemoire l = ligneDeFilm();
        l.poser("rating", c.brute);
        const auto note = VodItem::fromRow(l).rating;
        // Once both sides agree on presence, the expected value can be dereferenced whenever a
        // note was read.
        ASSERT_EQ(note.has_value(), c.attendue.has_value());
        if (note) {
            EXPECT_DOUBLE_EQ(*note, *c.attendue);
        }
    }
}

TEST(Modeles, ColonneRequiseNulleOuDUnAutreGenreFaitEchouer)
{
    const VodItem v = VodItem::fromRow(ligneDeFilm());
    EXPECT_EQ(v.cleanName, u"Le Phare");
    EXPECT_EQ(v.year, std::nullopt);
    EXPECT_EQ(v.backdrop, std::nullopt);
    EXPECT_EQ(vodKey(v), u"v:901");

    for (const char *colonne : {"clean_name", "group_key", "stream_id", "id"}) {
        LigneEnMemoire l = ligneDeFilm();
        l.poser(colonne, nul);
        try {
            VodItem::fromRow(l);
            // Reached only when the reader did not throw; without it, a reader that accepts NULL
            // would pass unnoticed.
            ADD_FAILURE() << colonne << " NULL a ete accepte";
        } catch (const ErreurLigne &e) {
            EXPECT_EQ(e.colonne(), QString::fromLatin1(colonne));
        }
    }
    LigneEnMemoire l = ligneDeFilm();
    // Text is not converted, even when it holds a number. The same goes for year and rating below:
    // these may be NULL, but a value of the wrong kind is still an error.
    l.poser("id", QString("7"));
    EXPECT_THROW(VodItem::fromRow(l), ErreurLigne);
    // Starts again from a good row, otherwise the bad id would raise the error and hide what year
    // does.
    l = ligneDeFilm();
    l.poser("year", QString("2019"));
    EXPECT_THROW(VodItem::fromRow(l), ErreurLigne);
    l = ligneDeFilm();
    l.poser("rating", QString("4.2"));
    EXPECT_THROW(VodItem::fromRow(l), ErreurLigne);

    // The series reader requires `name` although it keeps no field for it.
    LigneEnMemoire s{{"id", qint64(3)},        {"source_id", qint64(1)},       {"series_id", QString("55")},
                     {"name", nul},            {"clean_name", QString("Orage")}, {"group_key", QString("orage")}};
    EXPECT_THROW(SeriesItem::fromRow(s), ErreurLigne);
    // Filling in the name alone makes the same row readable, which shows that the NULL name caused
    // the refusal.
    s.poser("name", QString("ORAGE"));
    EXPECT_EQ(SeriesItem::fromRow(s).cleanName, u"Orage");
}

TEST(Modeles, SourcesEtSecretsOuverts)
{
    LigneEnMemoire l{{"id", qint64(1)},        {"name", QString("Maison")}, {"kind", QString("xtream")},
                     {"password", QString("scelle:hunter2")}, {"last_import_at", qint64(1700000000)}};
    EXPECT_EQ(Source::fromRow(l).kind, SourceKind::xtream);
    // The kind does not follow the strict rule: only the exact text "xtream" selects that kind,
    // and other spellings, NULL or a number fall back to m3u without an error.
    for (const ValeurSql &genre : {ValeurSql(QString("XTREAM")), ValeurSql(QString("m3u")), nul, ValeurSql(qint64(1))}) {
        l.poser("kind", genre);
        EXPECT_EQ(Source::fromRow(l).kind, SourceKind::m3u);
    }

    const Source s = Source::fromRow(l);
    EXPECT_EQ(s.password, u"scelle:hunter2"); // the identity until sealing is installed
    ASSERT_TRUE(s.lastImportAt);
    EXPECT_EQ(s.lastImportAt->toSecsSinceEpoch(), 1700000000);
    // The column holds seconds since the epoch, while the date handed out is expressed in local
    // time.
    EXPECT_EQ(s.lastImportAt->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(s.server, std::nullopt);

    // The opener is shared by the readers of the whole process, so it must be removed before the
    // test ends. The row still holds the sealed text: opening happens while reading, and does not
    // alter the row.
    installerOuvreurDeSecrets(std::make_shared<OuvreurDeTest>());
    EXPECT_EQ(Source::fromRow(l).password, u"hunter2");
    l.poser("password", QString("en clair"));
    EXPECT_EQ(Source::fromRow(l).password, u"en clair");
    LigneEnMemoire p{{"id", qint64(2)}, {"name", QString("Léa")}, {"avatar", QString("renard")},
                     {"pin", QString("scelle:1234")}};
    EXPECT_EQ(Profile::fromRow(p).pin, u"1234");
    // Null puts the identity back, so later tests read stored values unchanged; the next line
    // checks this on the pin.
    installerOuvreurDeSecrets(nullptr);
    EXPECT_EQ(Profile::fromRow(p).pin, u"scelle:1234");
}

TEST(Modeles, ProfilsDrapeauxEtCopie)
{
    // NULL flags take different defaults: the spoiler guard is on, the children's flag is off.
    LigneEnMemoire l{{"id", qint64(2)},          {"name", QString("Léa")}, {"avatar", QString("renard")},
                     {"pin", nul},               {"spoiler_guard", nul},   {"is_kids", nul}};
    Profile p = Profile::fromRow(l);
    EXPECT_TRUE(p.spoilerGuard);
    EXPECT_FALSE(p.isKids);
    EXPECT_EQ(p.pin, std::nullopt);
    // 2 rather than 1, to check that a flag does not have to be exactly one to be true.
    l.poser("is_kids", qint64(2));
    l.poser("spoiler_guard", qint64(0));
    l.poser("pin", QString("1234"));
    p = Profile::fromRow(l);
    EXPECT_TRUE(p.isKids);
    EXPECT_FALSE(p.spoilerGuard);

    const Profile renomme = p.copyWith({.name = QString("Lea"), .isKids = false});
    EXPECT_EQ(renomme.id, p.id);
    EXPECT_EQ(renomme.name, u"Lea");
    EXPECT_FALSE(renomme.isKids);
    EXPECT_EQ(renomme.pin, u"1234"); // an omitted code is kept
    EXPECT_EQ(renomme.avatar, p.avatar);
    // The code has three cases: left out keeps the present one, an empty optional removes it, and
    // a text replaces it. Removal therefore has to be written out, as here.
    EXPECT_EQ(p.copyWith({.pin = std::optional<QString>{}}).pin, std::nullopt);
    EXPECT_EQ(p.copyWith({.pin = QString("9999")}).pin, u"9999");
    EXPECT_EQ(p.copyWith({}), p);
}

TEST(Modeles, ChainesEtEpisodes)
{
    const Channel c = Channel::fromRow(LigneEnMemoire{{"id", qint64(4)},
                                                      {"source_id", qint64(1)},
                                                      {"stream_id", QString("77")},
                                                      {"name", QString("Première")},
                                                      {"archive", nul}});
    // NULL in archive becomes 0, whereas the missing num column stays absent.
    EXPECT_EQ(c.archive, 0);
    EXPECT_EQ(c.num, std::nullopt);
    EXPECT_EQ(channelKey(c), u"l:77");

    LigneEnMemoire l{{"id", qint64(9)},     {"source_id", qint64(1)}, {"series_pk", qint64(3)},
                     {"season", qint64(1)}, {"episode", qint64(5)},   {"stream_id", QString("e55")},
                     {"title", QString("")}};
    Episode e = Episode::fromRow(l);
    EXPECT_EQ(episodeKey(e), u"e:e55");
    EXPECT_EQ(sousTitreDEpisode(e, u"Les Marées Grises"), u"S01 · E05");
    // The title says S01 but the season field is set to 12: the label is built from the fields,
    // and the title gives only what remains after the series name and the marker are removed, "La
    // Fin".
    e.title = QStringLiteral("Les Marées Grises S01E05 - La Fin");
    e.season = 12;
    EXPECT_EQ(sousTitreDEpisode(e, u"Les Marées Grises"), u"S12 · E05 — La Fin");
    l.poser("season", nul);
    EXPECT_THROW(Episode::fromRow(l), ErreurLigne);
}

TEST(Modeles, ProgressionsBornees)
{
    // Progress is position over duration, held between 0 and 1: 30 of 120 gives 0.25, 500 of 120
    // gives 1. A zero or negative duration gives 0 instead of a division.
    struct Cas {
        qint64 position, duree;
        double attendue;
    } cas[] = {{100, 0, 0}, {100, -5, 0}, {30, 120, 0.25}, {500, 120, 1}, {-10, 120, 0}};
    for (const auto &c : cas)
        EXPECT_DOUBLE_EQ((WatchEntry{"v:1", c.position, c.duree, false, {}}.progress()), c.attendue);

    const QDateTime debut = QDateTime::fromSecsSinceEpoch(1700000000);
    const EpgEntry e{"tf1", debut, debut.addSecs(100), "Journal", {}};
    // The start belongs to the programme and the end does not, so at the instant two programmes
    // meet only the later one is on.
    EXPECT_TRUE(e.isNow(debut));
    EXPECT_FALSE(e.isNow(debut.addSecs(100)));
    EXPECT_FALSE(e.isNow(debut.addSecs(-1)));
    EXPECT_DOUBLE_EQ(e.progress(debut.addSecs(25)), 0.25);
    EXPECT_DOUBLE_EQ(e.progress(debut.addSecs(250)), 1);
    EXPECT_DOUBLE_EQ(e.progress(debut.addSecs(-5)), 0);
    // This programme lasts 0 when counted in whole seconds, so its progress must come out as 0 and
    // not as the result of 0 / 0.
    const EpgEntry court{"tf1", debut, debut.addMSecs(900), "Flash", {}};
    EXPECT_DOUBLE_EQ(court.progress(debut), 0);
}
