#pragma once
// A second repository on its own connection to a catalogue file, as another
// worker would hold one, whose statements are watched: each one's label (the
// SQL site when one is set, else the statement) through the instrumented
// connection's observer, and each one's text and parameters just before it
// runs.
#include "core/db.h"
#include "core/sql.h"
#include "data/repo/repo.h"
#include "support/oeuvres_de_test.h"

#include <QJsonValue>

#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace quelso::test {

// A catalogue file with the source 1 and a repository on its connection.
class AvecDepot : public AvecCatalogue {
protected:
    void SetUp() override;
    void TearDown() override;

    // The durable memo entries stored under `base` ("rangee.gems.movie"),
    // full kv keys in key order.
    QStringList clesDurables(const QString &base);
    // Replaces the value "v" of a stored durable memo entry, keeping its
    // fingerprint and signature.
    void remplacerValeurDurable(const QString &cle, const QJsonValue &valeur);

    std::unique_ptr<Repo> repo_;
};

class DepotObserve {
public:
    // Opens "<dossier>/torv.sqlite".
    explicit DepotObserve(const QString &dossier);
    ~DepotObserve();

    Repo &repo() { return *repo_; }
    TorvDb &db() { return *db_; }
    Connexion &c() { return db_->connexion(); }

    // Labels seen by the observer, in order.
    const QStringList &libelles() const { return *libelles_; }
    // How many labels equal `libelle` or, when `contient`, hold it.
    qsizetype combien(const QString &libelle, bool contient = false) const;
    // The statements run, with their parameters.
    const std::vector<std::pair<QString, Parametres>> &instructions() const { return *instructions_; }
    void oublier();

private:
    std::shared_ptr<QStringList> libelles_ = std::make_shared<QStringList>();
    std::shared_ptr<std::vector<std::pair<QString, Parametres>>> instructions_ =
        std::make_shared<std::vector<std::pair<QString, Parametres>>>();
    std::unique_ptr<TorvDb> db_;
    std::unique_ptr<Repo> repo_;
};

} // namespace quelso::test
