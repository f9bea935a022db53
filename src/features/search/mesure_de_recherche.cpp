/*
 * Times a typed search up to the first frame drawn after its results were installed and logs one
 * line about it. The measure registers a listener that owns it, then checks each batch of frame
 * timings until it finds a frame numbered after the starting one or has seen too many. Removing
 * the listener is what ends its life.
 */
#include "features/search/mesure_de_recherche.h"

#include "core/journal.h"

#include <algorithm>

namespace quelso {

namespace {

// Truncates to whole milliseconds and gives 0 for reversed moments, so the parts of a line may add
// up to slightly less than its total.
QString msEntre(qint64 debutNs, qint64 finNs) { return QString::number(std::max<qint64>(0, finNs - debutNs) / 1'000'000); }

} // namespace

std::shared_ptr<MesureDeRecherche> MesureDeRecherche::demarrer(const MomentsDeRecherche &moments,
                                                               HorlogeDImages &horloge)
{
    auto mesure = std::make_shared<MesureDeRecherche>(Cle{}, moments, horloge.numeroImage(), horloge);
    // The lambda's shared pointer keeps the measure alive, as the caller may drop the returned one
    // at once.
    mesure->ecoute_ = horloge.surMinutages([mesure](const std::vector<MinutageImage> &lot) { mesure->surRapport(lot); });
    // The install changed the page, but the frame that shows it may not be
    // asked for yet.
    horloge.demanderImage();
    return mesure;
}

MesureDeRecherche::MesureDeRecherche(Cle, const MomentsDeRecherche &moments, qint64 numeroDeDepart,
                                     HorlogeDImages &horloge)
    : horloge_(horloge), moments_(moments), numeroDeDepart_(numeroDeDepart)
{
}

QString MesureDeRecherche::ligne(const MomentsDeRecherche &m, const MinutageImage &image)
{
    // Frame times are in microseconds, the search's moments in nanoseconds.
    const qint64 finNs = image.finDessinUs * 1000;
    return QStringLiteral("recherche: a l ecran ") + msEntre(m.derniereFrappeNs, finNs)
           + QStringLiteral("ms apres la derniere frappe (attente ") + msEntre(m.derniereFrappeNs, m.lanceeNs)
           + QStringLiteral(", lecture ") + msEntre(m.lanceeNs, m.reponseNs) + QStringLiteral(", pose ")
           + msEntre(m.reponseNs, m.poseeNs) + QStringLiteral(", image ") + msEntre(m.poseeNs, finNs)
           + QStringLiteral(" dont construction ")
           + msEntre(image.debutConstructionUs * 1000, image.finConstructionUs * 1000)
           + QStringLiteral(" et dessin ") + msEntre(image.debutDessinUs * 1000, finNs) + QStringLiteral(") - ")
           + QString::number(m.films) + QStringLiteral(" films, ")
           + QString::number(m.series) + QStringLiteral(" series, ") + QString::number(m.chaines)
           + QStringLiteral(" chaines");
}

void MesureDeRecherche::surRapport(const std::vector<MinutageImage> &lot)
{
    for (const MinutageImage &image : lot) {
        if (fini_)
            break;
        // The frame in progress at the install may have been built before it.
        if (image.numero <= numeroDeDepart_)
            continue;
        fini_ = true;
        torvJournal(ligne(moments_, image));
    }
    // Counts the whole batch, including frames skipped as too early.
    regardees_ += int(lot.size());
    if (!fini_ && regardees_ >= kImagesAvantAbandon)
        fini_ = true;
    if (fini_ && ecoute_) {
        // The clock runs its listeners from a copy: this one may go now.
        const quint64 n = *ecoute_;
        // Cleared before the removal, so no member is touched once the clock may have released
        // this object.
        ecoute_.reset();
        horloge_.retirer(n);
    }
}

} // namespace quelso
