// couche: ui
// Channel names made fit to show: 50,000 provider names (the real names of the
// sample playlists, repeated and decorated with tags between bars) cleaned once
// the glyph memo is warm, the names of a real panel's whole channel list told
// apart as its list shows them, and the question of one new character to the
// fonts.
#include "principal_ui.h"
#include "design/polices.h"
#include "support/noms_m3u.h"
#include "widgets/chaines.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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

// The live page's list of all channels of a real panel (4,950 names, 417 with
// bars), named as a list: each cleaned, those alike told apart.
void BM_NomsDUneListeDePanel(benchmark::State &etat)
{
    QStringList panel;
    {
        QFile f(QDir(QStringLiteral(QUELSO_TESTDATA)).filePath(QStringLiteral("xtream/tellytv_hellraiser_get_live_streams.json")));
        if (!f.open(QIODevice::ReadOnly))
            std::abort();
        for (const QJsonValue &v : QJsonDocument::fromJson(f.readAll()).array())
            panel << v.toObject().value(QStringLiteral("name")).toString();
    }
    benchmark::DoNotOptimize(nomsDeChaines(panel)); // warm-up: every code point asked once
    for (auto _ : etat)
        benchmark::DoNotOptimize(nomsDeChaines(panel));
    etat.SetItemsProcessed(etat.iterations() * panel.size());
    etat.SetLabel(std::to_string(panel.size()) + " noms");
}
BENCHMARK(BM_NomsDUneListeDePanel)->Unit(benchmark::kMillisecond);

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
