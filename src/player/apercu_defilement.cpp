/*
 * Sends preview seeks during a scrub. viser() records the target, then tenterEnvoi() sends it,
 * waits out the interval on the lent timer, or leaves it to acheve() while another preview is in
 * flight. Closing or cancelling clears the scrub but keeps the last send time and the measured
 * delays for the next one.
 */
#include "player/apercu_defilement.h"

#include <algorithm>
#include <cmath>

namespace quelso {

ChoixApercu choixApercuDepuis(const std::optional<QString> &texte)
{
    if (texte == u"oui")
        return ChoixApercu::oui;
    if (texte == u"non")
        return ChoixApercu::non;
    return ChoixApercu::autoApercu;
}

int plancherBorne(const std::optional<QString> &texte)
{
    bool ok = false;
    const int n = texte ? texte->trimmed().toInt(&ok) : 0;
    // No number gives 120, while 50 becomes 80 and 2000 becomes 800.
    return std::clamp(ok ? n : 120, 80, 800);
}

int plancherTelecommandeDepuis(int plancherPointeur)
{
    return std::max(plancherPointeur, 250);
}

int medianeMs(const QList<int> &liste)
{
    if (liste.isEmpty())
        return 0;
    QList<int> triee = liste;
    std::sort(triee.begin(), triee.end());
    const qsizetype n = triee.size();
    if (n % 2 == 1)
        return triee[n / 2];
    // The sum is made in 64 bits so that two large values cannot overflow; 10 and 15 give 12.
    return int((qint64(triee[n / 2 - 1]) + triee[n / 2]) / 2);
}

bool imageASuivi(qint64 aMs, qint64 bMs)
{
    return std::llabs(aMs - bMs) >= 250;
}

ApercuDefilement::ApercuDefilement(ChoixApercu choix, OperationsDApercu &operations, int plancherPointeur,
                                   int plancherTelecommande)
    : choix_(choix)
    , op_(operations)
    , plancherPointeur_(plancherPointeur)
    , plancherTelecommande_(plancherTelecommande)
{
}

bool ApercuDefilement::ouvrir(bool enPause, SourceDefilement source, double position)
{
    ouvert_ = true;
    source_ = source;
    depart_ = position;
    cible_ = position;
    enVol_.reset();
    programme_ = false;
    reprendre_ = actif() && !enPause;
    return reprendre_;
}

void ApercuDefilement::viser(double position)
{
    if (ouvert_)
        cible_ = position;
    if (actif())
        tenterEnvoi();
}

ApercuDefilement::Fin ApercuDefilement::fermer()
{
    // Built before fermerEtat() clears reprendre_, so a second call no longer asks to resume.
    const Fin fin{ouvert_ && reprendre_, cible_};
    fermerEtat();
    return fin;
}

ApercuDefilement::Fin ApercuDefilement::annuler()
{
    const Fin fin{ouvert_ && reprendre_, depart_};
    fermerEtat();
    return fin;
}

void ApercuDefilement::fermerEtat()
{
    ouvert_ = false;
    reprendre_ = false;
    programme_ = false;
    enVol_.reset();
}

void ApercuDefilement::tenterEnvoi()
{
    if (enVol_)
        return;
    const int plancher = source_ == SourceDefilement::telecommande ? plancherTelecommande_ : plancherPointeur_;
    // With an interval of 120, a last send at 1000 and a clock at 1050, 70 ms remain.
    const qint64 attente = plancher + dernierEnvoi_ - op_.maintenant();
    if (attente < 1) {
        enVol_ = cible_;
        envoyeA_ = dernierEnvoi_ = op_.maintenant();
        op_.envoyer(cible_);
        return;
    }
    if (programme_)
        return;
    programme_ = true;
    // The scrub may have closed or a preview left since the timer was set, so both are checked
    // again; what goes out is the target of that moment.
    op_.programmer(int(attente), [this] {
        programme_ = false;
        if (ouvert_ && actif() && !enVol_)
            tenterEnvoi();
    });
}

void ApercuDefilement::acheve()
{
    if (!enVol_)
        return;
    const double montre = *enVol_;
    enVol_.reset();
    mesurer(int(op_.maintenant() - envoyeA_));
    if (ouvert_ && actif() && std::abs(cible_ - montre) > 0.25)
        tenterEnvoi();
}

void ApercuDefilement::mesurer(int ms)
{
    if (choix_ != ChoixApercu::autoApercu || mesures_.size() >= kEchantillons)
        return;
    mesures_.append(ms);
    // The verdict falls once, on the fifth delay: 500, 550, 610, 700 and 900 have a median of 610,
    // so previews go off.
    if (mesures_.size() == kEchantillons && medianeMs(mesures_) > kMedianeLimiteMs) {
        eteint_ = true;
        op_.surExtinction();
    }
}

} // namespace quelso
