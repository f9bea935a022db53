// The diagnostics page's reading: summarising a 512 KiB log, and masking its
// last run's window of 200 lines with ten private strings and three credentials.
#include "core/journal_masque.h"
#include "core/resume_journal.h"

#include <benchmark/benchmark.h>

using namespace quelso;

namespace {

// Cycles through six line shapes until the size is reached. Each shape must keep both
// placeholders, since two arg calls fill them in turn.
QStringList journalDe512Ko()
{
    const QStringList modeles{
        QStringLiteral("10:00:%1.123 GET http://panel%2.example:8080/player_api.php?username=lea&password=k9x"),
        QStringLiteral("10:00:%1.124 LENT lecture %2ms (fil)"),
        QStringLiteral("10:00:%1.125 IMAGE LENTE construction 12ms dessin %2ms"),
        QStringLiteral("10:00:%1.126 import « Maison %2 » 1200 films"),
        QStringLiteral("10:00:%1.127 defilement: /movies %2 images (0,42/image)"),
        QStringLiteral("10:00:%1.128 GEL interface %2ms"),
    };
    QStringList lignes{QStringLiteral("--- demarrage 2026-12-15 v1.44.2+73")};
    qint64 taille = 0;
    // The size counts UTF-16 units plus one for each line break, and leaves out the start-up line.
    for (int i = 0; taille < 512 * 1024; ++i) {
        // i = 7 takes the second shape and gives "10:00:07.124 LENT lecture 7ms (fil)"; the
        // seconds wrap at 60.
        lignes << modeles[i % modeles.size()].arg(i % 60, 2, 10, QLatin1Char('0')).arg(i % 400);
        taille += lignes.last().size() + 1;
    }
    return lignes;
}

// Two of the credentials, lea and k9x, occur in every GET line; 4321 occurs in none, so it costs a
// search without a match.
MasqueJournal masque()
{
    QStringList chaines;
    for (int i = 0; i < 10; ++i)
        chaines << QStringLiteral("panel%1.example").arg(i);
    return MasqueJournal(chaines, {QStringLiteral("lea"), QStringLiteral("k9x"), QStringLiteral("4321")});
}

void BM_LireUnJournalDe512Ko(benchmark::State &etat)
{
    const QStringList lignes = journalDe512Ko();
    const MasqueJournal m = masque();
    for (auto _ : etat)
        benchmark::DoNotOptimize(ResumeJournal::lire(lignes, m));
    etat.counters["lignes"] = double(lignes.size());
}
BENCHMARK(BM_LireUnJournalDe512Ko)->Unit(benchmark::kMillisecond);

void BM_MasquerLaFenetre(benchmark::State &etat)
{
    // The log holds a single start-up line, so its run begins at index 0: that line and the 199
    // after it.
    const QStringList lignes = journalDe512Ko().mid(0, 200);
    const MasqueJournal m = masque();
    for (auto _ : etat)
        for (const QString &l : lignes)
            benchmark::DoNotOptimize(m.ligne(l));
}
// One iteration covers the whole window; divide by 200 for the cost of a line.
BENCHMARK(BM_MasquerLaFenetre)->Unit(benchmark::kMillisecond);

} // namespace

