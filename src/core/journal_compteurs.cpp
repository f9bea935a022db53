/*
 * Thins out repeated events by comparing each one with the time of the last written line or of the
 * window's start. No timer is involved: what is held back comes out only on a later call or on
 * cloturer, so an owner that never closes its logger loses the last summary or text. The playback
 * detector writes nothing and just compares positions.
 */
#include "core/journal_compteurs.h"

#include "core/horloge.h"
#include "core/journal.h"

namespace quelso {

// ---- JournalRafale ----------------------------------------------------------

JournalRafale::JournalRafale(SortieJournal sortie) : sortie_(std::move(sortie)) {}

void JournalRafale::signaler(const QString &cle, const QString &texte)
{
    const qint64 maintenant = monotoneMs();
    // A held-back event does not move ecrite_, so the window runs from the written line. For one
    // key at 0, 30, 59 and 61 s, the last call writes a summary of 2, then its own text.
    if (cle_ == cle && ecrite_ && maintenant - *ecrite_ < kFenetreMs) {
        ++supprimees_;
        return;
    }
    resumer();
    cle_ = cle;
    ecrite_ = maintenant;
    sortie_(texte);
}

void JournalRafale::resumer()
{
    if (supprimees_ > 0)
        sortie_(QStringLiteral("LECTURE %1 incident(s) identique(s) non detailles").arg(supprimees_));
    supprimees_ = 0;
}

void JournalRafale::cloturer()
{
    resumer();
    cle_.reset();
    ecrite_.reset();
}

// ---- JournalProgression -----------------------------------------------------

JournalProgression::JournalProgression(SortieJournal sortie) : sortie_(std::move(sortie)) {}

void JournalProgression::tic(const QString &cle, const QString &texte)
{
    const qint64 maintenant = monotoneMs();
    if (cle_ == cle) {
        if (ecrite_ && maintenant - *ecrite_ < kFenetreMs) {
            retenue_ = texte;
            return;
        }
        // The newer text replaces the retained one, which is dropped: with ticks at 0, 20, 50 and
        // 60 s, only those at 0 and 60 are written.
        ecrite_ = maintenant;
        retenue_.reset();
        sortie_(texte);
        return;
    }
    // The retained text belongs to the previous item and must come out before the new item's first
    // line.
    if (retenue_)
        sortie_(*std::exchange(retenue_, std::nullopt));
    cle_ = cle;
    ecrite_ = maintenant;
    sortie_(texte);
}

void JournalProgression::cloturer()
{
    if (retenue_)
        sortie_(*std::exchange(retenue_, std::nullopt));
    cle_.reset();
    ecrite_.reset();
}

// ---- CompteHoraire ----------------------------------------------------------

CompteHoraire::CompteHoraire(SortieJournal sortie) : sortie_(std::move(sortie)) {}

void CompteHoraire::compter(const QString &texte, qint64 ms)
{
    const QDateTime maintenant = maintenantLocal();
    if (!debut_) {
        debut_ = maintenant;
        dernier_ = maintenant;
        sortie_(texte);
        return;
    }
    ++compte_;
    dernier_ = maintenant;
    // The first counted pass sets the minimum; otherwise the initial 0 would win.
    if (compte_ == 1 || ms < moins_)
        moins_ = ms;
    if (ms > plus_)
        plus_ = ms;
    // The event that reaches the hour is still counted in the old window. Events at 10:00, 10:20
    // and 11:05 give a summary of 2 passes over 1h05, and the next event is written in full.
    if (debut_->msecsTo(maintenant) >= kPeriodeMs) {
        resumer();
        debut_.reset();
        dernier_.reset();
    }
}

void CompteHoraire::resumer()
{
    if (compte_ > 0 && debut_ && dernier_)
        sortie_(QStringLiteral("synchro: %1 passes partielles vides en %2 (%3 -> %4, 0 ligne echangee, %5-%6 ms au total)")
                    .arg(compte_)
                    .arg(dureeCourte(debut_->msecsTo(*dernier_)), horodateJournal(*debut_), horodateJournal(*dernier_))
                    .arg(moins_)
                    .arg(plus_));
    compte_ = 0;
    moins_ = 0;
    plus_ = 0;
}

void CompteHoraire::cloturer()
{
    resumer();
    debut_.reset();
    dernier_.reset();
}

CompteHoraire &compteSynchrosVides()
{
    static CompteHoraire compte([](const QString &texte) { torvJournal(texte); });
    return compte;
}

// ---- DetecteurReprise -------------------------------------------------------

std::chrono::milliseconds DetecteurReprise::armer(bool direct, std::chrono::milliseconds position)
{
    arme_ = direct ? kArmeDuDirect : position;
    return *arme_;
}

bool DetecteurReprise::confirmer(std::chrono::milliseconds position)
{
    if (!arme_ || !(*arme_ < position))
        return false;
    arme_.reset();
    return true;
}

} // namespace quelso
