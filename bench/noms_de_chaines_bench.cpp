// couche: ui
// Channel names made fit to show: 50,000 provider names (the real names of the
// sample playlists, repeated and decorated with tags between bars) cleaned once
// the glyph memo is warm, and the measure of one new character with the probe.
#include "principal_ui.h"
#include "design/polices.h"
#include "support/noms_m3u.h"
#include "widgets/chaines.h"

#include <QDir>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace quelso;

namespace {

const QStringList &noms()
{
    static const QStringList n = [] {
        QStringList reels;
        for (const char *f : {"m3u/iptv-org_channels-us_2021-06-18_crlf.m3u", "m3u/iptv-org_streams-ru_2023-01-31.m3u",
                              "m3u/iptv-org_channels-unsorted_2020-01-30_extgrp.m3u"})
            reels += test::nomsDesEntreesM3u(QDir(QStringLiteral(QUELSO_TESTDATA)).filePath(QString::fromLatin1(f)));
        if (reels.isEmpty())
            std::abort();
        const QStringList etiquettes = {QString(), QStringLiteral("|FR| "), QStringLiteral("|UK| "),
                                        QString::fromUtf16(u"\u26BD ")};
        QStringList tous;
        tous.reserve(50000);
        for (int i = 0; tous.size() < 50000; ++i)
            tous << etiquettes[i % etiquettes.size()] + reels[i % reels.size()];
        return tous;
    }();
    return n;
}

void BM_Nettoyer50000Noms(benchmark::State &etat)
{
    const QStringList &n = noms();
    for (const QString &nom : n) // warm-up: every code point measured once
        benchmark::DoNotOptimize(nettoyerNomDeChaine(nom));
    for (auto _ : etat)
        for (const QString &nom : n)
            benchmark::DoNotOptimize(nettoyerNomDeChaine(nom));
    etat.SetItemsProcessed(etat.iterations() * n.size());
    etat.SetLabel(std::to_string(n.size()) + " noms");
}
BENCHMARK(BM_Nettoyer50000Noms)->Unit(benchmark::kMillisecond);

void BM_MesurerUnGlyphe(benchmark::State &etat)
{
    GlyphesDeChaines::sondeUtilisable(); // the probe is measured once, outside the loop
    char32_t c = 0x4E00;
    for (auto _ : etat)
        benchmark::DoNotOptimize(policePorteLeGlyphe(c++));
}
BENCHMARK(BM_MesurerUnGlyphe)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) { return quelso::banc::principalUi(argc, argv); }
