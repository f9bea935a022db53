#pragma once
// What lets the films and series browse pages and the home screen show data
// computed on a worker at once, and decide when to replace it: the memory of
// the two precomputed browse pages and their warm-up on "torv-fond", the text
// fingerprints that say for which versions a page was computed, and the two
// tests on them. Also the key of the live screens' data.
#include "data/demandes/demandes_lecture.h"
#include "data/demandes/demandes_pages.h"
#include "data/etat/conteneur.h"
#include "data/etat/entrees.h"
#include "data/fond/demande_de_fond.h"
#include "data/models.h"

#include <QCoroTask>
#include <QString>

#include <any>
#include <functional>
#include <optional>
#include <utility>

namespace quelso {

using PagesCalculees = std::pair<DonneesPageFilms, DonneesPageSeries>;

// The computation of both pages on a worker, for a profile id and its resume
// expiry in days (or none); `calculerLesPages` unless replaced. Without one no
// page can be precomputed and the pages compute their data when they open.
using CalculDesPages =
    std::function<std::optional<PagesCalculees>(EnvironnementDeFond &, qint64 profil, std::optional<int> expiration)>;
void installerCalculDesPages(CalculDesPages calcul);
// The films page then the series page, then the rail rows computed on the way
// written to the durable memo; logs the time taken. None while the films page
// has no computation.
std::optional<PagesCalculees> calculerLesPages(EnvironnementDeFond &env, qint64 profil,
                                               std::optional<int> expiration);

// The last two pages stored, one pair for all profiles: the fingerprint tells
// for which profile and versions they were computed.
struct MemoirePages {
    std::optional<DonneesPageFilms> pageFilms;
    std::optional<QString> empreinteFilms;
    std::optional<DonneesPageSeries> pageSeries;
    std::optional<QString> empreinteSeries;
};
extern const Fournisseur<MemoirePages> memoirePagesProvider;

// Both pages of a profile, computed on "torv-fond".
struct DemandeChauffePages {
    qint64 profil = 0;
    std::optional<int> expiration;

    static constexpr ExecuteurDesEnvoyeurs executeur = ExecuteurDesEnvoyeurs::fond;
    QString file() const { return QStringLiteral("chauffe.pages"); }
    std::optional<PagesCalculees> executer(EnvironnementDeFond &env) const;
};

// "catalogue|filter|profile|expiry|watch", an absent value written "null".
QString empreintePage(int catalogue, std::optional<int> expiration, int filtre, std::optional<qint64> profil,
                      int visionnage);
// The resume expiry in days, absent when the preference is 0 or unreadable.
std::optional<int> expirationDeReprise(Conteneur &lire);
// The fingerprint of the pages of that profile for the current versions.
QString empreintePagesPour(Conteneur &lire, std::optional<qint64> profil);
// Both pages are stored for the current versions of that profile.
bool pagesPretes(Conteneur &lire, const Profile &profil);
// Precomputes both pages of the profile (whichever profile is active); true
// when they are stored for the current versions. A result computed while the
// catalogue or the filter moved is not stored.
QCoro::Task<bool> chaufferLesPages(Conteneur &lire, Profile profil);

// A stored page may be shown before its refresh: same filter and same
// profile, whatever the catalogue, expiry or watch version. Page fingerprints
// only (five fields).
bool empreinteMontrable(const std::optional<QString> &stockee, const QString &courante);
// The shown snapshot (page or home) may stay until the next one is ready:
// every catalogue and watch version between them was raised by background
// work, and filter, profile and the fourth field are unchanged.
bool remplacementDiffere(const OrigineDesVersions &origines, const std::optional<QString> &montree,
                         const QString &suivante);

// The key under which the live screens keep their channel and guide data.
QString regardDuDirect(int filtre, std::optional<qint64> profil);

// The play load of an episode through "torv-geste", with a context of the
// repository and the current catalogue version.
QCoro::Task<IssueDeLecture> chargeDeLEpisodeDepuis(Conteneur &lire, SeriesItem serie, Episode episode,
                                                   std::optional<qint64> profil);

} // namespace quelso
