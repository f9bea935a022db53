#pragma once
// Background requests for the tests of the executors: answers known in
// advance, a request the test holds inside its worker, failures and a request
// that ends its worker.
#include "core/db.h"
#include "core/journal.h"
#include "data/fond/demande_de_fond.h"
#include "data/fond/isolat_de_fond.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace quelso::test {

// A gate shared by the test and a request running in a worker: the request
// says it has started, then waits until the test opens it.
class Loquet {
public:
    void ouvrir()
    {
        {
            std::lock_guard garde(verrou_);
            ouvert_ = true;
        }
        reveil_.notify_all();
    }

    void entrerEtAttendre()
    {
        std::unique_lock garde(verrou_);
        entre_ = true;
        reveil_.notify_all();
        reveil_.wait(garde, [this] { return ouvert_; });
    }

    bool attendreEntree(std::chrono::milliseconds delai = std::chrono::seconds(10))
    {
        std::unique_lock garde(verrou_);
        return reveil_.wait_for(garde, delai, [this] { return entre_; });
    }

private:
    std::mutex verrou_;
    std::condition_variable reveil_;
    bool ouvert_ = false;
    bool entre_ = false;
};

// Answers `valeur`.
struct DemandeValeur {
    QString cle = QStringLiteral("valeur");
    int valeur = 0;
    int prio = 5;

    QString file() const { return cle; }
    int priorite() const { return prio; }
    int executer(EnvironnementDeFond &) { return valeur; }
};

// Waits in the worker until its gate opens, then answers `valeur`.
struct DemandeRetenue {
    QString cle = QStringLiteral("retenue");
    std::shared_ptr<Loquet> loquet;
    int valeur = 0;

    QString file() const { return cle; }
    int executer(EnvironnementDeFond &)
    {
        loquet->entrerEtAttendre();
        return valeur;
    }
};

// Fails inside the worker.
struct DemandeEnEchec {
    QString file() const { return QStringLiteral("echec"); }
    int executer(EnvironnementDeFond &) { throw Erreur(QStringLiteral("echec voulu")); }
};

// Ends its worker.
struct DemandeFatale {
    QString file() const { return QStringLiteral("fatale"); }
    int executer(EnvironnementDeFond &) { throw FinDeLIsolat(QStringLiteral("fin voulue")); }
};

// What the worker's environment looks like while it runs the request.
struct VueDuFil {
    QString lieu;          // the place suffix of the log
    int generation = 0;    // of the worker's repository
    bool enfant = false;   // its kids mode
    bool francais = false; // its French-only filter
    std::optional<QString> kv;
    qsizetype gestesDuContexte = 0;
};

struct DemandeVue {
    QString cle = QStringLiteral("vue");
    QString cleKv = QStringLiteral("x");
    bool carnet = true;

    QString file() const { return cle; }
    bool sousLeCarnet() const { return carnet; }
    VueDuFil executer(EnvironnementDeFond &env)
    {
        return VueDuFil{suffixeLieuSql(), env.repo.generation(), env.repo.kidsMode(), env.repo.frenchOnly(),
                        env.db.getKv(cleKv), static_cast<qsizetype>(env.db.gestesDuContexte().size())};
    }
};

} // namespace quelso::test
