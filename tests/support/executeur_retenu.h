#pragma once
// An executor that holds every request it is given until the test answers it
// or drops it: the test sees what was sent (type, queue key, priority, the
// request itself) and in which order, and decides when and how it completes.
// Answering runs the real request in the environment given (a real file
// opened on the test's thread), or completes it with a value the test gives.
#include "data/fond/executeur_de_fond.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace quelso::test {

class ExecuteurRetenu final : public ExecuteurDeFond {
public:
    explicit ExecuteurRetenu(EnvironnementDeFond *env = nullptr) : env_(env) {}
    ~ExecuteurRetenu() override { fermer(); }

    // Every request received so far, answered or not, in order.
    qsizetype recues() const { return qsizetype(recues_.size()); }
    // The requests still held, in order.
    qsizetype retenues() const
    {
        qsizetype n = 0;
        for (const auto &a : recues_)
            n += a ? 1 : 0;
        return n;
    }
    const QString &file(qsizetype i) const { return files_.at(std::size_t(i)); }
    int priorite(qsizetype i) const { return priorites_.at(std::size_t(i)); }
    const QString &type(qsizetype i) const { return types_.at(std::size_t(i)); }
    // The held request i, when it is of type D.
    template <DemandeDeFond D>
    const D *demande(qsizetype i) const
    {
        const auto &a = recues_.at(std::size_t(i));
        if (!a || !a->travail)
            return nullptr;
        const auto *travail = dynamic_cast<const quelso::detail::TravailDe<D> *>(a->travail.get());
        return travail ? &travail->demande : nullptr;
    }

    // Runs held request i in the environment and completes it with its answer.
    void repondre(qsizetype i)
    {
        std::unique_ptr<quelso::detail::Attente> a = prendre(i);
        ASSERT_TRUE(env_) << "no environment to run the request in";
        a->travail->executer(*env_);
        a->completer(*a->travail);
    }
    // Completes held request i (of type D) with `valeur`.
    template <DemandeDeFond D>
    void repondreAvec(qsizetype i, ResultatDe<D> valeur)
    {
        std::unique_ptr<quelso::detail::Attente> a = prendre(i);
        auto *travail = dynamic_cast<quelso::detail::TravailDe<D> *>(a->travail.get());
        ASSERT_TRUE(travail) << "request " << i << " is not of that type";
        travail->resultat.emplace(std::move(valeur));
        a->completer(*travail);
    }
    // Completes held request i with nothing, as a replaced or failed one.
    void abandonner(qsizetype i) { prendre(i)->completerAvecRien(); }

    void fermer() override
    {
        ferme_ = true;
        // By index: a completion may send a new request, which lands in the list.
        for (std::size_t i = 0; i < recues_.size(); ++i) {
            if (recues_[i])
                std::exchange(recues_[i], nullptr)->completerAvecRien();
        }
    }
    bool ferme() const override { return ferme_; }

protected:
    void accepter(std::unique_ptr<quelso::detail::Attente> attente) override
    {
        files_.push_back(attente->file);
        priorites_.push_back(attente->priorite);
        types_.push_back(attente->type);
        if (ferme_) {
            recues_.push_back(nullptr);
            attente->completerAvecRien();
            return;
        }
        recues_.push_back(std::move(attente));
    }

private:
    std::unique_ptr<quelso::detail::Attente> prendre(qsizetype i)
    {
        std::unique_ptr<quelso::detail::Attente> a = std::exchange(recues_.at(std::size_t(i)), nullptr);
        if (!a)
            throw std::logic_error("request already completed");
        return a;
    }

    EnvironnementDeFond *env_;
    bool ferme_ = false;
    std::vector<std::unique_ptr<quelso::detail::Attente>> recues_;
    std::vector<QString> files_;
    std::vector<int> priorites_;
    std::vector<QString> types_;
};

} // namespace quelso::test
