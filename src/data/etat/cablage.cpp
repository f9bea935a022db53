/*
 * Builds the interface repository, the pump for deferred writes and the door of the interface
 * thread, and ties each to the container's counters. A raise of the catalogue version starts two
 * background rounds: the repository asks for a new fingerprint and the door refreshes the mirror.
 * Both rounds keep one request in flight, note at most one rerun, and hold their flags in a block
 * shared with the answers still on their way. Disposal marks the repository and the door dead and
 * stops the pump, so a late answer finds the flag before it touches the container.
 */
#include "data/etat/cablage.h"

#include "core/connexion_instrumentee.h"
#include "core/journal.h"
#include "data/fond/demande_miroir.h"

#include <QDir>

namespace quelso {

namespace {

// Whether the container can still be read (it is being disposed otherwise).
bool vivant(const Conteneur &conteneur) { return !conteneur.estDispose(); }

} // namespace

// ---- Repository wiring -----------------------------------------------------------------

DepotDuConteneur::DepotDuConteneur(TorvDb &db, Conteneur &conteneur) : Repo(db), conteneur_(conteneur)
{
    etat_->montee.setSingleShot(true);
    etat_->montee.setInterval(kDelaiDeVisionnageMs);
    QObject::connect(&etat_->montee, &QTimer::timeout, [this] {
        if (!etat_->mort && vivant(conteneur_))
            conteneur_.monter(watchVersionProvider);
    });
}

// Disposal by the container has normally done this already; both steps of mourir() can be repeated
// without effect.
DepotDuConteneur::~DepotDuConteneur() { mourir(); }

void DepotDuConteneur::signalerVisionnage()
{
    // The delay runs from the first signal and later ones do not push it back: signals at 0, 100
    // and 240 ms give one raise at about 250 ms, and one at 300 ms starts a new delay.
    if (etat_->mort || etat_->montee.isActive())
        return;
    etat_->montee.start();
}

void DepotDuConteneur::mourir()
{
    etat_->mort = true;
    // The timer sits in the shared state, which an answer in flight can keep alive longer than
    // this object, while its handler goes through `this`. It must therefore be stopped here and
    // not left to the end of the state.
    etat_->montee.stop();
}

void DepotDuConteneur::pousserEmpreinte()
{
    const std::shared_ptr<Etat> etat = etat_;
    if (etat->mort || !vivant(conteneur_))
        return;
    // Three calls during one flight leave a single wish, hence a single rerun: the last
    // fingerprint is still asked for after the last change.
    if (etat->enVol) {
        etat->voulue = true;
        return;
    }
    etat->enVol = true;
    ++etat->empreintesEnvoyees;
    ExecuteurDeFond &fond = conteneur_.lire(executeurDeFondProvider);
    fond.demander(DemandeEmpreinte{}, contexteDeFond(*this, conteneur_.lire(catalogVersionProvider)))
        .then([this, etat](QFuture<std::optional<EmpreinteCatalogue>> fini) {
            std::optional<EmpreinteCatalogue> empreinte;
            try {
                // A failed request rethrows here and counts as no fingerprint: nothing is
                // installed, but a rerun noted meanwhile still goes out.
                empreinte = fini.result();
            } catch (...) {
            }
            // Cleared before the raise or the rerun below, since both lead back to
            // pousserEmpreinte(), which would otherwise note a wish and send nothing.
            etat->enVol = false;
            const bool encore = std::exchange(etat->voulue, false);
            // The order of the tests matters: `etat` is held by the answer itself, while
            // `conteneur_` is reached through `this`, which may be gone once `mort` is set.
            if (etat->mort || !vivant(conteneur_))
                return;
            if (empreinte && poserEmpreinte(*empreinte)) {
                // The raise runs the push again through the catalogue listener.
                monterDeFond(conteneur_);
                // The raise takes the place of the rerun noted in `encore`.
                return;
            }
            if (encore)
                pousserEmpreinte();
        });
}

std::shared_ptr<Repo> creerLeDepotDuFil(Creation &c)
{
    Conteneur &conteneur = c.conteneur();
    // The handle is watched, so losing it disposes the repository too; profile and preferences are
    // only listened to, and their changes are applied in place. The listeners can hold the bare
    // pointer `d` because they are dropped before the entry's value is released.
    auto depot = std::make_shared<DepotDuConteneur>(c.regarder(torvDbProvider), conteneur);
    DepotDuConteneur *d = depot.get();

    const std::optional<Profile> &profil = c.lire(activeProfileProvider);
    d->poserKidsMode(profil && profil->isKids);
    c.ecouter(activeProfileProvider, [&conteneur, d](const std::optional<Profile> &, const std::optional<Profile> &suivant) {
        const bool enfant = suivant && suivant->isKids;
        // No profile counts as not kids, so going from no profile to an adult one is false to
        // false and raises nothing.
        if (enfant == d->kidsMode())
            return;
        // Set before the raises, because listeners run inside monter() and may read the repository
        // at once.
        d->poserKidsMode(enfant);
        conteneur.monter(filtreVersionProvider);
        conteneur.monter(catalogVersionProvider);
    });

    d->poserCheminBase([&conteneur]() -> std::optional<QString> {
        try {
            return QDir(conteneur.lire(dbDirProvider)).filePath(QStringLiteral("torv.sqlite"));
        } catch (const Erreur &) {
            // A failed read, such as a value that was never given, becomes "no path" for the
            // repository instead of an exception.
            return std::nullopt;
        }
    });
    d->poserFichierLocal([&conteneur](const QString &type, const QString &cle) -> std::optional<QString> {
        if (!vivant(conteneur))
            return std::nullopt;
        // Read at the call, so that making the repository does not by itself create the downloads
        // entry.
        TelechargementsDuConteneur &telechargements = conteneur.lire(downloadsProvider);
        return telechargements.gestionnaire ? telechargements.gestionnaire->localFile(type, cle) : std::nullopt;
    });

    d->poserFrenchOnly(c.lire(prefsProvider).frenchOnly());
    c.ecouter(prefsVersionProvider, [&conteneur, d](int, int) {
        // Read from the key itself: the sync may have written it without
        // going through the preferences' cache.
        const bool francais =
            lireBooleenKv(conteneur.lire(torvDbProvider).getKv(QStringLiteral("pref.french_only")), false);
        if (francais == d->frenchOnly())
            return;
        d->poserFrenchOnly(francais);
        // Setting and invalidation both come before the raises, for a listener that reads the
        // catalogue again during them.
        d->invalidateCatalog();
        conteneur.monter(filtreVersionProvider);
        conteneur.monter(catalogVersionProvider);
    });

    d->poserOnWatchChanged([d] { d->signalerVisionnage(); });
    d->poserEmpreintesPoussees(true);
    // Listening does not report the current value: the first fingerprint is asked for at the first
    // raise.
    c.ecouter(catalogVersionProvider, [d](int, int) { d->pousserEmpreinte(); });
    c.aLaDisposition([d] { d->mourir(); });
    return depot;
}

// ---- Deferred-write pump -------------------------------------------------------------------

namespace {

// The hooks installed in the handle, told apart from any other by type and
// by the pump they belong to, so that disposal removes only its own.
struct ReveilDeLaPose {
    PoseDesGestes *pose;
    void operator()() const { pose->reveiller(); }
};

// The hook does not call `pose`; the pointer is the mark by which disposal recognises its own
// hook.
struct RelectureDeLaPose {
    PoseDesGestes *pose;
    Conteneur *conteneur;
    // Applied writes touched viewing data: the screens read again.
    void operator()() const
    {
        if (!vivant(*conteneur))
            return;
        // The usual repository groups the raises under its delay; any other `Repo` put in the
        // container gets a direct raise.
        if (auto *depot = dynamic_cast<DepotDuConteneur *>(&conteneur->lire(repoProvider)))
            depot->signalerVisionnage();
        else
            conteneur->monter(watchVersionProvider);
    }
};

} // namespace

std::shared_ptr<PoseDesGestes> creerLaPose(Creation &c)
{
    TorvDb &db = c.regarder(torvDbProvider);
    ExecuteurDeFond &fond = c.regarder(executeurDeFondProvider);
    Conteneur &conteneur = c.conteneur();
    auto pose = std::make_shared<PoseDesGestes>(db, fond, contexteCourant(conteneur));
    PoseDesGestes *p = pose.get();
    db.poserReveil(ReveilDeLaPose{p});
    db.poserSurVisionnage(RelectureDeLaPose{p, &conteneur});
    // Writes already waiting when the hook is installed could not have called it, so the pump is
    // woken once by hand.
    if (!db.gestesEnAttente().empty())
        p->reveiller();
    // `db` is still valid here: the handle is watched by this entry, and watchers are disposed
    // before what they watch.
    c.aLaDisposition([&db, p] {
        p->arreter();
        if (const auto *reveil = db.reveil().target<ReveilDeLaPose>(); reveil && reveil->pose == p)
            db.poserReveil({});
        if (const auto *relecture = db.surVisionnage().target<RelectureDeLaPose>(); relecture && relecture->pose == p)
            db.poserSurVisionnage({});
    });
    return pose;
}

// ---- Door of the interface thread --------------------------------------------------------

namespace {

class GardeDuFilReelle final : public GardeDuFil {
public:
    GardeDuFilReelle(TorvDb &db, Conteneur &conteneur) : db_(db), conteneur_(conteneur) {}

    int demandesDeMiroir() const override { return etat_->demandes; }
    bool porteFermee() const override { return etat_->fermee; }

    void fermer()
    {
        if (etat_->mort || etat_->fermee)
            return;
        // Only a connection that can be closed is: a plain one (tests, tools)
        // keeps running SQL and has no mirror.
        if (!dynamic_cast<PorteDuFil *>(&db_.connexion()))
            return;
        etat_->fermee = true;
        db_.fermerLaPorte();
        if (MiroirDuFil *miroir = db_.miroir()) {
            // The callback holds the shared state and the container, not `this`, because the
            // mirror belongs to the handle and can outlive this object.
            miroir->surChangement = [etat = etat_, &conteneur = conteneur_] {
                if (!etat->mort && vivant(conteneur))
                    conteneur.monter(miroirVersionProvider);
            };
        }
    }

    // The catalogue moved: refresh the mirror from "torv-geste".
    void relire()
    {
        if (etat_->mort || !db_.miroir())
            return;
        if (etat_->enVol) {
            etat_->voulue = true;
            return;
        }
        // Stays set through a whole chain of reruns; it is released when an answer finds nothing
        // more wanted, or when preparing a request fails.
        etat_->enVol = true;
        envoyer();
    }

    void mourir() { etat_->mort = true; }

private:
    struct Etat {
        bool mort = false;
        bool fermee = false;
        bool enVol = false;
        bool voulue = false;
        int demandes = 0;
    };

    void envoyer()
    {
        const std::shared_ptr<Etat> etat = etat_;
        // Cleared at sending, so that a catalogue change during the flight asks for one more
        // round.
        etat->voulue = false;
        // Interface writes made after this point win over the snapshot.
        const qint64 horloge = db_.miroir() ? db_.miroir()->horloge() : 0;
        ExecuteurDeFond *geste = nullptr;
        ContexteDeFond contexte;
        try {
            geste = &conteneur_.lire(lecteurDeGesteProvider);
            contexte = contexteDeFond(conteneur_.lire(repoProvider), conteneur_.lire(catalogVersionProvider));
        } catch (...) {
            // Without this release, every later relire() would only note a wish, with no answer to
            // come and act on it.
            etat->enVol = false;
            throw;
        }
        ++etat->demandes;
        geste->demander(DemandeMiroir{}, std::move(contexte))
            .then([this, etat, horloge](QFuture<std::optional<InstantaneDuMiroir>> fini) {
                std::optional<InstantaneDuMiroir> instantane;
                try {
                    instantane = fini.result();
                } catch (...) {
                }
                if (etat->mort || !vivant(conteneur_)) {
                    etat->enVol = false;
                    return;
                }
                // Without a snapshot the mirror keeps its content. Its presence is tested again
                // because the answer comes later than the request.
                if (instantane && db_.miroir())
                    db_.miroir()->appliquer(*instantane, horloge);
                if (!etat->voulue || etat->mort) {
                    etat->enVol = false;
                    return;
                }
                try {
                    // A failure of the rerun has no caller to reach and is logged here; one in the
                    // first send passes on to the caller of relire().
                    envoyer();
                } catch (const std::exception &erreur) {
                    torvJournal(QStringLiteral("miroir: relecture ECHEC (") + typeDeLErreur(erreur)
                                + QStringLiteral(" : ") + texteDeLErreur(erreur) + QLatin1Char(')'));
                }
            });
    }

    TorvDb &db_;
    Conteneur &conteneur_;
    std::shared_ptr<Etat> etat_ = std::make_shared<Etat>();
};

} // namespace

std::shared_ptr<GardeDuFil> creerLaGardeDuFil(Creation &c)
{
    auto garde = std::make_shared<GardeDuFilReelle>(c.regarder(torvDbProvider), c.conteneur());
    GardeDuFilReelle *g = garde.get();
    // Loading may have ended before this entry was made, and the listener below would not hear of
    // it; fermer() can be called again without effect.
    if (c.lire(chargementTermineProvider))
        g->fermer();
    c.ecouter(chargementTermineProvider, [g](bool, bool termine) {
        if (termine)
            g->fermer();
    });
    c.ecouter(catalogVersionProvider, [g](int, int) { g->relire(); });
    c.aLaDisposition([g] { g->mourir(); });
    return garde;
}

} // namespace quelso
