// couche: ui
// The up-next panel rebuilds on every frame of its 180 ms fade: the inputs of
// one build (the cards of a 30-episode season with their TMDB alignment, the
// information column, the metrics and card width, French spacing), and the
// scroll target that keeps the focused card in view.
#include "principal_ui.h"
#include "features/player/suivants_de_la_page.h"

#include <benchmark/benchmark.h>

using namespace quelso;

namespace {

// Holds the data, the context and the panel object that reads both through lambdas capturing this,
// so an instance must stay at its address. The panel object is declared last and is therefore
// destroyed before what it points to.
struct Saison
{
    DonneesDuLecteur donnees;
    ContexteDEpisode contexte;
    std::unique_ptr<SuivantsDeLaPage> suivants;

    // The episodes must be in place before the context is refreshed from them, and the panel
    // object comes last.
    explicit Saison(int nombre)
    {
        SeriesItem serie;
        serie.id = 4;
        serie.cleanName = QStringLiteral("Les Veilleurs");
        serie.backdrop = QStringLiteral("http://img/fond.jpg");
        donnees.serie = serie;
        QMap<qint64, TmdbEpisode> tmdb;
        for (int n = 1; n <= nombre; ++n) {
            Episode e;
            e.id = n;
            e.seriesPk = 4;
            e.season = 1;
            e.episode = n;
            e.streamId = QString::number(100 + n);
            e.title = QStringLiteral("Les Veilleurs - S01E%1 - « Le dernier jour : partie %1 ! »").arg(n);
            e.still = QStringLiteral("http://img/%1.jpg").arg(n);
            donnees.episodes.push_back(e);
            TmdbEpisode t;
            // TMDB numbers run ten ahead, so the two ranges overlap: with 30 episodes, local
            // episode 11 has the number of the entry "Nom 1", while its own counterpart is "Nom
            // 11" at 21.
            t.episode = n + 10;
            t.name = QStringLiteral("Nom %1").arg(n);
            t.still = QStringLiteral("/s%1.jpg").arg(n);
            tmdb.insert(n + 10, t);
        }
        PlayLoad charge;
        charge.itemType = QStringLiteral("episode");
        charge.seriesId = 4;
        // Episode 3 has stream 103, so the identifier and the key must change together.
        charge.episodeId = 3;
        charge.itemKey = QStringLiteral("e:103");
        charge.title = QStringLiteral("Les Veilleurs");
        contexte._refreshUpcoming(charge, &donnees, false);

        PorteDesSuivants p;
        p.montee = [] { return true; };
        p.contexte = [this] { return &contexte; };
        p.donnees = [this] { return &donnees; };
        p.titreDeLaCharge = [] { return QStringLiteral("Les Veilleurs"); };
        p.duree = [] { return 2700.0; };
        p.position = [] { return 900.0; };
        suivants = std::make_unique<SuivantsDeLaPage>(std::move(p));
        // The season's entries are put straight into the object's state, under the same season
        // number as the episodes and the chosen season.
        suivants->_saisonsTmdb.insert(1, tmdb);
        suivants->_saisonChoisie = 1;
        // Marks episodes 1, 4, 7 and so on as seen, 10 out of 30; the playing episode, 3, is not
        // among them.
        for (int n = 1; n <= nombre; n += 3)
            suivants->_episodesVus.insert(QStringLiteral("e:%1").arg(100 + n));
    }
};

// The season is prepared once; each iteration then redoes the whole build, including the title
// spacing, as a frame would.
void BM_ConstructionDuPanneau(benchmark::State &etat)
{
    Saison s(static_cast<int>(etat.range(0)));
    CotesLecteur lecteur;
    lecteur.profil = QStringLiteral("bureau");
    for (auto _ : etat) {
        const std::vector<CarteSuivant> cartes = s.suivants->_cartesDesSuivants();
        QStringList titres;
        for (const CarteSuivant &c : cartes)
            titres << sansVeuve(c.titre);
        const InfosSuivants infos = s.suivants->_infosDesSuivants();
        const CotesSuivants cotes = CotesSuivants::de(lecteur);
        const double w = cotes.largeurDeCarte(560, 1);
        // Nothing else uses these results, so without these calls the compiler could drop the work
        // being measured.
        benchmark::DoNotOptimize(titres);
        benchmark::DoNotOptimize(infos);
        benchmark::DoNotOptimize(cotes.etendue(w));
        benchmark::DoNotOptimize(suivantsPrennentLeBas(lecteur, 1, 560));
    }
    // This extra build runs after the loop and is not timed.
    etat.counters["cartes"] = static_cast<double>(s.suivants->_cartesDesSuivants().size());
}
BENCHMARK(BM_ConstructionDuPanneau)->Arg(18)->Arg(30)->Unit(benchmark::kMicrosecond);

void BM_CibleDeLaVisee(benchmark::State &etat)
{
    int carte = 0;
    for (auto _ : etat) {
        // Steps of 7 modulo 30 go 0, 7, 14, 21, 28, 5 and reach all 30 cards before repeating, so
        // the target is computed for near and far positions alike.
        carte = (carte + 7) % 30;
        benchmark::DoNotOptimize(cibleDeLaVisee(232, carte, 31, 22, 36, 400, 1280, 30 * 232 - 1000));
    }
}
BENCHMARK(BM_CibleDeLaVisee);

} // namespace

int main(int argc, char **argv) { return quelso::banc::principalUi(argc, argv); }
