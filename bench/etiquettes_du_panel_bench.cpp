// A panel's daily import, its label half: decoding the film and series lists
// as they stream in (64 KiB chunks, the members the writers keep), taking
// their titles, learning
// the labels of all their titles fresh, and learning them again after a day's
// changes (2,000 titles added, 1,000 removed, 300 renamed) from what the first
// learning kept. The panel is the folder QUELSO_PANEL names (what
// gen_xtream_panel.py wrote); without it the benches say so and stop.
#include "data/etiquettes.h"
#include "data/import/liste_json.h"
#include "data/import/listes_xtream.h"
#include "data/import/xtream_ecriture.h"

#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using quelso::EntreesDuPanel;

QByteArray fichierDuPanel(const char *nom)
{
    const char *dossier = std::getenv("QUELSO_PANEL");
    if (!dossier)
        return {};
    QFile f(QDir(QString::fromLocal8Bit(dossier)).filePath(QString::fromLatin1(nom)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

EntreesDuPanel decoder(const QByteArray &corps, const QStringList &champs)
{
    quelso::LecteurDeListeJson lecteur(QStringLiteral("bench"), champs);
    for (qsizetype i = 0; i < corps.size(); i += 64 * 1024)
        lecteur.ajouter(QByteArrayView(corps).sliced(i, std::min<qsizetype>(64 * 1024, corps.size() - i)));
    lecteur.terminer();
    return lecteur.prendreEntrees();
}

struct Panel {
    QByteArray films;
    QByteArray series;
    QStringList titres;
    QStringList categories;
    QStringList titresDuLendemain;
};

const Panel &panel()
{
    static const Panel p = [] {
        Panel p;
        p.films = fichierDuPanel("vod_streams.json");
        p.series = fichierDuPanel("series.json");
        if (p.films.isEmpty())
            return p;
        const QString nom = QStringLiteral("name");
        p.titres = quelso::champTexte(decoder(p.films, quelso::kChampsDesFilms), nom);
        p.titres.append(quelso::champTexte(decoder(p.series, quelso::kChampsDesSeries), nom));
        for (const char *liste : {"vod_categories.json", "series_categories.json"}) {
            quelso::LecteurDeListeJson l(QStringLiteral("bench"));
            l.ajouter(fichierDuPanel(liste));
            l.terminer();
            p.categories.append(quelso::champTexte(l.prendreEntrees(), QStringLiteral("category_name")));
        }
        p.titresDuLendemain = p.titres;
        for (qsizetype k = 0; k < 1000; ++k)
            p.titresDuLendemain.removeAt(k * 150);
        for (qsizetype k = 0; k < 300; ++k)
            p.titresDuLendemain[k * 500 + 7] += QStringLiteral(" (Version longue)");
        for (qsizetype k = 0; k < 2000; ++k)
            p.titresDuLendemain.append(p.titres.at(k * 97) + QStringLiteral(" ") + QString::number(k));
        return p;
    }();
    return p;
}

// The panel, or nothing once the run is marked skipped: QUELSO_PANEL names none.
const Panel *panelDuBanc(benchmark::State &etat)
{
    const Panel &p = panel();
    if (!p.films.isEmpty())
        return &p;
    etat.SkipWithError("QUELSO_PANEL ne nomme pas un panel");
    return nullptr;
}

void decodageDesListes(benchmark::State &etat)
{
    const Panel *banc = panelDuBanc(etat);
    if (!banc)
        return;
    const Panel &p = *banc;
    for (auto _ : etat) {
        benchmark::DoNotOptimize(decoder(p.films, quelso::kChampsDesFilms).size());
        benchmark::DoNotOptimize(decoder(p.series, quelso::kChampsDesSeries).size());
    }
    etat.SetBytesProcessed(etat.iterations() * (p.films.size() + p.series.size()));
}
BENCHMARK(decodageDesListes)->Unit(benchmark::kMillisecond);

// The titles of both lists as learning takes them.
void titresDesListes(benchmark::State &etat)
{
    const Panel *banc = panelDuBanc(etat);
    if (!banc)
        return;
    const Panel &p = *banc;
    const EntreesDuPanel films = decoder(p.films, quelso::kChampsDesFilms);
    const EntreesDuPanel series = decoder(p.series, quelso::kChampsDesSeries);
    for (auto _ : etat) {
        QStringList titres = quelso::champTexte(films, QStringLiteral("name"));
        titres.append(quelso::champTexte(series, QStringLiteral("name")));
        benchmark::DoNotOptimize(titres.size());
    }
    etat.SetItemsProcessed(etat.iterations() * (films.size() + series.size()));
}
BENCHMARK(titresDesListes)->Unit(benchmark::kMillisecond);

void apprentissageNeuf(benchmark::State &etat)
{
    const Panel *banc = panelDuBanc(etat);
    if (!banc)
        return;
    const Panel &p = *banc;
    for (auto _ : etat) {
        QByteArray lectures;
        benchmark::DoNotOptimize(quelso::apprendreEtiquettes(p.categories, p.titres, {}, &lectures).etiquettes);
    }
}
BENCHMARK(apprentissageNeuf)->Unit(benchmark::kMillisecond);

void apprentissageDuLendemain(benchmark::State &etat)
{
    const Panel *banc = panelDuBanc(etat);
    if (!banc)
        return;
    const Panel &p = *banc;
    QByteArray hier;
    quelso::apprendreEtiquettes(p.categories, p.titres, {}, &hier);
    for (auto _ : etat) {
        QByteArray lectures;
        benchmark::DoNotOptimize(
            quelso::apprendreEtiquettes(p.categories, p.titresDuLendemain, hier, &lectures).etiquettes);
    }
}
BENCHMARK(apprentissageDuLendemain)->Unit(benchmark::kMillisecond);

} // namespace
