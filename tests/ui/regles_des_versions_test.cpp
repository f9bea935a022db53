// The version, language, age, runtime and date rules of the record pages, as
// tables of labels and the facts read from them.
#include "data/metadata/tmdb_info.h"
#include "data/models.h"
#include "widgets/regles_fiche.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace quelso;

namespace {

// A nullptr stands for a version without a label, which must stay distinct from an empty text.
QList<LibelleDeVersion> libelles(std::initializer_list<const char *> textes)
{
    QList<LibelleDeVersion> l;
    for (const char *t : textes)
        l << (t ? LibelleDeVersion(QString::fromUtf8(t)) : std::nullopt);
    return l;
}

QString texte(const QStringList &l) { return l.join(u'|'); }

} // namespace

// Facts from all the labels of a record are gathered into one set of flags, and mentions() then
// turns these into the badges to show.
TEST(ReglesDesVersions, QualitesEtMentions)
{
    struct Cas
    {
        std::initializer_list<const char *> libelles;
        QualiteDesVersions attendu;
        const char *mentions;
    };
    // 4K is matched inside a word, as in 2024KIDS, and HDR10+ likewise, but plain HDR must stand
    // alone, so HDR10PLUS gives nothing. Within one label HDR10+ hides HDR. Across two labels both
    // HDR and HDR10 are kept as flags, yet only the stronger one becomes a mention.
    const Cas table[] = {
        {{}, {}, ""},
        {{nullptr, nullptr}, {}, ""},
        {{"2024KIDS"}, {.quatreK = true}, "4K"},
        {{"HDR HDR10+"}, {.hdr10Plus = true}, "HDR10+"},
        {{"HDR10PLUS"}, {}, ""},
        {{"XHDR10+"}, {.hdr10Plus = true}, "HDR10+"},
        {{"HDR", "HDR10"}, {.hdr = true, .hdr10 = true}, "HDR10"},
        {{"UHD Dolby.Vision Atmos"}, {.quatreK = true, .dolbyVision = true, .atmos = true}, "4K|Dolby Vision|Dolby Atmos"},
        {{"2160p HDR"}, {.quatreK = true, .hdr = true}, "4K|HDR"},
        {{"MULTI 4K HDR10+ DV"}, {.quatreK = true, .hdr10Plus = true, .dolbyVision = true}, "4K|HDR10+|Dolby Vision"},
        {{"DOLBYVISION", "x DOVI"}, {.dolbyVision = true}, "Dolby Vision"},
        {{"dolby vision · 1080p"}, {.dolbyVision = true}, "Dolby Vision"},
    };
    for (const Cas &c : table) {
        const QualiteDesVersions q = qualiteDesVersions(libelles(c.libelles));
        // The first label names the case on failure, with separate texts for an empty list and a
        // null label, since neither can be dereferenced and decoded.
        const QString nom = c.libelles.size() ? QString::fromUtf8(*c.libelles.begin() ? *c.libelles.begin() : "(absent)")
                                              : u"(vide)"_qs;
        EXPECT_EQ(q, c.attendu) << nom.toStdString();
        EXPECT_EQ(texte(q.mentions()), QString::fromUtf8(c.mentions)) << nom.toStdString();
    }
}

// Each label is read on its own and the results are added up, so marks that exclude each other
// within one label can still appear together when they come from different ones.
TEST(ReglesDesVersions, LanguesMarquesEtAudio)
{
    using L = Langue;
    struct Cas
    {
        std::initializer_list<const char *> libelles;
        LanguesDesVersions attendu;
        const char *marques;
        QList<Langue> audio;
    };
    // A subtitle mark hides French in the same label: VOSTFR FRENCH is only VOST. VO FR counts as
    // French and not as original. Any VOST implies original audio, while MULTI adds no language of
    // its own to audio(). SUB sets VOST without naming a subtitle language. V.O is recognised, but
    // V.O. and V.F are not.
    const Cas table[] = {
        {{}, {}, "", {}},
        {{nullptr}, {}, "", {}},
        {{"MULTI VFF", "VOSTFR", "VO"},
         {.vf = true, .vost = true, .vo = true, .multi = true, .sousTitres = {L::francais}},
         "VF|VOST|VO|MULTI",
         {L::francais, L::original}},
        {{"VOSE"}, {.vost = true, .sousTitres = {L::espagnol}}, "VOST", {L::original}},
        {{"LEGENDADO"}, {.vost = true, .sousTitres = {L::portugais}}, "VOST", {L::original}},
        {{"OmU"}, {.vost = true, .sousTitres = {L::allemand}}, "VOST", {L::original}},
        {{"SUB"}, {.vost = true}, "VOST", {L::original}},
        {{"VO FR"}, {.vf = true}, "VF", {L::francais}},
        {{"VOSTFR FRENCH"}, {.vost = true, .sousTitres = {L::francais}}, "VOST", {L::original}},
        {{"MULTI VOSTFR"}, {.vost = true, .multi = true, .sousTitres = {L::francais}}, "VOST|MULTI", {L::original}},
        {{"V.O"}, {.vo = true}, "VO", {L::original}},
        {{"V.O."}, {}, "", {}},
        {{"V.F"}, {}, "", {}},
        {{"VFQ"}, {.vfq = true}, "VFQ", {L::quebecois}},
        {{"TRUEFRENCH"}, {.vf = true}, "VF", {L::francais}},
        {{"VOS", "VOSTFR", "VOSE"}, {.vost = true, .sousTitres = {L::espagnol, L::francais}}, "VOST", {L::original}},
    };
    for (const Cas &c : table) {
        const LanguesDesVersions l = languesDesVersions(libelles(c.libelles));
        const std::string nom = c.libelles.size() && *c.libelles.begin() ? *c.libelles.begin() : "(vide)";
        EXPECT_EQ(l, c.attendu) << nom;
        EXPECT_EQ(texte(l.marques()), QString::fromUtf8(c.marques)) << nom;
        EXPECT_EQ(l.audio(), c.audio) << nom;
    }
}

TEST(ReglesDesVersions, MotsEtMotsFrancais)
{
    // Words are split at spaces, brackets, middle dots, underscores, slashes and hyphens, but not
    // at a full stop or a plus. HDR10+ and DOLBY.VISION therefore survive as single words.
    // Capitals are applied to accented letters too.
    EXPECT_EQ(motsDeVersion(u"MULTI [4K]·HDR10+_dolby.vision/x265 (2024)"_qs),
              (QSet<QString>{u"MULTI"_qs, u"4K"_qs, u"HDR10+"_qs, u"DOLBY.VISION"_qs, u"X265"_qs, u"2024"_qs}));
    EXPECT_EQ(motsDeVersion(std::nullopt), QSet<QString>{});
    EXPECT_EQ(motsDeVersion(u"vostfr é-à"_qs), (QSet<QString>{u"VOSTFR"_qs, u"É"_qs, u"À"_qs}));
    // Words beginning with VF pass, even with a trailing digit or full stop, except VFQ, which has
    // its own flag for Québec French.
    for (const char *m : {"VF", "VFF", "VFI", "VF2", "FRENCH", "TRUEFRENCH", "VFF.", "VF.2"})
        EXPECT_TRUE(_estFrancaise(QString::fromLatin1(m))) << m;
    // FR is refused here although languesDesVersions reads VO FR as French, so that word is
    // handled outside this function. The dubbing words are refused because they do not say which
    // language was dubbed.
    for (const char *m : {"MULTI", "DUAL", "DUB", "DUBBED", "DUBLADO", "DOBLADA", "VFQ", "V.F", "FR", "VOSTFR"})
        EXPECT_FALSE(_estFrancaise(QString::fromLatin1(m))) << m;
}

TEST(ReglesDesVersions, LibellesClairs)
{
    struct Cas
    {
        const char *libelle;
        const char *francais;
        const char *anglais;
    };
    // Only recognised words are replaced, and their brackets go with them; x265 and Dual-Audio
    // pass unchanged. All HDR variants shorten to HDR. The vertical bar does not separate words,
    // so FR|VFF stays whole. Runs of spaces collapse to one, and a blank label gives an empty
    // text.
    const Cas table[] = {
        {"TRUEFRENCH 4K HDR10+ DV", "FR 4K HDR Dolby Vision", "FR 4K HDR Dolby Vision"},
        {"[MULTI]", "Multi", "Multi"},
        {"vfq", "FR (Québec)", "FR (Quebec)"},
        {"V.F.", "FR", "FR"},
        {"x265", "x265", "x265"},
        {"Dual-Audio", "Dual-Audio", "Dual-Audio"},
        {"VOSTFR · 1080p", "VOST · 1080p", "Subtitled · 1080p"},
        {"(sub) HDR10 dovi", "VOST HDR Dolby Vision", "Subtitled HDR Dolby Vision"},
        {"   ", "", ""},
        {"FR|VFF / 720p", "FR|VFF / 720p", "FR|VFF / 720p"},
        {"  MULTI   VFF ·  720p ", "Multi FR · 720p", "Multi FR · 720p"},
    };
    for (const Cas &c : table) {
        EXPECT_EQ(libelleDeVersionClair(QString::fromUtf8(c.libelle), true), QString::fromUtf8(c.francais)) << c.libelle;
        EXPECT_EQ(libelleDeVersionClair(QString::fromUtf8(c.libelle), false), QString::fromUtf8(c.anglais)) << c.libelle;
    }

    // Equal clear labels are told apart by a counter: the first stays bare and the next ones get
    // (2) and (3), in list order and not from their ids, so version 7 becomes (3). A missing label
    // gives an empty text but keeps its place and id.
    const QList<QPair<qint64, LibelleDeVersion>> versions{
        {1, u"FR · 1080p"_qs}, {2, u"VOSTFR · 1080p"_qs}, {3, u"FR · 1080p"_qs}, {7, u"FR · 1080p"_qs}, {4, std::nullopt}};
    const QList<QPair<qint64, QString>> attendu{{1, u"FR · 1080p"_qs},
                                                {2, u"VOST · 1080p"_qs},
                                                {3, u"FR · 1080p (2)"_qs},
                                                {7, u"FR · 1080p (3)"_qs},
                                                {4, u""_qs}};
    EXPECT_EQ(libellesDeVersionClairs(true, versions), attendu);
    EXPECT_TRUE(libellesDeVersionClairs(true, {}).isEmpty());
}

TEST(ReglesDesVersions, AgeDureePaysEtNote)
{
    // The plus sign is added only to one or two ASCII digits after trimming, so 100 stays as it
    // is, as do lettered ratings. A blank rating gives no badge at all.
    const std::pair<std::optional<QString>, std::optional<QString>> ages[] = {
        {u"12"_qs, u"12+"_qs}, {u" 7 "_qs, u"7+"_qs},      {u"0"_qs, u"0+"_qs}, {u"TV-MA"_qs, u"TV-MA"_qs},
        {u"U"_qs, u"U"_qs},    {u"100"_qs, u"100"_qs},     {u"  "_qs, std::nullopt}, {std::nullopt, std::nullopt},
        {u"١٢"_qs, u"١٢"_qs}, // digits of another script are not ages
    };
    for (const auto &[c, attendu] : ages)
        EXPECT_EQ(badgeDAge(c), attendu) << c.value_or(u"(absent)"_qs).toStdString();

    // Under an hour the minutes stand alone; from an hour on they take two digits and are dropped
    // when zero. So 61 gives 1 h 01 and 120 gives 2 h. Zero and negative runtimes count as
    // unknown.
    const std::pair<std::optional<qint64>, std::optional<QString>> durees[] = {
        {59, u"59 min"_qs}, {60, u"1 h"_qs},    {61, u"1 h 01"_qs},       {95, u"1 h 35"_qs},
        {120, u"2 h"_qs},   {45, u"45 min"_qs}, {0, std::nullopt},         {-3, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto &[m, attendu] : durees)
        EXPECT_EQ(dureeLisible(m), attendu) << m.value_or(-999);

    // The country is the last part of the name once the encoding and the @ modifier are removed,
    // so zh_Hant_TW gives TW. Withdrawn codes are then mapped to their successors, such as DD to
    // DE or ZR to CD. A name without a region has no country.
    const std::pair<const char *, std::optional<QString>> pays[] = {
        {"fr_FR.UTF-8", u"FR"_qs}, {"en-US", u"US"_qs},   {"de_DD", u"DE"_qs},       {"my_BU.UTF-8", u"MM"_qs},
        {"fr_FX", u"FR"_qs},       {"pt_TP", u"TL"_qs},   {"ar_YD", u"YE"_qs},       {"fr_ZR@euro", u"CD"_qs},
        {"fr_ca", u"CA"_qs},       {"es_419", u"419"_qs}, {"zh_Hant_TW", u"TW"_qs},  {"fr", std::nullopt},
        {"C", std::nullopt},       {"", std::nullopt},    {"fr_bu", u"BU"_qs}, // keys are upper-case only
    };
    for (const auto &[nom, attendu] : pays)
        EXPECT_EQ(paysDeLaLocale(QString::fromLatin1(nom)), attendu) << nom;

    EXPECT_EQ(noteDansLaLangue(7.8, u"fr"_qs), u"7,8"_qs);
    EXPECT_EQ(noteDansLaLangue(7.8, u"en"_qs), u"7.8"_qs);
}

TEST(ReglesDesVersions, PaysDeLaLocaleDeLaPlateforme)
{
    // The platform locale is read from the process environment, as the system sets it.
    const QByteArray avant = qgetenv("LC_ALL");
    // LC_ALL takes precedence over the other locale variables, so setting it alone decides the
    // result whatever the machine's configuration. BU also shows that the mapping of withdrawn
    // codes applies on this path.
    qputenv("LC_ALL", "fr_BU.UTF-8");
    EXPECT_EQ(paysDeLUtilisateur(), u"MM"_qs);
    qputenv("LC_ALL", "en_GB.UTF-8");
    EXPECT_EQ(paysDeLUtilisateur(), u"GB"_qs);
    // The age badge of a record follows the user's country.
    TmdbInfo info;
    // GB must still be the active locale here, because the first call below passes no country and
    // takes the user's. The rating then goes through the same trimming and plus sign as any other.
    info.classifications = {{u"GB"_qs, u" 15 "_qs}, {u"US"_qs, u"PG-13"_qs}};
    EXPECT_EQ(badgeDAgeDeLOeuvre(info), u"15+"_qs);
    EXPECT_EQ(badgeDAgeDeLOeuvre(info, u"US"_qs), u"PG-13"_qs);
    // A country without a rating gives no badge; there is no fallback to another country's.
    EXPECT_EQ(badgeDAgeDeLOeuvre(info, u"DE"_qs), std::nullopt);
    // The environment is shared by the whole process, so later tests would otherwise see GB. A
    // null value means the variable was unset, which differs from being set but empty. The checks
    // above are EXPECTs, so a failed one still lets this run.
    if (avant.isNull())
        qunsetenv("LC_ALL");
    else
        qputenv("LC_ALL", avant);
}

TEST(ReglesDesVersions, DatesDeMetadonnees)
{
    // A day past the end of the month rolls over: 30 February 2024 is 1 March, and 40 December is
    // 9 January of the next year. Day 0 and months outside 1 to 12 are refused instead. The text
    // must have exactly three numeric parts joined by hyphens, but zero padding is optional.
    const std::pair<std::optional<QString>, std::optional<QDate>> table[] = {
        {u"2024-02-30"_qs, QDate(2024, 3, 1)},  {u"2023-02-29"_qs, QDate(2023, 3, 1)},
        {u"2024-3-5"_qs, QDate(2024, 3, 5)},    {u"2024-12-31"_qs, QDate(2024, 12, 31)},
        {u"2024-12-40"_qs, QDate(2025, 1, 9)},  {u"2024-03-00"_qs, std::nullopt},
        {u"2024-00-10"_qs, std::nullopt},       {u"2024-13-01"_qs, std::nullopt},
        {u"2024-03"_qs, std::nullopt},          {u"2024/03/05"_qs, std::nullopt},
        {u"2024-03-05-1"_qs, std::nullopt},     {u"2024-xx-05"_qs, std::nullopt},
        {u""_qs, std::nullopt},                 {std::nullopt, std::nullopt},
    };
    for (const auto &[t, attendu] : table)
        EXPECT_EQ(dateTmdb(t), attendu) << t.value_or(u"(absent)"_qs).toStdString();

    const QDate aujourdhui(2024, 4, 18);
    // The release day itself still counts as upcoming; only the day after does it stop. An unknown
    // date never does.
    EXPECT_TRUE(estAVenir(QDate(2024, 4, 18), aujourdhui));
    EXPECT_TRUE(estAVenir(QDate(2025, 1, 1), aujourdhui));
    EXPECT_FALSE(estAVenir(QDate(2024, 4, 17), aujourdhui));
    EXPECT_FALSE(estAVenir(std::nullopt, aujourdhui));
    EXPECT_TRUE(estAVenir(QDate::currentDate()));
}

// A weekly release day is deduced from the last three dated additions. They must fall on the same
// weekday, about a week apart, and the latest must be recent.
TEST(ReglesDesVersions, JourDeSortieHebdomadaire)
{
    // Times are built in the machine's own time zone, so that an hour close to midnight still
    // belongs to the intended weekday wherever the test runs.
    const auto local = [](int jour, int h, int m = 0) {
        return QDateTime(QDate(2024, 4, jour), QTime(h, m)).toSecsSinceEpoch();
    };
    const auto episodes = [](std::initializer_list<std::optional<qint64>> ajouts) {
        QList<Episode> l;
        for (const auto &t : ajouts) {
            Episode e;
            e.addedTs = t;
            l << e;
        }
        return l;
    };
    // 2, 9 and 16 April 2024 are Tuesdays, which is the 2 expected below, as Qt counts weekdays
    // from Monday as 1.
    const qint64 jeudi18 = local(18, 12);
    const qint64 mardi2 = local(2, 20), mardi9 = local(9, 21), mardi16 = local(16, 19, 30);

    struct Cas
    {
        const char *nom;
        QList<Episode> ajouts;
        qint64 maintenant;
        std::optional<int> attendu;
    };
    // The dates need not be sorted, and missing, zero or negative ones are skipped before the last
    // three are picked; that is why Monday 1 April does no harm in the third row. The latest
    // addition may be exactly 10 days old, 864000 seconds, but not one second more, and one dated
    // over a day ahead is refused. In the last row the first gap, from 23:59:59 to midnight, is 6
    // days and 1 second.
    const Cas table[] = {
        {"trois mardis", episodes({mardi16, mardi2, mardi9}), jeudi18, 2},
        {"absents et nuls ignorés", episodes({mardi2, std::nullopt, 0, mardi9, -5, mardi16}), jeudi18, 2},
        {"seuls les trois derniers", episodes({local(1, 10), mardi2, mardi9, mardi16}), jeudi18, 2},
        {"deux ajouts", episodes({mardi9, mardi16}), jeudi18, std::nullopt},
        {"dernier il y a 10 jours et 1 s", episodes({mardi2, mardi9, mardi16}), mardi16 + 864001, std::nullopt},
        {"dernier il y a 10 jours pile", episodes({mardi2, mardi9, mardi16}), mardi16 + 864000, 2},
        {"dernier dans plus d'un jour", episodes({mardi2, mardi9, mardi16}), mardi16 - 86401, std::nullopt},
        {"jours différents", episodes({local(2, 20), local(9, 21), local(17, 1)}), jeudi18, std::nullopt},
        {"écart de 5 j 23 h", episodes({mardi2, mardi2 + 5 * 86400 + 23 * 3600, mardi16}), jeudi18, std::nullopt},
        {"écart de 6 j et 1 s", episodes({local(2, 23, 59) + 59, local(9, 0), local(16, 0)}), jeudi18, 2},
    };
    for (const Cas &c : table)
        EXPECT_EQ(jourDeSortieHebdomadaire(c.ajouts, c.maintenant), c.attendu) << c.nom;

    // A week's gap may vary by one day either way, both ends included: 518400 seconds is 6 days
    // and 691200 is 8.
    EXPECT_TRUE(ecartDeSemaine(518400));
    EXPECT_TRUE(ecartDeSemaine(691200));
    EXPECT_FALSE(ecartDeSemaine(518400 - 3600));
    EXPECT_FALSE(ecartDeSemaine(691201));
}
