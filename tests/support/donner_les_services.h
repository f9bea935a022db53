#pragma once
// Hands a page's services to the container of this run, as a test gives them.
#include "app/conteneur_de_l_application.h"

#include <memory>
#include <utility>

namespace quelso::test {

// Gives this run's container a maker of the page services `Services`, each
// made over the fixture `test` (before the first page reads the maker).
template <class Services, class Fabrique, class Test>
void donnerLesServices(const Fournisseur<Fabrique> &fabrique, Test &test)
{
    class Factice final : public Fabrique {
    public:
        explicit Factice(Test &t) : t_(t) {}
        decltype(std::declval<Fabrique &>().creer()) creer() override { return std::make_unique<Services>(t_); }

    private:
        Test &t_;
    };
    conteneurCourant()->remplacer(fabrique, [&test](Creation &) { return std::make_shared<Factice>(test); });
}

} // namespace quelso::test
