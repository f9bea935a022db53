// Title rules on every entry name of a large real playlist: import runs
// normalizeTitle once per title and foldForSearch on every stored name.
//
// A provider can also send a title of any length (a broken panel row, a
// playlist line glued to the next ones): every rule must take time linear in
// the title's length. The hostile shapes below run at doubling lengths, and
// Google Benchmark fits the growth (the "_BigO" and "_RMS" lines).
#include "data/etiquettes.h"
#include "data/naming.h"

#include "support/noms_m3u.h"
#include "support/textes_reels.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>

namespace {

// Times the title rules on three kinds of text: the names of a real playlist, a set of real
// samples, and artificial titles built to be awkward. One table holds the rules as callables; the
// samples go through all of them in a row, while the artificial titles go through the whole set
// and through each rule separately. Those last cases are registered by a static initialiser
// instead of the macro, since they come from crossing two tables. This function loads the playlist
// names once and aborts if there are none, because an empty list would give a meaningless time.
const QStringList &titres()
{
    static const QStringList t = [] {
        const QString relatif = QStringLiteral("m3u/iptv-org_channels-us_2021-06-18_crlf.m3u");
        const QString chemin = QDir(QStringLiteral(QUELSO_TESTDATA)).filePath(relatif);
        const QStringList noms = quelso::test::nomsDesEntreesM3u(chemin);
        if (noms.isEmpty())
            std::abort();
        return noms;
    }();
    return t;
}

void normaliser(benchmark::State &etat)
{
    const QStringList &t = titres();
    for (auto _ : etat)
        for (const QString &titre : t)
            benchmark::DoNotOptimize(quelso::normalizeTitle(titre));
    // One item is one title, so the rate reads as titles per second whatever the size of the
    // playlist.
    etat.SetItemsProcessed(etat.iterations() * t.size());
    etat.SetLabel(std::to_string(t.size()) + " titres");
}
BENCHMARK(normaliser)->Unit(benchmark::kMillisecond);

void plier(benchmark::State &etat)
{
    const QStringList &t = titres();
    for (auto _ : etat)
        for (const QString &titre : t)
            benchmark::DoNotOptimize(quelso::foldForSearch(titre));
    etat.SetItemsProcessed(etat.iterations() * t.size());
    etat.SetLabel(std::to_string(t.size()) + " titres");
}
BENCHMARK(plier)->Unit(benchmark::kMicrosecond);

// Each title rule, as import, the pages and the search worker call it.
using Regle = std::function<void(const QString &)>;
const std::vector<std::pair<const char *, Regle>> &regles()
{
    using namespace quelso;
    // Built on first use, so it is ready even when the static initialiser at the end asks for it.
    // It then stays in place unchanged, which lets the registered benchmarks keep references to
    // its elements.
    static const std::vector<std::pair<const char *, Regle>> r = {
        {"normalizeTitle", [](const QString &t) { benchmark::DoNotOptimize(normalizeTitle(t)); }},
        {"foldForSearch", [](const QString &t) { benchmark::DoNotOptimize(foldForSearch(t)); }},
        {"cleDeSaga", [](const QString &t) { benchmark::DoNotOptimize(cleDeSaga(t)); }},
        {"libelleDeRayon", [](const QString &t) { benchmark::DoNotOptimize(libelleDeRayon(t)); }},
        {"cleanEpisodeTitle",
         [](const QString &t) { benchmark::DoNotOptimize(cleanEpisodeTitle(t, u"Les Quais")); }},
        {"isSeparatorChannelName",
         [](const QString &t) { benchmark::DoNotOptimize(isSeparatorChannelName(t)); }},
        {"providerPrefix", [](const QString &t) { benchmark::DoNotOptimize(providerPrefix(t)); }},
        {"tameShouting", [](const QString &t) { benchmark::DoNotOptimize(tameShouting(t)); }},
        {"zoneDeTete+cleDeCorps",
         [](const QString &t) { benchmark::DoNotOptimize(cleDeCorps(zoneDeTete(t).reste)); }},
    };
    return r;
}

void toutesLesRegles(const QString &t)
{
    for (const auto &[nom, regle] : regles())
        regle(t);
}

// Hostile titles of (about) n code units: a motif repeated, with a tail.
struct Forme {
    // Goes into the benchmark's name, after the rule's name and a slash.
    const char *nom;
    // Placed once at the start, then motif is repeated, then queue is placed once at the end.
    // "marque_puis_blancs" gives S1, a long run of blanks and a final E: a start that looks
    // promising and an answer that comes only at the far end.
    const char16_t *tete;
    const char16_t *motif;
    const char16_t *queue;
};
// A new shape needs one line here and gets its benchmarks without further work. The motif must not
// be empty, or titreHostile would never reach its length.
constexpr Forme kFormes[] = {
    {"a_blanc", u"", u"a ", u""},
    {"FR_blanc_puis_Film", u"", u"FR ", u"Film"},
    {"capitales", u"", u"LE ROI ", u""},
    {"parentheses_ouvertes", u"", u"(", u"x"},
    {"crochets_etiquettes", u"", u"[FR] ", u"Film"},
    {"tirets", u"", u"-", u""},
    {"barres_etiquettes", u"", u"|FR", u"| Film"},
    {"annees", u"", u"1999 ", u""},
    {"marque_puis_blancs", u"S1", u" ", u"E"},
    {"ecritures_melees", u"", u"ΟΔΟΣ Матрица 中央 😀\u200B\u202E ", u""},
    {"demi_caracteres", u"", u"a\xD800 ", u""},
};

QString titreHostile(const Forme &f, qsizetype n)
{
    QString t = QString::fromUtf16(f.tete);
    const QStringView motif(f.motif);
    // The 8 spare units cover the longest tail in the table, which has 6.
    t.reserve(n + 8);
    // Only whole motifs are added, up to n, and the tail comes on top. With "FR " and n = 12,500,
    // 4,166 repeats make 12,498 units and "Film" brings the title to 12,502.
    while (t.size() + motif.size() <= n)
        t += motif;
    return t + QStringView(f.queue);
}

void formeHostile(benchmark::State &etat, const Forme &f, const Regle &regle)
{
    // Built outside the loop, so only the rule is timed.
    const QString t = titreHostile(f, etat.range(0));
    for (auto _ : etat)
        regle(t);
    // Gives the fit the requested length; the real one is at most a few units away, which doesn't
    // matter at these sizes.
    etat.SetComplexityN(etat.range(0));
}

void echantillonsReels(benchmark::State &etat)
{
    // Static, so the samples are loaded once even though the function may be called several times
    // to settle the iteration count.
    static const QStringList textes = quelso::test::textesReels();
    for (auto _ : etat)
        for (const QString &t : textes)
            toutesLesRegles(t);
    etat.SetItemsProcessed(etat.iterations() * textes.size());
    etat.SetLabel(std::to_string(textes.size()) + " textes");
}
BENCHMARK(echantillonsReels)->Unit(benchmark::kMillisecond);

// Runs during static initialisation, so the cases are known before main starts the benchmarks. The
// constant exists only to trigger it. With 11 shapes and 9 rules it registers 110 families: for
// each shape, one with all the rules and one per rule.
const bool enregistres = [] {
    for (const Forme &f : kFormes) {
        benchmark::RegisterBenchmark((std::string("toutes_les_regles/") + f.nom).c_str(),
                                     [&f](benchmark::State &e) { formeHostile(e, f, toutesLesRegles); })
            ->RangeMultiplier(2)
            ->Range(12'500, 100'000)
            ->Unit(benchmark::kMillisecond)
            ->Complexity(benchmark::oN);
        // One family per rule as well, so that when the combined time stops growing in a straight
        // line, the rule responsible can be picked out.
        for (const auto &[nom, regle] : regles())
            benchmark::RegisterBenchmark((std::string(nom) + "/" + f.nom).c_str(),
                                         [&f, &regle = regle](benchmark::State &e) { formeHostile(e, f, regle); })
                ->RangeMultiplier(2)
                ->Range(12'500, 100'000)
                ->Unit(benchmark::kMillisecond)
                ->Complexity(benchmark::oN);
    }
    return true;
}();

} // namespace
