// What screens read in every frame, and the hero ranking: a now/next hit and a
// guide-rows hit on full memories (1500 and 800 channels), storing a batch of
// 64 now/next pairs, ranking 500 hero candidates, and reading the hero facts
// of 2,000 works from a metadata cache of 50,000 rows.
#include "core/db.h"
#include "core/horloge.h"
#include "data/memoires/heros.h"
#include "data/memoires/memoire_du_direct.h"
#include "data/repo/repo.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace quelso;

namespace {

// The memories never send on a hit; anything sent answers nothing.
class ExecuteurMuet final : public ExecuteurDeFond {
public:
    // Closing does nothing and ferme() stays false, so a memory using this executor sees it as
    // open throughout.
    void fermer() override {}
    bool ferme() const override { return false; }

protected:
    // Answers on the spot, with no result and no thread, so nobody is left waiting and no
    // background work disturbs the timing.
    void accepter(std::unique_ptr<detail::Attente> attente) override { attente->completerAvecRien(); }
};

EpgEntry programme(int chaine, int heure)
{
    // Times are relative to now: hour 0 starts at this moment, hour 1 follows directly, hour -1
    // has just ended.
    const QDateTime debut = QDateTime::currentDateTime().addSecs(qint64{heure} * 3600);
    return EpgEntry{QStringLiteral("ch%1.fr").arg(chaine), debut, debut.addSecs(3600),
                    QStringLiteral("Emission %1").arg(heure), QStringLiteral("Un programme de la journee.")};
}

QHash<QString, MaintenantEtEnsuite> paires(int premiere, int nombre)
{
    QHash<QString, MaintenantEtEnsuite> p;
    for (int i = premiere; i < premiere + nombre; ++i)
        p.insert(cleDuDirect(QStringLiteral("CH%1.FR").arg(i), 1), {programme(i, 0), programme(i, 1)});
    return p;
}

void BM_AntenneEnMemoire(benchmark::State &etat)
{
    ExecuteurMuet executeur;
    MemoireDuDirect memoire(executeur, {});
    memoire.poserAntennes(paires(0, MemoireDuDirect::kAntennesMax));
    const QString guide = QStringLiteral("Ch750.fr"); // EPG ids come in mixed case
    for (auto _ : etat)
        benchmark::DoNotOptimize(memoire.antenne(guide, 1));
    // Checked once after the loop: a lookup that missed would have left its channel among the
    // wanted ones, and the time would be that of a miss.
    if (!memoire.antennesVoulues().isEmpty())
        etat.SkipWithError("a hit wanted its channel");
}
BENCHMARK(BM_AntenneEnMemoire);

void BM_ProgrammesEnMemoire(benchmark::State &etat)
{
    ExecuteurMuet executeur;
    MemoireDuDirect memoire(executeur, {});
    const auto [debut, fin] = fenetreDuGuide(QDateTime::currentDateTime());
    QHash<QString, std::vector<EpgEntry>> lignes;
    for (int i = 0; i < MemoireDuDirect::kLignesMax; ++i) {
        std::vector<EpgEntry> rangee;
        // Fourteen one-hour programmes per channel, from one hour ago to thirteen hours ahead.
        for (int h = -1; h < 13; ++h)
            rangee.push_back(programme(i, h));
        lignes.insert(cleDuDirect(QStringLiteral("ch%1.fr").arg(i), 1), std::move(rangee));
    }
    // The window and the final 3 are the same values the loop passes when it reads.
    memoire.poserProgrammes(lignes, debut, fin, 3);
    const QString guide = QStringLiteral("ch400.fr");
    for (auto _ : etat)
        benchmark::DoNotOptimize(memoire.programmes(guide, 1, debut, fin, 3));
    if (!memoire.lignesVoulues().isEmpty())
        etat.SkipWithError("a hit wanted its channel");
}
BENCHMARK(BM_ProgrammesEnMemoire);

// 64 new pairs into a full memory (every store changes and evicts 64).
void BM_PoserAntennes64(benchmark::State &etat)
{
    ExecuteurMuet executeur;
    MemoireDuDirect memoire(executeur, {});
    memoire.poserAntennes(paires(0, MemoireDuDirect::kAntennesMax));
    // Built before the loop so that only storing is timed. The 64 batches hold 4,096 different
    // channels, more than the memory keeps, so when the first batch comes round again 4,032 other
    // pairs have gone in since and its own are new once more.
    std::vector<QHash<QString, MaintenantEtEnsuite>> lots;
    for (int k = 0; k < 64; ++k)
        lots.push_back(paires(100'000 + k * 64, 64));
    std::size_t i = 0;
    for (auto _ : etat)
        benchmark::DoNotOptimize(memoire.poserAntennes(lots[i++ % lots.size()]));
}
BENCHMARK(BM_PoserAntennes64)->Unit(benchmark::kMicrosecond);

void BM_ClasserHeros500(benchmark::State &etat)
{
    const qint64 maintenant = QDateTime::currentSecsSinceEpoch();
    // The present time is taken once and stored in the input, so every iteration ranks exactly the
    // same data.
    EntreesDesHeros e{.maintenant = maintenant};
    for (int i = 0; i < 500; ++i) {
        const QString cle = QStringLiteral("serie %1").arg(i);
        // Candidates are 40,000 seconds apart, about eleven hours, so the 500 spread over some 231
        // days.
        e.candidats.push_back({.addedTs = maintenant - qint64{i} * 40'000,
                               .fondFournisseur = i % 5 == 0 ? std::optional<QString>(QStringLiteral("http://f/x.jpg"))
                                                             : std::nullopt,
                               .groupKey = cle});
        // One candidate in five has a provider picture and no facts; the others have facts and no
        // provider picture. Candidate 7, for example, gets no backdrop, no logo, a rating of 5.7,
        // a synopsis of 27 and 21 votes.
        if (i % 5 != 0)
            e.faits.insert(cle, FaitsDeHeros{.backdrop = i % 7 != 0, .logo = i % 3 == 0, .note = 5.0 + (i % 50) / 10.0,
                                             .synopsis = 20 + i % 200, .tmdbId = 1000 + i, .votes = i * 3});
        // The three sets use different primes, so they overlap now and then: candidate 143 (11 ×
        // 13) is both in enCours and in maListe.
        if (i % 11 == 0)
            e.enCours.insert(cle);
        if (i % 13 == 0)
            e.maListe.insert(cle);
        if (i % 17 == 0)
            e.entamees.insert(cle);
    }
    for (auto _ : etat)
        benchmark::DoNotOptimize(classerHeros(e));
}
BENCHMARK(BM_ClasserHeros500)->Unit(benchmark::kMicrosecond);

const QString &dossierDuCache()
{
    // Static and declared before the path, so the folder exists when the database is created in it
    // and stays until the process ends.
    static QTemporaryDir temporaire;
    static const QString chemin = [] {
        auto db = TorvDb::open(temporaire.path());
        Connexion &c = db->connexion();
        // One transaction for all the rows; otherwise SQLite would commit each of the 50,000
        // inserts separately, which is far slower.
        c.executer(QStringLiteral("BEGIN;"));
        auto ligne = c.preparer(QStringLiteral(
            "INSERT INTO tmdb_cache(item_type, group_key, tmdb_id, backdrop, overview, rating, extra_json) "
            "VALUES (?, ?, ?, '/fond.jpg', ?, 7.2, ?);"));
        for (int i = 0; i < 50'000; ++i)
            ligne.executer({i % 2 == 0 ? QStringLiteral("tv") : QStringLiteral("movie"), QStringLiteral("oeuvre %1").arg(i),
                            qint64{i}, QStringLiteral("Une histoire qui tient en quelques lignes de resume."),
                            QStringLiteral(R"({"director":"Quelqu'un","logo":"/logo.png","vote_count":%1})").arg(i % 900)});
        c.executer(QStringLiteral("COMMIT;"));
        return temporaire.path();
    }();
    return chemin;
}

void BM_FichesHeros2000(benchmark::State &etat)
{
    auto db = TorvDb::open(dossierDuCache());
    Repo repo(*db);
    QStringList cles;
    for (int i = 0; i < 4000; i += 2)
        cles.append(QStringLiteral("oeuvre %1").arg(i * 12 % 50'000));
    std::size_t trouvees = 0;
    for (auto _ : etat)
        trouvees = std::size_t(fichesHeros(repo, cles, QStringLiteral("tv")).size());
    // Shows how many works the last read found, so that a fast time caused by missing rows would
    // be noticed.
    etat.counters["trouvees"] = double(trouvees);
}
BENCHMARK(BM_FichesHeros2000)->Unit(benchmark::kMillisecond);

} // namespace
