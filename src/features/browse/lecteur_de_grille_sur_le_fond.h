#pragma once
// The grid reader of a catalogue page over a background worker: each query
// becomes one grid request (`DemandeGrilleFilms`, `DemandeGrilleSeries`, or
// any request that takes a `RequeteGrille` and answers a `PageDeGrille`), its
// rows become titles with their watched flag. A key that is not one of the
// grid's four is refused before anything is sent; a request the repository
// refused answers a refusal; one the worker dropped (replaced, failed,
// closed) answers an empty page without continuation.
#include "data/demandes/demandes_pages.h"
#include "data/fond/executeur_de_fond.h"
#include "features/browse/parcours_types.h"

#include <QSet>

#include <functional>
#include <memory>
#include <utility>

namespace quelso {

RequeteGrille requeteDeGrille(const RequeteDuParcours &requete);

// The Bayesian notes of a list of works, asked on `executeur` (the gesture
// worker) with `contexte`; `suite` gets nothing when it has no answer.
void demanderNotesBayesiennes(ExecuteurDeFond &executeur, ContexteDeFond contexte, const QString &itemType,
                              const QStringList &cles, std::function<void(std::optional<NotesBayesiennes>)> suite);

// The keys of the titles the viewer has seen, read at each query.
class TitresVus {
public:
    virtual ~TitresVus() = default;
    virtual QSet<QString> vus() const = 0;
};

// A grid row as a title of the page.
inline BrowseItem itemDeLaGrille(const VodItem &film) { return BrowseItem::depuisFilm(film); }
inline BrowseItem itemDeLaGrille(const SeriesItem &serie) { return BrowseItem::depuisSerie(serie); }

template <class D>
class LecteurDeGrilleSurLeFond final : public LecteurDuParcours {
    using Page = ResultatDe<D>;
    using Ligne = typename decltype(Page::items)::value_type;

public:
    // `contexte` gives the context of each request; `vus` none: nothing is seen.
    LecteurDeGrilleSurLeFond(ExecuteurDeFond &executeur, FournisseurDeContexte contexte,
                             std::shared_ptr<const TitresVus> vus = nullptr)
        : executeur_(executeur), contexte_(std::move(contexte)), vus_(std::move(vus))
    {
    }

    void lire(const RequeteDuParcours &requete, Suite suite) override
    {
        if (!triConnu(requete.sort)) {
            suite(ReponseDuParcours::refusee(QStringLiteral("TriNonServi")));
            return;
        }
        D demande{requeteDeGrille(requete)};
        const QSet<QString> vus = vus_ ? vus_->vus() : QSet<QString>();
        executeur_.demander(std::move(demande), contexte_())
            .then(QtFuture::Launch::Sync,
                  [suite = std::move(suite), vus](std::optional<Page> page) {
                      if (!page) {
                          suite(ReponseDuParcours{});
                          return;
                      }
                      if (page->refuse) {
                          suite(ReponseDuParcours::refusee(QStringLiteral("TriNonServi")));
                          return;
                      }
                      ReponseDuParcours r;
                      r.page.aSuite = page->aSuite;
                      r.page.items.reserve(page->items.size());
                      for (const Ligne &ligne : page->items) {
                          BrowseItem item = itemDeLaGrille(ligne);
                          item.seen = vus.contains(item.groupKey);
                          r.page.items.push_back(std::move(item));
                      }
                      suite(std::move(r));
                  });
    }

private:
    ExecuteurDeFond &executeur_;
    FournisseurDeContexte contexte_;
    std::shared_ptr<const TitresVus> vus_;
};

} // namespace quelso
