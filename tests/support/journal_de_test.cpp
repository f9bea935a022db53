/*
 * Reads the log file back from the test's folder and replaces the program's clocks with ones the
 * test moves. Each read opens the file afresh. The clock objects install a closure when built and
 * an empty one when destroyed, so the lives of two of the same kind must not overlap.
 */
#include "support/journal_de_test.h"

#include "core/journal.h"

#include <QFile>

#include <exception>
#include <thread>

namespace quelso::test {

QStringList lignesBrutesDuJournal(const QString &dossier)
{
    QFile f(QDir(dossier).filePath(QStringLiteral("quelso.log")));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lignes = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    // The final newline leaves an empty piece after the split; without it "a\nb\n" counts as two
    // lines.
    if (!lignes.isEmpty() && lignes.last().isEmpty())
        lignes.removeLast();
    return lignes;
}

QStringList lignesDuJournal(const QString &dossier)
{
    QStringList lignes = lignesBrutesDuJournal(dossier);
    // The stamp is 12 characters and a space, 13 in all.
    for (auto &l : lignes)
        l = l.mid(13);
    return lignes;
}

bool journalContient(const QString &dossier, const QString &morceau)
{
    for (const auto &l : lignesDuJournal(dossier)) {
        if (l.contains(morceau))
            return true;
    }
    return false;
}

void dansUnContexteNeuf(const std::function<void()> &travail)
{
    std::exception_ptr echec;
    // An exception leaving a thread's function would end the program, so it is kept and rethrown
    // after the join.
    std::thread fil([&] {
        try {
            travail();
        } catch (...) {
            echec = std::current_exception();
        }
    });
    fil.join();
    if (echec)
        std::rethrow_exception(echec);
}

HorlogeFactice::HorlogeFactice() : ns_(std::make_shared<qint64>(1'000'000'000)), pas_(std::make_shared<qint64>(0))
{
    // The closure shares the counters instead of pointing at this object. With a step of 5, reads
    // from 100 give 100, 105, 110.
    poserHorlogeMonotone([ns = ns_, pas = pas_] {
        const qint64 t = *ns;
        *ns += *pas;
        return t;
    });
}

HorlogeFactice::~HorlogeFactice() { poserHorlogeMonotone({}); }

HorlogeMuraleFactice::HorlogeMuraleFactice(const QDateTime &depart) : instant_(std::make_shared<QDateTime>(depart))
{
    poserHorlogeMurale([i = instant_] { return *i; });
}

HorlogeMuraleFactice::~HorlogeMuraleFactice() { poserHorlogeMurale({}); }

QStringList AvecJournal::journalHorsMontee() const
{
    QStringList lignes;
    for (const auto &l : journal()) {
        if (!l.startsWith(QStringLiteral("schema: ")) && !l.startsWith(QStringLiteral("projection: ")))
            lignes << l;
    }
    return lignes;
}

void AvecJournal::SetUp() { installerJournal(chemin()); }

void AvecJournal::TearDown() { installerJournal(std::nullopt); }

} // namespace quelso::test
