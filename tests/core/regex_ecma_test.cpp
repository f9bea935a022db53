// labels: unit
// The ECMAScript adapter must give what an ECMAScript engine gives, where PCRE
// would answer otherwise.
#include "core/regex_ecma.h"
#include "support/impression_qt.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace quelso;

namespace {

// Runs small patterns and texts through RegexEcma and its helper functions and compares the
// answers with what ECMAScript gives for whitespace, ASCII word rules, line ends, case, replacing,
// splitting and lower-casing. A pattern is compiled by the constructor, which throws on bad
// syntax, and the compiled object is then used to search, replace or split. teste does both steps
// for the yes or no checks, while u16 builds subjects from single UTF-16 units, lone surrogates
// included. Positions are counted in those units.
QString u16(char16_t c)
{
    return QString(QChar(c));
}

// Finds a match anywhere in sujet, so a check on the whole text needs ^ and $ in motif. A bad
// motif throws from the constructor instead of giving false.
bool teste(QStringView motif, QStringView sujet, OptionsEcma o = {})
{
    return RegexEcma(motif, o).trouve(sujet);
}

} // namespace

TEST(RegexEcma, BlancEstLeJeuEcmaScript)
{
    const char16_t blancs[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0xA0, 0x1680, 0x2000,
                               0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000, 0xFEFF};
    // Near misses: 0x1F sits just below the space, 0x200B just after the last of the 0x2000
    // spaces, and 0x85 is whitespace to Unicode but not to ECMAScript.
    const char16_t autres[] = {0x85, 0x180E, 0x200B, 0x200D, 0x2060, 'a', 0x1F};
    // The same set is tried as \s, as its complement \S and inside a class, where x stands beside
    // it, so the forms cannot drift apart for a whitespace character.
    const RegexEcma s(u"^\\s$"), pasS(u"^\\S$"), dansClasse(u"^[\\sx]$");
    for (char16_t c : blancs) {
        EXPECT_TRUE(s.trouve(u16(c))) << std::hex << int(c);
        EXPECT_FALSE(pasS.trouve(u16(c))) << std::hex << int(c);
        EXPECT_TRUE(dansClasse.trouve(u16(c))) << std::hex << int(c);
        EXPECT_TRUE(estBlancEcma(c));
    }
    for (char16_t c : autres) {
        EXPECT_FALSE(s.trouve(u16(c))) << std::hex << int(c);
        EXPECT_TRUE(pasS.trouve(u16(c))) << std::hex << int(c);
        EXPECT_FALSE(estBlancEcma(c));
    }
    EXPECT_EQ(trimEcma(u"\uFEFF\u3000 a b\u00A0\u2003"), u"a b");
    EXPECT_EQ(trimEcma(u"\u0085a\u200B"), u"\u0085a\u200B");
    EXPECT_EQ(reduireBlancsEcma(u"a\u00A0\u2003 b\tc"), u"a b c");
}

TEST(RegexEcma, ChiffresMotsEtLimitesRestentAscii)
{
    EXPECT_FALSE(teste(u"\\d", u"\u0663"));     // Arabic-Indic three
    EXPECT_FALSE(teste(u"\\w", u"é"));
    EXPECT_TRUE(teste(u"\\bcaf\\b", u"café")); // é is no word character
    EXPECT_TRUE(teste(u"\\bcaf\\b", u"CAFÉ", {.casse = true}));
    EXPECT_FALSE(teste(u"\\bSKY\\b", u"sky", {}));
}

TEST(RegexEcma, PointEtAncres)
{
    // The dot refuses just the four ECMAScript line terminators, so 0x85 below is an ordinary
    // character to it.
    for (char16_t fin : {char16_t(0x0A), char16_t(0x0D), char16_t(0x2028), char16_t(0x2029)})
        EXPECT_FALSE(teste(u"^.$", u16(fin))) << std::hex << int(fin);
    EXPECT_TRUE(teste(u"^.$", u16(0x85)));
    EXPECT_TRUE(teste(u"^.$", u16(0x2028), {.pointTout = true}));
    EXPECT_FALSE(teste(u"a$", u"a\n"));          // no "before a final newline"
    EXPECT_FALSE(teste(u"^b", u"a\nb"));
    EXPECT_TRUE(teste(u"^b", u"a\u2028b", {.multiLigne = true}));
    EXPECT_TRUE(teste(u"a$", u"a\rb", {.multiLigne = true}));
    // The second argument is where the search starts, yet ^ stays tied to position 0: the a at 1
    // does not match.
    EXPECT_FALSE(RegexEcma(u"^a").chercher(u"aa", 1).trouvee());
}

TEST(RegexEcma, CasseSansModeUnicodeSuitLaFormeCanonique)
{
    // Two characters are equal here when their single-unit upper-case forms are equal; a form of
    // several letters, or an ASCII form of a non-ASCII character, is dropped and the character
    // stands for itself.
    struct Cas {
        const char16_t *motif;
        const char16_t *sujet;
        bool attendu;
    } cas[] = {
        {u"s", u"\u017F", false},      // long s: upper-cases to ASCII, so kept apart
        {u"k", u"\u212A", false},      // Kelvin sign
        {u"[a-z]", u"\u212A", false},
        {u"[a-z]", u"Q", true},
        {u"é", u"É", true},
        {u"[à-ÿ]", u"Ÿ", true},        // ÿ upper-cases to U+0178
        {u"ß", u"\u1E9E", false},      // ß upper-cases to two letters
        {u"\u00B5", u"\u039C", true},  // micro sign and capital mu share a form
        {u"[^a]", u"A", false},
        {u"\\u0046r", u"fR", true},
    };
    for (const auto &c : cas)
        EXPECT_EQ(teste(c.motif, c.sujet, {.casse = true}), c.attendu)
            << QString::fromUtf16(c.motif).toStdString();
    EXPECT_FALSE(teste(u"é", u"É"));
    EXPECT_EQ(canoniqueEcma(u'a'), u'A');
    EXPECT_EQ(canoniqueEcma(0x17F), 0x17F);
}

TEST(RegexEcma, ProprietesUnicodeSeulementEnModeUnicode)
{
    EXPECT_TRUE(teste(u"^[\\p{L}\\p{N}]+$", u"Первый1", {.unicode = true}));
    EXPECT_TRUE(teste(u"^[^\\p{L}\\p{M}\\p{N}]+$", u" -·", {.unicode = true}));
    EXPECT_THROW(RegexEcma(u"\\p{L}"), std::invalid_argument);
}

TEST(RegexEcma, RemplacementsEtDecoupageCommeEcmaScript)
{
    // x* matches the empty text at 0, 1, 2 and 3, so four dashes appear, the last one after c.
    EXPECT_EQ(RegexEcma(u"x*").remplacerTout(u"abc", u"-"), u"-a-b-c-");
    EXPECT_EQ(RegexEcma(u"\\s+").remplacerTout(u"a \u00A0b", u" "), u"a b");
    EXPECT_EQ(RegexEcma(u"o").remplacerPremier(u"foo", u"0"), u"f0o");
    EXPECT_EQ(RegexEcma(u"(\\d)").remplacerTout(u"a1b2",
                                                [](const CorrespondanceEcma &m) -> QString { return m.texte(1) + m.texte(1); }),
              u"a11b22");

    EXPECT_EQ(RegexEcma(u"\\d+").decouper(u"a1b22c"), (QStringList{"a", "b", "c"}));
    // Empty matches cut between characters but not at either end, so no empty piece appears.
    EXPECT_EQ(RegexEcma(u"x*").decouper(u"abc"), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(RegexEcma(u"[^a-z0-9]+").decouper(u"łodz noca"), (QStringList{"", "odz", "noca"}));
    EXPECT_EQ(RegexEcma(u"(,)").decouper(u"a,b"), (QStringList{"a", ",", "b"}));
    // On an empty text the result depends on the pattern: no match gives one empty piece, an empty
    // match gives an empty list.
    EXPECT_EQ(RegexEcma(u"x").decouper(u""), QStringList{""});
    EXPECT_TRUE(RegexEcma(u"x*").decouper(u"").isEmpty());

    const auto ms = RegexEcma(u"(a)|(b)").toutes(u"ab");
    ASSERT_EQ(ms.size(), 2);
    EXPECT_TRUE(ms[0].capture(1));
    EXPECT_FALSE(ms[0].capture(2));
    EXPECT_FALSE(ms[1].capture(1));
    EXPECT_EQ(ms[1].texte(2), u"b");
}

TEST(RegexEcma, SujetsEtMotifsLimites)
{
    // A lone surrogate (a broken provider text) must not hide the rest.
    const QString casse = u16(0xD800) + u"a";
    const auto m = RegexEcma(u"a").chercher(casse);
    ASSERT_TRUE(m.trouvee());
    EXPECT_EQ(m.debut(), 1);
    // The pair is stepped over as one character: empty matches at 0 and 2, none at 1 between its
    // halves.
    EXPECT_EQ(RegexEcma(u"x*").remplacerTout(u"😀", u"-"), u"-😀-");
    EXPECT_TRUE(RegexEcma(RegexEcma::echapper(casse)).trouve(QString(u"b" + casse)));

    // Annex B forms accepted by ECMAScript engines outside unicode mode.
    EXPECT_TRUE(teste(u"a{", u"a{"));
    EXPECT_TRUE(teste(u"]", u"]"));
    EXPECT_TRUE(teste(u"(a)\\1", u"aa"));
    // With no group 1 in the pattern, \1 is read as an octal escape, the character of code 1.
    EXPECT_TRUE(teste(u"\\1", u16(1)));
    EXPECT_TRUE(teste(u"[\\b]", u16(8)));
    EXPECT_FALSE(teste(u"[]", u"a"));
    EXPECT_TRUE(teste(u"^[^]$", u"\n"));

    // The braces matter: RegexEcma(faux); as a statement would declare a variable called faux
    // instead of compiling the pattern.
    for (const char16_t *faux : {u"a**", u"(", u")", u"[b-a]", u"*a", u"[a", u"a\\"})
        EXPECT_THROW(RegexEcma{faux}, std::invalid_argument) << QString::fromUtf16(faux).toStdString();

    const QString special = QStringLiteral("a.b*(c)|[d]\\");
    EXPECT_TRUE(RegexEcma(QString(u'^' + RegexEcma::echapper(special) + u'$')).trouve(special));
}

TEST(RegexEcma, PassesSurUnSujetAuxDemiCaracteres)
{
    // A global pass checks the subject once; every match keeps the positions
    // of the subject as given, lone surrogates included.
    QString sujet;
    // Each turn adds four units, so match i of b and its space starts at 4 * i + 2; 2000
    // separators leave 2001 pieces, the last one empty.
    for (int i = 0; i < 2000; ++i)
        sujet += u"a" + u16(0xDC00) + u"b ";
    const QList<CorrespondanceEcma> ms = RegexEcma(u"b\\s").toutes(sujet);
    ASSERT_EQ(ms.size(), 2000);
    EXPECT_EQ(ms[0].debut(), 2);
    EXPECT_EQ(ms[1999].debut(), 1999 * 4 + 2);
    EXPECT_EQ(ms[1999].vue(), u"b ");
    const QString remplace = RegexEcma(u"[ab]").remplacerTout(sujet, u"");
    EXPECT_EQ(remplace.size(), 2 * 2000);
    EXPECT_EQ(remplace.first(4), u16(0xDC00) + u" " + u16(0xDC00) + u" ");
    const QStringList morceaux = RegexEcma(u"\\s").decouper(sujet);
    ASSERT_EQ(morceaux.size(), 2001);
    EXPECT_EQ(morceaux[1999], u"a" + u16(0xDC00) + u"b");
    // The replacement character of a lone surrogate is not found as such.
    EXPECT_EQ(RegexEcma(u"\\uFFFD").toutes(sujet).size(), 2000);
}

TEST(RegexEcma, MinusculesCommeToLowerCase)
{
    struct Cas {
        const char16_t *texte;
        const char16_t *minuscules;
    } cas[] = {
        {u"ΟΔΟΣ 2", u"οδος 2"},
        {u"ΣΟΦΟΣ ΛΟΓΟΣ", u"σοφος λογος"},
        {u"Σ", u"σ"},                 // no letter before: not the end of a word
        {u"Σ ΑΣ", u"σ ας"},
        {u"ΑΣΑ", u"ασα"},             // inside a word
        {u"ΑΣ.", u"ας."},
        {u"ΑΣ'Α", u"ασ'α"},           // the apostrophe is ignored by the rule
        {u"ΑΣ'", u"ας'"},
        {u"ΑΣ\u0301", u"ας\u0301"},   // so is a combining mark
        {u"1Σ", u"1σ"},
        {u"İ", u"i\u0307"},           // two code points
        {u"İSTANBUL ΟΔΟΣ", u"i\u0307stanbul οδος"},
        {u"ÀÉ Straße ẞ", u"àé straße ß"},
        {u"Матрица", u"матрица"},
        {u"\U00010400", u"\U00010428"},
        {u"", u""},
    };
    for (const Cas &c : cas)
        EXPECT_EQ(minusculesEcma(QString::fromUtf16(c.texte)), QString::fromUtf16(c.minuscules))
            << QString::fromUtf16(c.texte).toStdString();
    // A lone surrogate passes through, whatever surrounds it.
    const QString casse = u"ΑΣ" + u16(0xD800);
    // The surrogate is no letter, so the sigma before it still ends its word.
    EXPECT_EQ(minusculesEcma(casse), u"ας" + u16(0xD800));
}
