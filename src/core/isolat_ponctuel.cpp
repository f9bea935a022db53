#include "core/isolat_ponctuel.h"

#include "core/pool_reseau.h"

#include <QThreadPool>

#include <algorithm>
#include <mutex>
#include <vector>

#include <pthread.h>

namespace quelso {

namespace {

struct FilGarde {
    std::thread fil;
    std::shared_ptr<FinDuFil> fin;
};

// Never destroyed: a thread may hand itself over while static objects go.
struct Gardien {
    std::mutex verrou;
    std::vector<FilGarde> fils;
};

Gardien &gardien()
{
    static auto *g = new Gardien;
    return *g;
}

// Takes out the kept threads that have ended, to be joined outside the lock.
std::vector<FilGarde> prendreLesFinis(Gardien &g)
{
    std::vector<FilGarde> finis;
    std::erase_if(g.fils, [&](FilGarde &f) {
        if (!f.fin->attendre(std::chrono::milliseconds(0)))
            return false;
        finis.push_back(std::move(f));
        return true;
    });
    return finis;
}

void joindre(std::vector<FilGarde> &fils)
{
    for (FilGarde &f : fils) {
        // A thread never joins itself: one that hands over its own successor
        // may find itself among the ended ones only after it has returned.
        if (f.fil.get_id() == std::this_thread::get_id())
            f.fil.detach();
        else
            f.fil.join();
    }
}

} // namespace

void nommerLeFil(const QString &nom)
{
    QByteArray court = nom.toUtf8().left(15);
    pthread_setname_np(pthread_self(), court.constData());
}

void garderLeFilJusquaSaFin(std::thread fil, std::shared_ptr<FinDuFil> fin)
{
    Gardien &g = gardien();
    std::vector<FilGarde> finis;
    {
        std::lock_guard garde(g.verrou);
        finis = prendreLesFinis(g);
        g.fils.push_back({std::move(fil), std::move(fin)});
    }
    joindre(finis);
}

int attendreLesFilsGardes(std::chrono::milliseconds delai)
{
    Gardien &g = gardien();
    const auto echeance = std::chrono::steady_clock::now() + delai;
    // Rounds until none is left or time is up: a thread waited on may hand
    // over another one meanwhile.
    for (;;) {
        std::vector<FilGarde> enCours;
        {
            std::lock_guard garde(g.verrou);
            enCours.swap(g.fils);
        }
        std::vector<FilGarde> restants;
        for (FilGarde &f : enCours) {
            const auto reste =
                std::chrono::duration_cast<std::chrono::milliseconds>(echeance - std::chrono::steady_clock::now());
            if (f.fin->attendre(std::max(reste, std::chrono::milliseconds(0))))
                f.fil.join();
            else
                restants.push_back(std::move(f));
        }
        std::lock_guard garde(g.verrou);
        for (FilGarde &f : restants)
            g.fils.push_back(std::move(f));
        if (g.fils.empty())
            return 0;
        if (!restants.empty() || std::chrono::steady_clock::now() >= echeance)
            return static_cast<int>(g.fils.size());
    }
}

int attendreLaFinDesFils(std::chrono::milliseconds delai)
{
    const auto echeance = std::chrono::steady_clock::now() + delai;
    const auto reste = [&] {
        return std::max<qint64>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(echeance - std::chrono::steady_clock::now())
                   .count());
    };
    // The kept threads first: their last acts may start pool work.
    int restants = attendreLesFilsGardes(delai);
    // Waiting for a pool's work also ends its idle threads.
    for (QThreadPool *pool : {&poolReseau(), QThreadPool::globalInstance()})
        if (!pool->waitForDone(int(reste())))
            ++restants;
    return restants;
}

} // namespace quelso
