#pragma once
// A wait with a bound on the thread's timer source (core/minuteries.h): the
// waiter stops waiting when the bound passes, but the awaited work is never
// stopped from outside. It runs on to its end by itself and does whatever it
// does when it finishes (writes its result, fills a cache).
#include "core/erreur.h"
#include "core/minuteries.h"

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace quelso {

// The bound of a wait passed before the awaited work ended.
class ErreurDelaiDepasse : public Erreur {
public:
    using Erreur::Erreur;
    QString type() const override { return QStringLiteral("ErreurDelaiDepasse"); }
};

namespace detail {

template <class T>
struct IssueBornee {
    std::optional<T> valeur;
    std::exception_ptr echec;
    bool finie = false;
    Declencheur fin;
};

// Follows the work to its end, whoever still waits for it.
template <class T>
QCoro::Task<> suivreJusquAuBout(QCoro::Task<T> tache, std::shared_ptr<IssueBornee<T>> issue)
{
    try {
        issue->valeur.emplace(co_await tache);
    } catch (...) {
        issue->echec = std::current_exception();
    }
    issue->finie = true;
    issue->fin.declencher();
}

} // namespace detail

// The task's value when it ends within `borne`; its failure passes on.
// Throws `ErreurDelaiDepasse` when the bound passes first; the task then goes
// on alone.
template <class T>
QCoro::Task<T> auPlus(QCoro::Task<T> tache, std::chrono::milliseconds borne)
{
    auto issue = std::make_shared<detail::IssueBornee<T>>();
    // Dropped at once: the follower lives until the task ends.
    detail::suivreJusquAuBout(std::move(tache), issue);
    if (!issue->finie) {
        const std::weak_ptr<detail::IssueBornee<T>> faible = issue;
        const quint64 minuterie = minuteriesDuFil().armer(borne, [faible] {
            if (auto i = faible.lock())
                i->fin.declencher();
        });
        const Declencheur fin = issue->fin;
        co_await fin;
        minuteriesDuFil().annuler(minuterie);
    }
    if (!issue->finie)
        throw ErreurDelaiDepasse(QStringLiteral("pas de reponse en %1 ms").arg(borne.count()));
    if (issue->echec)
        std::rethrow_exception(issue->echec);
    co_return std::move(*issue->valeur);
}

} // namespace quelso
