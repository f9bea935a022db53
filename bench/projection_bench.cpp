// The rebuilds of the works projection and of its cross tables, in one go and
// in slices, on a provider-sized catalogue: 200,000 films and 30,000 series, several versions
// per work, a few hidden categories and a half-filled metadata cache. This is
// the work at the end of every import, so its time and its memory matter.
#include "core/db.h"
#include "core/trous_du_verrou.h"
#include "data/ouverture_du_catalogue.h"
#include "data/projection/croisements.h"
#include "data/projection/croisements_par_tranches.h"
#include "data/projection/projection_oeuvres.h"
#include "data/projection/projection_par_tranches.h"
#include "data/regles_sql.h"
#include "support/grand_catalogue.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>
#include <sqlite3.h>

using namespace quelso;

namespace {

constexpr int kFilms = 200000;
constexpr int kSeries = 30000;

// The catalogue file, built once per run.
TorvDb &catalogue()
{
    static QTemporaryDir dossier;
    static std::unique_ptr<TorvDb> db = [] {
        installerReglesSqlDeNommage();
        auto base = ouvrirLeCatalogue(dossier.path());
        test::remplirGrandCatalogue(base->connexion(), kFilms, kSeries);
        return base;
    }();
    return *db;
}

// The cross tables of both kinds against the armed projection, in one
// transaction: compute the classes, write them and store the state with
// their counts, as the sliced rebuild does.
void rebatirCroisementsDUnCoup(Connexion &c)
{
    creerTablesCroisements(c);
    c.executer(QStringLiteral("BEGIN IMMEDIATE;"));
    try {
        const auto principal = principalArme(c);
        if (!principal)
            throw Erreur(QStringLiteral("projection eteinte"));
        ComptesDesCroisements comptes;
        for (const Genre g : kGenresProjetes) {
            const QString visible = visibiliteParDefaut(g, QStringLiteral("v"));
            c.executer(QStringLiteral("DELETE FROM ") + tableCroisements(g) + QLatin1Char(';'));
            const ClassesCalculees classes(c, g, visible);
            classes.ecrire(c, tableCroisements(g));
            comptes[g] = classes.comptes();
        }
        ecrireEtatCroisements(c, *principal, comptes);
        c.executer(QStringLiteral("COMMIT;"));
    } catch (...) {
        annulerSansMasquer(c, QStringLiteral("croisements"));
        throw;
    }
}

// Peak resident size since the last reset, in MiB (Linux: VmHWM, reset by
// writing 5 to clear_refs).
void remettreLePic()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
    sqlite3_memory_highwater(1);
}

// A memory line of /proc/self/status ("VmHWM", "VmRSS"), in MiB.
double memoireDuProcessusMo(const QByteArray &champ)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &ligne : f.readAll().split('\n')) {
        if (ligne.startsWith(QByteArray(champ + ':')))
            return ligne.mid(champ.size() + 1).trimmed().split(' ').at(0).toDouble() / 1024.0;
    }
    return 0;
}

// `avant` runs before each timed run, outside the timing.
template <class F>
void mesurer(benchmark::State &etat, F &&travail, const std::function<void(Connexion &)> &avantChaqueFois = {})
{
    auto &c = catalogue().connexion();
    double pic = 0;
    double picSqlite = 0;
    double avant = 0;
    double sqliteAvant = 0;
    for (auto _ : etat) {
        etat.PauseTiming();
        if (avantChaqueFois)
            avantChaqueFois(c);
        avant = memoireDuProcessusMo("VmRSS");
        sqliteAvant = static_cast<double>(sqlite3_memory_used()) / (1024.0 * 1024.0);
        remettreLePic();
        etat.ResumeTiming();
        travail(c);
        etat.PauseTiming();
        pic = std::max(pic, memoireDuProcessusMo("VmHWM"));
        picSqlite = std::max(picSqlite, static_cast<double>(sqlite3_memory_highwater(0)) / (1024.0 * 1024.0));
        etat.ResumeTiming();
    }
    const auto oeuvres = comptesProjetes(c);
    etat.counters["films"] = static_cast<double>(oeuvres.vod);
    etat.counters["series"] = static_cast<double>(oeuvres.series);
    etat.counters["rss_avant_Mo"] = avant;
    etat.counters["pic_rss_Mo"] = pic;
    etat.counters["sqlite_avant_Mo"] = sqliteAvant;
    etat.counters["pic_sqlite_Mo"] = picSqlite;
}

void BM_ProjectionEtCroisementsDUnCoup(benchmark::State &etat)
{
    mesurer(etat, [](Connexion &c) {
        rebatirProjection(c);
        rebatirCroisementsDUnCoup(c);
    });
    auto &c = catalogue().connexion();
    etat.counters["lignes_classe"] = static_cast<double>(
        c.valeur(QStringLiteral("SELECT (SELECT COUNT(*) FROM oeuvres_vod_classe) + "
                                "(SELECT COUNT(*) FROM oeuvres_series_classe);"))
            ->entier());
}
BENCHMARK(BM_ProjectionEtCroisementsDUnCoup)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ProjectionSeule(benchmark::State &etat)
{
    mesurer(etat, [](Connexion &c) { rebatirProjection(c); });
}
BENCHMARK(BM_ProjectionSeule)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CroisementsSeuls(benchmark::State &etat)
{
    // Run alone (a filter), nothing before it built the projection.
    if (!projectionArmee(catalogue().connexion()))
        rebatirProjection(catalogue().connexion());
    mesurer(etat, [](Connexion &c) { rebatirCroisementsDUnCoup(c); });
}
BENCHMARK(BM_CroisementsSeuls)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same work in slices, as at the end of an import: the grouping outside
// the write lock, then copies of at most 2000 rows with the breather's pauses.
void BM_ProjectionParTranches(benchmark::State &etat)
{
    ResultatProjectionParTranches r;
    mesurer(etat, [&](Connexion &c) {
        TrousDuVerrou trous;
        r = rebatirProjectionParTranches(c, trous);
    });
    etat.counters["lecture_ms"] = static_cast<double>(r.lectureMs);
    etat.counters["tenue_max_ms"] = static_cast<double>(r.tenueMaxMs);
    etat.counters["transactions"] = r.transactions;
    etat.counters["trous"] = r.trous;
}
BENCHMARK(BM_ProjectionParTranches)->Unit(benchmark::kMillisecond)->Iterations(3);

// On cross tables that already hold the same classes (a catalogue imported
// again unchanged), or on empty ones (a fresh catalogue).
void croisementsParTranches(benchmark::State &etat, bool tablesVides)
{
    if (!projectionArmee(catalogue().connexion()))
        rebatirProjection(catalogue().connexion());
    MesureCroisements m;
    int trous = 0;
    mesurer(
        etat,
        [&](Connexion &c) {
            TrousDuVerrou verrou;
            m = rebatirCroisements(c, &verrou);
            trous = verrou.trous();
        },
        [&](Connexion &c) {
            if (tablesVides)
                viderCroisements(c);
        });
    etat.counters["lecture_ms"] = static_cast<double>(m.lectureMs);
    etat.counters["tenue_max_ms"] = static_cast<double>(m.tenueMaxMs);
    etat.counters["transactions"] = m.transactions;
    etat.counters["trous"] = trous;
}
void BM_CroisementsParTranches(benchmark::State &etat) { croisementsParTranches(etat, false); }
BENCHMARK(BM_CroisementsParTranches)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_CroisementsParTranchesTablesVides(benchmark::State &etat) { croisementsParTranches(etat, true); }
BENCHMARK(BM_CroisementsParTranchesTablesVides)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
