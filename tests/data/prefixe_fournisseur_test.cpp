// labels: unit
// The provider-prefix matcher must give exactly what the literal ECMAScript
// pattern gives, without its exponential backtracking.
#include "core/regex_ecma.h"
#include "data/naming.h"
#include "data/prefixe_fournisseur.h"
#include "support/impression_qt.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

using namespace quelso;

namespace {

// The literal pattern through the ECMAScript adapter: the reference.
std::optional<qsizetype> litteral(const RegexEcma &motif, QStringView texte)
{
    // The result is the offset just past the match, and nullopt keeps "no match" apart from any
    // offset.
    const CorrespondanceEcma m = motif.chercher(texte);
    return m ? std::optional<qsizetype>(m.fin()) : std::nullopt;
}

// FR, LEG and 4K are already recognised with nothing learned, so these lists try learned labels
// that overlap known ones as well as a new one, ZZ.
const QList<QStringList> kApprises = {{}, {"ZZ"}, {"FR", "LEG"}, {"MOVIE", "TV", "4K"}};

} // namespace

TEST(PrefixeFournisseur, TableDOuvertures)
{
    // The expected end counts the white space after the separator: "|FR| " is 4 characters plus a
    // space, so 5. A bracketed label ends the prefix at once, hence 6 for "[UHD] " with "FR:" left
    // in the title, while labels split by bars chain: "4K | FR | " gives 10.
    struct Cas {
        const char16_t *texte;
        std::optional<qsizetype> fin;
    } cas[] = {
        {u"|FR| Le Jardin", 5},
        {u"| FR| Les Quais", 6},
        {u"VOSTFR - Orage", 9},
        {u"[UHD] FR: LES CLASSIQUES", 6},
        {u"4K | FR | DOCUMENTAIRES", 10},
        {u"NF: La Nuit", 4},
        {u"FR", std::nullopt},
        {u"FR ", std::nullopt},
        {u"ZZ | Le Col", std::nullopt},
        {u"  #* VOD *# Film", 12},
        {u"VOD - NOUVEAUTES", 6},
        {u"LEG. - x", 7},
        {u"LEGO: x", std::nullopt},
        {u"APPLE  TV - x", 12},
        {u"APPLE  TV+ : x", std::nullopt}, // no word boundary after "+": it blocks the separator
        {u"disney+: x", std::nullopt},
        {u"HDR10+ | x", std::nullopt},
        {u"Fr-En: x", 7},
        {u"FR\u00A0:\u2003x", 5},
        {u"FRANCE: x", std::nullopt},
        {u"", std::nullopt},
    };
    // Both matchers are held to the written table, so a row fails if either one departs from it,
    // even when the two agree with each other.
    const PrefixeFournisseur lineaire({});
    const RegexEcma reference(motifPrefixeFournisseur({}), {.casse = true});
    for (const auto &c : cas) {
        const QString t = QString::fromUtf16(c.texte);
        EXPECT_EQ(lineaire.correspondre(t), c.fin) << t.toStdString();
        EXPECT_EQ(litteral(reference, t), c.fin) << t.toStdString();
    }
    // The same text gave no prefix above. Once ZZ is learned, "ZZ | " is taken, 5 characters.
    const PrefixeFournisseur avecZz({"ZZ"});
    EXPECT_EQ(avecZz.correspondre(u"ZZ | Le Col"), 5);
}

TEST(PrefixeFournisseur, EgalAuMotifLitteralSurDesOuverturesAuHasard)
{
    // Pieces that exercise every branch: labels in any case, learned ones,
    // points, both forms' openers and closers, white space of several kinds.
    const QStringList pieces = {"FR", "fr", "Fr", "VO", "VOST", "VOSTFR", "LEG", "LEG.", ".", "|", "-", ":",
                                "•", "[", "]", "(", ")", "{", "}", "#", "*", " ", "  ", "\u00A0", "\u2003",
                                "Film", "x", "4K", "HDR", "HDR10+", "APPLE TV+", "DISNEY+", "ZZ", "MOVIE",
                                "TV", "é", "_", "1"};
    const QStringList etiquettes = {"FR", "fr", "VO", "VOST", "LEG", "LEG.", "4K", "HDR10+", "APPLE TV",
                                    "disney+", "ZZ", "MOVIE", "TV", "NF", "Film"};
    const QStringList ouvrants = {"|", "[", "(", "{", "#", "*"};
    const QStringList fermants = {"|", "]", ")", "}", "#", "*", "-", ":", "•"};
    // The empty string is listed twice so that two draws in five leave no gap.
    const QStringList blancs = {"", "", " ", "  ", "\u00A0"};
    // A fixed seed brings a failing text back when the same build runs again.
    std::mt19937 alea(20240611);
    // Both bounds are inclusive, and the list must not be empty, or the upper bound would be -1,
    // below the lower one.
    const auto un = [&alea](const QStringList &l) { return l[std::uniform_int_distribution<int>(0, int(l.size()) - 1)(alea)]; };
    const auto entre = [&alea](int a, int b) { return std::uniform_int_distribution<int>(a, b)(alea); };
    // Half loose pieces, half shaped like a prefix (openers, labels, closers)
    // so that both matching and failing paths are well covered.
    const auto ouverture = [&]() -> QString {
        QString t;
        if (entre(0, 1) == 0) {
            // Zero to seven pieces, so the empty text is drawn too.
            for (int n = entre(0, 7); n > 0; --n)
                t += un(pieces);
            return t;
        }
        t += un(blancs);
        for (int n = entre(0, 2); n > 0; --n)
            t += un(ouvrants);
        // One to four labels: one in three is led by a bar or a dash, and one in four is followed
        // by a point.
        for (int n = entre(1, 4); n > 0; --n)
            t += (entre(0, 2) == 0 ? un({"|", "-"}) : QString()) + un(blancs) + un(etiquettes)
                 + (entre(0, 3) == 0 ? QStringLiteral(".") : QString()) + un(blancs);
        for (int n = entre(0, 2); n > 0; --n)
            t += un(fermants);
        return t + un(blancs) + un({"", "x", "Film", "FR"});
    };
    int compares = 0, trouves = 0;
    for (const QStringList &apprises : kApprises) {
        const PrefixeFournisseur lineaire(apprises);
        const RegexEcma reference(motifPrefixeFournisseur(apprises), {.casse = true});
        for (int k = 0; k < 4000; ++k) {
            const QString t = ouverture();
            const auto attendu = litteral(reference, t);
            // ASSERT stops at the first text where the two differ instead of printing thousands of
            // them.
            ASSERT_EQ(lineaire.correspondre(t), attendu) << t.toStdString();
            ++compares;
            trouves += attendu.has_value();
        }
    }
    // Four learned lists of 4000 texts make 16000 comparisons, and the next check then asks for
    // more than 2000 matches.
    EXPECT_GE(compares, 10000);
    EXPECT_GT(trouves, compares / 8); // the sample reaches the matching paths too
}

TEST(PrefixeFournisseur, OuverturesPieges)
{
    // Each of these takes an ECMAScript engine seconds or more; the guards
    // are generous bounds, not measures.
    struct Cas {
        QString titre;
        QStringList apprises;
    };
    // Long runs of labels with no separator to close them: double spaces in the first, points and
    // no gap in the second, and in the third FR learned although it is already known.
    QString fr18, leg30, fr30;
    for (int i = 0; i < 18; ++i)
        fr18 += u"FR  ";
    for (int i = 0; i < 30; ++i) {
        leg30 += u"LEG.";
        fr30 += u"FR ";
    }
    const Cas cas[] = {{fr18 + u"Film", {}}, {leg30 + u"x", {}}, {fr30 + u"Film", {"FR"}}};
    for (const Cas &c : cas) {
        // The title functions take no list of labels, so this call sets state that they share. It
        // has to come before them.
        installerEtiquettesApprises(c.apprises);
        QElapsedTimer chrono;
        chrono.start();
        const NormalizedTitle r = normalizeTitle(c.titre);
        // The clock covers normalizeTitle alone, since providerPrefix is called after this
        // reading.
        EXPECT_LT(chrono.elapsed(), 1000) << c.titre.toStdString();
        EXPECT_EQ(providerPrefix(c.titre), std::nullopt);
        EXPECT_FALSE(r.cleanName.isEmpty());
    }
    // Puts the shared labels back to none, so that later tests in the process do not inherit FR.
    installerEtiquettesApprises({});

    // A long run still ends, and in linear time.
    QString long_;
    for (int i = 0; i < 20000; ++i)
        long_ += u"FR ";
    QElapsedTimer chrono;
    chrono.start();
    // The same 60000 characters are tried with and without a closing separator. With it the prefix
    // swallows the whole run plus ": ", hence the end at 60002.
    EXPECT_EQ(providerPrefix(QString(long_ + u"Film")), std::nullopt);
    EXPECT_EQ(providerPrefix(QString(long_ + u": Film")), long_.size() + 2);
    EXPECT_LT(chrono.elapsed(), 5000);
}

TEST(PrefixeFournisseur, HorsDuSousEnsembleRefuse)
{
    // All are valid regular expressions that the constructor must refuse: no leading anchor, a
    // counted repeat, a capturing group, a lazy quantifier, a negated class, the dot, a star
    // inside a star, and a class escape.
    for (const char16_t *motif : {u"a", u"^a{2}", u"^(a)", u"^a*?", u"^[^a]", u"^.", u"^(?:a*)*", u"^\\w"})
        EXPECT_THROW(MotifLineaire{motif}, std::invalid_argument) << QString::fromUtf16(motif).toStdString();
}
