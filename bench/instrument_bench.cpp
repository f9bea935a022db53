// What the diagnostics cost on the interface thread: the frame instrument per
// statement of the interface connection (`sql`) and per frame (the end of a
// frame's build, its timing through the scroll measure and the slow-frame
// check), the memory it keeps over 100,000 frames, and masking 200 log lines
// for the diagnostics page.
#include "platform/instrument.h"
#include "core/journal_defilement.h"
#include "core/journal_masque.h"
#include "core/minuteries.h"
#include "platform/mesures_systeme.h"

#include <benchmark/benchmark.h>

using namespace quelso;

namespace {

// The program's sources, without the log.
class SansJournal final : public SourcesDuProgramme {
public:
    void ecrire(const QString &, std::optional<bool>) override {}
};

SansJournal &sansJournal()
{
    static SansJournal sources;
    return sources;
}

// The end of a gesture is not measured here: its timer never fires.
class MinuteriesInertes final : public SourceDeMinuteries {
public:
    quint64 armer(std::chrono::milliseconds, std::function<void()>) override { return ++n_; }
    void annuler(quint64) override {}

private:
    quint64 n_ = 0;
};

const QString kLecture = QStringLiteral("SELECT value FROM kv WHERE key = ?;");
const std::optional<QString> kCle = QStringLiteral("pref.seek_step");

// One statement as the instrumented connection reports it; a frame closes
// every 20 statements, as on a busy screen.
void BM_Sql(benchmark::State &etat)
{
    InstrumentImages instrument(sansJournal());
    int n = 0;
    for (auto _ : etat) {
        instrument.sql(0.12, kLecture, kCle);
        if (++n % 20 == 0)
            instrument.finDeConstruction();
    }
    etat.SetItemsProcessed(etat.iterations());
}
BENCHMARK(BM_Sql);

// One frame: its build ends (slice closed), then its timing reaches the scroll
// measure during a gesture and the instrument's slow-frame check.
void BM_Image(benchmark::State &etat)
{
    InstrumentImages instrument(sansJournal());
    MinuteriesInertes minuteries;
    MesureDefilement mesure([](const QString &) {}, &minuteries);
    mesure.activite();
    MinutageImage m{0, 1'000'000, 1'000'200, 1'004'000, 1'004'000, 1'009'000};
    std::vector<MinutageImage> lot(1);
    qint64 n = 0;
    for (auto _ : etat) {
        instrument.construit(QStringLiteral("Carte"));
        instrument.finDeConstruction();
        m.numero = n;
        const qint64 pas = ++n * 16'667;
        mesure.image(m.vsyncUs + pas, m.constructionMs(), m.dessinMs(), m.attenteMs());
        lot[0] = m;
        instrument.surRapport(lot);
        // Keep the gesture open without timers firing.
        if (n % 50 == 0)
            mesure.activite();
    }
    etat.SetItemsProcessed(etat.iterations());
}
BENCHMARK(BM_Image);

// 100,000 frames, each with statements, built parts and a navigation every
// thousand: the resident size must not grow past the ring's fill.
void BM_MemoireSur100000Images(benchmark::State &etat)
{
    for (auto _ : etat) {
        InstrumentImages instrument(sansJournal());
        const qint64 avant = memoireResidenteOctets().value_or(0);
        qint64 apresRemplissage = 0;
        for (int i = 0; i < 100'000; ++i) {
            for (int s = 0; s < 6; ++s)
                instrument.sql(0.1, kLecture, kCle);
            instrument.construit(QStringLiteral("Carte"), i % 7);
            if (i % 1000 == 0)
                instrument.naviguer(QStringLiteral("push"), QStringLiteral("/movie/%1").arg(i));
            instrument.finDeConstruction();
            if (i == 2 * InstrumentImages::kTranches)
                apresRemplissage = memoireResidenteOctets().value_or(0);
        }
        const qint64 apres = memoireResidenteOctets().value_or(0);
        etat.counters["rss_remplissage_Kio"] = double(apresRemplissage - avant) / 1024;
        etat.counters["rss_ensuite_Kio"] = double(apres - apresRemplissage) / 1024;
    }
}
BENCHMARK(BM_MemoireSur100000Images)->Iterations(1)->Unit(benchmark::kMillisecond);

QStringList deuxCentsLignes()
{
    const QStringList modeles = {
        QStringLiteral("panel: ECHEC action=get_vod_streams hote=panel.example.net:8080 code=503"),
        QStringLiteral("nav: push /movie/1234 (fiche film) <- /movies"),
        QStringLiteral("profils: «Jean» entre, code 4821 accepte"),
        QStringLiteral("lecture: ouverture http://panel.example.net:8080/movie/jdupont/pa55word/81234.mkv"),
        QStringLiteral("telechargement termine: Le Grand Voyage (1048576 octets)"),
        QStringLiteral("IMAGE LENTE 10:00:00.380 C20 D200 A0 | page films /movies (arrivee il y a 380ms, 1re fois) "
                       "| SQL fil 6 ms en 3 : select kv[pref.x] 3 | construit : FicheFilm | fond : - | rss 512 Mo (+0)"),
        QStringLiteral("fiche: ancre \"Le Grand Voyage\", 3 versions"),
        QStringLiteral("synchro: demandee (retour au premier plan)"),
    };
    QStringList lignes;
    for (int i = 0; i < 200; ++i)
        lignes << QStringLiteral("10:00:%1.000 ").arg(i % 60, 2, 10, QLatin1Char('0')) + modeles[i % modeles.size()];
    return lignes;
}

void BM_MasqueJournalLigne(benchmark::State &etat)
{
    const QStringList lignes = deuxCentsLignes();
    const MasqueJournal masque({QStringLiteral("panel.example.net"), QStringLiteral("playlist.example.org"),
                                QStringLiteral("jdupont")},
                               {QStringLiteral("jdupont"), QStringLiteral("pa55word"), QStringLiteral("4821")});
    for (auto _ : etat) {
        for (const QString &ligne : lignes)
            benchmark::DoNotOptimize(masque.ligne(ligne));
    }
    etat.SetItemsProcessed(etat.iterations() * lignes.size());
}
BENCHMARK(BM_MasqueJournalLigne)->Unit(benchmark::kMillisecond);

} // namespace
