#pragma once
// ECMAScript regular expressions over QRegularExpression.
//
// Every text rule of the program is written in ECMAScript syntax and must
// behave as an ECMAScript engine would, because what these rules produce is
// stored (title keys, folded names). PCRE differs on the points that matter to
// us, so each pattern is translated once, at construction:
//   - `\s` / `\S` are the ECMAScript white-space set (line terminators, U+00A0,
//     U+1680, U+2000..U+200A, U+202F, U+205F, U+3000, U+FEFF, ...);
//   - `\d`, `\w`, `\b` stay ASCII;
//   - `.` excludes the four line terminators (\n, \r, U+2028, U+2029);
//   - `^` and `$` are the ends of the input (or of a line with `multiLigne`,
//     where all four terminators end a line), never "before a final newline";
//   - case-insensitive matching (outside unicode mode) compares the
//     ECMAScript canonical forms (simple upper-casing that never maps a
//     non-ASCII character to ASCII: 'ſ' does not match 's', 'ß' not 'ẞ');
//   - `\p{..}` / `\P{..}` are accepted only with the `unicode` option.
// Global matching and splitting step over empty matches the ECMAScript way.
//
// Known limits, none of them used by our patterns: outside unicode mode a
// character beyond U+FFFF is matched as one character (ECMAScript sees two
// code units); captures inside a repeated group keep their last value instead
// of being reset at each iteration; a look-behind must have a bounded length.
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVarLengthArray>

#include <functional>

namespace quelso {

// The flags of an ECMAScript literal.
struct OptionsEcma {
    bool casse = false;      // i: ignore case
    bool multiLigne = false; // m
    bool pointTout = false;  // s: `.` also matches line terminators
    bool unicode = false;    // u: code points, `\p{..}`, simple case folding
};

// One match of a RegexEcma: positions in the subject that was searched. The
// subject must outlive the match when `vue` is used.
class CorrespondanceEcma {
public:
    bool trouvee() const { return !bornes_.isEmpty(); }
    explicit operator bool() const { return trouvee(); }

    // Number of capture groups of the pattern (group 0 not counted).
    int groupes() const { return int(bornes_.size()) - 1; }
    // Whether group n took part in the match (ECMAScript: not undefined).
    bool capture(int n) const { return n < bornes_.size() && bornes_[n].first >= 0; }
    qsizetype debut(int n = 0) const { return n < bornes_.size() ? bornes_[n].first : -1; }
    qsizetype fin(int n = 0) const { return n < bornes_.size() ? bornes_[n].second : -1; }
    qsizetype longueur(int n = 0) const { return capture(n) ? fin(n) - debut(n) : 0; }
    QStringView vue(int n = 0) const
    {
        return capture(n) ? sujet_.sliced(debut(n), longueur(n)) : QStringView();
    }
    QString texte(int n = 0) const { return vue(n).toString(); }

private:
    friend class RegexEcma;
    QStringView sujet_;
    QVarLengthArray<std::pair<qsizetype, qsizetype>, 4> bornes_;
};

class RegexEcma {
public:
    // Translates and compiles `motif`. A pattern that ECMAScript (or this
    // adapter) refuses throws std::invalid_argument: patterns are constants of
    // the program, so this is a programming error found by the tests.
    explicit RegexEcma(QStringView motif, OptionsEcma options = {});

    // The first match starting at or after `depuis` (ECMAScript `exec` with
    // lastIndex = depuis on a global pattern).
    CorrespondanceEcma chercher(QStringView sujet, qsizetype depuis = 0) const;
    // Whether the pattern matches somewhere (`test`).
    bool trouve(QStringView sujet) const;
    // Every match, left to right; after an empty match the search goes on one
    // code unit further (one code point in unicode mode), as `matchAll` does.
    QList<CorrespondanceEcma> toutes(QStringView sujet) const;
    // The same matches, handed to `f` one by one as they are found.
    void parcourir(QStringView sujet, const std::function<void(const CorrespondanceEcma &)> &f) const;

    // `replace` with a global pattern and a plain replacement text (no `$`
    // substitutions: our rules never use them).
    QString remplacerTout(QStringView sujet, QStringView par) const;
    // `replace` with a non-global pattern: only the first match.
    QString remplacerPremier(QStringView sujet, QStringView par) const;
    // `replace` with a function computing each replacement.
    QString remplacerTout(QStringView sujet,
                          const std::function<QString(const CorrespondanceEcma &)> &par) const;
    // `split`: the pieces between matches, each followed by the match's
    // captures (an uncaptured group gives a null QString).
    QStringList decouper(QStringView sujet) const;

    // The text given to QRegularExpression, for diagnosis.
    QString motifTraduit() const { return re_.pattern(); }
    // `motif` with every character that has a meaning in a pattern escaped.
    static QString echapper(QStringView texte);

private:
    // `chercher` over `valide`, the subject already made fit for PCRE (same
    // positions), which is not checked again.
    CorrespondanceEcma chercherValide(QStringView sujet, QStringView valide, qsizetype depuis) const;

    QRegularExpression re_;
    int groupes_ = 0;
};

// The ECMAScript white space and line terminators (what `\s` and `trim` know).
bool estBlancEcma(char32_t c);
// `String.prototype.trim`.
QStringView trimEcma(QStringView texte);
// `texte.replace(/\s+/g, " ")`.
QString reduireBlancsEcma(QStringView texte);
// `String.prototype.toLowerCase`: the full Unicode lower-casing, where a
// capital sigma that ends a word becomes "ς" ("ΟΔΟΣ" gives "οδος", "Σ" alone
// "σ") and "İ" becomes "i" and a combining dot above.
QString minusculesEcma(QStringView texte);
// ECMAScript's canonical form of a code unit for case-insensitive matching
// outside unicode mode.
char16_t canoniqueEcma(char16_t c);

} // namespace quelso
