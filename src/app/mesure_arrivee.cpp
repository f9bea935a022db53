/*
 * Turns batches of frame timings into one journal line per arrival. demarrer() numbers the
 * arrival, records where the frame clock stands and registers a listener that owns the measure.
 * recevoir() first looks for image 0, then gathers the frames that follow and writes the line; it
 * ends by raising fini_, on which surRapport() removes the listener and with it that ownership.
 * ligne() formats whatever has been gathered when it is called.
 */
#include "app/mesure_arrivee.h"

#include "platform/instrument.h"
#include "core/journal.h"
#include "platform/memoire_rendue.h"

#include <QHash>

#include <algorithm>

namespace quelso {

namespace {

// Arrivals started per page label in this run; never reset.
QHash<QString, int> &arrivees()
{
    static QHash<QString, int> parLibelle;
    return parLibelle;
}

MesureArrivee::ResumeSql &resumeInstalle()
{
    static MesureArrivee::ResumeSql resume;
    return resume;
}

} // namespace

void MesureArrivee::poserResumeSql(ResumeSql resume) { resumeInstalle() = std::move(resume); }

std::shared_ptr<MesureArrivee> MesureArrivee::demarrer(const QString &route, std::optional<bool> prechargee,
                                                       std::optional<bool> rangeesPretes, HorlogeDImages &horloge)
{
    const QString libelle = libellePage(route);
    // Counted by label, not by route: routes that share a label share one sequence, and an arrival
    // whose measure is later abandoned still uses up its number.
    const int numero = arrivees().value(libelle, 0) + 1;
    arrivees().insert(libelle, numero);
    auto mesure = std::make_shared<MesureArrivee>(Cle{}, route, numero, prechargee, rangeesPretes,
                                                  horloge.numeroImage(), horloge.debutDerniereImageUs(), horloge);
    // The listener holds the measure: it lives until it is done.
    mesure->ecoute_ = horloge.surMinutages(
        [mesure](const std::vector<MinutageImage> &lot) { mesure->surRapport(lot); });
    return mesure;
}

MesureArrivee::MesureArrivee(Cle, QString route, int numero, std::optional<bool> prechargee,
                             std::optional<bool> rangeesPretes, qint64 numeroDeDepart, qint64 debutDeDepartUs,
                             HorlogeDImages &horloge)
    : horloge_(horloge), route_(std::move(route)), numero_(numero), prechargee_(prechargee),
      rangeesPretes_(rangeesPretes), numeroDeDepart_(numeroDeDepart), debutDeDepartUs_(debutDeDepartUs)
{
}

qint64 MesureArrivee::donneesArrivees()
{
    if (!donnees_)
        donnees_ = chrono_.ecouleMs();
    return *donnees_;
}

void MesureArrivee::surRapport(const std::vector<MinutageImage> &lot)
{
    recevoir(lot);
    // Removal is done here and not in recevoir(), which can thus be fed frames without any
    // listener registered.
    if (fini_ && ecoute_) {
        // The clock runs its listeners from a copy: this one may go now.
        const quint64 n = *ecoute_;
        ecoute_.reset();
        horloge_.retirer(n);
    }
}

void MesureArrivee::recevoir(const std::vector<MinutageImage> &lot)
{
    for (const MinutageImage &m : lot) {
        if (fini_)
            return;
        const MinutageImage *courant = &m;
        if (!image0_) {
            ++regardees_;
            // With frame numbers, image 0 is the first frame numbered at or above the start: from
            // 120, frames 118 and 119 are passed over and 120 is taken. The number is tested
            // before the limit, so the 600th frame can still be image 0.
            if (numeroDeDepart_ >= 0) {
                if (m.numero >= numeroDeDepart_)
                    image0_ = m;
                else if (regardees_ >= kImagesAvantAbandon)
                    fini_ = true;
                continue;
            }
            // Without frame numbers: image 0 is the last frame that began
            // before the start, else the first one reported.
            if (m.vsyncUs < debutDeDepartUs_) {
                derniereAvant_ = m;
                if (regardees_ >= kImagesAvantAbandon)
                    fini_ = true;
                continue;
            }
            if (!derniereAvant_) {
                image0_ = m;
                continue;
            }
            image0_ = *derniereAvant_;
        }
        // Asked at the first frame after image 0, and once, even when no summary is installed or
        // the answer is empty.
        if (!resumePris_) {
            resumePris_ = true;
            if (const ResumeSql &resume = resumeInstalle())
                resumeSql_ = resume(image0_->numero);
        }
        // Measured from vsync to vsync. A frame exactly 1,000,000 µs after image 0 is still kept;
        // the first one beyond that triggers the line and is not counted in it.
        if (courant->vsyncUs - image0_->vsyncUs > kSecondeSuivanteUs) {
            torvJournal(ligne(), false);
            // The page is built and has drawn for a second: what its build
            // freed goes back to the system.
            rendreLaMemoireLibre();
            fini_ = true;
            return;
        }
        suivantes_.push_back(*courant);
    }
}

QString MesureArrivee::ms(qint64 us)
{
    QString t = QString::number(double(us) / 1000.0, 'f', 1);
    t.replace(QLatin1Char('.'), QLatin1Char(','));
    return t;
}

QString MesureArrivee::ligne() const
{
    QString l = QStringLiteral("arrivee ") + route_ + QStringLiteral(" n°") + QString::number(numero_);
    // An absent value drops its part from the line, which keeps "unknown" apart from "no".
    if (rangeesPretes_)
        l += QStringLiteral(" (rangees ") + (*rangeesPretes_ ? QStringLiteral("pretes") : QStringLiteral("en attente"))
             + QLatin1Char(')');
    if (prechargee_) {
        l += QStringLiteral(" (prechargee : ") + (*prechargee_ ? QStringLiteral("oui") : QStringLiteral("non"));
        // The data delay is written inside the preload part, so it does not show when
        // `prechargee_` is absent.
        if (donnees_)
            l += QStringLiteral(", donnees +") + QString::number(*donnees_) + QStringLiteral(" ms");
        l += QLatin1Char(')');
    }
    if (!image0_)
        return l + QStringLiteral(" : image 0 non rapportee");
    l += QStringLiteral(" : image 0 construction ")
         + ms(image0_->finConstructionUs - image0_->debutConstructionUs) + QStringLiteral(" ms dessin ")
         + ms(image0_->finDessinUs - image0_->debutDessinUs) + QStringLiteral(" ms");
    if (resumeSql_)
        l += QStringLiteral(", ") + *resumeSql_;
    // Build and draw are judged apart: the two worst times may come from different frames.
    qint64 pireC = 0, pireD = 0;
    int c16 = 0, c32 = 0, d16 = 0, d32 = 0;
    for (const MinutageImage &m : suivantes_) {
        const qint64 c = m.finConstructionUs - m.debutConstructionUs;
        const qint64 d = m.finDessinUs - m.debutDessinUs;
        pireC = std::max(pireC, c);
        pireD = std::max(pireD, d);
        // The limits are strict and overlap: a 40 ms build adds one to both c16 and c32, one of
        // exactly 16.7 ms to neither.
        c16 += c > 16'700;
        c32 += c > 32'000;
        d16 += d > 16'700;
        d32 += d > 32'000;
    }
    l += QStringLiteral(" ; 1 s suivante : ") + QString::number(suivantes_.size())
         + QStringLiteral(" images, pire construction ") + ms(pireC) + QStringLiteral(" ms, pire dessin ") + ms(pireD)
         + QStringLiteral(" ms, construction >16,7: ") + QString::number(c16) + QStringLiteral(" >32: ")
         + QString::number(c32) + QStringLiteral(", dessin >16,7: ") + QString::number(d16)
         + QStringLiteral(" >32: ") + QString::number(d32);
    return l;
}

} // namespace quelso
