#pragma once
// The provider-prefix pattern: the labels a provider writes in front of a
// title ("|FR| ", "VOSTFR - ", "[4K] NF: "), built-in and learned.
//
// Written as one ECMAScript pattern it backtracks exponentially on a run of
// labels that no separator closes ("FR  FR  FR ... Film", "LEG.LEG.LEG...",
// a learned label that is also built in), and import runs it on every title.
// So the same pattern text is compiled here into a small automaton and run by
// a backtracking search that never tries a (pattern position, text position)
// pair twice: it explores paths in the very order an ECMAScript engine does,
// hence finds the same first match, in time linear in the text.
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <vector>

namespace quelso {

// The built-in labels, as one alternation.
QStringView etiquettesIntegrees();

// The ECMAScript text of the provider-prefix pattern (to be matched ignoring
// case) for the given learned labels, which come first.
QString motifPrefixeFournisseur(const QStringList &apprises);

// A regular expression of a small ECMAScript subset (anchored with `^`:
// literals, classes, `\s`, `\b`, non-capturing groups, alternation, greedy
// `*` `+` `?`), matched ignoring case (ECMAScript canonical forms) in linear
// time. Anything outside the subset throws std::invalid_argument.
class MotifLineaire {
public:
    explicit MotifLineaire(QStringView motif);
    // End of the match at the start of `texte`, or nothing.
    std::optional<qsizetype> correspondre(QStringView texte) const;

    struct Instruction {
        enum Genre { Ensemble, Division, Saut, LimiteDeMot, Debut, Fin } genre;
        int x = 0; // Ensemble: set index; Division, Saut: first target
        int y = 0; // Division: second target
    };

private:
    // What can come first from an instruction: the ASCII canonical forms, and
    // whether a non-ASCII character or no character at all can.
    struct Premiers {
        std::uint64_t ascii[2] = {0, 0};
        bool autre = false;
        bool vide = false;
        bool exclut(QChar c) const;
    };
    void calculerPremiers();
    // From the alternative at `pc`, the first one that can start with the
    // character at `p` (or the instruction ending the chain of alternatives).
    int premiereIssue(int pc, QStringView texte, qsizetype p) const;

    std::vector<Instruction> programme_;
    // Each set holds canonical forms, sorted.
    std::vector<std::vector<char16_t>> ensembles_;
    std::vector<Premiers> premiers_;
    // For each alternative (by instruction) and each ASCII canonical form,
    // `premiereIssue` resolved once: a run of labels tries some sixty
    // alternatives at every position.
    std::vector<int> issues_;
};

// The provider-prefix matcher for one list of learned labels.
class PrefixeFournisseur {
public:
    explicit PrefixeFournisseur(const QStringList &apprises);
    std::optional<qsizetype> correspondre(QStringView texte) const { return motif_.correspondre(texte); }

private:
    MotifLineaire motif_;
};

} // namespace quelso
