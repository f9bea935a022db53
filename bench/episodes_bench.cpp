// couche: ui
// One build of a series page's episodes section over a 30,000-episode season:
// season order and selection, the season's episodes, the watched count, the
// slice size and pill, the window placement, the alignment signature and the
// heading's summary with its weekly day; the watched flags come with the
// record, looked up once by its read. Aim: under 2 ms a build. A rebuild
// over the same record keeps what it derived from the record's episodes.
#include "data/demandes/demandes_fiches.h"
#include "features/detail/regles_episodes.h"
#include "widgets/regles_fiche.h"
#include "principal_ui.h"

#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

Q_IMPORT_QML_PLUGIN(QuelsoPlugin)
Q_IMPORT_QML_PLUGIN(Quelso_LecteurPlugin)

using namespace quelso;

namespace {

struct Serie {
    std::vector<Episode> episodes;
    QSet<QString> vus;
    // As the record's read leaves it: one watched flag per episode.
    std::vector<bool> vuParEpisode;
};

Serie serie(int nombre)
{
    Serie s;
    const qint64 debut = QDateTime::currentSecsSinceEpoch() - qint64(nombre) * 3600;
    for (int i = 1; i <= nombre; ++i) {
        Episode e;
        e.season = 1;
        e.episode = i;
        e.streamId = QString::number(100000 + i);
        e.addedTs = debut + qint64(i) * 3600;
        s.episodes.push_back(e);
        if (i <= nombre / 2)
            s.vus.insert(episodeKey(e));
    }
    s.vuParEpisode = vusParEpisode(s.episodes, s.vus);
    return s;
}

// `premiere`: every build is a first one (a record just read: fresh window
// and fresh derived season); else both carry over, as from one page build to
// the next over the same record (a pill press, a reveal, a download change).
void construire(benchmark::State &etat, bool premiere)
{
    const Serie s = serie(30000);
    FenetreDeLaSection etatDeLaFenetre;
    MemoireDeLaSaison memoireGardee;
    const QHash<qint64, QString> noms;
    for (auto _ : etat) {
        FenetreDeLaSection neuve;
        MemoireDeLaSaison memoireNeuve;
        FenetreDeLaSection &f = premiere ? neuve : etatDeLaFenetre;
        MemoireDeLaSaison &memoire = premiere ? memoireNeuve : memoireGardee;
        const SaisonDerivee &d = memoire.deriver(1, s.episodes, s.vuParEpisode, std::nullopt);
        const QList<Episode> &eps = d.episodesDeSaison;
        const FenetreDEpisodes fenetre = f._ouvrirLaFenetre(eps, u"1:1"_qs, d.prochaineCle, d.vusDeSaison);
        const int taille = tailleDeTranche(eps.size());
        QString pilule;
        if (piluleDesTranchesVisible(eps.size(), fenetre.debut, fenetre.fin))
            pilule = libelleDeTranche(true, eps, fenetre.debut / taille, taille);
        const QString signature = signatureDAlignement(cleDeSaisonTmdb(1399, d.saison), 0, eps);
        const QString resume =
            resumeDeLaSaison(u"fr"_qs, _nomSaison(true, d.saison, noms), d.vus, eps.size(), d.jourHebdomadaire);
        benchmark::DoNotOptimize(pilule);
        benchmark::DoNotOptimize(signature);
        benchmark::DoNotOptimize(resume);
    }
}

void BM_SectionDesEpisodes30000(benchmark::State &etat) { construire(etat, false); }
void BM_SectionDesEpisodes30000PremierePose(benchmark::State &etat) { construire(etat, true); }

// Looking every episode up in the watched set, as the record's read does once.
void BM_VusDansLaSaison30000(benchmark::State &etat)
{
    const Serie s = serie(30000);
    const QList<Episode> episodes(s.episodes.begin(), s.episodes.end());
    for (auto _ : etat)
        benchmark::DoNotOptimize(vusDansLaSaison(episodes, s.vus));
}

} // namespace

BENCHMARK(BM_VusDansLaSaison30000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SectionDesEpisodes30000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SectionDesEpisodes30000PremierePose)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    return quelso::banc::principalUi(argc, argv);
}
