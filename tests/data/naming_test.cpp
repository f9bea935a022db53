// labels: unit
// Title rules. Group keys, folded names and saga keys are stored: these tables
// are golden values, a change here splits works already in users' catalogues.
#include "core/regex_ecma.h"
#include "data/models.h"
#include "data/naming.h"
#include "support/dossier_temporaire.h"
#include "support/impression_qt.h"
#include "support/noms_m3u.h"

#include <QHash>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <thread>

using namespace quelso;
using namespace Qt::StringLiterals;

namespace {

// A null pointer becomes an absent value, which the tests keep distinct from an empty text.
std::optional<QString> o(const char16_t *s)
{
    return s ? std::optional<QString>(QString::fromUtf16(s)) : std::nullopt;
}

// Restores this thread's learned labels whatever a test installs.
class AvecEtiquettes {
public:
    explicit AvecEtiquettes(const QStringList &e) { installerEtiquettesApprises(e); }
    // Clears the list instead of restoring the one before, so guards must not be nested on one
    // thread: the inner one would also remove the labels of the outer.
    ~AvecEtiquettes() { installerEtiquettesApprises({}); }
};

// One raw title with the four results expected from it. The display name and the key are separate
// fields because a word may keep its capitals on screen while the key is lower case.
struct CasTitre {
    const char16_t *brut;
    const char16_t *affiche;
    const char16_t *cle;
    const char16_t *version; // null: absent
    std::optional<int> annee;
    // A label to install for this row only; null leaves the thread without learned labels.
    const char16_t *apprise = nullptr;
};

void verifier(const CasTitre &c)
{
    // Declared outside the condition so that the labels, when there are any, last until the
    // function returns. emplace builds the guard in place; assigning a temporary would run its
    // destructor at once and clear the labels before the title is read.
    std::optional<AvecEtiquettes> etiquettes;
    if (c.apprise)
        etiquettes.emplace(QStringList{QString::fromUtf16(c.apprise)});
    const NormalizedTitle r = normalizeTitle(QString::fromUtf16(c.brut));
    SCOPED_TRACE(QString::fromUtf16(c.brut).toStdString());
    EXPECT_EQ(r.cleanName, QString::fromUtf16(c.affiche));
    EXPECT_EQ(r.groupKey, QString::fromUtf16(c.cle));
    EXPECT_EQ(r.versionLabel, o(c.version));
    EXPECT_EQ(r.year, c.annee);
}

} // namespace

TEST(NormalizeTitle, ExemplesDeReference)
{
    // Prefix, brackets and trailing tags leave the title and form the version in reading order, as
    // in "FR · MULTI · 4K". A bracketed year leaves the display name but is appended to the key.
    // In "Les Marées Grises 1998" nothing sets the year apart, so it stays in the name and the key
    // holds it twice. "FR: 4K" would be left empty, so its text stays although the labels are
    // still reported. The last two rows show one title before and after "ZZ" is learned.
    const CasTitre cas[] = {
        {u"|FR| LE JARDIN DES BRUMES (2019) [MULTI] 4K", u"Le Jardin des Brumes", u"le jardin des brumes 2019",
         u"FR · MULTI · 4K", 2019},
        {u"VOSTFR - Orage sur Valmont - 2021", u"Orage sur Valmont", u"orage sur valmont 2021", u"VOSTFR", 2021},
        {u"Les Marées Grises 1998", u"Les Marées Grises 1998", u"les marées grises 1998 1998", nullptr, 1998},
        {u"AGENT NOX: LA CITE DU FEU", u"Agent NOX: la CITE du Feu", u"agent nox la cite du feu", nullptr, {}},
        {u"| FRl Les Quais", u"Les Quais", u"les quais", u"FR", {}},
        {u"NF: La Nuit Verte S02", u"La Nuit Verte", u"la nuit verte", u"NF · S02", {}},
        {u"FR: 4K", u"FR: 4K", u"fr 4k", u"FR · 4K", {}},
        {u"ZZ | Le Col Blanc", u"ZZ Le Col Blanc", u"zz le col blanc", nullptr, {}},
        {u"ZZ | Le Col Blanc", u"Le Col Blanc", u"le col blanc", u"ZZ", {}, u"ZZ"},
    };
    for (const CasTitre &c : cas)
        verifier(c);
}

TEST(NormalizeTitle, CasAuxBords)
{
    // The key is the cleaned title in lower case without punctuation, followed by the year if one
    // was found. This explains "2004 2004" for "- 2004 [VF]": the first is the title, the second
    // the year. Likewise "(VF) [HD] - 1999" would have no title left, so its raw text is kept
    // whole and still yields tags and year.
    const CasTitre cas[] = {
        {u"", u"", u"", nullptr, {}},
        // A year in brackets wins over a year after a separator.
        {u"Le Phare (2019) - 2021", u"Le Phare", u"le phare 2019", nullptr, 2019},
        // A bracket group holding a year gives no tag.
        {u"Le Phare [Director's Cut 2004]", u"Le Phare", u"le phare", nullptr, {}},
        // Tags de-duplicated after upper-casing.
        {u"Le Phare [Multi] MULTI", u"Le Phare", u"le phare", u"MULTI", {}},
        // No word boundary after "+": the tag is HDR10, the plus stays.
        {u"Le Phare HDR10+", u"Le Phare +", u"le phare", u"HDR10", {}},
        {u"Le Phare HDR10+ VF", u"Le Phare +", u"le phare", u"HDR10 · VF", {}},
        {u"LE ROI DES OURS", u"Le Roi des OURS", u"le roi des ours", nullptr, {}},
        {u"OURS", u"OURS", u"ours", nullptr, {}},
        {u"|FRL LES QUAIS", u"Les Quais", u"les quais", u"FR", {}},
        // A prefix that would leave less than two characters stays.
        {u"FR: A", u"FR: a", u"fr a", nullptr, {}},
        // Invisible characters go; an ASCII apostrophe joins, U+2019 separates.
        {u"L\u200B'\u00ADHOMME D\u2019ACIER", u"L'homme D\u2019acier", u"lhomme d acier", nullptr, {}},
        {u"(VF) [HD] - 1999", u"(VF) [HD] - 1999", u"vf hd 1999 1999", u"VF · HD", 1999},
        // A year after a separator and before the tags is the year at the end:
        // these versions meet "Le Phare (2004)" under one key.
        {u"FR - Le Phare - 2004 [VOSTFR]", u"Le Phare", u"le phare 2004", u"FR · VOSTFR", 2004},
        {u"Le Phare - 2004 HDR", u"Le Phare", u"le phare 2004", u"HDR", 2004},
        {u"Le Phare: 2004 (4K) MULTI", u"Le Phare", u"le phare 2004", u"4K · MULTI", 2004},
        // Without a separator the year stays in the title, tags or not.
        {u"Blade Runner 2049 [MULTI]", u"Blade Runner 2049", u"blade runner 2049 2049", u"MULTI", 2049},
        // Nothing before the separator: the year stays.
        {u"- 2004 [VF]", u"2004", u"2004 2004", u"VF", 2004},
    };
    for (const CasTitre &c : cas)
        verifier(c);
}

TEST(NormalizeTitle, BlancsUnicodeCommeUnBlancOrdinaire)
{
    const NormalizedTitle simple = normalizeTitle(u"|FR| LE JARDIN DES BRUMES (2019)");
    // The last entry is U+FEFF followed by an ordinary space: whether the mark is dropped or read
    // as white space, one separator remains between the words.
    for (const char16_t *blanc : {u"\u00A0", u"\u2003", u"\u3000", u"\uFEFF "}) {
        QString t = QStringLiteral("|FR| LE JARDIN DES BRUMES (2019)");
        t.replace(u' ', QString::fromUtf16(blanc));
        const NormalizedTitle r = normalizeTitle(t);
        EXPECT_EQ(r.cleanName, simple.cleanName) << t.toStdString();
        EXPECT_EQ(r.groupKey, simple.groupKey) << t.toStdString();
        EXPECT_EQ(r.versionLabel, simple.versionLabel) << t.toStdString();
    }
}

TEST(NormalizeTitle, TitresSansLettreLatine)
{
    // If letters outside the Latin script were dropped, both keys would shrink to "2" and two
    // unrelated films would be grouped as one work.
    const NormalizedTitle matrice = normalizeTitle(u"Матрица 2");
    const NormalizedTitle avatar = normalizeTitle(u"Аватар 2");
    EXPECT_EQ(matrice.groupKey, u"матрица 2");
    EXPECT_EQ(avatar.groupKey, u"аватар 2");

    const NormalizedTitle annee = normalizeTitle(u"Матрица (1999)");
    EXPECT_EQ(annee.year, 1999);
    EXPECT_EQ(annee.groupKey, u"матрица 1999");
    EXPECT_EQ(normalizeTitle(u"Матрица: Перезагрузка").groupKey, u"матрица перезагрузка");
    // Marks of any script stay inside the word.
    EXPECT_EQ(normalizeTitle(u"हिन्दी 3").groupKey, u"हिन्दी 3");
    // The prefix and the quality tag are still recognised and removed around a title in another
    // script.
    EXPECT_EQ(normalizeTitle(u"|FR| 中央电视台 4K").groupKey, u"中央电视台");

    // Keys that kept a letter are unchanged.
    EXPECT_EQ(normalizeTitle(u"Le Cœur").groupKey, u"le c ur");
    // The first letter is lost, but Latin letters remain, so the key keeps this form. Changing it
    // would part the title from the keys already stored.
    EXPECT_EQ(normalizeTitle(u"Čert").groupKey, u"ert");
    // A title made of digits has no letter to recover, and its digits alone are a valid key.
    EXPECT_EQ(normalizeTitle(u"300").groupKey, u"300");

    // Search fold and saga keys are not affected.
    EXPECT_EQ(foldForSearch(u"Матрица"), u"матрица");
    // Two long words would be enough in Latin script, as "jardin brumes" shows further down, but
    // Cyrillic ones give no saga key.
    EXPECT_EQ(cleDeSaga(u"Матрица Перезагрузка"), std::nullopt);
}

TEST(NormalizeTitle, EtiquettesApprisesFiltreesEtTriees)
{
    // Labels are trimmed, upper-cased and de-duplicated, so " zz " and "ZZ" make one entry. Those
    // that are too long, like the seven letters of "ABCDEFG", have no letter, like "12", or
    // contain a bar are dropped. The rest are ordered by falling length, then alphabetically.
    AvecEtiquettes e({" zz ", "ABCDEFG", "B4", "12", "ZZ", "A|B", "MOVIE", "AB"});
    EXPECT_EQ(etiquettesApprises(), (QStringList{"MOVIE", "AB", "B4", "ZZ"}));
    // The result is the length to cut off, blank included: five letters, the colon and the space
    // make 7.
    EXPECT_EQ(providerPrefix(u"MOVIE: x"), 7);
}

TEST(NormalizeTitle, EtiquettesApprisesPropresAChaqueFil)
{
    AvecEtiquettes ici({"ZZ"});
    std::optional<qsizetype> surLAutreFil, apresInstallation;
    // The new thread must begin without "ZZ", then see the label it installs itself. Its results
    // are read after join, so they need no lock. It needs no guard either, as its list ends with
    // the thread.
    std::thread autre([&] {
        surLAutreFil = providerPrefix(u"ZZ | Le Col");
        installerEtiquettesApprises({"QQ"});
        apresInstallation = providerPrefix(u"QQ | Le Col");
    });
    autre.join();
    EXPECT_EQ(surLAutreFil, std::nullopt);
    EXPECT_EQ(apresInstallation, 5);
    // The list of this thread is untouched by the other one: "ZZ | " still counts five characters
    // and "QQ" is still unknown.
    EXPECT_EQ(providerPrefix(u"ZZ | Le Col"), 5);
    EXPECT_EQ(providerPrefix(u"QQ | Le Col"), std::nullopt);
}

TEST(FoldForSearch, TablesDePliEtDeSaga)
{
    // The fold keeps all words, while the saga key drops small words and numbers: "Le Jardin des
    // Brumes 2" leaves "jardin brumes". A title left with a single word, such as "Un Ours" or
    // "Film 2012 2013", has no saga. The two also differ on "ł", which the fold keeps and the saga
    // key loses, giving "odz noca".
    struct Cas {
        const char16_t *titre;
        const char16_t *plie;
        const char16_t *saga;
    } cas[] = {
        {u"Le Jardin des Brumes 2", u"le jardin des brumes 2", u"jardin brumes"},
        {u"Les Ours du Lac", u"les ours du lac", u"ours lac"},
        {u"Un Ours", u"un ours", nullptr},
        {u"Film 2012 2013", u"film 2012 2013", nullptr},
        {u"The Big Sky", u"the big sky", nullptr},
        {u"Æther Œuvre", u"aether oeuvre", u"aether oeuvre"},
        {u"Łódź Nocą", u"łodz noca", u"odz noca"},
        {u"İSTANBUL Straße", u"istanbul strasse", u"istanbul strasse"},
        {u"e\u0301te\u0301 ÀÉÎÕÜ", u"ete aeiou", u"ete aeiou"},
    };
    for (const auto &c : cas) {
        EXPECT_EQ(foldForSearch(QString::fromUtf16(c.titre)), QString::fromUtf16(c.plie));
        EXPECT_EQ(cleDeSaga(QString::fromUtf16(c.titre)), o(c.saga)) << QString::fromUtf16(c.titre).toStdString();
    }
}

TEST(FoldForSearch, UnePasseEgaleMinusculesPuisTable)
{
    // The one-pass fold must equal full lower-casing followed by the table,
    // for every character.
    const QHash<QChar, QString> table = [] {
        // Written out again here rather than taken from tableDePli, so that a mistake in the real
        // table cannot also be in the expected values.
        QHash<QChar, QString> t;
        const std::pair<const char16_t *, const char16_t *> lignes[] = {
            {u"àáâãäåāăą", u"a"}, {u"çćč", u"c"}, {u"èéêëēėęě", u"e"}, {u"ìíîïīį", u"i"}, {u"ñńň", u"n"},
            {u"òóôõöøōő", u"o"}, {u"ùúûüūůű", u"u"}, {u"ýÿ", u"y"}, {u"šś", u"s"}, {u"žźż", u"z"},
            {u"œ", u"oe"}, {u"æ", u"ae"}, {u"ß", u"ss"}};
        for (const auto &[lettres, par] : lignes)
            for (QChar c : QString::fromUtf16(lettres))
                t.insert(c, QString::fromUtf16(par));
        return t;
    }();
    // Inserting a letter twice would overwrite the first entry, so the count also reveals
    // duplicates in the rows above.
    ASSERT_EQ(table.size(), 54);
    // The slow form of the fold: lower-case the whole text, drop combining marks from U+0300 to
    // U+036F, then replace letter by letter. Lower-casing must come first because the table holds
    // small letters only, and because "İ" only then yields the dot that is dropped as a mark.
    const auto reference = [&](const QString &s) {
        QString out;
        for (QChar c : s.toLower()) {
            if (c.unicode() >= 0x300 && c.unicode() <= 0x36F)
                continue;
            out += table.value(c, QString(c));
        }
        return out;
    };
    // The counter is wider than char16_t, which would wrap to zero after 0xFFFF and never end the
    // loop.
    for (char32_t c = 0; c < 0x10000; ++c) {
        // Half of a surrogate pair is no character by itself; a complete pair and a lone half are
        // checked after the loop.
        if (QChar::isSurrogate(c))
            continue;
        const QString s = QString(QChar(char16_t(c)));
        // Fatal, so that a broken rule reports the first code point, in hexadecimal, and not
        // thousands of them.
        ASSERT_EQ(foldForSearch(s), reference(s)) << std::hex << unsigned(c);
    }
    EXPECT_EQ(foldForSearch(u"\U00010400"), u"\U00010428"); // Deseret capital long I
    const QString seul(QChar(0xD800));
    // A lone surrogate passes through unchanged, neither dropped nor replaced.
    EXPECT_EQ(foldForSearch(seul), seul);
}

TEST(FoldForSearch, RecetteEstampillee)
{
    EXPECT_TRUE(RegexEcma(u"^v2\\.[0-9a-f]{8}$").trouve(kFoldRecette())) << kFoldRecette().toStdString();
    // Computed independently from the same table and mark range.
    EXPECT_EQ(kFoldRecette(), u"v2.dc218e4a");
    // The part after the dot is derived from the table, so editing a replacement changes the stamp
    // without anyone touching the version in front.
    EXPECT_EQ(kFoldRecette(), u"v2." + empreinteRecette());
    // The order of the table does not count; one replacement does.
    auto table = tableDePli();
    ASSERT_EQ(table.size(), 54);
    // Reversing and then swapping two rows gives an order that is neither the original nor its
    // mirror image, so the fingerprint has to be independent of order in general.
    std::reverse(table.begin(), table.end());
    std::swap(table[3], table[40]);
    EXPECT_EQ(empreinteRecette(table), u"dc218e4a");
    // Works on a fresh copy in which "ß" gives "s" instead of "ss"; that single letter must be
    // enough to alter the fingerprint.
    auto changee = tableDePli();
    for (auto &ligne : changee)
        if (ligne.first == u"ß")
            ligne.second = QStringLiteral("s");
    EXPECT_NE(empreinteRecette(changee), u"dc218e4a");
}

TEST(QualityLabel, DuLibelleDeVersionPuisDuConteneur)
{
    struct Cas {
        std::optional<QString> version;
        std::optional<QString> conteneur;
        std::optional<QString> attendu;
    };
    // A quality found in the version wins over the container: "vostfr fhd" with mkv gives FHD.
    // HEVC is no quality, so that row falls back to the container in capitals, MP4. UHD, 4k and
    // 2160 all become 4K. "1080x" and "HDLight" show that a match may be followed by further
    // letters. Empty texts count as absent.
    const Cas cas[] = {
        {u"vostfr fhd"_s, u"mkv"_s, u"FHD"_s},
        {u"UHD · HDR"_s, std::nullopt, u"4K"_s},
        {u"4k"_s, std::nullopt, u"4K"_s},
        {u"Remux 2160"_s, std::nullopt, u"4K"_s},
        {u"720 HD"_s, std::nullopt, u"HD"_s},
        {u"1080x"_s, std::nullopt, u"1080p"_s},
        {u"HDLight"_s, std::nullopt, u"HD"_s},
        {std::nullopt, u"mkv"_s, u"MKV"_s},
        {u"HEVC"_s, u"mp4"_s, u"MP4"_s},
        {u""_s, u""_s, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Cas &c : cas) {
        VodItem film;
        film.versionLabel = c.version;
        film.container = c.conteneur;
        EXPECT_EQ(qualityLabel(film), c.attendu) << c.version.value_or(u"-"_s).toStdString();
    }
}

TEST(GroupKeyWithoutYear, RetireSeulementLaDerniereAnnee)
{
    EXPECT_EQ(groupKeyWithoutYear(u"le jardin des brumes 2019"), u"le jardin des brumes");
    // One year is removed at most. The first 1998 belongs to the title and the second was appended
    // by normalizeTitle, so the title's own must survive.
    EXPECT_EQ(groupKeyWithoutYear(u"les marées grises 1998 1998"), u"les marées grises 1998");
    EXPECT_EQ(groupKeyWithoutYear(u"orage"), std::nullopt);
    EXPECT_EQ(groupKeyWithoutYear(u"1998"), std::nullopt);
    EXPECT_EQ(groupKeyWithoutYear(u"film 1899"), std::nullopt);
}

TEST(IsSeparatorChannelName, LignesDecorativesEtChaines)
{
    // A name is decorative when it is blank, holds a long run of signs, has no letter or digit at
    // all ("--", "·•·"), or contains a word such as VOD or ADULT. "★★★ SPORTS ★★★" shows that a
    // run of signs is enough even around a real word.
    for (const char16_t *separateur :
         {u"", u"   ", u"===== SPORT =====", u"★★★", u"VOD MOVIES", u"+18 ADULT", u"--", u"------",
          u"★★★ SPORTS ★★★", u"VOD", u"for  adults only", u"·•·", u"\u00A0"})
        EXPECT_TRUE(isSeparatorChannelName(QString::fromUtf16(separateur)))
            << QString::fromUtf16(separateur).toStdString();
    // Letters of any of these scripts make a channel name. "Canal+ 18" passes because a blank
    // separates the plus from the number, and "VODKA TV" because VOD must be a whole word.
    for (const char16_t *chaine : {u"TF1 - HD", u"Первый канал", u"الجزيرة", u"中央电视台", u"ÀÉ",
                                   u"Canal+ 18", u"VODKA TV"})
        EXPECT_FALSE(isSeparatorChannelName(QString::fromUtf16(chaine))) << QString::fromUtf16(chaine).toStdString();
}

TEST(CleanEpisodeTitle, TableDeReference)
{
    const QString serie = QStringLiteral("Les Marées Grises");
    // A null expectation means that nothing remains once prefix, series name, episode marker and
    // tags are gone, so the episode has no title of its own. The comparison with the series name
    // ignores case.
    struct Cas {
        const char16_t *titre;
        const char16_t *attendu;
    } cas[] = {
        {u"FR - Les Marées Grises S01E03 - Le Retour", u"Le Retour"},
        {u"Les Marées Grises S01E03", nullptr},
        {u"S02 E10 (VF) La Fin []", u"La Fin"},
        {u"LES MARÉES GRISES", nullptr},
        {u"s1 e2 · L'Aube", u"· L'Aube"},
        {u"S01·E02 Retour | 1080p", u"Retour"},
        // The series' year in brackets is no title of the episode's own.
        {u"Les Marées Grises (1998) - S01E03", nullptr},
        {u"Les Marées Grises (1998) S01E03 - Le Retour", u"Le Retour"},
        {u"", nullptr},
    };
    for (const auto &c : cas)
        EXPECT_EQ(cleanEpisodeTitle(QString::fromUtf16(c.titre), serie), o(c.attendu))
            << QString::fromUtf16(c.titre).toStdString();
    // The series name is matched literally, never as a pattern.
    EXPECT_EQ(cleanEpisodeTitle(u"a.b* (x) - Suite", u"a.b* (x)"), u"Suite");
    // Read as a pattern, the dot in "a.b" would match the X and the title would be cut down to
    // "Suite".
    EXPECT_EQ(cleanEpisodeTitle(u"aXb - Suite", u"a.b"), u"aXb - Suite");
    // An empty series name must remove nothing, although an empty text can be found at any
    // position.
    EXPECT_EQ(cleanEpisodeTitle(u"Le Retour", u""), u"Le Retour");
}

TEST(LibelleDeRayon, TableDeReference)
{
    // A language label goes when something else remains: "4K | FR | DOCUMENTAIRES" loses FR but
    // keeps 4K. When it is all there is, as in "FR" or "|FR| ---", it stays, so that a named shelf
    // does not end up with an empty label.
    struct Cas {
        const char16_t *nom;
        const char16_t *libelle;
    } cas[] = {
        {u"|FR| FILMS D'ACTION", u"Films d'Action"},
        {u"4K | FR | DOCUMENTAIRES", u"4K | Documentaires"},
        {u"VOD - NOUVEAUTES", u"Nouveautes"},
        {u"FR", u"FR"},
        {u"SÉRIES TV", u"Séries TV"},
        {u"[UHD] FR: LES CLASSIQUES", u"UHD FR: les Classiques"},
        {u"LES FILMS HEVC", u"Les Films HEVC"},
        {u"  ", u""},
        {u"|FR| ---", u"FR"},
        // Acronyms longer than four letters stay in capitals too.
        {u"VOSTFR", u"VOSTFR"},
        {u"FILMS VOSTFR", u"Films VOSTFR"},
        {u"SERIES VOSTA | WEBRIP", u"Series VOSTA | WEBRIP"},
        {u"FRENCH MOVIES", u"French Movies"},
    };
    for (const auto &c : cas)
        EXPECT_EQ(libelleDeRayon(QString::fromUtf16(c.nom)), QString::fromUtf16(c.libelle))
            << QString::fromUtf16(c.nom).toStdString();

    // Learned labels of four letters or more stay in capitals.
    EXPECT_EQ(libelleDeRayon(u"TORV CINEMA"), u"Torv Cinema");
    // Installed only now because the line above needs "TORV" to be unknown; the same name then
    // gives both results.
    AvecEtiquettes e({"TORV"});
    EXPECT_EQ(libelleDeRayon(u"TORV CINEMA"), u"TORV Cinema");
}

TEST(LibelleDeRayon, SiglesConnus)
{
    const QSet<QString> &s = siglesConnus();
    // The exact size makes adding or removing an entry a deliberate change, beyond the few samples
    // checked below.
    EXPECT_EQ(s.size(), 52);
    for (const char16_t *sigle : {u"VOST", u"DSNP", u"720P", u"HEVC", u"VF2", u"HDTV", u"HDR", u"SD"})
        EXPECT_TRUE(s.contains(QString::fromUtf16(sigle))) << QString::fromUtf16(sigle).toStdString();
    // Absence from this set does not mean lower case: "FILMS VOSTFR" keeps its capitals in the
    // table above, so that word is recognised by another rule.
    for (const char16_t *mot : {u"VOSTFR", u"ATV", u"LEG", u"HDR10", u"1080P", u"DOLBY"})
        EXPECT_FALSE(s.contains(QString::fromUtf16(mot))) << QString::fromUtf16(mot).toStdString();
}

TEST(IsSeparatorChannelName, PlaylistRusseGardeSesChaines)
{
    // Entry names by a minimal reading (the playlist reader comes with the import).
    const QStringList noms =
        quelso::test::nomsDesEntreesM3u(quelso::test::donneeDeTest(QStringLiteral("m3u/iptv-org_streams-ru_2023-01-31.m3u")));
    // Fatal, because a file that is missing or read in part would leave the loop with little or
    // nothing to check.
    ASSERT_EQ(noms.size(), 319);

    // Steps 1 to 3 only: blank, separator runs, VOD and adult words.
    const RegexEcma sepRun(u"[-–—=_★☆●○◆■▽▼▲△♦•~#>]{3,}");
    const RegexEcma vodToken(u"\\bVOD\\b|\\bFOR\\s+ADULTS\\b|\\+18\\b|\\bXXX\\b|\\bADULT\\b", {.casse = true});
    int attendues = 0, listees = 0, cyrilliques = 0;
    for (const QString &nom : std::as_const(noms)) {
        const QStringView n = trimEcma(nom);
        const bool decor = n.isEmpty() || sepRun.trouve(n) || vodToken.trouve(n);
        // The negated flag adds 1 for a name that the simple rules keep and 0 for a decorative
        // one.
        attendues += !decor;
        listees += !isSeparatorChannelName(nom);
        if (!decor && !isSeparatorChannelName(nom) && RegexEcma(u"[А-Яа-я]").trouve(nom))
            ++cyrilliques;
        // Compared name by name, since two opposite errors would cancel out in the totals checked
        // after the loop. It also shows that no other rule of the function hides a channel of this
        // playlist.
        EXPECT_EQ(isSeparatorChannelName(nom), decor) << nom.toStdString();
    }
    EXPECT_EQ(listees, attendues);
    // Most of the 319 names must be Cyrillic ones that are kept. A rule that counted only Latin
    // letters would hide them, and this number would collapse.
    EXPECT_GT(cyrilliques, 250);
}

TEST(ReglesDeTitre, AucuneNEchoueSurUnTexteQuelconque)
{
    // Provider texts can hold anything, broken UTF-16 included.
    const char16_t reserve[] = {u'a', u'Z', u'1', u' ', u'|', u'-', u'(', u')', u'[', u']', u':', u'.', u'+',
                                0xD800, 0xDC00, 0xFEFF, 0x200B, 0x00A0, 0x0130, u'é', u'ß', u'Ж', 0x0301,
                                0x2028, u'\\', u'*', u'?', u'{', u'}', u'$', u'^', u'•'};
    // The fixed seed repeats the same texts on each run with one standard library, so the k
    // printed on failure leads back to its text. The distributions are not specified exactly by
    // the standard, so another library may draw other texts.
    std::mt19937 alea(7);
    // Both bounds are inclusive, hence the size minus one.
    std::uniform_int_distribution<int> longueur(0, 24), choix(0, int(std::size(reserve)) - 1);
    for (int k = 0; k < 3000; ++k) {
        QString t;
        for (int n = longueur(alea); n > 0; --n)
            t += QChar(reserve[choix(alea)]);
        QString serie;
        // Between 0 and 6 characters: the empty series name is thus covered, and short names have
        // a fair chance of occurring in the title.
        for (int n = longueur(alea) / 4; n > 0; --n)
            serie += QChar(reserve[choix(alea)]);
        // Only the absence of exceptions is checked, and the results are dropped. This covers
        // names used to build a pattern, which may contain brackets, stars or half a surrogate
        // pair.
        EXPECT_NO_THROW({
            normalizeTitle(t);
            foldForSearch(t);
            cleDeSaga(t);
            libelleDeRayon(t);
            cleanEpisodeTitle(t, serie);
            isSeparatorChannelName(t);
            groupKeyWithoutYear(t);
        }) << k;
    }
    const QString seul(QChar(0xD800));
    // A series name that begins with half a surrogate pair must still be found in the title and
    // removed.
    EXPECT_EQ(cleanEpisodeTitle(QString(seul + u"X - La Fin"), QString(seul + u"X")), u"La Fin");
}

TEST(ReglesDeTitre, SigmaFinalEtAutresCassesSpeciales)
{
    // A capital sigma that ends a word lower-cases to "ς", as in any Greek text
    // typed in lower case: keys, fold and labels must agree with it.
    EXPECT_EQ(normalizeTitle(u"ΟΔΟΣ 2").groupKey, u"οδος 2");
    // The display name keeps its capitals here, while the key of the same title is lower case with
    // the final form of sigma.
    EXPECT_EQ(normalizeTitle(u"ΟΔΟΣ 2").cleanName, u"ΟΔΟΣ 2");
    EXPECT_EQ(normalizeTitle(u"|FR| Ο ΔΡΟΜΟΣ ΤΟΥ ΗΛΙΟΥ (2019)").groupKey, u"ο δρομος του ηλιου 2019");
    EXPECT_EQ(foldForSearch(u"ΣΟΦΟΣ ΛΟΓΟΣ"), u"σοφος λογος");
    EXPECT_EQ(foldForSearch(u"σοφος λογος"), u"σοφος λογος");
    // With no letter before it, a sigma does not end a word and takes the ordinary form.
    EXPECT_EQ(foldForSearch(u"Σ"), u"σ");
    // The form depends on the neighbours: final after É, ordinary before it. The fold therefore
    // cannot lower-case each character on its own, even though the test of single characters would
    // not notice.
    EXPECT_EQ(foldForSearch(u"ÉΣ ΣÉ"), u"eς σe");
    EXPECT_EQ(libelleDeRayon(u"ΟΔΟΣ ΠΡΟΣ ΤΗΝ ΕΞΟΔΟ"), u"Οδος Προς ΤΗΝ Εξοδο");
    EXPECT_EQ(libelleDeRayon(u"|FR| ΣΕΙΡΕΣ"), u"Σειρες");
    // The title and the series name differ only in case, final sigma included, so the whole title
    // is removed and nothing is left.
    EXPECT_EQ(cleanEpisodeTitle(u"ΟΔΟΣ", u"οδος"), std::nullopt);
    EXPECT_EQ(cleanEpisodeTitle(u"ΟΔΟΣ S01E02 ΤΕΛΟΣ", u"Οδος"), u"ΤΕΛΟΣ");
    // "İ" gives "i" and a combining dot above, in capitals and in the title
    // case made of them: every key drops the dot, as the fold does.
    EXPECT_EQ(foldForSearch(u"İZMİR"), u"izmir");
    for (const char16_t *titre : {u"Bir İz", u"BIR İZ", u"Bir I\u0307z", u"bir iz"})
        EXPECT_EQ(normalizeTitle(titre).groupKey, u"bir iz") << QString::fromUtf16(titre).toStdString();
    EXPECT_EQ(normalizeTitle(u"İSTANBUL (2011)").groupKey, u"istanbul 2011");
}

TEST(ReglesDeTitre, TitresHostiles)
{
    // Repeats a pattern n times to build titles far longer than real ones. No duration is
    // asserted, so a rule whose cost grows too fast shows up as a very slow test, not as a failed
    // expectation.
    const auto fois = [](QStringView motif, int n) {
        QString t;
        for (int i = 0; i < n; ++i)
            t += motif;
        return t;
    };
    const auto q = [](const char16_t *s) { return QString::fromUtf16(s); };
    const QString centMille = fois(u"a ", 50'000);
    // 33,333 times three characters, with no separator anywhere: the rule has to read the whole
    // run of labels before it can tell that it is not a prefix.
    const QString frFilm = fois(u"FR ", 33'333) + u"Film";
    // Thirty "FR - " form one run and go together, with FR reported once. Of thirty "|FR| " only
    // the first is taken as a prefix, and the other 29 lose their bars but stay in the title as
    // words. Brackets that are never closed stay in the display name but leave no trace in the
    // key.
    struct Cas {
        QString titre;
        QString affiche;
        QString cle;
        std::optional<QString> version;
        std::optional<int> annee;
    } cas[] = {
        // 100,000 characters.
        {centMille, centMille.chopped(1), centMille.chopped(1), {}, {}},
        {frFilm, frFilm, frFilm.toLower(), {}, {}},
        {fois(u"x", 100'000) + q(u" (2001)"), fois(u"x", 100'000), fois(u"x", 100'000) + q(u" 2001"), {}, 2001},
        // 30 repeated prefixes: one run of labels, or one bracketed label.
        {fois(u"FR - ", 30) + q(u"Film"), q(u"Film"), q(u"film"), q(u"FR"), {}},
        {fois(u"|FR| ", 30) + q(u"Film"), fois(u"FR ", 29) + q(u"Film"), fois(u"fr ", 29) + q(u"film"), q(u"FR"), {}},
        {fois(u"[4K] ", 30) + q(u"Film"), q(u"Film"), q(u"film"), q(u"4K"), {}},
        // Long runs of separators, white space and unclosed brackets.
        {fois(u"|", 50'000) + q(u"Film"), q(u"Film"), q(u"film"), {}, {}},
        {fois(u"-", 50'000) + q(u" Film ") + fois(u"-", 50'000), q(u"Film"), q(u"film"), {}, {}},
        {q(u"FR") + fois(u" ", 100'000) + q(u"- Film"), q(u"Film"), q(u"film"), q(u"FR"), {}},
        {fois(u"(", 50'000) + q(u"Film"), fois(u"(", 50'000) + q(u"Film"), q(u"film"), {}, {}},
        {q(u"Film ") + fois(u"[", 20'000) + q(u"HD]"), q(u"Film"), q(u"film"), q(u"HD"), {}},
        // Mixed scripts, invisible and direction marks, emoji.
        {q(u"Матрица 2 (1999) [VOSTFR]"), q(u"Матрица 2"), q(u"матрица 2 1999"), q(u"VOSTFR"), 1999},
        {q(u"\u200BLe\u200D Film\u202E\u2066 (2020)\uFEFF"), q(u"Le Film"), q(u"le film 2020"), {}, 2020},
        {q(u"😀 Film 🎬 HD"), q(u"😀 Film 🎬"), q(u"film"), q(u"HD"), {}},
        {q(u"|AR| مسلسل الحب 4K"), q(u"مسلسل الحب"), q(u"مسلسل الحب"), q(u"AR · 4K"), {}},
        {q(u"中央电视台 \u202Bשלום\u202C 😀"), q(u"中央电视台 שלום 😀"), q(u"中央电视台 שלום"), {}, {}},
    };
    for (const Cas &c : cas) {
        // Cut to 40 characters, otherwise a failure would print a title of 100,000.
        SCOPED_TRACE(c.titre.left(40).toStdString());
        const NormalizedTitle r = normalizeTitle(c.titre);
        EXPECT_EQ(r.cleanName, c.affiche);
        EXPECT_EQ(r.groupKey, c.cle);
        EXPECT_EQ(r.versionLabel, c.version);
        EXPECT_EQ(r.year, c.annee);
    }

    // The other rules on the same kinds of titles.
    EXPECT_EQ(foldForSearch(frFilm), frFilm.toLower());
    EXPECT_EQ(cleDeSaga(frFilm), std::nullopt); // "fr fr" is too short
    // Only the first two words that count make the key, however long the title is.
    EXPECT_EQ(cleDeSaga(fois(u"Brumes ", 20'000)), u"brumes brumes");
    EXPECT_EQ(libelleDeRayon(QString(fois(u"FR - ", 30) + u"FILMS D'ACTION")), u"Films d'Action");
    EXPECT_EQ(cleanEpisodeTitle(QString(u"S1" + fois(u" ", 100'000) + u"E2 La Fin"), u"Les Quais"), u"La Fin");
    // The marker can be ruled out only after all the blanks have been read, since "x" stands where
    // E should be. The lone season is still removed, and only "x" remains.
    EXPECT_EQ(cleanEpisodeTitle(QString(u"Les Quais S1" + fois(u" ", 100'000) + u"x"), u"Les Quais"), u"x");
    EXPECT_TRUE(isSeparatorChannelName(fois(u"-", 100'000)));
    EXPECT_FALSE(isSeparatorChannelName(centMille));
    // An article keeps its capital at the very start only, and the trailing blank is not trimmed
    // by this function.
    EXPECT_EQ(tameShouting(fois(u"LE ROI ", 3)), u"Le Roi le Roi le Roi ");
    // The 99,999 characters of the run plus the dash and its blank make 100,001. In the next line
    // the same run without a dash is no prefix at all.
    EXPECT_EQ(providerPrefix(QString(fois(u"FR ", 33'333) + u"- Film")), 33'333 * 3 + 2);
    EXPECT_EQ(providerPrefix(frFilm), std::nullopt);
}
