#pragma once
// The player page's hold on the shared playback service: the latest page to
// start owns it (its failures, its end of media, its release); a page that is
// no longer the owner neither reacts nor releases, and the last page to go
// releases the engine after the next frame when no page owns it.
#include "player/play_load_lecteur.h"

#include <QObject>

#include <functional>
#include <memory>

namespace quelso {

class PlayerService;
struct PisteMoteur;

// What the service tells the page that owns it.
class PageProprietaire
{
public:
    virtual ~PageProprietaire() = default;
    virtual void erreurDeFlux(const QString &texte) = 0;
    virtual void finDeMedia() = 0;
    virtual void audioRelu() = 0;
    virtual void sousTitreRefuse(const PisteMoteur &piste) = 0;
};

class VieDeLaPageLecteur : public QObject
{
    Q_OBJECT

public:
    // Runs the callback after the next frame of the page's window.
    using ApresLImage = std::function<void(std::function<void()>)>;

    VieDeLaPageLecteur(PlayerService &service, ApresLImage apresLImage, QObject *parent = nullptr);
    ~VieDeLaPageLecteur() override;

    // Counts the page, attaches the service, takes ownership (the service's
    // news go to `page` until this page lets go) and opens the load without
    // waiting for it. `page` outlives this hold.
    void demarrer(const PlayLoadLecteur &initiale, PageProprietaire &page);
    // The page goes: counted out and traced; the owner clears its callbacks
    // and releases the engine; the last page releases it after the next frame
    // when no page owns it. Once only.
    void eliminer();

    bool proprietaire() const;
    // Live player pages in the program.
    static int pagesVivantes();

private:
    PlayerService &service_;
    ApresLImage apresLImage_;
    bool vivante_ = false;
};

} // namespace quelso
