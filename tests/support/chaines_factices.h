#pragma once
// What the live and guide pages share of their services, as tests give them:
// the test's own live memory and worker, generation and catalogue version 1,
// the viewer key of no profile, the interface's language; nothing is played,
// shown, kept or measured. A fixture overrides what its cases look at.
#include "app/conteneur_de_l_application.h"
#include "support/donner_les_services.h"
#include "features/live/live_page.h"
#include "l10n/localisation.h"

#include <memory>
#include <utility>

namespace quelso::test {

class ChainesFactices : public virtual ServicesDesChaines {
public:
    ChainesFactices(MemoireDuDirect *memoire, ExecuteurDeFond *executeur) : memoire_(memoire), executeur_(executeur) {}

    MemoireDuDirect *memoire() override { return memoire_; }
    ExecuteurDeFond *executeur() override { return executeur_; }
    int generation() override { return 1; }
    int versionDuCatalogue() override { return 1; }
    QString regard() override { return QStringLiteral("null|0"); }
    void retenirCategorie(const Channel &) override {}
    void lire(const PlayLoad &) override {}
    QString extensionDuDirect() override { return {}; }
    void message(QQuickItem *, const QString &) override {}
    bool francais() override { return L10n::instance()->francais(); }
    std::shared_ptr<MesureArrivee> mesurer(bool) override { return nullptr; }

private:
    MemoireDuDirect *memoire_;
    ExecuteurDeFond *executeur_;
};

} // namespace quelso::test
