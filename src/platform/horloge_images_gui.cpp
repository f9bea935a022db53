/*
 * Turns a QQuickWindow's events and signals into the steps of the frame layer and times each
 * frame. The interface thread opens a frame in debut and ends its build in finDePolish, which
 * leaves a record in aSynchroniser_. The record moves to enSynchro_ when the sync starts, to
 * aDessiner_ when it ends, and becomes a timing in lot_ at the swap. These slots are shared
 * between threads under verrou_, while the batch itself is delivered on the interface thread.
 */
#include "platform/horloge_images_gui.h"

#include "core/isolat_ponctuel.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QMutexLocker>
#include <QQuickWindow>
#include <QThread>
#include <QTimer>

#include <chrono>

namespace quelso {

namespace {

// The same clock on both threads; a test's clock of the interface thread
// must not mix with the render thread's real one.
qint64 maintenantUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

HorlogeDImagesQt::HorlogeDImagesQt(QQuickWindow *fenetre) : QObject(fenetre), fenetre_(fenetre)
{
    // The filter sees the update request before the window does, which lets the frame-start
    // callbacks run ahead of polish.
    fenetre->installEventFilter(this);
    connect(fenetre, &QQuickWindow::afterAnimating, this, &HorlogeDImagesQt::finDePolish, Qt::DirectConnection);
    connect(fenetre, &QQuickWindow::beforeSynchronizing, this, &HorlogeDImagesQt::avantSynchro,
            Qt::DirectConnection);
    connect(fenetre, &QQuickWindow::afterSynchronizing, this, &HorlogeDImagesQt::apresSynchro,
            Qt::DirectConnection);
    connect(fenetre, &QQuickWindow::frameSwapped, this, &HorlogeDImagesQt::imageEchangee, Qt::DirectConnection);
    // Without a dispatcher reveil_ stays 0, and the vertical sync then rests on the last swap
    // alone.
    if (QAbstractEventDispatcher *repartiteur = QAbstractEventDispatcher::instance(fenetre->thread()))
        connect(repartiteur, &QAbstractEventDispatcher::awake, this, [this] { reveil_ = maintenantUs(); });
}

HorlogeDImagesQt::~HorlogeDImagesQt()
{
    if (fenetre_)
        fenetre_->removeEventFilter(this);
}

void HorlogeDImagesQt::demanderImage()
{
    if (fenetre_)
        fenetre_->update();
}

bool HorlogeDImagesQt::eventFilter(QObject *objet, QEvent *evenement)
{
    if (objet == fenetre_ && evenement->type() == QEvent::UpdateRequest && !enImage_)
        debut();
    // The event must go on to the window, which draws the frame on receiving it.
    return false;
}

void HorlogeDImagesQt::debut()
{
    // A frame that follows another before its post-frame callbacks ran
    // closes that one first.
    if (apresPoste_)
        apres();
    enImage_ = true;
    const qint64 maintenant = maintenantUs();
    qint64 echange = 0;
    {
        QMutexLocker verrou(&verrou_);
        echange = dernierEchange_;
    }
    debutCourant_ = maintenant;
    // With a swap at 5000, a wake at 9000 and now at 9200, this gives 9000. The cap is needed
    // because the render thread may stamp a swap after maintenant was read.
    vsyncCourant_ = std::min(maintenant, std::max(echange, reveil_));
    // Before any swap or wake both times are 0; the frame then counts as having waited for
    // nothing.
    if (vsyncCourant_ <= 0)
        vsyncCourant_ = maintenant;
    commencerImage(vsyncCourant_);
}

void HorlogeDImagesQt::finDePolish()
{
    // Exposures and resizes draw without an update request: their frame
    // starts here.
    if (!enImage_)
        debut();
    finirConstruction(vsyncCourant_);
    enImage_ = false;
    {
        QMutexLocker verrou(&verrou_);
        // finPolish is read after finirConstruction, so the time of the end-of-build callbacks
        // counts as build time.
        aSynchroniser_ = EnVol{.numero = numeroImage(),
                               .vsync = vsyncCourant_,
                               .debut = debutCourant_,
                               .finPolish = maintenantUs()};
    }
    // Runs once the interface thread is free again, after the sync.
    apresPoste_ = true;
    QMetaObject::invokeMethod(this, &HorlogeDImagesQt::apres, Qt::QueuedConnection);
}

void HorlogeDImagesQt::apres()
{
    // Both debut and the queued call lead here; the flag makes sure a frame's callbacks run only
    // once.
    if (!apresPoste_)
        return;
    apresPoste_ = false;
    finirImage();
}

void HorlogeDImagesQt::avantSynchro()
{
    // With the basic loop this runs on the interface thread, which must not take the render
    // thread's name.
    const bool filDeRendu = QThread::currentThread() != thread();
    QMutexLocker verrou(&verrou_);
    if (filDeRendu && !renduNomme_) {
        renduNomme_ = true;
        nommerLeFil(QString::fromLatin1(kNomDuRendu));
    }
    const qint64 maintenant = maintenantUs();
    if (aDessiner_) {
        // The last sync changed nothing and drew nothing: no raster.
        MinutageImage m{aDessiner_->numero, aDessiner_->vsync,         aDessiner_->debut,
                        aDessiner_->finConstruction, aDessiner_->debutDessin, aDessiner_->debutDessin};
        // This schedules no batch of its own; the timing leaves with the batch that a swap
        // schedules.
        lot_.push_back(m);
        aDessiner_.reset();
    }
    enSynchro_ = std::exchange(aSynchroniser_, std::nullopt);
    if (enSynchro_)
        enSynchro_->debutSynchro = maintenant;
}

void HorlogeDImagesQt::apresSynchro()
{
    QMutexLocker verrou(&verrou_);
    if (!enSynchro_)
        return;
    const qint64 maintenant = maintenantUs();
    EnVol image = *std::exchange(enSynchro_, std::nullopt);
    // The wait for the render thread to finish the previous frame is no
    // work of this frame's build: polish, then the sync itself.
    image.finConstruction = image.finPolish + (maintenant - image.debutSynchro);
    // With polish ending at 10000 and a sync from 14000 to 15000, the build ends at 11000 and the
    // raster starts at 15000; the gap is the wait, counted in neither.
    image.debutDessin = maintenant;
    aDessiner_ = image;
}

void HorlogeDImagesQt::imageEchangee()
{
    bool prevoir = false;
    {
        QMutexLocker verrou(&verrou_);
        const qint64 maintenant = maintenantUs();
        // Kept even when no recorded frame was drawn, since debut needs the latest swap.
        dernierEchange_ = maintenant;
        if (!aDessiner_)
            return;
        lot_.push_back(MinutageImage{aDessiner_->numero, aDessiner_->vsync, aDessiner_->debut,
                                     aDessiner_->finConstruction, aDessiner_->debutDessin, maintenant});
        aDessiner_.reset();
        // Only the first timing of a batch schedules the delivery; later ones join it until
        // envoyerLeLot clears the flag.
        prevoir = !std::exchange(lotPrevu_, true);
    }
    if (prevoir)
        QMetaObject::invokeMethod(
            this, [this] { QTimer::singleShot(kLotMs, this, &HorlogeDImagesQt::envoyerLeLot); },
            Qt::QueuedConnection);
}

void HorlogeDImagesQt::envoyerLeLot()
{
    std::vector<MinutageImage> lot;
    {
        QMutexLocker verrou(&verrou_);
        lot = std::move(lot_);
        lot_.clear();
        lotPrevu_ = false;
    }
    // Delivered outside the lock, so that slow listeners do not hold up the render thread.
    livrer(lot);
}

} // namespace quelso
