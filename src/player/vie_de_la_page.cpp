/*
 * Ties each player page to the one shared playback service through an owner field and a page count
 * common to all holds. A page that starts overwrites the owner and the four callbacks, so the
 * earlier page loses both without being told. A page that ends looks at the owner field to decide
 * what it may undo, then hands over a last check that can run after the page itself is gone.
 */
#include "player/vie_de_la_page.h"

#include "player/player_service.h"

#include <QPointer>

namespace quelso {

namespace {

int &compteDesPages()
{
    static int pages = 0;
    return pages;
}

} // namespace

VieDeLaPageLecteur::VieDeLaPageLecteur(PlayerService &service, ApresLImage apresLImage, QObject *parent)
    : QObject(parent), service_(service), apresLImage_(std::move(apresLImage))
{
}

VieDeLaPageLecteur::~VieDeLaPageLecteur() { eliminer(); }

int VieDeLaPageLecteur::pagesVivantes() { return compteDesPages(); }

bool VieDeLaPageLecteur::proprietaire() const { return service_.proprietaire == this; }

void VieDeLaPageLecteur::demarrer(const PlayLoadLecteur &initiale, PageProprietaire &page)
{
    if (vivante_)
        return;
    vivante_ = true;
    ++compteDesPages();
    service_.attach();
    // Ownership and callbacks are in place before the load opens, so even an early failure reaches
    // this page.
    service_.proprietaire = this;
    // A hook left behind once this hold is gone reaches no page.
    QPointer<VieDeLaPageLecteur> vivante(this);
    service_.surErreurDeFlux = [vivante, &page](const QString &texte) {
        if (vivante)
            page.erreurDeFlux(texte);
    };
    service_.surFin = [vivante, &page] {
        if (vivante)
            page.finDeMedia();
    };
    service_.surAudioRelu = [vivante, &page] {
        if (vivante)
            page.audioRelu();
    };
    service_.surSousTitreRefuse = [vivante, &page](const PisteMoteur &piste) {
        if (vivante)
            page.sousTitreRefuse(piste);
    };
    // Not awaited: its failures come back as stream errors.
    service_.open(std::make_shared<const PlayLoadLecteur>(initiale));
}

void VieDeLaPageLecteur::eliminer()
{
    if (!vivante_)
        return;
    // Cleared first, so the destructor's call after an explicit one returns at once and the page
    // is not counted out twice.
    vivante_ = false;
    const int pages = --compteDesPages();
    const bool proprio = proprietaire();
    service_.trace(QStringLiteral("page:dispose pages=") + QString::number(pages) + QStringLiteral(" proprietaire=")
                   + (proprio ? QStringLiteral("true") : QStringLiteral("false")));
    // If page A started, then page B, A's end skips this block and leaves B's callbacks and
    // playback alone.
    if (proprio) {
        service_.proprietaire = nullptr;
        service_.surErreurDeFlux = nullptr;
        service_.surFin = nullptr;
        service_.surAudioRelu = nullptr;
        service_.surSousTitreRefuse = nullptr;
        service_.release();
    }
    // The closure may outlive this object, so it captures a guarded pointer to the service and
    // never `this`.
    QPointer<PlayerService> service(&service_);
    auto relacher = [service] {
        // Tested when the closure runs, not when it is queued: a page started in between raises
        // the count to 1 and keeps the engine. When the last page was the owner, this is a second
        // release after the one above.
        if (!service || compteDesPages() >= 1 || service->proprietaire)
            return;
        service->trace(QStringLiteral("postframe:release"));
        service->release();
    };
    if (apresLImage_)
        apresLImage_(std::move(relacher));
    else
        relacher();
}

} // namespace quelso
