/*
 * Gives each thread a timer source and builds a one-shot signal and an interruptible wait on it.
 * Declencheur posts its callbacks through that source with a zero delay. patienter lets a timer
 * and the caller's signal fire one inner signal, and resumes once that has fired.
 */
#include "core/minuteries.h"

#include <QObject>
#include <QTimer>

#include <unordered_map>

namespace quelso {

namespace {

// Qt timers of the calling thread's loop. Each timer has a context object of
// its own: deleting it is what cancels the timer.
class MinuteriesQt final : public SourceDeMinuteries {
public:
    // Deleting the contexts cancels the pending timers, whose callbacks hold `this`.
    ~MinuteriesQt() override
    {
        for (auto &[numero, contexte] : enCours_)
            delete contexte;
    }

    quint64 armer(std::chrono::milliseconds delai, std::function<void()> rappel) override
    {
        const quint64 numero = ++dernier_;
        auto *contexte = new QObject;
        enCours_.emplace(numero, contexte);
        QTimer::singleShot(std::max<qint64>(0, delai.count()), Qt::PreciseTimer, contexte,
                           [this, numero, rappel = std::move(rappel)] {
                               if (auto it = enCours_.find(numero); it != enCours_.end()) {
                                   // The context is the receiver of the call now running, hence
                                   // the deferred deletion. The entry goes before `rappel` runs,
                                   // so a callback that cancels its own number finds nothing.
                                   it->second->deleteLater();
                                   enCours_.erase(it);
                               }
                               rappel();
                           });
        return numero;
    }

    void annuler(quint64 minuterie) override
    {
        if (auto it = enCours_.find(minuterie); it != enCours_.end()) {
            delete it->second;
            enCours_.erase(it);
        }
    }

private:
    quint64 dernier_ = 0;
    std::unordered_map<quint64, QObject *> enCours_;
};

thread_local SourceDeMinuteries *t_source = nullptr;

SourceDeMinuteries &minuteriesReelles()
{
    thread_local MinuteriesQt reelles;
    return reelles;
}

} // namespace

SourceDeMinuteries &minuteriesDuFil() { return t_source ? *t_source : minuteriesReelles(); }

void poserMinuteries(SourceDeMinuteries *source) { t_source = source; }

void Declencheur::declencher() const
{
    if (etat_->fait)
        return;
    etat_->fait = true;
    std::vector<std::function<void()>> rappels = std::move(etat_->rappels);
    etat_->rappels.clear();
    for (auto &rappel : rappels)
        minuteriesDuFil().armer(std::chrono::milliseconds(0), std::move(rappel));
}

void Declencheur::quandDeclenche(std::function<void()> rappel) const
{
    // Once fired, the list is not read again: a callback added there would never run.
    if (etat_->fait)
        minuteriesDuFil().armer(std::chrono::milliseconds(0), std::move(rappel));
    else
        etat_->rappels.push_back(std::move(rappel));
}

QCoro::Task<bool> patienter(std::chrono::milliseconds delai, Declencheur reveil)
{
    // A signal of its own, so that the end of the delay doesn't fire `reveil`, which others may
    // share. The callback left in `reveil` owns a copy, so a late firing is harmless.
    Declencheur fin;
    auto complet = std::make_shared<bool>(false);
    const quint64 minuterie = minuteriesDuFil().armer(delai, [fin, complet] {
        *complet = true;
        fin.declencher();
    });
    reveil.quandDeclenche([fin] { fin.declencher(); });
    co_await fin;
    // Drops the timer after an early wake-up. If it fired before the coroutine resumed, this does
    // nothing and the answer is true.
    minuteriesDuFil().annuler(minuterie);
    co_return *complet;
}

} // namespace quelso
