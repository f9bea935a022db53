#pragma once
// The application root's state: what belongs to no single screen and lives as
// long as the window. It notes every user input for the last-input clock,
// feeds the frame instrument and the scroll measure, tells interface freezes
// from machine sleep once a second, turns lifecycle changes into sync
// requests, runs the last sync at exit, offers an available update once the
// user has settled on a page, tells the user once when the catalogue file is
// found damaged, and sets the profile of the launch after the first frame.
// TorvApp.qml lays out the shell around it.
#include "core/journal_compteurs.h"
#include "data/etat/conteneur.h"
#include "data/mise_a_jour/mise_a_jour.h"
#include "data/models.h"
#include "platform/cycle_de_vie.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class QQuickWindow;

namespace quelso {

class TorvDb;

// The salon mode: "pref.salon" "on" or "off", otherwise whether the device
// is a television; made again whenever a preference changes.
extern const Fournisseur<bool> salonProvider;

// The device facts: never a television on a desktop, and no facts to log.
bool estTelevision();
QVariantMap infosAppareil();

// Whether the current page allows the update offer.
bool pageStablePourProposer(bool chargementTermine, const QString &chemin, bool importEnCours, bool profilEntre);

// The pulse's verdict on a tick `murMs` after the previous one (wall clock)
// while the monotonic clock moved `pasMs`.
VerdictPouls verdictPouls(qint64 murMs, qint64 pasMs);

// The one-second pulse: compares the wall clock with the monotonic one, which
// stops while the machine sleeps, and logs a freeze or a sleep.
class PoulsDeLInterface {
public:
    static constexpr qint64 kRetardMs = 2000;
    static constexpr qint64 kVeilleMs = 300'000;

    PoulsDeLInterface();
    VerdictPouls battre();

private:
    QDateTime dernier_;
    qint64 departNs_;
    qint64 derniereMonotone_ = 0;
};

// The update dialog, shown over `element`.
class FenetreDeMiseAJour {
public:
    virtual ~FenetreDeMiseAJour() = default;
    virtual QCoro::Task<> afficher(QQuickItem *element, MiseAJour miseAJour, TorvDb &db, bool salon) = 0;
};
// The offer of fenetre_maj.h (a test may give its own).
extern const Fournisseur<FenetreDeMiseAJour> fenetreDeMiseAJourProvider;

class TorvAppState : public QQuickItem, private EcouteurDeCycle {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit TorvAppState(QQuickItem *parent = nullptr);
    ~TorvAppState() override;

    // Logs "synchro: demandee (<raison>)" and asks the sync scheduler for a pass.
    void demanderSynchro(const QString &raison);
    // The exit work, after start-up has applied the pending writes.
    QCoro::Task<> sortir();
    // The path shown; "" without a location.
    QString cheminCourant() const;
    // Runs the update check once per run.
    QCoro::Task<> verifierMiseAJour();
    // The profile to make active at launch.
    static Profile profilAuLancement(TorvDb &db);

    // How long the exit waits for its sync pass.
    static constexpr std::chrono::milliseconds kAttenteDeLaSynchro{3000};

    // The notice of a catalogue file found damaged in this run, in the
    // interface's language.
    static QString avisDeDommage(bool francais);
    bool demarre() const { return demarre_; }
    bool verificationFaite() const { return verifiee_; }

protected:
    void componentComplete() override;
    void itemChange(ItemChange changement, const ItemChangeData &valeur) override;
    bool eventFilter(QObject *objet, QEvent *evenement) override;

private:
    void demarrer();
    void disposer();
    void noterGeste();
    void noterTouche();
    void proposerApresLEntree();
    // Once per run: tells the user that a restart repairs the catalogue, and
    // has the pending writes kept beside the file.
    void surDommage();

    // The window's lifecycle: each state goes to the frame instrument, each
    // move to or from the background asks for a sync pass, and the exit
    // request runs `sortir`.
    void surEtat(EtatDeCycle etat) override;
    void surInactif() override;
    void surMontre() override;
    void surCache() override;
    void surRedemarrage() override;
    void surPause() override;
    QCoro::Task<> surDemandeDeSortie() override { return sortir(); }

    bool demarre_ = false;
    bool dispose_ = false;
    bool verifiee_ = false;
    QPointer<QQuickWindow> fenetre_;
    std::unique_ptr<PoulsDeLInterface> pouls_;
    QTimer minuteurPouls_;
    QTimer minuteurMinute_;
    QTimer minuteurOffre_;
    CycleDeVie *cycle_ = nullptr;
    quint64 finDImage_ = 0;
    quint64 minutages_ = 0;
    Conteneur *conteneurDesPrefs_ = nullptr;
    quint64 ecoutePrefs_ = 0;
    // Shared with the coroutines, which check it after each wait.
    std::shared_ptr<bool> vivant_ = std::make_shared<bool>(true);
};

} // namespace quelso
