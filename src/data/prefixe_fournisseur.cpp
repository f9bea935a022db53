/*
 * Measures the provider prefix that opens a title by running a pattern of labels through a small
 * matcher of its own. The pattern text is parsed into a tree, the tree is flattened into numbered
 * instructions, and a table of possible first characters is derived from them; these steps run
 * once, in that order, at construction. Matching then walks the instructions depth first and marks
 * each pair of position and instruction it visits, so its work is bounded by their product rather
 * than exploding on long runs of labels. Pattern and text are both folded by canoniqueEcma before
 * they are compared.
 */
#include "data/prefixe_fournisseur.h"

#include "core/regex_ecma.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace quelso {

namespace {

// What `\s` expands to. It holds the no-break space and the BOM as well as the plain blank, so
// that a title padded with U+00A0 is read like one padded with blanks.
constexpr char16_t kBlancsEcma[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0xA0,
                                    0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005,
                                    0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029,
                                    0x202F, 0x205F, 0x3000, 0xFEFF};

// Word characters for `\b` are ASCII only, as in ECMAScript without the unicode flag: in "FRÉ" the
// É is no word character, so a boundary stands right after "FR".
bool estMotAscii(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_';
}

// A node of the parsed pattern. `ensemble` is an index into the shared character sets and is set
// for the genre Ensemble only; Etoile, Plus and Option have exactly one child, while a Sequence
// may have none and then matches the empty text.
struct Noeud {
    enum Genre { Ensemble, Sequence, Alternative, Etoile, Plus, Option, Limite, Debut } genre;
    int ensemble = -1;
    std::vector<Noeud> enfants;
};

// Tells whether a node can match without consuming a character. Star, option and the two
// assertions fall under the default; an empty sequence is also true, since all_of holds over no
// children.
bool peutEtreVide(const Noeud &n)
{
    switch (n.genre) {
    case Noeud::Ensemble: return false;
    case Noeud::Sequence:
        return std::all_of(n.enfants.begin(), n.enfants.end(), peutEtreVide);
    case Noeud::Alternative:
        return std::any_of(n.enfants.begin(), n.enfants.end(), peutEtreVide);
    case Noeud::Plus: return peutEtreVide(n.enfants.front());
    default: return true;
    }
}

// Recursive descent over a strict subset of ECMAScript patterns. Whatever lies outside it throws
// std::invalid_argument, so that a pattern is refused rather than given another meaning. Each
// method leaves `i_` just past what it has read. The character sets go into the caller's vector,
// held by reference, and the nodes keep only indexes into it.
class Analyseur {
public:
    Analyseur(QStringView m, std::vector<std::vector<char16_t>> &ensembles)
        : m_(m), ensembles_(ensembles)
    {
    }

    // alternative() stops only at the end of the pattern or at a closing parenthesis, so anything
    // left over here is a parenthesis that was never opened.
    Noeud tout()
    {
        Noeud n = alternative();
        if (i_ != m_.size())
            refuser("parenthese fermante seule");
        return n;
    }

private:
    QStringView m_;
    qsizetype i_ = 0;
    std::vector<std::vector<char16_t>> &ensembles_;

    [[noreturn]] void refuser(const char *pourquoi) const
    {
        throw std::invalid_argument(std::string("motif lineaire refuse (") + pourquoi
                                    + "): " + m_.toString().toStdString());
    }

    bool fini() const { return i_ >= m_.size(); }

    Noeud alternative()
    {
        Noeud alt{Noeud::Alternative};
        alt.enfants.push_back(sequence());
        while (!fini() && m_[i_] == u'|') {
            ++i_;
            alt.enfants.push_back(sequence());
        }
        // A lone branch is returned bare instead of wrapped. The constructor relies on it: "^ab"
        // gives a Sequence at the root, which it can check for its anchor, while "^a|b" stays an
        // Alternative and is refused.
        return alt.enfants.size() == 1 ? std::move(alt.enfants.front()) : alt;
    }

    Noeud sequence()
    {
        Noeud seq{Noeud::Sequence};
        while (!fini() && m_[i_] != u'|' && m_[i_] != u')')
            seq.enfants.push_back(repetition());
        return seq;
    }

    Noeud repetition()
    {
        Noeud n = atome();
        if (fini())
            return n;
        const QChar q = m_[i_];
        Noeud::Genre g;
        if (q == u'*')
            g = Noeud::Etoile;
        else if (q == u'+')
            g = Noeud::Plus;
        else if (q == u'?')
            g = Noeud::Option;
        else if (q == u'{')
            refuser("quantifieur borne");
        else
            return n;
        ++i_;
        // A second quantifier is refused here because `+?` or `*?` would ask for the shortest
        // match first, and the compiled loops try the longest first.
        if (!fini() && (m_[i_] == u'*' || m_[i_] == u'+' || m_[i_] == u'?' || m_[i_] == u'{'))
            refuser("quantifieur paresseux ou double");
        if (n.genre == Noeud::Limite || n.genre == Noeud::Debut)
            refuser("assertion repetee");
        // Repeating what can match empty brings in ECMAScript's empty-iteration
        // rule, which the pruned search does not reproduce: keep it out.
        if (g != Noeud::Option && peutEtreVide(n))
            refuser("repetition d un motif vide");
        Noeud r{g};
        r.enfants.push_back(std::move(n));
        return r;
    }

    // Folding comes before sorting because it can change the order and make two characters equal.
    // The set must end up sorted for the binary search in correspondre, and unique() drops only
    // neighbouring duplicates.
    int ajouterEnsemble(std::vector<char16_t> e)
    {
        for (char16_t &c : e)
            c = canoniqueEcma(c);
        std::sort(e.begin(), e.end());
        e.erase(std::unique(e.begin(), e.end()), e.end());
        ensembles_.push_back(std::move(e));
        return int(ensembles_.size()) - 1;
    }

    Noeud ensemble(std::vector<char16_t> e)
    {
        Noeud n{Noeud::Ensemble};
        n.ensemble = ajouterEnsemble(std::move(e));
        return n;
    }

    // An escape that stands for characters; nothing for `\b`.
    std::vector<char16_t> echappement(bool dansClasse)
    {
        if (fini())
            refuser("barre oblique inverse finale");
        const QChar e = m_[i_++];
        if (e == u's')
            return {std::begin(kBlancsEcma), std::end(kBlancsEcma)};
        if (e == u'd') {
            std::vector<char16_t> d;
            for (char16_t c = '0'; c <= '9'; ++c)
                d.push_back(c);
            return d;
        }
        // Only punctuation may be escaped to stand for itself, and the hyphen only inside a class.
        // Letters such as `\w` and digits such as `\1` fall through to the refusal.
        if (QStringView(u"^$\\.*+?()[]{}|/-").contains(e) && (e != u'-' || dansClasse))
            return {e.unicode()};
        refuser("echappement hors du sous-ensemble");
    }

    Noeud atome()
    {
        const QChar c = m_[i_];
        switch (c.unicode()) {
        case u'^':
            ++i_;
            return Noeud{Noeud::Debut};
        case u'(': {
            // Capturing groups are refused because the matcher reports an end position only and
            // records no captures.
            if (!m_.sliced(i_).startsWith(u"(?:"))
                refuser("seuls les groupes (?:...) sont admis");
            i_ += 3;
            Noeud n = alternative();
            if (fini() || m_[i_] != u')')
                refuser("parenthese non fermee");
            ++i_;
            return n;
        }
        case u'[':
            ++i_;
            return classe();
        case u'\\':
            ++i_;
            // `\b` is read here and not in echappement because it consumes no character and so
            // cannot be a set. Inside a class it does reach echappement, which refuses it.
            if (!fini() && m_[i_] == u'b') {
                ++i_;
                return Noeud{Noeud::Limite};
            }
            return ensemble(echappement(false));
        case u'.':
        case u'$':
        case u'*':
        case u'+':
        case u'?':
        case u'{':
        case u'}':
        case u']':
            // These characters must be escaped to be taken literally. A bare `|` or `)` does not
            // get this far, since sequence() stops in front of it.
            refuser("caractere special hors du sous-ensemble");
        default:
            if (c.isSurrogate())
                refuser("caractere hors du plan de base");
            ++i_;
            return ensemble({c.unicode()});
        }
    }

    // Entered with `i_` just past the opening bracket. Ranges are expanded into single characters,
    // so the matcher only ever has to look up plain sets.
    Noeud classe()
    {
        if (!fini() && m_[i_] == u'^')
            refuser("classe negative");
        std::vector<char16_t> e;
        auto element = [&]() -> std::vector<char16_t> {
            if (m_[i_] == u'\\') {
                ++i_;
                return echappement(true);
            }
            if (m_[i_].isSurrogate())
                refuser("caractere hors du plan de base");
            return {m_[i_++].unicode()};
        };
        for (;;) {
            if (fini())
                refuser("classe non fermee");
            if (m_[i_] == u']') {
                ++i_;
                break;
            }
            const std::vector<char16_t> a = element();
            // A hyphen makes a range only when an element follows it; right before the closing
            // bracket it is a literal. An escaped hyphen is consumed by element() and does not
            // reach this test as an operator.
            if (i_ + 1 < m_.size() && m_[i_] == u'-' && m_[i_ + 1] != u']') {
                ++i_;
                const std::vector<char16_t> b = element();
                // Each end must be one character: `\s-z` is refused, and so is a range written
                // backwards.
                if (a.size() != 1 || b.size() != 1 || a[0] > b[0])
                    refuser("intervalle");
                // The counter is wider than char16_t so that a range ending at 0xFFFF stops
                // instead of wrapping to 0.
                for (char32_t k = a[0]; k <= b[0]; ++k)
                    e.push_back(char16_t(k));
            } else {
                e.insert(e.end(), a.begin(), a.end());
            }
        }
        return ensemble(std::move(e));
    }
};

// Appends the code of a node so that a success falls through to the instruction after it, which
// makes a sequence a plain concatenation. In a Division `x` is the way tried first and `y` the
// fallback. Targets are absolute addresses; those still ahead are filled in afterwards, by index,
// since push_back may move the vector.
void compiler(const Noeud &n, std::vector<MotifLineaire::Instruction> &p)
{
    using I = MotifLineaire::Instruction;
    const auto ici = [&] { return int(p.size()); };
    switch (n.genre) {
    case Noeud::Ensemble:
        p.push_back({I::Ensemble, n.ensemble});
        break;
    case Noeud::Limite:
        p.push_back({I::LimiteDeMot});
        break;
    case Noeud::Debut:
        p.push_back({I::Debut});
        break;
    case Noeud::Sequence:
        for (const Noeud &e : n.enfants)
            compiler(e, p);
        break;
    case Noeud::Alternative: {
        // Each branch is tried before the next, as ECMAScript does.
        std::vector<int> sauts;
        // For `a|b` the code is 0: Division 1, 3; 1: a; 2: Saut 4; 3: b. The last branch needs
        // neither a Division nor a jump, and the jumps out of the others wait until the end
        // address is known.
        for (size_t k = 0; k + 1 < n.enfants.size(); ++k) {
            const int d = ici();
            p.push_back({I::Division, d + 1, 0});
            compiler(n.enfants[k], p);
            sauts.push_back(ici());
            p.push_back({I::Saut});
            p[d].y = ici();
        }
        compiler(n.enfants.back(), p);
        for (int s : sauts)
            p[s].x = ici();
        break;
    }
    // `a*` gives 0: Division 1, 3; 1: a; 2: Saut 0. The body is preferred to leaving, so the loop
    // is greedy.
    case Noeud::Etoile: {
        const int d = ici();
        p.push_back({I::Division, d + 1, 0});
        compiler(n.enfants.front(), p);
        p.push_back({I::Saut, d});
        p[d].y = ici();
        break;
    }
    // `a+` gives 0: a; 1: Division 0, 2. ici() is read before the push, hence the + 1 to reach the
    // instruction after the Division.
    case Noeud::Plus: {
        const int debut = ici();
        compiler(n.enfants.front(), p);
        p.push_back({I::Division, debut, ici() + 1});
        break;
    }
    case Noeud::Option: {
        const int d = ici();
        p.push_back({I::Division, d + 1, 0});
        compiler(n.enfants.front(), p);
        p[d].y = ici();
        break;
    }
    }
}

} // namespace

// A pattern fragment, not plain text, which has to stay within the subset Analyseur accepts.
// siglesConnus also splits it at every bar and keeps the entries of 2 to 4 capitals and digits, so
// a bar inside a group would cut an entry in two there.
QStringView etiquettesIntegrees()
{
    return u"VOSTFR|VOSTA|VOST|VOD|VO|STFR|SRS|FR|ENG|EN|US|UK|DE|ES|IT|NL|BE|AR|TR|PT|BR|POR|ESP|QC|CA|AF|NF|"
           u"NETFLIX|DSNP|DISNEY\\+?|AMZN|PRIME|APPLE\\s*TV\\+?|ATV\\+?|HBO|MAX|PARAMOUNT\\+?|PMTP|CANAL\\+?|"
           u"OCS|ADN|CRUNCHYROLL|4K|UHD|FHD|HD|HDR(?:10)?\\+?|HLG|IMAX|MULTI|VFF|VFQ|VF|LEG\\.?|DV";
}

// Learned labels are inserted unescaped and tried before the built-in ones. They must therefore
// hold no special character, which the filter described for installerEtiquettesApprises (capitals
// and digits only) provides.
QString motifPrefixeFournisseur(const QStringList &apprises)
{
    const QString etiquettes = apprises.isEmpty()
                                   ? etiquettesIntegrees().toString()
                                   : apprises.join(u'|') + u'|' + etiquettesIntegrees();
    // One or more labels, each after an optional bar or hyphen, ending at a
    // word boundary, with an optional point.
    const QString suite = u"(?:[|\\-]?\\s*(?:" + etiquettes + u")\\b\\.?\\s*)+";
    // Two shapes are accepted. After an opening bar, bracket, "#" or "*", the labels may end with
    // several closing signs; without an opening, one bar, hyphen, colon or bullet is required.
    // "|FR| Titre" gives 5 and "FR - Titre" gives 5, while "FR Titre" has no prefix because
    // nothing separates the label from the title.
    return u"^\\s*(?:[|\\[\\({#*]+\\s*" + suite + u"[|\\]\\)\\}#*\\-:•]+\\s*|" + suite
           + u"[|\\-:•]\\s*)";
}

MotifLineaire::MotifLineaire(QStringView motif)
{
    Analyseur a(motif, ensembles_);
    const Noeud racine = a.tout();
    // The search starts at position 0 and nowhere else, so a pattern without a leading `^` would
    // silently behave as if it had one.
    if (racine.genre != Noeud::Sequence || racine.enfants.empty()
        || racine.enfants.front().genre != Noeud::Debut)
        throw std::invalid_argument("motif lineaire refuse (doit commencer par ^): "
                                    + motif.toString().toStdString());
    compiler(racine, programme_);
    // Fin has to be in place before calculerPremiers, which starts from it and reads the
    // instruction after each assertion.
    programme_.push_back({Instruction::Fin});
    calculerPremiers();
}

// True only when the character surely cannot start a match. Characters beyond ASCII share the one
// flag `autre`, so for them the answer may let through what the full test later rejects. "F" is
// 70, which is bit 6 of ascii[1].
bool MotifLineaire::Premiers::exclut(QChar c) const
{
    if (vide)
        return false;
    const char16_t k = canoniqueEcma(c.unicode());
    if (k >= 128)
        return !autre;
    return !(ascii[k >> 6] & (std::uint64_t(1) << (k & 63)));
}

void MotifLineaire::calculerPremiers()
{
    // A branch of an alternation whose first characters exclude the one at
    // hand is not entered: with some sixty labels tried at every position of
    // a long run of labels, that is most of the work.
    premiers_.assign(programme_.size(), {});
    // Repeated until nothing changes, because a loop's jump back reads a set that is not yet
    // complete. Going from the last instruction to the first settles most forward references at
    // once, and the sets only grow, so the iteration ends.
    for (bool change = true; change;) {
        change = false;
        for (size_t pc = programme_.size(); pc-- > 0;) {
            const Instruction &ins = programme_[pc];
            Premiers p;
            const auto unir = [&p](const Premiers &q) {
                p.ascii[0] |= q.ascii[0];
                p.ascii[1] |= q.ascii[1];
                p.autre = p.autre || q.autre;
                p.vide = p.vide || q.vide;
            };
            switch (ins.genre) {
            case Instruction::Ensemble:
                for (char16_t k : ensembles_[size_t(ins.x)]) {
                    if (k < 128)
                        p.ascii[k >> 6] |= std::uint64_t(1) << (k & 63);
                    else
                        p.autre = true;
                }
                break;
            case Instruction::Division:
                unir(premiers_[size_t(ins.x)]);
                unir(premiers_[size_t(ins.y)]);
                break;
            case Instruction::Saut:
                unir(premiers_[size_t(ins.x)]);
                break;
            // The assertion is taken as if it held. The set may then be too wide, which costs a
            // useless try but cannot prune a real match.
            case Instruction::LimiteDeMot:
            case Instruction::Debut:
                unir(premiers_[pc + 1]);
                break;
            case Instruction::Fin:
                p.vide = true;
                break;
            }
            Premiers &ancien = premiers_[pc];
            if (p.ascii[0] != ancien.ascii[0] || p.ascii[1] != ancien.ascii[1] || p.autre != ancien.autre
                || p.vide != ancien.vide) {
                ancien = p;
                change = true;
            }
        }
    }
    // One row of 128 folded characters per instruction. Only the rows of Division instructions are
    // filled, and only those are looked up; the others keep -1.
    issues_.assign(programme_.size() * 128, -1);
    for (size_t pc = 0; pc < programme_.size(); ++pc) {
        if (programme_[pc].genre != Instruction::Division)
            continue;
        // In `a|b|c` the Divisions stand at 0 and 3 and c at 6. For a C, both first branches are
        // excluded, so the entry for 0 is 6 and one look-up replaces two steps. `y` always points
        // forward, so the walk ends.
        for (char16_t k = 0; k < 128; ++k) {
            int q = int(pc);
            while (programme_[size_t(q)].genre == Instruction::Division
                   && premiers_[size_t(programme_[size_t(q)].x)].exclut(QChar(k)))
                q = programme_[size_t(q)].y;
            issues_[pc * 128 + k] = q;
        }
    }
}

// Finds the first alternative from a Division that the text at `p` can start, or `pc` itself when
// its preferred way is possible. ASCII is answered by the table; other characters and the end of
// the text, where only a way that may match empty survives, walk the chain.
int MotifLineaire::premiereIssue(int pc, QStringView texte, qsizetype p) const
{
    if (p < texte.size()) {
        const char16_t k = canoniqueEcma(texte[p].unicode());
        if (k < 128)
            return issues_[size_t(pc) * 128 + k];
    }
    const auto exclue = [&](int x) {
        const Premiers &pr = premiers_[size_t(x)];
        return !pr.vide && (p >= texte.size() || pr.exclut(texte[p]));
    };
    while (programme_[size_t(pc)].genre == Instruction::Division && exclue(programme_[size_t(pc)].x))
        pc = programme_[size_t(pc)].y;
    return pc;
}

std::optional<qsizetype> MotifLineaire::correspondre(QStringView texte) const
{
    // One bit per (text position, instruction): a pair already explored has
    // failed (or is being explored on an empty cycle), so it is never tried
    // again. Positions are cleared only as far as the search reaches, which on
    // most titles is a few characters.
    const size_t taille = programme_.size();
    // One more than the characters, because the position after the last one is a state too: a
    // match may end there.
    const size_t positions = size_t(texte.size()) + 1;
    thread_local std::vector<std::uint64_t> vus;
    thread_local std::vector<std::pair<int, qsizetype>> pile;
    vus.clear();
    pile.clear();
    size_t couvertes = 0; // positions whose bits are cleared
    // Extends the cleared positions to include `p`, at least doubling each time: 16, then 48,
    // capped at the text's length plus one. A bit's index does not depend on how far the array
    // reaches, so marks already set stay valid as it grows.
    const auto couvrir = [&](size_t p) {
        if (p < couvertes)
            return;
        couvertes = std::min(positions, std::max(p + 1, couvertes * 2 + 16));
        vus.resize((couvertes * taille + 63) / 64, 0);
    };
    // A huge title must not keep its megabytes in the worker afterwards.
    const auto relacher = [] {
        if (vus.capacity() > (1u << 17)) {
            vus = {};
            pile = {};
        }
    };
    pile.push_back({0, 0});

    const auto contient = [this](int e, QChar c) {
        const std::vector<char16_t> &ens = ensembles_[size_t(e)];
        const char16_t k = canoniqueEcma(c.unicode());
        return ens.size() == 1 ? ens[0] == k : std::binary_search(ens.begin(), ens.end(), k);
    };
    // Whether nothing can match from `pc` at `p`.
    const auto sansIssue = [&](int pc, qsizetype p) {
        const Premiers &pr = premiers_[size_t(pc)];
        return !pr.vide && (p >= texte.size() || pr.exclut(texte[p]));
    };

    // The stack holds the postponed alternatives and the latest is resumed first. Ways are thus
    // explored in order of preference, and the first Fin reached is the match ECMAScript would
    // choose, not necessarily the longest.
    while (!pile.empty()) {
        auto [pc, p] = pile.back();
        pile.pop_back();
        couvrir(size_t(p));
        for (bool vivant = true; vivant;) {
            const size_t bit = size_t(p) * taille + size_t(pc);
            if (vus[bit >> 6] & (std::uint64_t(1) << (bit & 63)))
                break;
            vus[bit >> 6] |= std::uint64_t(1) << (bit & 63);
            const Instruction &ins = programme_[size_t(pc)];
            switch (ins.genre) {
            case Instruction::Ensemble:
                if (p < texte.size() && contient(ins.x, texte[p])) {
                    ++pc;
                    ++p;
                    // The new position must be covered before the next turn reads its bit.
                    couvrir(size_t(p));
                } else {
                    vivant = false;
                }
                break;
            case Instruction::Division: {
                // Alternatives that cannot start here are passed over: they
                // would fail at once, whatever led to them.
                const int issue = premiereIssue(pc, texte, p);
                if (issue != pc) {
                    pc = issue;
                } else {
                    // The fallback is stored before the preferred way is followed, and only if it
                    // could match here, which keeps the stack short.
                    if (!sansIssue(ins.y, p))
                        pile.push_back({ins.y, p});
                    pc = ins.x;
                }
                break;
            }
            case Instruction::Saut:
                pc = ins.x;
                break;
            // Outside the text counts as no word character, so a label ending the title, as in
            // "FR", has its boundary at position 2.
            case Instruction::LimiteDeMot: {
                const bool avant = p > 0 && estMotAscii(texte[p - 1]);
                const bool apres = p < texte.size() && estMotAscii(texte[p]);
                if (avant != apres)
                    ++pc;
                else
                    vivant = false;
                break;
            }
            case Instruction::Debut:
                if (p == 0)
                    ++pc;
                else
                    vivant = false;
                break;
            // The position reached is the prefix length, trailing separators and blanks included.
            // Zero would mean an empty match, which is not the same as nothing.
            case Instruction::Fin:
                relacher();
                return p;
            }
        }
    }
    relacher();
    return std::nullopt;
}

// Parsing and compiling happen here, so an instance belongs to one list of labels and a changed
// list needs a new one. A label with a construct outside the subset, such as a bare point, makes
// the construction throw.
PrefixeFournisseur::PrefixeFournisseur(const QStringList &apprises)
    : motif_(motifPrefixeFournisseur(apprises))
{
}

} // namespace quelso
