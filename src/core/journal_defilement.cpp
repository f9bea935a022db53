/*
 * Measures how smoothly a scroll gesture is drawn and logs those that stutter. Calls to activite
 * open a gesture and keep it alive, image adds up the timings of each frame while it is open, and
 * a quiet period, a long gap between frames or fermerGeste has it judged by juger. The counters
 * are cleared when the next gesture or segment starts, not when one is judged. Every verdict on a
 * long enough gesture is remembered for the short report, while log lines are limited to
 * stuttering gestures and spaced in time.
 */
#include "core/journal_defilement.h"

#include "core/horloge.h"
#include "core/journal.h"
#include "core/minuteries.h"
#include "l10n/gen/app_localizations.h"

#include <cmath>

namespace quelso {

namespace {

// 24 and 192 as whole numbers, 8.3 and 16.7 with their decimal.
QString borne(double x)
{
    return x == std::floor(x) ? QString::number(qint64(x)) : QString::number(x, 'f', 1);
}

} // namespace

MesureDefilement::MesureDefilement(SortieJournal sortie, SourceDeMinuteries *minuteries)
    : sortie_(std::move(sortie)), minuteries_(minuteries)
{
}

MesureDefilement::~MesureDefilement()
{
    // The timer's callback captures `this`, so it must not outlive the object.
    if (minuterie_ && minuterieArmeeSur_)
        minuterieArmeeSur_->annuler(*minuterie_);
}

SourceDeMinuteries &MesureDefilement::minuteries() const
{
    return minuteries_ ? *minuteries_ : minuteriesDuFil();
}

void MesureDefilement::armer(qint64 delaiMs)
{
    // Remembers the source that armed the timer, because the handle has to be cancelled on that
    // same one.
    minuterieArmeeSur_ = &minuteries();
    minuterie_ = minuterieArmeeSur_->armer(std::chrono::milliseconds(delaiMs), [this] { finDeGeste(); });
}

void MesureDefilement::activite()
{
    const qint64 maintenant = monotoneMs();
    if (!derniereActivite_) {
        ++gestesVus_;
        // The quiet period has already passed but the timer has not run yet: the old gesture is
        // judged here before its counters are cleared.
        reinitialiser();
    } else if (maintenant - *derniereActivite_ >= kFinDeGesteMs) {
        juger();
        ++gestesVus_;
        reinitialiser();
    }
    derniereActivite_ = maintenant;
    // A running timer is left alone rather than rearmed on each activity; finDeGeste works out
    // what is left to wait.
    if (!minuterie_)
        armer(kFinDeGesteMs);
}

void MesureDefilement::finDeGeste()
{
    minuterie_.reset();
    if (!derniereActivite_)
        return;
    const qint64 ecoule = monotoneMs() - *derniereActivite_;
    if (ecoule >= kFinDeGesteMs) {
        juger();
        derniereActivite_.reset();
    } else {
        // Activity came after the timer was armed, so it waits only for the rest of the quiet
        // period counted from the latest activity.
        armer(kFinDeGesteMs - ecoule);
    }
}

void MesureDefilement::fermerGeste()
{
    if (minuterie_) {
        minuterieArmeeSur_->annuler(*minuterie_);
        minuterie_.reset();
    }
    if (!derniereActivite_)
        return;
    juger();
    // Closes the gesture: later images are ignored and it cannot be judged twice.
    derniereActivite_.reset();
}

void MesureDefilement::reinitialiser()
{
    histogramme_.fill(0);
    images_ = 0;
    imagesLentes_ = 0;
    pire_ = 0;
    perdues_ = 0;
    excesConstruction_ = 0;
    excesDessin_ = 0;
    balayagesSautes_ = 0;
    pireAttente_ = 0;
    premiere_.reset();
    derniere_.reset();
    dureePrecedente_ = 0;
    // Ties the verdict to the page shown when the gesture or segment began, even if the page
    // changes before it is judged.
    pageDuGeste_ = pageCourante_;
}

void MesureDefilement::image(qint64 instantUs, double construction, double dessin, double attente)
{
    if (!derniereActivite_)
        return;
    // The longer of the two phases stands for the frame's cost, not their sum.
    const double duree = std::max(construction, dessin);
    if (derniere_) {
        // Idle time between two frames in ms, from microsecond instants: the previous frame's own
        // duration, or one frame interval if that is longer, is taken off so that a slow frame is
        // not mistaken for a pause.
        const double ecart = double(instantUs - *derniere_) / 1000.0 - std::max(dureePrecedente_, kImageMs);
        if (ecart > kCoupureMs) {
            // A pause splits the gesture: judge what came before it.
            juger();
            reinitialiser();
        }
    }
    derniere_ = instantUs;
    if (!premiere_)
        premiere_ = instantUs;
    dureePrecedente_ = duree;
    ++images_;
    if (construction > kImageMs)
        excesConstruction_ += construction - kImageMs;
    if (dessin > kImageMs)
        excesDessin_ += dessin - kImageMs;
    pireAttente_ = std::max(pireAttente_, attente);
    balayagesSautes_ += int(std::floor(attente / kImageMs));
    pire_ = std::max(pire_, duree);
    if (duree > 32)
        ++imagesLentes_;
    // Lost frames are fractional: a frame lasting 2.5 intervals adds 1.5.
    if (duree > kImageMs)
        perdues_ += (duree - kImageMs) / kImageMs;
    // A duration equal to a bound falls in that bound's bucket; one above the last bound goes in
    // an extra final bucket, so the histogram needs one slot more than kBornes.
    std::size_t seau = 0;
    while (seau < kBornes.size() && duree > kBornes[seau])
        ++seau;
    ++histogramme_[seau];
}

std::optional<CampDefilement> MesureDefilement::camp() const
{
    // Any overrun in building or drawing takes precedence over skipped refreshes, and a tie goes
    // to construction.
    if (excesConstruction_ != 0 || excesDessin_ != 0)
        return excesDessin_ > excesConstruction_ ? CampDefilement::dessin : CampDefilement::construction;
    if (balayagesSautes_ >= 1)
        return CampDefilement::horsImage;
    return std::nullopt;
}

void MesureDefilement::juger()
{
    // A gesture too short to judge leaves the previous verdict in place.
    if (!premiere_ || !derniere_ || double(*derniere_ - *premiere_) / 1000.0 < kGesteMinimalMs)
        return;
    const QString long_ = rapport();
    dernierCourt_ = Court{pire_, imagesLentes_, images_};
    campDuDernierGeste_ = camp();
    dernierJugement_ = maintenantLocal();
    pageDuDernierGeste_ = pageDuGeste_;
    const double parImage = images_ > 0 ? 1.0 / images_ : 0;
    // Over 60 images, 5 lost frames give 0.083 each and pass as smooth; 7 give 0.117 and do not.
    const bool fluide = perdues_ * parImage < 0.1 && pire_ < 83.5 && pireAttente_ < 83.5
                        && balayagesSautes_ * parImage < 0.1;
    if (fluide)
        return;
    const qint64 maintenant = monotoneMs();
    // A line held back does not move derniereLigne_, so the interval runs from the last one
    // written.
    if (derniereLigne_ && maintenant - *derniereLigne_ < kIntervalleLignesMs)
        return;
    derniereLigne_ = maintenant;
    sortie_(QStringLiteral("defilement: ") + long_);
}

QString MesureDefilement::intervalle(double percentile) const
{
    // Zero-based rank of the wanted frame: for 60 images the 95th percentile gives 95 * 59 / 100 =
    // 56.05, so rank 56, the 57th fastest. Only bucket counts are kept, hence an interval as the
    // answer instead of an exact duration.
    const qint64 rang = std::llround(percentile * (images_ - 1) / 100.0);
    qint64 cumul = 0;
    for (std::size_t i = 0; i < histogramme_.size(); ++i) {
        cumul += histogramme_[i];
        if (cumul <= rang)
            continue;
        if (i == kBornes.size())
            return QStringLiteral("plus de ") + borne(kBornes.back()) + QStringLiteral("ms");
        return (i == 0 ? QStringLiteral("0") : borne(kBornes[i - 1])) + u'-' + borne(kBornes[i]) + QStringLiteral("ms");
    }
    return QStringLiteral("?");
}

QString MesureDefilement::rapport() const
{
    QString motCamp = QStringLiteral("rien ne");
    if (const auto c = camp()) {
        switch (*c) {
        case CampDefilement::construction: motCamp = QStringLiteral("CONSTRUCTION"); break;
        case CampDefilement::dessin: motCamp = QStringLiteral("DESSIN"); break;
        case CampDefilement::horsImage: motCamp = QStringLiteral("HORS IMAGE (le temps est ENTRE les images)"); break;
        }
    }
    // Here this is the number of lost frames per image, whereas the same name in juger holds 1 /
    // images_.
    const double parImage = images_ > 0 ? perdues_ / images_ : 0;
    return QString::number(images_) + QStringLiteral(" images, mediane ") + intervalle(50) + QStringLiteral(", 95e ")
           + intervalle(95) + QStringLiteral(", pire ") + entierProche(pire_) + QStringLiteral("ms, ")
           + QString::number(imagesLentes_) + QStringLiteral(" au-dessus de 32ms, ") + QString::number(perdues_, 'f', 1)
           + QStringLiteral(" images perdues (") + QString::number(parImage, 'f', 2) + QStringLiteral("/image), ")
           + QString::number(balayagesSautes_) + QStringLiteral(" balayages sautes (pire attente ")
           + entierProche(pireAttente_) + QStringLiteral("ms), ") + motCamp + QStringLiteral(" domine");
}

QString MesureDefilement::formerCourt(const Court &c, bool francais)
{
    return textes(francais).settingsDiagnosticScrollShort(entierProche(c.pire), QString::number(c.lentes),
                                                          QString::number(c.images));
}

QString MesureDefilement::rapportCourt(bool francais) const
{
    // Reads the live counters, unlike dernierRapportCourt, which uses the copy made at the last
    // verdict.
    return formerCourt(Court{pire_, imagesLentes_, images_}, francais);
}

QString MesureDefilement::dernierRapportCourt(bool francais) const
{
    return dernierCourt_ ? formerCourt(*dernierCourt_, francais) : QString();
}

// Its lines carry an explicit false, so logging a stutter never forces a sync, whatever words the
// text holds.
MesureDefilement &mesureDefilement()
{
    // Never destroyed: a gesture may still be open when the program ends, and
    // its timer source is gone by then.
    static auto *mesure = new MesureDefilement([](const QString &texte) { torvJournal(texte, false); });
    return *mesure;
}

} // namespace quelso
