/*
 * Holds callbacks until their moment in a frame and runs them as the frame advances. A derived
 * class drives it by calling commencerImage, finirConstruction and finirImage in that order, which
 * also moves the phase, and passes timings to livrer. One-shot callbacks leave their list before
 * they run and lasting ones are run from a copy, so a callback may add or cancel others. Nothing
 * here takes a lock, so the calls belong on one thread.
 */
#include "platform/horloge_images.h"

#include "core/minuteries.h"

namespace quelso {

namespace {

// Between windows (before the first, in tests without one): frames never come.
class HorlogeSansFenetre final : public HorlogeDImages {
public:
    void demanderImage() override {}
};

HorlogeDImages *&horlogeInstallee()
{
    static HorlogeDImages *horloge = nullptr;
    return horloge;
}

} // namespace

HorlogeDImages::~HorlogeDImages()
{
    // A layer destroyed after another one was installed must leave that one in place.
    if (horlogeInstallee() == this)
        horlogeInstallee() = nullptr;
}

quint64 HorlogeDImages::auDebutDeLImage(RappelDImage rappel)
{
    // The same counter numbers all three maps and is raised first, so numbers start at 1 and each
    // belongs to one map only.
    auDebut_.emplace(++dernierNumero_, std::move(rappel));
    demanderImage();
    return dernierNumero_;
}

void HorlogeDImages::annulerDebut(quint64 numero)
{
    auDebut_.erase(numero);
    // Once commencerImage has begun, the callbacks still to run sit in its local map, no longer in
    // auDebut_; without this erase, one cancelled by an earlier callback would still run.
    if (enCours_)
        enCours_->erase(numero);
}

quint64 HorlogeDImages::aChaqueImage(RappelDImage rappel)
{
    persistants_.emplace(++dernierNumero_, std::move(rappel));
    return dernierNumero_;
}

void HorlogeDImages::apresCetteImage(Rappel rappel) { apresCette_.push_back(std::move(rappel)); }

void HorlogeDImages::apresLImageSuivante(Rappel rappel)
{
    apresSuivante_.push_back(std::move(rappel));
    demanderImage();
}

void HorlogeDImages::apresLaTacheCourante(Rappel rappel)
{
    minuteriesDuFil().armer(std::chrono::milliseconds(0), std::move(rappel));
}

quint64 HorlogeDImages::surMinutages(RappelDeMinutages rappel)
{
    minutages_.emplace(++dernierNumero_, std::move(rappel));
    return dernierNumero_;
}

void HorlogeDImages::retirer(quint64 numero)
{
    persistants_.erase(numero);
    minutages_.erase(numero);
}

void HorlogeDImages::commencerImage(qint64 vsyncUs)
{
    ++numero_;
    debutDerniereUs_ = vsyncUs;
    phase_ = PhaseDImage::debutDImage;
    // What asked for "the next frame" before it started belongs to this one;
    // what asks during it waits for the following one.
    for (Rappel &r : apresSuivante_)
        apresCette_.push_back(std::move(r));
    apresSuivante_.clear();
    // In the order they were asked for; what one of them asks for waits for
    // the next frame, and what one cancels does not run.
    std::map<quint64, RappelDImage> debut = std::move(auDebut_);
    auDebut_.clear();
    while (!debut.empty()) {
        auto premier = debut.begin();
        RappelDImage r = std::move(premier->second);
        // Taken out before the call, so a callback that cancels its own number finds nothing. No
        // iterator is kept across the call: with 3, 4 and 5 waiting, if 3 cancels 4, the next turn
        // starts at 5.
        debut.erase(premier);
        enCours_ = &debut;
        r(vsyncUs);
    }
    enCours_ = nullptr;
    phase_ = PhaseDImage::construction;
}

void HorlogeDImages::finirConstruction(qint64 vsyncUs)
{
    // A callback may remove itself or another one while they run.
    const auto persistants = persistants_;
    for (const auto &[numero, rappel] : persistants)
        if (persistants_.count(numero))
            rappel(vsyncUs);
    phase_ = PhaseDImage::apresImage;
}

void HorlogeDImages::finirImage()
{
    phase_ = PhaseDImage::apresImage;
    std::vector<Rappel> apres = std::move(apresCette_);
    // A callback that calls apresCetteImage from here adds to the emptied list and runs after the
    // following frame.
    apresCette_.clear();
    for (const Rappel &r : apres)
        r();
    phase_ = PhaseDImage::repos;
}

void HorlogeDImages::livrer(const std::vector<MinutageImage> &lot)
{
    if (lot.empty())
        return;
    const auto auditeurs = minutages_;
    for (const auto &[numero, rappel] : auditeurs)
        if (minutages_.count(numero))
            rappel(lot);
}

HorlogeDImages &horlogeDImages()
{
    if (HorlogeDImages *installee = horlogeInstallee())
        return *installee;
    static HorlogeSansFenetre sansFenetre;
    return sansFenetre;
}

void poserHorlogeDImages(HorlogeDImages *horloge) { horlogeInstallee() = horloge; }

MinutageImage HorlogeDImagesFactice::image(double construction, double dessin, double attente, double pause,
                                           const std::function<void()> &pendant)
{
    MinutageImage m;
    m.vsyncUs = horlogeUs;
    // From a clock of 1000000 with attente 2, construction 4, dessin 4 and pause 10, the build
    // runs from 1002000 to 1006000, the raster ends at 1010000 and the clock is left at 1020000.
    m.debutConstructionUs = m.vsyncUs + qint64(attente * 1000);
    horlogeUs = m.debutConstructionUs;
    commencerImage(m.vsyncUs);
    // Read only now, because commencerImage raises the number.
    m.numero = numeroImage();
    if (pendant)
        pendant();
    m.finConstructionUs = m.debutConstructionUs + qint64(construction * 1000);
    horlogeUs = m.finConstructionUs;
    finirConstruction(m.vsyncUs);
    m.debutDessinUs = m.finConstructionUs;
    m.finDessinUs = m.debutDessinUs + qint64(dessin * 1000);
    horlogeUs = m.finDessinUs + qint64(pause * 1000);
    finirImage();
    enAttente.push_back(m);
    return m;
}

void HorlogeDImagesFactice::livrerMinutages()
{
    std::vector<MinutageImage> lot = std::move(enAttente);
    enAttente.clear();
    livrer(lot);
}

} // namespace quelso
