#pragma once
// Playback started from a record page, shared by the film and series pages:
// the press runs under the program's one launch gate; a press made before the
// page's record arrived waits for it, once per page (`lectureEnAttente`); the
// player is pushed with its play load, and the page hears of the player's
// end apart from the gate, which is free again as soon as the player shows
// (waiting for the pop inside it would block every launch during playback).
// A failure inside the launch frees the gate and ends in one log line; nothing
// reaches the event loop or QML. Interface thread only.
#include "data/demandes/demandes_lecture.h"
#include "data/demandes/porte_des_lectures.h"

#include <QCoroTask>
#include <QFuture>
#include <QPointer>
#include <QQuickItem>

#include <functional>
#include <memory>
#include <optional>

namespace quelso {

// What the wait for a page's record reads of its page.
class PageEnAttente {
public:
    virtual ~PageEnAttente() = default;
    // The page is still on screen.
    virtual bool montee() const = 0;
    virtual bool aUneFiche() const = 0;
    // The page's latest read, when one is pending; its number (a newer read
    // started meanwhile is waited for too).
    virtual std::optional<QFuture<void>> lectureEnCours() const = 0;
    virtual int numeroDeLecture() const = 0;
};

class AttenteDeLaFiche {
public:
    // A play request is waiting for the page's first record.
    bool lectureEnAttente() const { return *enAttente_; }
    // Whether the page has its record afterwards; false at once when another
    // request already waits, when the page was closed or went (`garde`, the
    // page's own object, is then null), or when the reads answered nothing.
    // The flag is cleared however the wait ends.
    QCoro::Task<bool> attendre(const PageEnAttente &page, QPointer<QObject> garde);

private:
    // Shared with a wait still running, which may end after its page.
    std::shared_ptr<bool> enAttente_ = std::make_shared<bool>(false);
};

// Runs `action` through the gate (a press while another launch is prepared
// does nothing). The gate opens again however the action ends; a failure is
// logged once, naming `geste` and the failure's kind only, and goes no further.
QCoro::Task<> passerSousLaPorte(PorteDesLectures &porte, std::function<QCoro::Task<>()> action, QString geste);

// Runs `action` under the gate, without waiting, unless a launch is being
// prepared elsewhere; a failure inside it is logged once, naming `lieu`.
void lancerSousLaPorte(PorteDesLectures &porte, PorteDesLectures::Action action, QString lieu);

// The message bar text of a play load that cannot be built (the provider is gone).
QString texteDuPanelPerdu();

// Pushes "/player" with the load and returns once it is pushed; `auRetour`
// runs when the player page is popped, unless `page` is gone by then.
void ouvrirLeLecteur(const PlayLoad &charge, QPointer<QObject> page, std::function<void()> auRetour);

// What a page does with a play-load answer: the player, the provider message
// (when the page is still on screen), or nothing for an absent answer.
void donnerSuiteALaCharge(const IssueDeLecture &issue, QPointer<QQuickItem> page, std::function<void()> auRetour);

} // namespace quelso
