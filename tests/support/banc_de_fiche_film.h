#pragma once
// What the film page's tests stand on: the program's container over a real
// database in a temporary folder, the gesture worker replaced by an executor
// that holds every request, the router reset at "/" with no redirection, and
// the page's metadata enrichment replaced by the test's own.
#include "app/conteneur_de_l_application.h"
#include "app/redirection.h"
#include "app/router.h"
#include "data/etat/entrees.h"
#include "features/detail/movie_detail_page.h"
#include "support/executeur_retenu.h"
#include "support/interface_de_test.h"

#include <QQmlEngine>
#include <QTemporaryDir>

#include <memory>

namespace quelso::test {

class BancDeFicheFilm : public AvecInterface {
protected:
    // Sets the bench up with this enrichment in place of the metadata client's.
    void monter(MovieDetailPageState::Enrichir enrichir)
    {
        AvecInterface::SetUp();
        dossier_ = std::make_unique<QTemporaryDir>();
        db_ = TorvDb::open(dossier_->path());
        creerLeConteneur(ValeursDuConteneur{dossier_->path(), dossier_->path(), db_.get()}, moteur_);
        k().remplacer(lecteurDeGesteProvider, [this](Creation &) {
            return std::shared_ptr<ExecuteurDeFond>(&executeur_, [](ExecuteurDeFond *) {});
        });
        ConditionsDeRedirection::definirEnMemoire({true, true, true});
        TorvRouteur::instance()->recommencer();
        TorvRouteur::instance()->go(QStringLiteral("/"));
        MovieDetailPageState::poserEnrichisseur(std::move(enrichir));
    }
    void demonter()
    {
        MovieDetailPageState::poserEnrichisseur({});
        TorvRouteur::instance()->recommencer();
        fermerLeConteneur();
        executeur_.fermer();
        db_.reset();
        AvecInterface::TearDown();
    }
    Conteneur &k() { return *conteneurCourant(); }
    // The requests of a type sent so far.
    QList<qsizetype> envoyees(const char *type) const
    {
        QList<qsizetype> l;
        for (qsizetype i = 0; i < executeur_.recues(); ++i)
            if (executeur_.type(i) == QLatin1String(type))
                l.append(i);
        return l;
    }

    std::unique_ptr<QTemporaryDir> dossier_;
    std::unique_ptr<TorvDb> db_;
    QQmlEngine moteur_;
    ExecuteurRetenu executeur_;
};

} // namespace quelso::test
