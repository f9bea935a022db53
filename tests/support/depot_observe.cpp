#include "support/depot_observe.h"

#include "core/connexion_instrumentee.h"
#include "support/connexion_epiee.h"

namespace quelso::test {

DepotObserve::DepotObserve(const QString &dossier)
{
    auto libelles = libelles_;
    auto instructions = instructions_;
    db_ = TorvDb::open(dossier, [libelles, instructions](std::unique_ptr<Connexion> brute) {
        auto epiee = std::make_unique<ConnexionEpiee>(std::move(brute));
        epiee->avant = [instructions](const QString &sql, const Parametres &args) {
            instructions->emplace_back(sql, args);
        };
        return ConnexionInstrumentee::enveloppe(
            [libelles](double, const QString &libelle, const std::optional<QString> &) { libelles->append(libelle); })(
            std::move(epiee));
    });
    repo_ = std::make_unique<Repo>(*db_);
    oublier();
}

DepotObserve::~DepotObserve()
{
    repo_.reset();
    db_.reset();
}

qsizetype DepotObserve::combien(const QString &libelle, bool contient) const
{
    qsizetype n = 0;
    for (const QString &l : *libelles_)
        n += contient ? l.contains(libelle) : l == libelle;
    return n;
}

void DepotObserve::oublier()
{
    libelles_->clear();
    instructions_->clear();
}

} // namespace quelso::test
