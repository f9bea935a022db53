#pragma once
// The executor used when no database folder is known (and by services given
// no executor): the same queue rules as the workers, but each request runs on
// the calling thread, in a task of its own scheduled on its event loop. When
// the handle given is the interface's (instrumented door connection, or a
// mirror), requests run on a second connection to the same file, so that they
// never go through the interface's door or its deferred writes.
#include "data/fond/executeur_de_fond.h"

#include <QObject>

#include <memory>
#include <optional>

namespace quelso {

class TorvDb;

class ExecuteurSurPlace final : public ExecuteurDeFond {
public:
    // Builds the environment at once; may open a second connection (and
    // throws when that fails).
    explicit ExecuteurSurPlace(TorvDb &db);
    ~ExecuteurSurPlace() override;
    ExecuteurSurPlace(const ExecuteurSurPlace &) = delete;
    ExecuteurSurPlace &operator=(const ExecuteurSurPlace &) = delete;

    void fermer() override;
    bool ferme() const override { return ferme_; }

    // The handle requests run on: the one given, or its own second handle.
    TorvDb &baseDesDemandes() { return env_->db; }

private:
    void accepter(std::unique_ptr<detail::Attente> attente) override;
    void servirSiLibre();
    void executer();

    TorvDb &db_;
    std::unique_ptr<TorvDb> banc_;
    std::unique_ptr<EnvironnementDeFond> env_;
    std::optional<int> generationPrecedente_;
    bool ferme_ = false;
    bool occupe_ = false;
    std::unique_ptr<detail::Attente> enCours_;
    detail::FileDeDemandes demandes_;
    // Receives the scheduled tasks; destroyed with the executor, which drops them.
    QObject contexte_;
};

} // namespace quelso
