#pragma once
// The shared state container: the one place where the long-lived services,
// the change counters and the shared values of a run live. It is our own
// small mechanism: an entry is a declaration (a global constant, identified by
// its address) with a creation step; the container creates it at its first use
// and keeps it until it is disposed, and disposes everything it created in the
// reverse order of creation.
//
//   inline const Fournisseur<Repo> repoProvider{"repoProvider", [](Creation &c) {
//       auto repo = std::make_shared<Repo>(c.regarder(torvDbProvider));
//       c.aLaDisposition([] { ... });
//       return repo;
//   }};
//   Repo &repo = conteneur.lire(repoProvider);
//
// Within a creation step, `regarder` (watch) reads another entry and ties this
// one to it: when a watched changeable value changes, this entry is disposed
// and is created again at its next use. `lire` (read) takes the current value
// without that tie; `ecouter` (listen) calls back on each change without
// rebuilding, until this entry is disposed.
//
// Interface thread only: every entry is created, read and changed there.
#include "core/erreur.h"

#include <QString>

#include <functional>
#include <memory>
#include <set>
#include <type_traits>
#include <unordered_map>
#include <vector>

class QThread;

namespace quelso {

// Reading a given value that was never given.
class ErreurNonImplementee : public Erreur {
public:
    using Erreur::Erreur;
    QString type() const override { return QStringLiteral("ErreurNonImplementee"); }
};

class Conteneur;
class Creation;

// What every declaration shares: its name, for messages.
class Entree {
public:
    explicit Entree(const char *nom) : nom_(nom) {}
    Entree(const Entree &) = delete;
    Entree &operator=(const Entree &) = delete;
    QString nom() const { return QString::fromLatin1(nom_); }

private:
    const char *nom_;
};

// A service or a given value: an object made once by its creation step.
template <class T>
class Fournisseur : public Entree {
public:
    using Fabrique = std::function<std::shared_ptr<T>(Creation &)>;

    Fournisseur(const char *nom, Fabrique fabrique) : Entree(nom), fabrique_(std::move(fabrique)) {}
    // A given value: start-up gives it; reading it otherwise fails.
    explicit Fournisseur(const char *nom) : Entree(nom)
    {
        fabrique_ = [nom](Creation &) -> std::shared_ptr<T> {
            throw ErreurNonImplementee(QStringLiteral("%1 n a pas ete donne au conteneur").arg(QLatin1StringView(nom)));
        };
    }
    const Fabrique &fabrique() const { return fabrique_; }

private:
    Fabrique fabrique_;
};

// A changeable value: one value with its initial value; any holder may
// replace it. Listeners hear (previous, next) on each change; a replacement by
// an equal value is no change.
template <class T>
class Changeable : public Entree {
public:
    Changeable(const char *nom, T initial) : Entree(nom), initial_(std::move(initial)) {}
    const T &initial() const { return initial_; }

private:
    T initial_;
};

// The value of an activity: it holds nothing; its creation starts timers and
// listeners and its disposal steps stop them.
struct Activite {};

class Conteneur {
public:
    // Made on the interface thread.
    Conteneur();
    // Disposes what is still alive.
    ~Conteneur();
    Conteneur(const Conteneur &) = delete;
    Conteneur &operator=(const Conteneur &) = delete;

    // Gives the value of an entry before its first use (the given values).
    // The value is never rebuilt; a value that is not owned comes with a
    // deleter that does nothing.
    template <class T>
    void donner(const Fournisseur<T> &entree, std::shared_ptr<T> valeur)
    {
        donnerBrut(entree, std::static_pointer_cast<void>(std::move(valeur)));
    }
    // Replaces the creation step of an entry in this container, before its
    // first use (a later part, or a test, puts in its own service).
    template <class T>
    void remplacer(const Fournisseur<T> &entree, typename Fournisseur<T>::Fabrique fabrique)
    {
        remplacerBrut(entree, [f = std::move(fabrique)](Creation &c) { return std::static_pointer_cast<void>(f(c)); });
    }

    // Reads an entry, creating it first when needed. Failures of its creation
    // pass on (and it is tried again at the next use).
    template <class T>
    T &lire(const Fournisseur<T> &entree)
    {
        return *static_cast<T *>(obtenir(entree, fabriqueDe(entree), nullptr, false));
    }
    template <class T>
    const T &lire(const Changeable<T> &entree)
    {
        return *static_cast<const T *>(obtenir(entree, initialDe(entree), nullptr, false));
    }
    // Replaces a changeable value; watchers are disposed, then listeners hear
    // (previous, next). Nothing happens for an equal value.
    template <class T>
    void poser(const Changeable<T> &entree, T valeur)
    {
        const T precedente = lire(entree);
        if (precedente == valeur)
            return;
        remplacerValeur(entree, std::make_shared<T>(std::move(valeur)), &precedente);
    }
    // Raises a counter by 1; the new value.
    int monter(const Changeable<int> &compteur);

    // Calls `ecoute` on each change until `oublierEcoute` or the disposal.
    template <class T>
    quint64 ecouter(const Changeable<T> &entree,
                    std::type_identity_t<std::function<void(const T &precedente, const T &suivante)>> ecoute)
    {
        lire(entree);
        return ecouterBrut(entree, [e = std::move(ecoute)](const void *p, const void *s) {
            e(*static_cast<const T *>(p), *static_cast<const T *>(s));
        });
    }
    void oublierEcoute(quint64 numero);

    // Runs every disposal step, newest entry first; meanwhile a step may read
    // the entries not disposed yet, and reads fail once it is done.
    void disposer();
    bool estDispose() const { return dispose_; }

    // ---- what tests and the log look at ----
    bool existe(const Entree &entree) const;
    // How many times the entry was created in this container.
    int creations(const Entree &entree) const;
    // How many listeners the entry has.
    int ecouteurs(const Entree &entree) const;

    // The interface thread, for the check that the container is used there
    // (start-up marks it; else the thread that made the first container).
    static void marquerFilDInterface();

private:
    friend class Creation;
    using FabriqueBrute = std::function<std::shared_ptr<void>(Creation &)>;
    using EcouteBrute = std::function<void(const void *, const void *)>;

    struct Etat {
        std::shared_ptr<void> valeur;
        bool cree = false;
        bool enCreation = false;
        std::vector<std::function<void()>> dispositions;
        std::set<const Entree *> dependants;
        std::set<const Entree *> regardees;
        std::vector<quint64> ecoutes;
    };

    template <class T>
    FabriqueBrute fabriqueDe(const Fournisseur<T> &entree)
    {
        return [&entree](Creation &c) { return std::static_pointer_cast<void>(entree.fabrique()(c)); };
    }
    template <class T>
    FabriqueBrute initialDe(const Changeable<T> &entree)
    {
        return [&entree](Creation &) { return std::static_pointer_cast<void>(std::make_shared<T>(entree.initial())); };
    }

    void verifierLeFil() const;
    void donnerBrut(const Entree &entree, std::shared_ptr<void> valeur);
    void remplacerBrut(const Entree &entree, FabriqueBrute fabrique);
    void *obtenir(const Entree &entree, const FabriqueBrute &fabrique, const Entree *observateur, bool regarder);
    void remplacerValeur(const Entree &entree, std::shared_ptr<void> valeur, const void *precedente);
    quint64 ecouterBrut(const Entree &entree, EcouteBrute ecoute);
    void disposerEntree(const Entree &entree);

    std::unordered_map<const Entree *, Etat> etats_;
    // Entries alive, in creation order.
    std::vector<const Entree *> ordre_;
    std::unordered_map<const Entree *, FabriqueBrute> remplacements_;
    std::unordered_map<const Entree *, int> creations_;
    struct Ecoute {
        const Entree *entree;
        EcouteBrute ecoute;
    };
    std::unordered_map<quint64, Ecoute> ecoutes_;
    quint64 prochaineEcoute_ = 1;
    bool dispose_ = false;
    QThread *fil_;
};

// What a creation step is given: the container, seen from the entry it makes.
class Creation {
public:
    Creation(Conteneur &conteneur, const Entree &entree) : conteneur_(conteneur), entree_(entree) {}

    template <class T>
    T &regarder(const Fournisseur<T> &autre)
    {
        return *static_cast<T *>(conteneur_.obtenir(autre, conteneur_.fabriqueDe(autre), &entree_, true));
    }
    template <class T>
    const T &regarder(const Changeable<T> &autre)
    {
        return *static_cast<const T *>(conteneur_.obtenir(autre, conteneur_.initialDe(autre), &entree_, true));
    }
    template <class T>
    T &lire(const Fournisseur<T> &autre)
    {
        return conteneur_.lire(autre);
    }
    template <class T>
    const T &lire(const Changeable<T> &autre)
    {
        return conteneur_.lire(autre);
    }
    // Listens until this entry is disposed.
    template <class T>
    void ecouter(const Changeable<T> &autre, std::type_identity_t<std::function<void(const T &, const T &)>> ecoute)
    {
        const quint64 numero = conteneur_.ecouter(autre, std::move(ecoute));
        conteneur_.etats_[&entree_].ecoutes.push_back(numero);
    }
    // Runs when this entry is disposed, the last registered first.
    void aLaDisposition(std::function<void()> etape) { conteneur_.etats_[&entree_].dispositions.push_back(std::move(etape)); }

    Conteneur &conteneur() { return conteneur_; }

private:
    Conteneur &conteneur_;
    const Entree &entree_;
};

} // namespace quelso
