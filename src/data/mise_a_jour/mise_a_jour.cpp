#include "data/mise_a_jour/mise_a_jour.h"

namespace quelso {

const Fournisseur<std::chrono::milliseconds> delaiMiseAJourProvider{
    "delaiMiseAJourProvider",
    [](Creation &) { return std::make_shared<std::chrono::milliseconds>(std::chrono::seconds(30)); }};

const Fournisseur<ChercherMiseAJour> chercherMiseAJourProvider{
    "chercherMiseAJourProvider", [](Creation &) -> std::shared_ptr<ChercherMiseAJour> {
        throw ErreurNonImplementee(QStringLiteral("chercherMiseAJourProvider n est pas encore construit"));
    }};

std::function<void(TorvDb &)> &bilanRemisePrecedente()
{
    static std::function<void(TorvDb &)> bilan;
    return bilan;
}

} // namespace quelso
