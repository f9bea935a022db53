#pragma once
// What the live and guide pages share: the channels of a held bundle, the
// adapter over the live memory for now/next pairs, and the services both
// pages ask of the program, with the container's implementation of them.
// Interface thread only.
#include "data/demandes/demandes_direct.h"
#include "data/fond/executeur_de_fond.h"
#include "data/memoires/memoire_du_direct.h"
#include "data/models.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

class QQuickItem;

namespace quelso {

class Conteneur;
class MesureArrivee;

// Channels of a held bundle, by address: grouping and choosing a category copy
// no channel, and the bundle lives as long as the list.
struct RangeeDeChaines {
    std::shared_ptr<const DonneesChaines> source;
    std::vector<const Channel *> chaines;

    std::size_t size() const { return chaines.size(); }
    bool empty() const { return chaines.empty(); }
    const Channel &operator[](std::size_t i) const { return *chaines[i]; }
    const Channel &front() const { return *chaines.front(); }
};
using ListeDeChaines = std::shared_ptr<const RangeeDeChaines>;

// The page's adapter over the live memory for now/next pairs.
class Antennes {
public:
    explicit Antennes(MemoireDuDirect *memoire) : memoire_(memoire) {}
    // How many channels from a row's position are asked for together.
    static constexpr qsizetype kLot = 13;

    MemoireDuDirect *arrivees() const { return memoire_; }
    // The channel's pair; (none, none) without a guide id; nothing while the
    // memory has none, after asking for the channels from `index` on in `rangee`.
    std::optional<MaintenantEtEnsuite> enMemoire(const Channel &chaine, const RangeeDeChaines *rangee = nullptr,
                                                 qsizetype index = 0) const;

private:
    MemoireDuDirect *memoire_;
};

// What the live and guide pages both ask of the program.
class ServicesDesChaines {
public:
    virtual ~ServicesDesChaines() = default;
    // The live memory and "torv-geste"; none: nothing is kept, nothing asked.
    virtual MemoireDuDirect *memoire() = 0;
    virtual ExecuteurDeFond *executeur() = 0;
    // The repository's catalogue generation, and the catalogue version rows are read under.
    virtual int generation() = 0;
    virtual int versionDuCatalogue() = 0;
    // The viewer key: the active profile and the filter version.
    virtual QString regard() = 0;
    virtual void retenirCategorie(const Channel &chaine) = 0;
    // Opens the player on that load.
    virtual void lire(const PlayLoad &charge) = 0;
    // The live stream extension in force now ("ts" or "m3u8"): the setting may
    // change while a list read before it is shown. Empty: the list's own.
    virtual QString extensionDuDirect() = 0;
    // Shows a message hung on the page's item.
    virtual void message(QQuickItem *page, const QString &texte) = 0;
    virtual bool francais() = 0;
    // Starts the page's arrival measure; none: no measure.
    virtual std::shared_ptr<MesureArrivee> mesurer(bool prechargee) = 0;
};

// The shared part as the program's container `k` does it; the arrival
// measure is named after `route`. The container may go first: what it no
// longer holds reads as nothing.
class ChainesDuConteneur : public virtual ServicesDesChaines {
public:
    ChainesDuConteneur(Conteneur &k, QString route) : k_(k), route_(std::move(route)) {}
    MemoireDuDirect *memoire() override;
    ExecuteurDeFond *executeur() override;
    int generation() override;
    int versionDuCatalogue() override;
    QString regard() override;
    void retenirCategorie(const Channel &chaine) override;
    void lire(const PlayLoad &charge) override;
    QString extensionDuDirect() override;
    void message(QQuickItem *page, const QString &texte) override;
    bool francais() override;
    std::shared_ptr<MesureArrivee> mesurer(bool prechargee) override;

protected:
    // The container while it is this run's and not disposed.
    Conteneur *vivant() const;

private:
    Conteneur &k_;
    const QString route_;
};

} // namespace quelso
