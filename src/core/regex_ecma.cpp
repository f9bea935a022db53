/*
 * Runs ECMAScript regular expressions on QRegularExpression, whose engine is PCRE2. The
 * constructor has Traducteur rewrite the pattern once, replacing what the two dialects read
 * differently, and throws std::invalid_argument when the pattern is refused. Searches end in
 * chercherValide, which takes the caller's subject together with a view from SujetValide of the
 * same length, so that positions hold in both. Replacing every match is built on parcourir, while
 * splitting calls chercherValide itself. The canonical case table serves both the translation and
 * canoniqueEcma. The last functions apply the ECMAScript rules for blanks and lower case to plain
 * text.
 */
#include "core/regex_ecma.h"

#include <QChar>

#include <unicode/ustring.h>

#include <algorithm>
#include <limits>
#include <array>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace quelso {

namespace {

using Plage = std::pair<char32_t, char32_t>; // inclusive bounds
using Plages = std::vector<Plage>;

constexpr char32_t kMaxCodePoint = 0x10FFFF;

// The ECMAScript WhiteSpace and LineTerminator productions, as ranges.
const Plages &plagesBlanches()
{
    // estBlancEcma tests the same set one unit at a time; the two lists have to change together,
    // or \s and trimEcma would disagree.
    static const Plages p = {{0x09, 0x0D}, {0x20, 0x20},     {0xA0, 0xA0},     {0x1680, 0x1680},
                             {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F},
                             {0x3000, 0x3000}, {0xFEFF, 0xFEFF}};
    return p;
}
const Plages &plagesChiffres()
{
    static const Plages p = {{'0', '9'}};
    return p;
}
const Plages &plagesMots()
{
    // ASCII only, so that \w agrees with the \b handed to PCRE: an accented letter is a word
    // character for neither.
    static const Plages p = {{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}};
    return p;
}
const Plages &plagesFinsDeLigne()
{
    // The multi-line forms of ^ and $ in traduire spell out the same four characters by hand and
    // must stay in step with this list.
    static const Plages p = {{0x0A, 0x0A}, {0x0D, 0x0D}, {0x2028, 0x2029}};
    return p;
}

// Sorts the ranges and merges those that overlap or touch: a-c and d-f become a-f, since 0x64 is
// 0x63 + 1. complement depends on the result being ordered and disjoint.
void normaliser(Plages &p)
{
    std::sort(p.begin(), p.end());
    Plages out;
    for (const auto &r : p) {
        if (!out.empty() && r.first <= out.back().second + 1)
            out.back().second = std::max(out.back().second, r.second);
        else
            out.push_back(r);
    }
    p.swap(out);
}

// Collects the gaps between the sorted ranges, "debut" being the first code point not yet dealt
// with. The digits give 0-0x2F and 0x3A-0x10FFFF; an empty set gives the whole code space.
Plages complement(Plages p)
{
    normaliser(p);
    Plages out;
    char32_t debut = 0;
    for (const auto &r : p) {
        if (r.first > debut)
            out.push_back({debut, r.first - 1});
        debut = r.second + 1;
    }
    // A last range ending at kMaxCodePoint leaves "debut" at 0x110000, and there is no gap after
    // it.
    if (debut <= kMaxCodePoint)
        out.push_back({debut, kMaxCodePoint});
    return out;
}

// ECMAScript Canonicalize (non-unicode mode) for every code unit, and the
// ring of code units sharing each canonical form.
struct TableCanonique {
    std::array<char16_t, 0x10000> canon{};
    std::array<char16_t, 0x10000> suivant{}; // next unit with the same canonical form
};

const TableCanonique &tableCanonique()
{
    // Built once, on first use, and kept on the heap, as the two arrays take 256 KiB together.
    static const std::unique_ptr<TableCanonique> table = [] {
        auto t = std::make_unique<TableCanonique>();
        for (char32_t c = 0; c < 0x10000; ++c) {
            char16_t cu = char16_t(c);
            if (c >= 'a' && c <= 'z') {
                cu = char16_t(c - 32);
            } else if (c >= 0x80 && !QChar::isSurrogate(c)) {
                const QString haut = QString(QChar(char16_t(c))).toUpper();
                // A unit stays its own canonical form when its upper case has several units
                // (U+00DF gives "SS") or drops from non-ASCII to ASCII: the upper case of U+017F
                // is S, yet it must not match "s".
                if (haut.size() == 1 && haut.at(0).unicode() >= 0x80)
                    cu = haut.at(0).unicode();
            }
            t->canon[c] = cu;
        }
        // Rings: each unit points to the next unit of its class, the last back
        // to the first.
        std::vector<int> premier(0x10000, -1), dernier(0x10000, -1);
        // Units come in ascending order, so "dernier" holds the previous member of the class.
        // U+00B5, U+039C and U+03BC share the canonical form U+039C and are linked in that order.
        for (int c = 0; c < 0x10000; ++c) {
            const char16_t k = t->canon[c];
            if (premier[k] < 0)
                premier[k] = c;
            else
                t->suivant[dernier[k]] = char16_t(c);
            dernier[k] = c;
        }
        // Closing the ring also makes a unit that is alone in its class its own successor, which
        // is how caractere knows that it has no variants.
        for (int k = 0; k < 0x10000; ++k)
            if (premier[k] >= 0)
                t->suivant[dernier[k]] = char16_t(premier[k]);
        return t;
    }();
    return *table;
}

// Case-insensitive closure of a set: every code unit whose canonical form is
// the canonical form of a member. Characters beyond U+FFFF are kept as they are.
Plages fermetureCasse(const Plages &p)
{
    const auto &t = tableCanonique();
    std::vector<bool> dans(0x10000, false), canons(0x10000, false);
    Plages out;
    // First the canonical forms met in the set are marked, then the second loop picks up the units
    // that have a marked form. A set holding just k marks K and comes out as K and k.
    for (const auto &r : p) {
        for (char32_t c = r.first; c <= std::min<char32_t>(r.second, 0xFFFF); ++c)
            canons[t.canon[c]] = true;
        if (r.second > 0xFFFF)
            out.push_back({std::max<char32_t>(r.first, 0x10000), r.second});
    }
    for (char32_t c = 0; c < 0x10000; ++c) {
        if (!canons[t.canon[c]])
            continue;
        if (!out.empty() && out.back().second + 1 == c && out.back().second < 0xFFFF)
            out.back().second = c;
        else
            out.push_back({c, c});
    }
    // Ranges beyond U+FFFF were put in first, so the list has to be sorted again.
    normaliser(out);
    return out;
}

// The braces end the number, so a digit that follows in the pattern cannot run into it. Written
// this way, a character such as "]" or "-" has no syntax meaning for PCRE.
void ajouterHex(QString &out, char32_t c)
{
    out += QStringLiteral("\\x{") + QString::number(uint(c), 16) + QLatin1Char('}');
}

// Ranges as PCRE class items; surrogate code points cannot be written in a
// UTF pattern, and the subject never holds lone ones (see `versPcre`).
void ecrirePlages(QString &out, const Plages &p)
{
    for (auto [a, b] : p) {
        Plages morceaux;
        if (b < 0xD800 || a > 0xDFFF) {
            morceaux.push_back({a, b});
        } else {
            // A range that spans the surrogates is cut in two: 0-0x10FFFF becomes 0-0xD7FF and
            // 0xE000-0x10FFFF. One that lies wholly inside them gives no piece.
            if (a < 0xD800)
                morceaux.push_back({a, 0xD7FF});
            if (b > 0xDFFF)
                morceaux.push_back({0xE000, b});
        }
        for (auto [x, y] : morceaux) {
            ajouterHex(out, x);
            if (y != x) {
                out += QLatin1Char('-');
                ajouterHex(out, y);
            }
        }
    }
}

bool estAsciiAlnum(char32_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool estHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Callers count on this not returning: after a refusal they go on to read pile.back() or m_[i_]
// with no other guard.
[[noreturn]] void refuser(QStringView motif, const char *pourquoi)
{
    throw std::invalid_argument(std::string("motif ECMAScript refuse (") + pourquoi + "): "
                                + motif.toString().toStdString());
}

// One pass of translation from ECMAScript to PCRE2 syntax.
class Traducteur {
public:
    // Groups are counted before the translation, because "\2" may stand before the second group
    // opens and its meaning depends on the total.
    Traducteur(QStringView motif, OptionsEcma o) : m_(motif), o_(o) { compterGroupes(); }

    QString traduire()
    {
        // Outside unicode mode, case is spelled out character by character instead. PCRE's own
        // folding is wider there: it would let k match the Kelvin sign U+212A, which the canonical
        // table keeps apart.
        if (o_.unicode && o_.casse)
            out_ += QStringLiteral("(?i)");
        struct Groupe {
            bool derriere;  // look-behind: never quantifiable
            bool devant;    // look-ahead: quantifiable only outside unicode mode
        };
        std::vector<Groupe> pile;
        // Whether the item just written may take a quantifier. It is false at the start and after
        // "(", "|", an anchor or a quantifier, so that "a|*" is refused here.
        bool quantifiable = false;
        while (i_ < m_.size()) {
            const QChar c = m_[i_];
            switch (c.unicode()) {
            case u'\\':
                ++i_;
                quantifiable = echappementHorsClasse();
                break;
            case u'[':
                ++i_;
                classe();
                quantifiable = true;
                break;
            case u'(': {
                ++i_;
                Groupe g{false, false};
                if (suit(u"?:")) {
                    out_ += QStringLiteral("(?:");
                    i_ += 2;
                } else if (suit(u"?=") || suit(u"?!")) {
                    out_ += QStringLiteral("(") + m_.sliced(i_, 2);
                    i_ += 2;
                    g.devant = true;
                } else if (suit(u"?<=") || suit(u"?<!")) {
                    out_ += QStringLiteral("(") + m_.sliced(i_, 3);
                    i_ += 3;
                    g.derriere = true;
                } else if (suit(u"?<")) {
                    i_ += 2;
                    out_ += QStringLiteral("(?<") + nomDeGroupe() + QLatin1Char('>');
                } else if (suit(u"?")) {
                    refuser(m_, "groupe inconnu");
                } else {
                    out_ += QLatin1Char('(');
                }
                pile.push_back(g);
                quantifiable = false;
                break;
            }
            case u')':
                if (pile.empty())
                    refuser(m_, "parenthese fermante seule");
                out_ += QLatin1Char(')');
                // The kind of group decides, not its contents: "(?<=a)*" is refused, while
                // "(?=a)*" passes outside unicode mode.
                quantifiable = !pile.back().derriere && !(pile.back().devant && o_.unicode);
                pile.pop_back();
                ++i_;
                break;
            case u'|':
                out_ += QLatin1Char('|');
                quantifiable = false;
                ++i_;
                break;
            case u'^':
                // The double negation holds when nothing precedes the position or when the
                // character before it is a line terminator. PCRE's own multi-line ^ goes by its
                // newline setting rather than by this list of four.
                out_ += o_.multiLigne ? QStringLiteral("(?<![^\\n\\r\\x{2028}\\x{2029}])")
                                      : QStringLiteral("\\A");
                quantifiable = false;
                ++i_;
                break;
            case u'$':
                // \z is used because a plain $ in PCRE also matches before a final newline.
                out_ += o_.multiLigne ? QStringLiteral("(?![^\\n\\r\\x{2028}\\x{2029}])")
                                      : QStringLiteral("\\z");
                quantifiable = false;
                ++i_;
                break;
            case u'.':
                if (o_.pointTout) {
                    out_ += QStringLiteral("(?s:.)");
                } else {
                    out_ += QStringLiteral("[^");
                    ecrirePlages(out_, plagesFinsDeLigne());
                    out_ += QLatin1Char(']');
                }
                quantifiable = true;
                ++i_;
                break;
            case u'*':
            case u'+':
            case u'?':
                if (!quantifiable)
                    refuser(m_, "rien a repeter");
                out_ += c;
                ++i_;
                paresseux();
                quantifiable = false;
                break;
            case u'{': {
                // Zero means that the brace opens no quantifier, as in "{,5}" or "{x". Outside
                // unicode mode it is then a literal, which caractere writes as \x{7b} so that PCRE
                // cannot take it for a quantifier.
                const qsizetype n = longueurQuantifieur();
                if (n > 0) {
                    if (!quantifiable)
                        refuser(m_, "rien a repeter");
                    out_ += m_.sliced(i_, n);
                    i_ += n;
                    paresseux();
                    quantifiable = false;
                } else {
                    if (o_.unicode)
                        refuser(m_, "accolade seule");
                    caractere(u'{');
                    ++i_;
                    quantifiable = true;
                }
                break;
            }
            case u'}':
            case u']':
                if (o_.unicode)
                    refuser(m_, "crochet ou accolade seule");
                caractere(c.unicode());
                ++i_;
                quantifiable = true;
                break;
            default:
                caractere(lirePointDeCode());
                quantifiable = true;
                break;
            }
        }
        if (!pile.empty())
            refuser(m_, "parenthese non fermee");
        return out_;
    }

private:
    QStringView m_;
    OptionsEcma o_;
    qsizetype i_ = 0;
    int groupes_ = 0;
    bool nommes_ = false;
    QString out_;

    // i_ may equal the pattern's length but not exceed it, as sliced requires.
    bool suit(QStringView s) const { return m_.sliced(i_).startsWith(s); }

    // Skips escapes and the inside of brackets, then counts a "(" when no "?" follows or when a
    // group name does. "(a)[(]\((?<n>b)" counts 2 and sets nommes_, which gives \k its meaning as
    // a reference.
    void compterGroupes()
    {
        bool dansClasse = false;
        for (qsizetype k = 0; k < m_.size(); ++k) {
            const QChar c = m_[k];
            if (c == u'\\') {
                ++k;
            } else if (dansClasse) {
                if (c == u']')
                    dansClasse = false;
            } else if (c == u'[') {
                dansClasse = true;
            } else if (c == u'(') {
                const QStringView reste = m_.sliced(k + 1);
                if (!reste.startsWith(u'?')) {
                    ++groupes_;
                } else if (reste.startsWith(u"?<") && !reste.startsWith(u"?<=")
                           && !reste.startsWith(u"?<!")) {
                    ++groupes_;
                    nommes_ = true;
                }
            }
        }
    }

    // Called with i_ on the first character of the name, and leaves it after the ">". An empty
    // name or a missing ">" is refused.
    QString nomDeGroupe()
    {
        const qsizetype fin = m_.indexOf(u'>', i_);
        if (fin < 0 || fin == i_)
            refuser(m_, "nom de groupe");
        QString nom = m_.sliced(i_, fin - i_).toString();
        for (QChar ch : nom)
            if (!(ch.isLetterOrNumber() || ch == u'_' || ch == u'$'))
                refuser(m_, "nom de groupe");
        i_ = fin + 1;
        return nom;
    }

    // Called right after a quantifier: takes the "?" that makes it lazy and refuses a second
    // quantifier. Without the refusal PCRE would accept "a++" as possessive, a form that
    // ECMAScript does not have.
    void paresseux()
    {
        if (i_ < m_.size() && m_[i_] == u'?') {
            out_ += QLatin1Char('?');
            ++i_;
        }
        if (i_ < m_.size() && (m_[i_] == u'*' || m_[i_] == u'+' || m_[i_] == u'?'))
            refuser(m_, "rien a repeter");
        if (i_ < m_.size() && m_[i_] == u'{' && longueurQuantifieur() > 0)
            refuser(m_, "rien a repeter");
    }

    // Length of a `{n}`, `{n,}` or `{n,m}` at i_, 0 when there is none.
    qsizetype longueurQuantifieur() const
    {
        // In "a{2,5}" with i_ at 1, k ends on the closing brace at 5 and the length is 5 + 1 - 1 =
        // 5. Digits are held to ASCII because isDigit also accepts those of other scripts.
        qsizetype k = i_ + 1;
        auto chiffres = [&] {
            const qsizetype d = k;
            while (k < m_.size() && m_[k].isDigit() && m_[k].unicode() < 0x80)
                ++k;
            return k - d;
        };
        if (chiffres() == 0)
            return 0;
        if (k < m_.size() && m_[k] == u',') {
            ++k;
            chiffres();
        }
        if (k < m_.size() && m_[k] == u'}')
            return k + 1 - i_;
        return 0;
    }

    // Joins a surrogate pair into one code point and moves past both units; a lone half comes back
    // as it is.
    char32_t lirePointDeCode()
    {
        const QChar c = m_[i_++];
        if (c.isHighSurrogate() && i_ < m_.size() && m_[i_].isLowSurrogate())
            return QChar::surrogateToUcs4(c, m_[i_++]);
        return c.unicode();
    }

    // One literal character of the pattern.
    void caractere(char32_t c)
    {
        // Lone surrogates of the subject are matched as U+FFFD (see
        // `SujetValide`); one in the pattern stands for them.
        if (QChar::isSurrogate(c))
            c = QChar::ReplacementCharacter;
        if (o_.casse && !o_.unicode && c <= 0xFFFF) {
            const auto &t = tableCanonique();
            // A unit that has case variants is written as a class of its whole ring: "a" becomes
            // [\x{61}\x{41}].
            if (t.suivant[c] != c) {
                out_ += QLatin1Char('[');
                char16_t k = char16_t(c);
                do {
                    ajouterHex(out_, k);
                    k = t.suivant[k];
                } while (k != c);
                out_ += QLatin1Char(']');
                return;
            }
        }
        // ASCII letters and digits stand for themselves in PCRE. The rest goes out in hexadecimal,
        // so punctuation needs no escaping rules of its own.
        if (estAsciiAlnum(c))
            out_ += QChar(char16_t(c));
        else
            ajouterHex(out_, c);
    }

    void ensemble(const Plages &p, bool negatif)
    {
        Plages q = p;
        normaliser(q);
        // The closure has to come before the complement. For "[^a]" without case, complementing
        // first would leave A in the set, and the closure would then bring a back.
        if (o_.casse && !o_.unicode)
            q = fermetureCasse(q);
        // A negated set is written as its complement: `[^]` has no PCRE form.
        if (negatif)
            q = complement(q);
        if (q.empty()) {
            // An empty set matches no character, and a negative look-ahead on nothing fails at
            // every position, which says the same. PCRE would take the "]" of a bare "[]" as a
            // member of the class.
            out_ += QStringLiteral("(?!)");
            return;
        }
        out_ += QLatin1Char('[');
        ecrirePlages(out_, q);
        out_ += QLatin1Char(']');
    }

    // What one escape stands for; "genre" tells which of the other fields counts.
    struct Echappement {
        enum Genre { Car, Ensemble, Brut } genre = Car;
        char32_t c = 0;
        Plages plages; // Ensemble
        QString brut;  // Brut: PCRE text (\p{..})
    };

    // Code unit escapes shared by both contexts; nullopt when `e` is not one.
    std::optional<char32_t> echappementDeCaractere(QChar e)
    {
        // i_ is already past "e". It has not moved further when the answer is nullopt, so the
        // caller can try another meaning.
        switch (e.unicode()) {
        case u't': return 0x09;
        case u'n': return 0x0A;
        case u'v': return 0x0B;
        case u'f': return 0x0C;
        case u'r': return 0x0D;
        case u'c':
            // "\cJ" gives 74 % 32 = 10, the line feed.
            if (i_ < m_.size() && m_[i_].unicode() < 0x80 && m_[i_].isLetter())
                return char32_t(m_[i_++].unicode() % 32);
            return std::nullopt;
        case u'x':
            if (i_ + 1 < m_.size() && estHex(m_[i_]) && estHex(m_[i_ + 1])) {
                const char32_t v = m_.sliced(i_, 2).toUInt(nullptr, 16);
                i_ += 2;
                return v;
            }
            if (o_.unicode)
                refuser(m_, "\\x incomplet");
            // Outside unicode mode an incomplete escape is the letter itself: "\xZ" is x followed
            // by Z.
            return U'x';
        case u'u': {
            if (o_.unicode && i_ < m_.size() && m_[i_] == u'{') {
                const qsizetype fin = m_.indexOf(u'}', i_);
                bool ok = false;
                const uint v = fin > i_ + 1 ? m_.sliced(i_ + 1, fin - i_ - 1).toUInt(&ok, 16) : 0;
                if (!ok || v > kMaxCodePoint)
                    refuser(m_, "\\u{} invalide");
                i_ = fin + 1;
                return v;
            }
            auto quatre = [&](qsizetype k) -> std::optional<char32_t> {
                if (k + 3 >= m_.size())
                    return std::nullopt;
                for (int j = 0; j < 4; ++j)
                    if (!estHex(m_[k + j]))
                        return std::nullopt;
                return m_.sliced(k, 4).toUInt(nullptr, 16);
            };
            if (auto v = quatre(i_)) {
                i_ += 4;
                if (o_.unicode && QChar::isHighSurrogate(*v) && suit(u"\\u")) {
                    if (auto w = quatre(i_ + 2); w && QChar::isLowSurrogate(*w)) {
                        i_ += 6;
                        return QChar::surrogateToUcs4(char16_t(*v), char16_t(*w));
                    }
                }
                return *v;
            }
            if (o_.unicode)
                refuser(m_, "\\u incomplet");
            return U'u';
        }
        case u'0':
            // "\0" is the null character unless a digit follows; echappement then reads it as
            // octal, or refuses it in unicode mode.
            if (i_ >= m_.size() || !m_[i_].isDigit())
                return 0;
            break;
        default:
            break;
        }
        return std::nullopt;
    }

    // Annex B legacy octal escape, the backslash and first digit already read.
    char32_t octal(QChar premier)
    {
        char32_t v = premier.unicode() - u'0';
        // Keeps the value within 255: a first digit up to 3 allows two more, as in "\377", and a
        // higher one allows one. "\400" is therefore octal 40, which is 32, followed by the
        // character 0.
        const int max = premier <= u'3' ? 2 : 1;
        for (int n = 0; n < max && i_ < m_.size() && m_[i_] >= u'0' && m_[i_] <= u'7'; ++n)
            v = v * 8 + (m_[i_++].unicode() - u'0');
        return v;
    }

    // Called with i_ just after the backslash, inside a class or out of it. The tests run from the
    // particular to the general: sets and properties, character escapes, digits, and what is left
    // stands for itself.
    Echappement echappement(bool dansClasse)
    {
        if (i_ >= m_.size())
            refuser(m_, "barre oblique inverse finale");
        const QChar e = m_[i_++];
        Echappement r;
        auto ens = [&](const Plages &p, bool negatif) {
            r.genre = Echappement::Ensemble;
            r.plages = negatif ? complement(p) : p;
            return r;
        };
        switch (e.unicode()) {
        case u'd': return ens(plagesChiffres(), false);
        case u'D': return ens(plagesChiffres(), true);
        case u'w': return ens(plagesMots(), false);
        case u'W': return ens(plagesMots(), true);
        case u's': return ens(plagesBlanches(), false);
        case u'S': return ens(plagesBlanches(), true);
        case u'p':
        case u'P': {
            if (!o_.unicode)
                refuser(m_, "\\p sans l option unicode");
            if (i_ >= m_.size() || m_[i_] != u'{')
                refuser(m_, "\\p sans accolades");
            const qsizetype fin = m_.indexOf(u'}', i_);
            if (fin < 0)
                refuser(m_, "\\p sans accolades");
            r.genre = Echappement::Brut;
            // The property is copied without being looked up; a name that PCRE does not know
            // leaves re_ invalid, and the constructor throws.
            r.brut = QStringLiteral("\\") + e + m_.sliced(i_, fin + 1 - i_);
            i_ = fin + 1;
            return r;
        }
        default:
            break;
        }
        if (auto v = echappementDeCaractere(e)) {
            r.c = *v;
            return r;
        }
        if (e.isDigit() && e.unicode() < 0x80) {
            if (o_.unicode)
                refuser(m_, "echappement numerique");
            // 8 and 9 are not octal digits and stand for themselves.
            r.c = (e <= u'7') ? octal(e) : e.unicode();
            return r;
        }
        // Inside brackets \b is the backspace. Outside them echappementHorsClasse has already
        // taken it as a word boundary.
        if (dansClasse && e == u'b') {
            r.c = 0x08;
            return r;
        }
        if (o_.unicode && !QStringView(u"^$\\.*+?()[]{}|/-").contains(e))
            refuser(m_, "echappement inconnu en mode unicode");
        if (e == u'c') {
            // Annex B: "\c" not followed by a letter is a backslash and a "c".
            --i_;
            // i_ is back on the "c", which is read next as a plain character.
            r.c = U'\\';
            return r;
        }
        // Steps back and reads again from the escaped unit, so that a character beyond U+FFFF is
        // taken whole.
        --i_;
        r.c = lirePointDeCode();
        return r;
    }

    // Returns whether what was written can take a quantifier.
    bool echappementHorsClasse()
    {
        if (i_ >= m_.size())
            refuser(m_, "barre oblique inverse finale");
        const QChar e = m_[i_];
        if (e == u'b' || e == u'B') {
            out_ += QLatin1Char('\\') + e; // ASCII word characters, as PCRE does without UCP
            ++i_;
            return false;
        }
        if (e.isDigit() && e != u'0' && e.unicode() < 0x80) {
            qsizetype k = i_;
            int n = 0;
            while (k < m_.size() && m_[k].isDigit() && m_[k].unicode() < 0x80)
                n = n * 10 + (m_[k++].unicode() - u'0');
            // With twelve groups "\12" refers to group 12. With three it goes on to echappement,
            // which outside unicode mode reads octal 12, the line feed.
            if (n <= groupes_) {
                i_ = k;
                // The braces keep a digit that follows out of the group number. The case option is
                // put on the reference itself, since outside unicode mode no (?i) covers the
                // pattern.
                out_ += o_.casse ? QStringLiteral("(?i:\\g{%1})").arg(n) : QStringLiteral("\\g{%1}").arg(n);
                return true;
            }
        }
        // With no named group and no unicode mode, \k is just an escaped letter k and is left to
        // echappement.
        if (e == u'k' && (nommes_ || o_.unicode)) {
            ++i_;
            if (i_ >= m_.size() || m_[i_] != u'<')
                refuser(m_, "\\k sans nom");
            ++i_;
            const QString nom = nomDeGroupe();
            out_ += o_.casse ? QStringLiteral("(?i:\\k<%1>)").arg(nom) : QStringLiteral("\\k<%1>").arg(nom);
            return true;
        }
        const Echappement r = echappement(false);
        switch (r.genre) {
        case Echappement::Car: caractere(r.c); break;
        case Echappement::Ensemble: ensemble(r.plages, false); break;
        case Echappement::Brut: out_ += r.brut; break;
        }
        return true;
    }

    // Called with i_ just after the "[". Members are gathered as ranges and written in one go at
    // the end, so that negation and case apply to the whole set. A "]" in first place closes the
    // class at once, as ECMAScript has it.
    void classe()
    {
        bool negatif = false;
        if (i_ < m_.size() && m_[i_] == u'^') {
            negatif = true;
            ++i_;
        }
        Plages plages;
        QString bruts;
        auto atome = [&]() -> Echappement {
            if (m_[i_] == u'\\') {
                ++i_;
                return echappement(true);
            }
            Echappement r;
            r.c = lirePointDeCode();
            return r;
        };
        auto ajouter = [&](const Echappement &a) {
            if (a.genre == Echappement::Car)
                plages.push_back({a.c, a.c});
            else if (a.genre == Echappement::Ensemble)
                plages.insert(plages.end(), a.plages.begin(), a.plages.end());
            else
                bruts += a.brut;
        };
        for (;;) {
            if (i_ >= m_.size())
                refuser(m_, "classe non fermee");
            if (m_[i_] == u']') {
                ++i_;
                break;
            }
            const Echappement a = atome();
            // A "-" makes a range unless "]" follows it, so "[a-]" holds a and the hyphen.
            if (i_ + 1 < m_.size() && m_[i_] == u'-' && m_[i_ + 1] != u']') {
                ++i_;
                const Echappement b = atome();
                if (a.genre == Echappement::Car && b.genre == Echappement::Car) {
                    if (a.c > b.c)
                        refuser(m_, "intervalle a l envers");
                    plages.push_back({a.c, b.c});
                } else {
                    if (o_.unicode)
                        refuser(m_, "intervalle avec un ensemble");
                    // A set cannot bound a range: outside unicode mode "[\d-z]" holds the digits,
                    // the hyphen and z.
                    ajouter(a);
                    plages.push_back({U'-', U'-'});
                    ajouter(b);
                }
            } else {
                ajouter(a);
            }
        }
        // Lone surrogates of the subject reach PCRE as U+FFFD, so one listed singly in a class has
        // to become the same character to match them.
        for (auto &p : plages)
            if (p.first == p.second && QChar::isSurrogate(p.first))
                p = {QChar::ReplacementCharacter, QChar::ReplacementCharacter};
        normaliser(plages);
        if (bruts.isEmpty()) {
            ensemble(plages, negatif);
            return;
        }
        // With \p items (unicode mode only): PCRE's own class, case handled by (?i).
        out_ += negatif ? QStringLiteral("[^") : QStringLiteral("[");
        // ensemble cannot be used here: the \p text has no ranges to complement, so the negation
        // is left to PCRE.
        ecrirePlages(out_, plages);
        out_ += bruts + QLatin1Char(']');
    }
};

// PCRE refuses a subject holding a lone surrogate; one replacement character
// keeps every position where it was. The subject is checked here once per
// search or pass, so that PCRE need not check it again on every call: that
// check covers the whole subject, and a pass of n matches over a long title
// would cost n times its length.
class SujetValide {
public:
    // Looks at the caller's text directly and copies it just when a first lone surrogate turns up.
    // This object and that text both have to outlive the use of vue().
    explicit SujetValide(QStringView s) : vue_(s)
    {
        for (qsizetype k = 0; k < s.size(); ++k) {
            const QChar c = s[k];
            if (c.isHighSurrogate() && k + 1 < s.size() && s[k + 1].isLowSurrogate()) {
                ++k;
            } else if (c.isSurrogate()) {
                if (propre_.isNull()) {
                    propre_ = s.toString();
                    // The copy has no other owner, so writing into it below does not move its
                    // buffer and the view stays good.
                    vue_ = propre_;
                }
                propre_[k] = QChar::ReplacementCharacter;
            }
        }
    }
    QStringView vue() const { return vue_; }

private:
    QString propre_;
    QStringView vue_;
};

// The next start position after an empty match. At the end of the text it gives size + 1, which
// ends the loop in parcourir. With a pair at 1 and 2 it goes from 1 to 3.
qsizetype avancer(QStringView s, qsizetype k)
{
    ++k;
    // Never stop between the two halves of a pair: PCRE cannot start there.
    if (k < s.size() && s[k].isLowSurrogate() && s[k - 1].isHighSurrogate())
        ++k;
    return k;
}

} // namespace

RegexEcma::RegexEcma(QStringView motif, OptionsEcma options)
{
    Traducteur t(motif, options);
    re_.setPattern(t.traduire());
    // Some errors pass through the translation and surface here, such as "a{3,1}", whose bounds
    // are in the wrong order.
    if (!re_.isValid())
        throw std::invalid_argument("motif ECMAScript refuse (" + re_.errorString().toStdString()
                                    + "): " + motif.toString().toStdString());
    re_.optimize();
    groupes_ = re_.captureCount();
}

CorrespondanceEcma RegexEcma::chercher(QStringView sujet, qsizetype depuis) const
{
    // A start past the end finds nothing, and the subject need not be scanned for that.
    if (depuis > sujet.size()) {
        CorrespondanceEcma m;
        m.sujet_ = sujet;
        return m;
    }
    const SujetValide valide(sujet);
    return chercherValide(sujet, valide.vue(), depuis);
}

// "valide" must be the SujetValide view of this same "sujet". PCRE is told below to skip its own
// check, and its behaviour on ill-formed text is undefined.
CorrespondanceEcma RegexEcma::chercherValide(QStringView sujet, QStringView valide,
                                             qsizetype depuis) const
{
    CorrespondanceEcma m;
    m.sujet_ = sujet;
    if (depuis > sujet.size())
        return m;
    // A caller's offset may fall between the halves of a pair; the search then starts at the next
    // character.
    if (depuis > 0 && depuis < sujet.size() && sujet[depuis].isLowSurrogate()
        && sujet[depuis - 1].isHighSurrogate())
        ++depuis;
    const QRegularExpressionMatch r = re_.match(valide, depuis, QRegularExpression::NormalMatch,
                                                QRegularExpression::DontCheckSubjectStringMatchOption);
    if (!r.hasMatch())
        return m;
    // Groups after the last one that took part are not counted by Qt, so they are filled in up to
    // the pattern's total. "(a)|(b)" on "a" gives n = 1 and total = 2, and group 2 gets -1, -1. On
    // "b" it is group 1 that has no start and gets the same.
    const int n = r.lastCapturedIndex();
    const int total = groupes_;
    m.bornes_.resize(total + 1);
    for (int g = 0; g <= total; ++g) {
        if (g <= n && r.capturedStart(g) >= 0)
            m.bornes_[g] = {r.capturedStart(g), r.capturedEnd(g)};
        else
            m.bornes_[g] = {-1, -1};
    }
    return m;
}

bool RegexEcma::trouve(QStringView sujet) const
{
    return chercher(sujet).trouvee();
}

void RegexEcma::parcourir(QStringView sujet,
                          const std::function<void(const CorrespondanceEcma &)> &f) const
{
    const SujetValide valide(sujet);
    qsizetype pos = 0;
    while (pos <= sujet.size()) {
        const CorrespondanceEcma m = chercherValide(sujet, valide.vue(), pos);
        if (!m)
            break;
        // An empty match has to move on by one character, or the loop would find it again for
        // ever. The empty pattern on "ab" matches at 0, 1 and 2; pos then becomes 3 and the loop
        // ends.
        pos = m.longueur() == 0 ? avancer(sujet, m.fin()) : m.fin();
        f(m);
    }
}

QList<CorrespondanceEcma> RegexEcma::toutes(QStringView sujet) const
{
    QList<CorrespondanceEcma> out;
    parcourir(sujet, [&out](const CorrespondanceEcma &m) { out.append(m); });
    return out;
}

namespace {

// The subject with each match replaced by what `par` appends in its place.
template<typename Ajout>
QString remplacer(const RegexEcma &re, QStringView sujet, Ajout par)
{
    QString out;
    // End of the last match. The text between it and the next match is copied unchanged, and the
    // rest after the loop. Without a match nothing is built and the subject itself is returned.
    qsizetype pos = 0;
    bool trouve = false;
    re.parcourir(sujet, [&](const CorrespondanceEcma &m) {
        if (!trouve) {
            out.reserve(sujet.size());
            trouve = true;
        }
        out += sujet.sliced(pos, m.debut() - pos);
        par(out, m);
        pos = m.fin();
    });
    if (!trouve)
        return sujet.toString();
    out += sujet.sliced(pos);
    return out;
}

} // namespace

// The replacement goes in literally: "$1" or "$&" is not expanded as it would be by JavaScript's
// replace.
QString RegexEcma::remplacerTout(QStringView sujet, QStringView par) const
{
    return remplacer(*this, sujet, [par](QString &out, const CorrespondanceEcma &) { out += par; });
}

QString RegexEcma::remplacerTout(QStringView sujet,
                                 const std::function<QString(const CorrespondanceEcma &)> &par) const
{
    return remplacer(*this, sujet, [&par](QString &out, const CorrespondanceEcma &m) { out += par(m); });
}

// Here too the replacement is literal text. A subject without a match comes back unchanged.
QString RegexEcma::remplacerPremier(QStringView sujet, QStringView par) const
{
    const CorrespondanceEcma m = chercher(sujet);
    if (!m)
        return sujet.toString();
    return sujet.first(m.debut()) + par + sujet.sliced(m.fin());
}

// Cuts as JavaScript's split does, with p the start of the current piece and q the place to search
// from. The empty pattern on "ab" matches at 0, which splits nothing, then at 1, which gives "a";
// q then reaches 2 and the rest, "b", is added after the loop.
QStringList RegexEcma::decouper(QStringView sujet) const
{
    QStringList out;
    const qsizetype taille = sujet.size();
    if (taille == 0) {
        // An empty subject gives an empty list when the pattern matches it, and one piece
        // otherwise.
        if (!chercher(sujet).trouvee())
            out.append(QStringLiteral(""));
        return out;
    }
    const SujetValide valide(sujet);
    qsizetype p = 0, q = 0;
    while (q < taille) {
        const CorrespondanceEcma m = chercherValide(sujet, valide.vue(), q);
        // A match that starts at the very end is not a cut, so splitting "ab" on "$" leaves it in
        // one piece.
        if (!m || m.debut() >= taille)
            break;
        if (m.fin() == p) {
            // An empty match where the last piece ended splits nothing.
            q = avancer(sujet, m.debut());
            continue;
        }
        out.append(sujet.sliced(p, m.debut() - p).toString());
        // Captured groups go between the pieces: "a,b" cut by "(,)" gives a, the comma and b. A
        // group that took no part gives a null QString.
        for (int g = 1; g <= m.groupes(); ++g)
            out.append(m.capture(g) ? m.texte(g) : QString());
        p = m.fin();
        q = p;
    }
    out.append(sujet.sliced(p).toString());
    return out;
}

// Puts a backslash before syntax characters: "a.b" becomes "a\.b". They all belong to the list
// that echappement accepts in unicode mode, so the result works in both modes. A hyphen is left as
// it is, and between brackets it could still form a range.
QString RegexEcma::echapper(QStringView texte)
{
    QString out;
    out.reserve(texte.size() * 2);
    for (QChar c : texte) {
        if (QStringView(u"^$\\.*+?()[]{}|/").contains(c))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// U+0085 is not in the set, although QChar::isSpace accepts it, so the two cannot be swapped.
bool estBlancEcma(char32_t c)
{
    if (c <= 0x20)
        return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    return c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029
           || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// The result is a view into "texte", which has to outlive it. Text made of blanks alone brings a
// up to b, and the view is empty.
QStringView trimEcma(QStringView texte)
{
    qsizetype a = 0, b = texte.size();
    while (a < b && estBlancEcma(texte[a].unicode()))
        ++a;
    while (b > a && estBlancEcma(texte[b - 1].unicode()))
        --b;
    return texte.sliced(a, b - a);
}

// Turns each run of blanks into one space, without trimming the ends: two spaces, a, a tab, a
// space and b give one space, a, one space and b.
QString reduireBlancsEcma(QStringView texte)
{
    QString out;
    out.reserve(texte.size());
    bool dansBlanc = false;
    for (QChar c : texte) {
        if (estBlancEcma(c.unicode())) {
            if (!dansBlanc)
                out += QLatin1Char(' ');
            dansBlanc = true;
        } else {
            out += c;
            dansBlanc = false;
        }
    }
    return out;
}

// A capital sigma that ends a word becomes U+03C2, and elsewhere U+03C3. Text without one takes
// the shorter way through Qt, as does text so long that its length might not fit the int32_t that
// ICU works with.
QString minusculesEcma(QStringView texte)
{
    // Qt lower-cases with the full mappings too, but one character at a time:
    // only the final sigma, which depends on the letters around it, needs
    // ICU's full case mapping (the root locale applies the rule).
    if (!texte.contains(QChar(0x03A3)) || texte.size() > std::numeric_limits<int32_t>::max() / 4)
        return texte.toString().toLower();
    static_assert(sizeof(UChar) == sizeof(char16_t));
    QString out(texte.size(), Qt::Uninitialized);
    // The second round is for text that grows: U+0130 becomes two units in lower case. ICU then
    // reports the length it needs, and the buffer is resized to that before trying again.
    for (int essai = 0; essai < 2; ++essai) {
        UErrorCode e = U_ZERO_ERROR;
        const int32_t n = u_strToLower(reinterpret_cast<UChar *>(out.data()), int32_t(out.size()),
                                       reinterpret_cast<const UChar *>(texte.utf16()),
                                       int32_t(texte.size()), "", &e);
        if (e == U_BUFFER_OVERFLOW_ERROR) {
            out.resize(n);
            continue;
        }
        // A result that fills the buffer exactly raises a warning about the missing terminator,
        // which U_FAILURE does not count as an error.
        if (U_FAILURE(e))
            break;
        out.resize(n);
        return out;
    }
    // Reached when ICU fails: the text is still lower-cased, without the rule for the final sigma.
    return texte.toString().toLower();
}

// The form by which patterns without case compare units outside unicode mode: a and A both give A.
// Code that compares text by it agrees with those patterns.
char16_t canoniqueEcma(char16_t c)
{
    return tableCanonique().canon[c];
}

} // namespace quelso
