/*
 * Creates entries at their first use, keeps their state in one table and takes them down with
 * whatever watched them. A read goes through obtenir(), which records the watch tie, runs the
 * creation step if needed and adds the entry to the creation order. A change goes through
 * remplacerValeur(), which disposes the watchers and then calls the listeners, while disposer()
 * walks the creation order backwards. Steps and listeners can call back into the container, so
 * sets are detached and listener numbers copied before they are walked.
 */
#include "data/etat/conteneur.h"

#include "core/journal.h"

#include <QThread>

#include <algorithm>
#include <atomic>

namespace quelso {

namespace {

std::atomic<QThread *> g_filDInterface{nullptr};

} // namespace

void Conteneur::marquerFilDInterface() { g_filDInterface = QThread::currentThread(); }

Conteneur::Conteneur()
{
    QThread *attendu = nullptr;
    g_filDInterface.compare_exchange_strong(attendu, QThread::currentThread());
    // Fixed for the life of this container: marking another thread later affects only containers
    // made afterwards.
    fil_ = g_filDInterface.load();
}

Conteneur::~Conteneur() { disposer(); }

void Conteneur::verifierLeFil() const
{
    if (QThread::currentThread() != fil_)
        throw ErreurEtat(QStringLiteral("conteneur: utilise hors du fil de l interface"));
}

void Conteneur::donnerBrut(const Entree &entree, std::shared_ptr<void> valeur)
{
    verifierLeFil();
    Etat &etat = etats_[&entree];
    if (etat.cree || etat.enCreation)
        throw ErreurEtat(entree.nom() + QStringLiteral(" existe deja"));
    etat.valeur = std::move(valeur);
    etat.cree = true;
    // A given value takes its place in the disposal order, but is not counted as a creation.
    ordre_.push_back(&entree);
}

void Conteneur::remplacerBrut(const Entree &entree, FabriqueBrute fabrique)
{
    verifierLeFil();
    // An entry that was disposed passes this test, and its next creation uses the new step.
    if (existe(entree))
        throw ErreurEtat(entree.nom() + QStringLiteral(" existe deja"));
    remplacements_[&entree] = std::move(fabrique);
}

void *Conteneur::obtenir(const Entree &entree, const FabriqueBrute &fabrique, const Entree *observateur, bool regarder)
{
    verifierLeFil();
    if (dispose_) {
        // Entries go newest first: while the container is disposed, the
        // disposal steps of a newer entry still read the older ones it used.
        // Nothing is made any more.
        const auto encore = etats_.find(&entree);
        if (encore != etats_.end() && encore->second.cree)
            return encore->second.valeur.get();
        throw ErreurEtat(QStringLiteral("conteneur dispose: ") + entree.nom() + QStringLiteral(" est perdu"));
    }
    Etat &etat = etats_[&entree];
    if (regarder && observateur) {
        etat.dependants.insert(observateur);
        // The tie is kept on both sides: `dependants` tells whom to dispose with this entry,
        // `regardees` lets the watcher withdraw. Adding an element here leaves `etat` valid, as an
        // unordered_map does not move its elements.
        etats_[observateur].regardees.insert(&entree);
    }
    if (etat.cree)
        return etat.valeur.get();
    // If A reads B and B's step reads A, the second request for A lands here instead of recursing
    // without end.
    if (etat.enCreation)
        throw ErreurEtat(QStringLiteral("conteneur: ") + entree.nom() + QStringLiteral(" depend de lui-meme"));
    etat.enCreation = true;
    Creation creation(*this, entree);
    std::shared_ptr<void> valeur;
    try {
        const auto remplacement = remplacements_.find(&entree);
        valeur = remplacement != remplacements_.end() ? remplacement->second(creation) : fabrique(creation);
        if (!valeur)
            throw ErreurEtat(entree.nom() + QStringLiteral(" n a rien cree"));
    } catch (...) {
        // What the failed step set up is undone; the next use tries again.
        Etat &rate = etats_[&entree];
        rate.enCreation = false;
        // Marked as created for a moment, because disposerEntree() ignores an entry that is not.
        rate.cree = true;
        ordre_.push_back(&entree);
        disposerEntree(entree);
        throw;
    }
    Etat &cree = etats_[&entree];
    cree.enCreation = false;
    cree.cree = true;
    cree.valeur = std::move(valeur);
    // Added after the step has run, so whatever the step created stands earlier in the order:
    // handle, then repository, and the reverse at disposal.
    ordre_.push_back(&entree);
    ++creations_[&entree];
    return cree.valeur.get();
}

int Conteneur::monter(const Changeable<int> &compteur)
{
    const int suivante = lire(compteur) + 1;
    poser(compteur, suivante);
    return suivante;
}

void Conteneur::remplacerValeur(const Entree &entree, std::shared_ptr<void> valeur, const void *precedente)
{
    Etat &etat = etats_[&entree];
    // The previous value stays alive while the listeners hear it.
    std::shared_ptr<void> ancienne = std::move(etat.valeur);
    etat.valeur = std::move(valeur);
    // Detached first, because disposing a watcher erases it from this very set. The new value is
    // already in place, so a disposal step that reads the entry gets that one.
    const std::set<const Entree *> dependants = std::exchange(etat.dependants, {});
    for (const Entree *d : dependants)
        disposerEntree(*d);
    // The table has no order, so numbers are collected and sorted to call listeners in order of
    // registration. A listener added during the round does not hear this change.
    std::vector<quint64> numeros;
    for (const auto &[numero, ecoute] : ecoutes_)
        if (ecoute.entree == &entree)
            numeros.push_back(numero);
    std::sort(numeros.begin(), numeros.end());
    const void *suivante = etats_[&entree].valeur.get();
    for (quint64 numero : numeros) {
        // A listener may forget another, or dispose the container.
        const auto it = ecoutes_.find(numero);
        if (it == ecoutes_.end())
            continue;
        // Copied, since a listener that forgets itself would otherwise destroy the function being
        // run.
        const EcouteBrute ecoute = it->second.ecoute;
        ecoute(precedente, suivante);
    }
}

quint64 Conteneur::ecouterBrut(const Entree &entree, EcouteBrute ecoute)
{
    const quint64 numero = prochaineEcoute_++;
    ecoutes_.emplace(numero, Ecoute{&entree, std::move(ecoute)});
    return numero;
}

void Conteneur::oublierEcoute(quint64 numero) { ecoutes_.erase(numero); }

void Conteneur::disposerEntree(const Entree &entree)
{
    const auto it = etats_.find(&entree);
    if (it == etats_.end() || !it->second.cree)
        return;
    // Those that watch it go first.
    const std::set<const Entree *> dependants = std::exchange(it->second.dependants, {});
    for (const Entree *d : dependants)
        disposerEntree(*d);
    Etat &etat = etats_[&entree];
    etat.cree = false;
    std::vector<std::function<void()>> dispositions = std::exchange(etat.dispositions, {});
    const std::vector<quint64> ecoutes = std::exchange(etat.ecoutes, {});
    const std::set<const Entree *> regardees = std::exchange(etat.regardees, {});
    // Held until the disposal steps are done, as they often work on bare pointers to it.
    std::shared_ptr<void> valeur = std::move(etat.valeur);
    ordre_.erase(std::remove(ordre_.begin(), ordre_.end(), &entree), ordre_.end());
    for (quint64 numero : ecoutes)
        ecoutes_.erase(numero);
    // Without this, a later change of the watched entry would dispose this one even if its next
    // creation no longer watches it.
    for (const Entree *r : regardees)
        if (const auto w = etats_.find(r); w != etats_.end())
            w->second.dependants.erase(&entree);
    // A step that fails with a standard exception is logged and the remaining ones still run.
    for (auto e = dispositions.rbegin(); e != dispositions.rend(); ++e) {
        try {
            (*e)();
        } catch (const std::exception &erreur) {
            torvJournal(QStringLiteral("conteneur: disposition de ") + entree.nom() + QStringLiteral(" ECHEC (")
                        + typeDeLErreur(erreur) + QStringLiteral(" : ") + texteDeLErreur(erreur) + QLatin1Char(')'));
        }
    }
    valeur.reset();
}

void Conteneur::disposer()
{
    if (dispose_)
        return;
    verifierLeFil();
    // Set before the loop: from here reads create nothing, so the order shrinks at each turn and
    // the loop ends.
    dispose_ = true;
    while (!ordre_.empty())
        disposerEntree(*ordre_.back());
    // What is left are the listeners registered on the container directly, which belong to no
    // entry.
    ecoutes_.clear();
}

bool Conteneur::existe(const Entree &entree) const
{
    const auto it = etats_.find(&entree);
    return it != etats_.end() && it->second.cree;
}

int Conteneur::creations(const Entree &entree) const
{
    const auto it = creations_.find(&entree);
    return it == creations_.end() ? 0 : it->second;
}

int Conteneur::ecouteurs(const Entree &entree) const
{
    return static_cast<int>(
        std::count_if(ecoutes_.begin(), ecoutes_.end(), [&](const auto &e) { return e.second.entree == &entree; }));
}

} // namespace quelso
