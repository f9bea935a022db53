// labels: unit
// Language choice and ICU formatting of counts, plurals and dates.
#include "core/l10n.h"

#include <gtest/gtest.h>

using namespace quelso::l10n;

TEST(Langue, PreferenceVideSuitLaPlateformeEtRetombeSurLAnglais)
{
    struct Cas
    {
        QString preference;
        QStringList plateforme;
        QString attendue;
    };
    // A preference that is set decides alone: "de" gives English even on a French platform. The
    // platform list is looked at only when the preference is empty, in its order, so {"de-DE",
    // "fr-CA"} gives "fr".
    const QList<Cas> cas{
        {"", {"fr-FR"}, "fr"},
        {"", {"en-US"}, "en"},
        {"", {"de-DE"}, "en"},
        {"", {"de-DE", "fr-CA"}, "fr"}, // the first supported language of the list
        {"", {}, "en"},
        {"fr", {"en-US"}, "fr"},
        {"en", {"fr-FR"}, "en"},
        {"de", {"fr-FR"}, "en"}, // a stored code of another language
        {"FR", {"en-US"}, "fr"},
        {"", {"fr_FR.UTF-8"}, "fr"},
    };
    for (const Cas &c : cas)
        EXPECT_EQ(resoudreLangue(c.preference, c.plateforme), c.attendue)
            << c.preference.toStdString() << " / " << c.plateforme.join(',').toStdString();
}

TEST(Langue, CodesDeLangueNormalises)
{
    EXPECT_EQ(codeDeLangue("fr_FR.UTF-8"), "fr");
    EXPECT_EQ(codeDeLangue("en-GB"), "en");
    // "iw" is the old code for Hebrew, and the result is the current one.
    EXPECT_EQ(codeDeLangue("iw-IL"), "he");
    // An empty code stays empty here; the fall back to English belongs to resoudreLangue.
    EXPECT_EQ(codeDeLangue(""), "");
}

TEST(Formats, NombresAvecLeGroupementDeLaLangue)
{
    // French groups digits with U+202F, a narrow no-break space, so an expected text typed with an
    // ordinary space would not match.
    EXPECT_EQ(formaterNombre(1234, "fr"), QString::fromUtf16(u"1\u202F234"));
    EXPECT_EQ(formaterNombre(1234, "en"), "1,234");
    EXPECT_EQ(formaterNombre(1234567, "fr"), QString::fromUtf16(u"1\u202F234\u202F567"));
    EXPECT_EQ(formaterNombre(0, "fr"), "0");
}

TEST(Formats, CategoriesDuPluriel)
{
    // Zero is singular in French but plural in English, so a test such as n == 1 cannot replace
    // the language's rule.
    EXPECT_EQ(categorieDuPluriel(0, "fr"), "one");
    EXPECT_EQ(categorieDuPluriel(1, "fr"), "one");
    EXPECT_EQ(categorieDuPluriel(2, "fr"), "other");
    EXPECT_EQ(categorieDuPluriel(0, "en"), "other");
    EXPECT_EQ(categorieDuPluriel(1, "en"), "one");
}

TEST(Formats, MessagesIcuAvecPlurielsTextesEtDates)
{
    // The # stands for the count in the format of the language, which is why 1234 comes out
    // grouped.
    const QString motif = "{n, plural, one {# film} other {# films}} de {nom}";
    EXPECT_EQ(formaterMessage(motif, "fr", {{"n", qint64(1234)}, {"nom", QString("Ana")}}),
              QString::fromUtf16(u"1\u202F234 films de Ana"));
    EXPECT_EQ(formaterMessage(motif, "fr", {{"n", qint64(0)}, {"nom", QString("Ana")}}), "0 film de Ana");
    // A "many" count in French falls back to the plural text.
    EXPECT_EQ(formaterMessage(motif, "fr", {{"n", qint64(1000000)}, {"nom", QString("Ana")}}),
              QString::fromUtf16(u"1\u202F000\u202F000 films de Ana"));

    // Built without a time zone, so this is local time; the 20:05 below holds only if the
    // formatter uses the local zone too.
    const QDateTime jeudi(QDate(2021, 3, 11), QTime(20, 5));
    EXPECT_EQ(formaterMessage("{d, date, ::EEEEdMMMM}", "fr", {{"d", jeudi}}), "jeudi 11 mars");
    // The pattern names the wanted fields, not their order: the language places them, "jeudi 11
    // mars" in French and "Thursday, March 11" in English.
    EXPECT_EQ(formaterDate(jeudi, "EEEEdMMMM", "en"), "Thursday, March 11");
    EXPECT_EQ(formaterDate(jeudi, "Hm", "fr"), "20:05");
}

TEST(Formats, MotifRefuseRenduTelQuel)
{
    // The closing brace of the plural argument is absent, so ICU cannot parse it. The caller gets
    // the pattern itself back, not an empty or half-filled text.
    const QString casse = "{n, plural, one {# film} other {# films}";
    EXPECT_EQ(formaterMessage(casse, "fr", {{"n", qint64(2)}}), casse);
}
