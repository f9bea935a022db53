// couche: ui
// The card models of a full home snapshot: 5 hero slides and the 11 rails
// (8 new releases, 20 resume entries, 20 listed titles, 10 new episodes, 8
// channels, 20 recent films and series, 10 of each top list, 10 new in your
// shows), every work with its metadata record, as the page composes them at
// each rebuild. The aim is under 2 ms, so the first home frame is not held up.
#include "features/home/cartes_accueil.h"
#include "principal_ui.h"

#include <benchmark/benchmark.h>

namespace {

using namespace quelso;

// One metadata record whose paths and overview carry the number i, so records made for different
// works hold different strings.
TmdbInfo fiche(int i)
{
    TmdbInfo f;
    f.genres = {QStringLiteral("Drame"), QStringLiteral("Crime")};
    f.backdrop = QStringLiteral("/fond%1.jpg").arg(i);
    f.poster = QStringLiteral("/affiche%1.jpg").arg(i);
    f.logo = QStringLiteral("/logo%1.png").arg(i);
    f.overview = QStringLiteral("Un résumé de quelques lignes pour la diapositive %1.").arg(i);
    f.nombreDeSaisons = 3;
    return f;
}

// Every work comes from one of the two lambdas below, which also write its record into d.infos;
// nothing else fills that map, so a work built by hand would have no record there. The calls add
// up to 8 + 20 × 4 + 10 × 4 = 128 works and as many records.
HomeData plein()
{
    HomeData d;
    int n = 0;
    // Takes the next n, shared with the series lambda, so ids and group keys stay unique across
    // all rails. The first recent film gets n = 9: group key r9, year 2009, and 4K because 9 is a
    // multiple of 3.
    const auto film = [&](const QString &prefixe) {
        VodItem f;
        f.id = ++n;
        f.streamId = QString::number(n);
        f.groupKey = prefixe + QString::number(n);
        f.cleanName = QStringLiteral("Un film ") + QString::number(n);
        f.year = 2000 + n % 25;
        f.icon = QStringLiteral("http://127.0.0.1:9/i/") + QString::number(n);
        f.versionLabel = n % 3 ? QStringLiteral("HD") : QStringLiteral("4K");
        d.infos.insert(QStringLiteral("movie|") + f.groupKey, fiche(n));
        return f;
    };
    const auto serie = [&](const QString &prefixe) {
        SeriesItem s;
        s.id = ++n;
        s.groupKey = prefixe + QString::number(n);
        s.cleanName = QStringLiteral("Une série ") + QString::number(n);
        s.year = 2000 + n % 25;
        s.cover = QStringLiteral("http://127.0.0.1:9/c/") + QString::number(n);
        d.infos.insert(QStringLiteral("tv|") + s.groupKey, fiche(n));
        return s;
    };
    for (int i = 0; i < 8; ++i)
        d.nouveautes.push_back(film(QStringLiteral("n")));
    for (int i = 0; i < 20; ++i) {
        d.recentMovies.push_back(film(QStringLiteral("r")));
        d.recentSeries.push_back(serie(QStringLiteral("rs")));
        ResumeEntry r;
        Episode e;
        e.season = 1 + i % 4;
        e.episode = 1 + i;
        // Odd turns resume an episode and even ones a film, 10 of each. Only episodes get a still,
        // stored under the entry's own key: i = 5 gives season 2, episode 6 and key e:5.
        if (i % 2) {
            r.series = serie(QStringLiteral("re"));
            r.episode = e;
            r.itemKey = QStringLiteral("e:") + QString::number(i);
            d.stills.insert(r.itemKey, QStringLiteral("http://127.0.0.1:9/s/") + QString::number(i));
        } else {
            r.vod = film(QStringLiteral("rv"));
            r.itemKey = QStringLiteral("v:") + QString::number(i);
        }
        r.entry.positionS = 600;
        r.entry.durationS = 2700;
        d.resume.push_back(r);
        // Only the chosen branch runs, so each turn creates one work and one record, never an
        // unused pair.
        d.maListe.push_back(i % 2 ? FavoriMixte{film(QStringLiteral("l")), std::nullopt}
                                  : FavoriMixte{std::nullopt, serie(QStringLiteral("ls"))});
    }
    for (int i = 0; i < 10; ++i) {
        d.topMovies.push_back(film(QStringLiteral("t")));
        d.topSeries.push_back(serie(QStringLiteral("ts")));
        d.duNouveau.push_back(serie(QStringLiteral("dn")));
        Episode e;
        e.season = 2;
        e.episode = i + 1;
        d.newEpisodes.push_back(NouvelEpisode{e, serie(QStringLiteral("ne"))});
    }
    for (int i = 0; i < 8; ++i) {
        Channel c;
        c.id = i + 1;
        c.name = QStringLiteral("Chaîne ") + QString::number(i);
        d.chaines.push_back(c);
    }
    // Must follow the loop that fills recentSeries. Each slide holds its own record numbered by i,
    // apart from the one in infos: slide 0 is series rs10 but carries fiche(0). The reasons run
    // from 0 to 4.
    for (int i = 0; i < 5; ++i) {
        HeroAccueil h;
        h.series = d.recentSeries[std::size_t(i)];
        h.tmdb = fiche(i);
        h.raison = HeroRaison(i % 6);
        d.heros.push_back(h);
    }
    d.aLaUne = d.recentMovies[0];
    d.favSeries = {d.recentSeries[1]};
    d.railNouveautes = d.railResume = d.railFavorites = d.railRecentMovies = d.railTopMovies = true;
    d.railRecentSeries = d.railTopSeries = true;
    return d;
}

void BM_ModelesDesCartesDeLAccueil(benchmark::State &etat)
{
    // Built before the loop so that generating the snapshot is not timed; each iteration composes
    // from the same one.
    HomeData d = plein();
    const CartesAccueil::ContexteDesCartes c{.profil = Profile{.id = 1}, .francais = true,
                                             .pays = QStringLiteral("FR")};
    std::size_t rails = 0;
    for (auto _ : etat) {
        // The model is also destroyed within the iteration, so freeing it counts in the measured
        // time.
        CartesAccueil::ModeleDeLAccueil m = CartesAccueil::composer(d, c);
        rails = m.rails.size();
        benchmark::DoNotOptimize(m);
    }
    etat.counters["rails"] = double(rails);
}
// In microseconds, the 2 ms aim reads as 2000.
BENCHMARK(BM_ModelesDesCartesDeLAccueil)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) { return quelso::banc::principalUi(argc, argv); }
