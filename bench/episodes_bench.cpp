// couche: ui
// One build of a series page's episodes section over a 30,000-episode season:
// season order and selection, the season's episodes, the watched count, the
// slice size and pill, the window placement, the alignment signature and the
// heading's summary with its weekly day. Aim: under 2 ms a build.
#include "features/detail/regles_episodes.h"
#include "features/detail/regles_fiche.h"
#include "principal_ui.h"

#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

Q_IMPORT_QML_PLUGIN(QuelsoPlugin)
Q_IMPORT_QML_PLUGIN(Quelso_LecteurPlugin)

using namespace quelso;

namespace {

struct Serie {
    QList<Episode> episodes;
    QSet<QString> vus;
    QString prochaine;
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
        s.episodes << e;
        if (i <= nombre / 2)
            s.vus.insert(episodeKey(e));
    }
    s.prochaine = episodeKey(s.episodes.at(nombre / 2));
    return s;
}

// `premiere`: every build is a first one (fresh window state); else the
// window state carries over, as from one page build to the next.
void construire(benchmark::State &etat, bool premiere)
{
    const Serie s = serie(30000);
    FenetreDeLaSection etatDeLaFenetre;
    const QHash<qint64, QString> noms;
    for (auto _ : etat) {
        FenetreDeLaSection neuve;
        FenetreDeLaSection &f = premiere ? neuve : etatDeLaFenetre;
        const QList<qint64> saisons = ordreDesSaisons(s.episodes);
        const qint64 saison = saisonSelectionnee(saisons, std::nullopt);
        const QList<Episode> eps = episodesDeLaSaison(s.episodes, saison);
        const FenetreDEpisodes fenetre = f._ouvrirLaFenetre(eps, u"1:1"_qs, s.prochaine, s.vus);
        const int taille = tailleDeTranche(eps.size());
        QString pilule;
        if (piluleDesTranchesVisible(eps.size(), fenetre.debut, fenetre.fin))
            pilule = libelleDeTranche(true, eps, fenetre.debut / taille, taille);
        const QString signature = signatureDAlignement(cleDeSaisonTmdb(1399, saison), 0, eps);
        const QString resume = resumeDeLaSaison(u"fr"_qs, _nomSaison(true, saison, noms),
                                                vusDansLaSaison(eps, s.vus), eps.size(),
                                                jourDeSortieHebdomadaire(eps));
        benchmark::DoNotOptimize(pilule);
        benchmark::DoNotOptimize(signature);
        benchmark::DoNotOptimize(resume);
    }
}

void BM_SectionDesEpisodes30000(benchmark::State &etat) { construire(etat, false); }
void BM_SectionDesEpisodes30000PremierePose(benchmark::State &etat) { construire(etat, true); }

// The part of a build that looks up every episode in the watched set.
void BM_VusDansLaSaison30000(benchmark::State &etat)
{
    const Serie s = serie(30000);
    for (auto _ : etat)
        benchmark::DoNotOptimize(vusDansLaSaison(s.episodes, s.vus));
}

} // namespace

BENCHMARK(BM_VusDansLaSaison30000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SectionDesEpisodes30000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SectionDesEpisodes30000PremierePose)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    return quelso::banc::principalUi(argc, argv);
}
