#pragma once
// Background requests: how the interface asks a worker for database work.
//
// A request is a small value type: plain data (numbers, texts, lists and
// records of such, never a pointer to something the interface keeps changing)
// and an `executer` that does the work synchronously against the worker's
// environment and returns its answer by value. The executor moves the request
// into the worker, runs it there on the worker's own connection, repository
// and metadata client, and moves the answer back. The caller gets a
// QFuture<std::optional<T>> completed on the interface thread: empty when the
// request was replaced by a newer one of the same queue key, when the executor
// is closed or gave up, or when the request failed (the worker logs why).
// Callers keep what they show when the answer is empty.
//
// A new family of requests is written like this:
//
//     // The films of one category of the browse grid.
//     struct DemandeFilmsDuRayon {
//         qint64 sourceId = 0;
//         QString catId;
//
//         // Queue key: a newer request with the same key replaces a pending one.
//         QString file() const { return QStringLiteral("films.rayon"); }
//         // Optional: lower runs first (default 5).
//         int priorite() const { return 1; }
//         // Optional: false for a request that writes profiles, watch,
//         // favorites or sync_tombes (default true).
//         bool sousLeCarnet() const { return true; }
//
//         QList<VodItem> executer(EnvironnementDeFond &env)
//         {
//             return env.repo.filmsDuRayon(sourceId, catId);
//         }
//     };
//
//     // On the interface thread, inside a QCoro::Task:
//     const std::optional<QList<VodItem>> films = co_await executeur.demander(
//         DemandeFilmsDuRayon{.sourceId = source, .catId = rayon}, contexte());
//     if (!films)
//         co_return; // replaced, closed or failed: keep what is on screen
//
// A request that only writes answers a value all the same (true, a count...),
// so that an empty answer still means "not done".
#include "core/geste_differe.h"
#include "data/metadata/tmdb_client.h"
#include "data/repo/repo.h"

#include <QString>

#include <concepts>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

namespace quelso {

class TorvDb;

// What a request runs against: one per worker, built at its first request and
// kept while the worker lives.
class EnvironnementDeFond {
public:
    // The repository plays a finished download from disk.
    explicit EnvironnementDeFond(TorvDb &base);
    EnvironnementDeFond(const EnvironnementDeFond &) = delete;
    EnvironnementDeFond &operator=(const EnvironnementDeFond &) = delete;

    TorvDb &db;
    Repo repo;
    TmdbClient tmdb;
};

// Sent with every request: the interface's view of the catalogue at the time.
struct ContexteDeFond {
    // Kids mode of the interface repository (a caller may force it).
    bool enfant = false;
    // The interface repository's French-only filter.
    bool frenchOnly = false;
    // The container's catalogue version when the request was sent.
    int generation = 0;
    // The interface's pending deferred writes, in queue order.
    std::vector<GesteDiffere> enAttente;
    // The run id of the write journal.
    QString seance;
};

// Builds the context of the moment; called at each sending.
using FournisseurDeContexte = std::function<ContexteDeFond()>;

// The context of a request sent now from the interface: kids mode forced by
// `enfant` or else the repository's, its French-only filter and pending
// writes, `generation` (the container's catalogue version) and the run id.
ContexteDeFond contexteDeFond(const DepotDuFil &repo, int generation, std::optional<bool> enfant = std::nullopt);

template <class D>
concept DemandeDeFond = std::move_constructible<D> && std::copy_constructible<D> &&
                        requires(D demande, const D constante, EnvironnementDeFond &env) {
                            { constante.file() } -> std::convertible_to<QString>;
                            { demande.executer(env) };
                            requires !std::is_void_v<decltype(demande.executer(env))>;
                        };

template <DemandeDeFond D>
using ResultatDe = std::remove_cvref_t<decltype(std::declval<D &>().executer(std::declval<EnvironnementDeFond &>()))>;

template <DemandeDeFond D>
int prioriteDe(const D &demande)
{
    if constexpr (requires { { demande.priorite() } -> std::convertible_to<int>; })
        return demande.priorite();
    else
        return 5;
}

template <DemandeDeFond D>
bool sousLeCarnetDe(const D &demande)
{
    if constexpr (requires { { demande.sousLeCarnet() } -> std::convertible_to<bool>; })
        return demande.sousLeCarnet();
    else
        return true;
}

namespace detail {
// The C++ type name of a request without the namespace, for log lines.
QString nomDeType(const std::type_info &type);

// Runs `lecture` with the context's pending writes made visible: the key-value
// ones through the handle, the others through reads over copies of the
// viewing tables when `sousLeCarnet`. Nothing is set up when none is pending.
void executerAvecLeCarnet(EnvironnementDeFond &env, const ContexteDeFond &contexte, const QString &file,
                          bool sousLeCarnet, const std::function<void()> &lecture);
} // namespace detail

template <DemandeDeFond D>
QString nomDeDemande()
{
    static const QString nom = detail::nomDeType(typeid(D));
    return nom;
}

// Runs the request with the pending deferred writes of its context made
// visible; used by every executor.
template <DemandeDeFond D>
ResultatDe<D> executerSousLeCarnet(D &demande, EnvironnementDeFond &env, const ContexteDeFond &contexte)
{
    if (contexte.enAttente.empty())
        return demande.executer(env);
    std::optional<ResultatDe<D>> resultat;
    detail::executerAvecLeCarnet(env, contexte, demande.file(), sousLeCarnetDe(demande),
                                 [&] { resultat.emplace(demande.executer(env)); });
    return std::move(*resultat);
}

// Brings a worker repository in line with the request's context; returns the
// context's generation, to pass as `generationPrecedente` next time (absent at
// the first request, which always empties the fresh repository's memos).
int appliquerContexte(Repo &repo, const ContexteDeFond &contexte, std::optional<int> generationPrecedente);

} // namespace quelso
