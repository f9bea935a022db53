#include "data/import/listes_xtream.h"

#include "core/db.h"
#include "core/journal.h"
#include "data/import/atelier_d_import.h"
#include "data/import/lecture_xtream.h"
#include "data/import/xtream_client.h"
#include "data/models.h"

#include <QFileInfo>

#include <array>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace quelso {

// The rest of each entry (direct addresses, custom ids, cast, trailers...) is
// dropped as the list is decoded, so that a 200,000-film list is held without it.
const QStringList kChampsDesChaines = membresLus(tableDesChaines());
const QStringList kChampsDesFilms = membresLus(tableDesFilms());
const QStringList kChampsDesSeries = membresLus(tableDesSeries());

namespace {

// The bytes of the lists asked side by side, reported as if they came one
// after the other: those of the list the import waits for, as they come
// (each list's progress comes from its own thread); a list's bytes received
// before it is waited for are reported when it is.
class OctetsDesListes {
public:
    explicit OctetsDesListes(Etape &etape) : etape_(etape) {}
    std::function<void(qint64, qint64)> pour(int liste)
    {
        return [this, liste](qint64 recus, qint64 total) {
            const std::lock_guard garde(verrou_);
            parts_[std::size_t(liste)] = {recus, total};
            if (liste == suivie_)
                etape_.octets(recus, total);
        };
    }
    // The list followed has ended: the bytes it ended at are reported, even
    // when the spacing of reports held them back.
    void finir(int liste)
    {
        const std::lock_guard garde(verrou_);
        const auto [recus, total] = parts_[std::size_t(liste)];
        etape_.derniersOctets(recus, total);
    }
    void suivre(int liste)
    {
        const std::lock_guard garde(verrou_);
        suivie_ = liste;
        if (const auto [recus, total] = parts_[std::size_t(liste)]; recus > 0 || total > 0)
            etape_.octetsDUneAutreListe(recus, total);
    }
    // The greeting, the categories and the live list, asked on the import's
    // own thread.
    static constexpr int kDirect = 2;

private:
    Etape &etape_;
    std::mutex verrou_;
    std::array<std::pair<qint64, qint64>, 3> parts_{};
    int suivie_ = kDirect;
};

// One list asked on a thread of its own, by a client of its own (made here,
// on the import's thread, so that it follows the same connection policy).
class ListeDemandee {
public:
    ListeDemandee(const Source &source, const OptionsXtream &options, OctetsDesListes &octets, int numero)
        : client_(*source.server, *source.username, *source.password, avecOctets(options, octets, numero))
    {
    }
    ~ListeDemandee()
    {
        if (fil_.joinable())
            fil_.join();
    }
    ListeDemandee(const ListeDemandee &) = delete;
    ListeDemandee &operator=(const ListeDemandee &) = delete;

    template <class Demande>
    void lancer(Demande demande)
    {
        std::optional<QString> journal;
        if (const std::optional<QString> chemin = cheminJournal())
            journal = QFileInfo(*chemin).absolutePath();
        fil_ = std::thread([this, demande = std::move(demande), journal = std::move(journal)] {
            // This thread writes the import's log.
            installerJournal(journal);
            try {
                demande(client_);
            } catch (...) {
                erreur_ = std::current_exception();
            }
            installerJournal(std::nullopt);
        });
    }
    // Waits for its end; throws its failure.
    void attendre()
    {
        fil_.join();
        if (erreur_)
            std::rethrow_exception(erreur_);
    }
    const XtreamClient &client() const { return client_; }

private:
    static OptionsXtream avecOctets(OptionsXtream options, OctetsDesListes &octets, int numero)
    {
        options.surOctets = octets.pour(numero);
        return options;
    }
    XtreamClient client_;
    std::thread fil_;
    std::exception_ptr erreur_;
};

} // namespace

ListesXtream chargerListesXtream(TorvDb &db, const Source &source, const RapportDEtape &stage, Etape &etape)
{
    if (!source.server || !source.username || !source.password)
        throw ErreurEtat(QStringLiteral("source Xtream %1 incomplete : adresse, identifiant ou mot de passe manquant")
                             .arg(source.id));
    OctetsDesListes octets(etape);
    OptionsXtream options;
    options.userAgent = source.userAgent;
    options.jeton = etape.jeton();
    OptionsXtream optionsDuDirect = options;
    optionsDuDirect.surOctets = octets.pour(OctetsDesListes::kDirect);
    XtreamClient client(*source.server, *source.username, *source.password, std::move(optionsDuDirect));
    ListesXtream listes;

    etape.poserTexte(QStringLiteral("poignee de main avec le panel"));
    stage(QStringLiteral("connexion"), 0);
    listes.poigneeDeMain = client.handshake();

    etape.poserTexte(QStringLiteral("fuseau horaire du panel"));
    try {
        if (const std::optional<int> minutes = XtreamClient::panelTzOffsetMin(listes.poigneeDeMain)) {
            db.connexion().executer(QStringLiteral("UPDATE sources SET tz_offset_min = ? WHERE id = ?;"),
                                    {ValeurSql(*minutes), ValeurSql(source.id)});
            torvJournal(QStringLiteral("import: fuseau du panel ") + QString::number(*minutes)
                        + QStringLiteral(" min"));
        } else {
            torvJournal(QStringLiteral("import: fuseau du panel inconnu - colonne inchangee"));
        }
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("import: fuseau du panel illisible (") + texteDeLErreur(e)
                    + QStringLiteral(") - colonne inchangee"));
    }

    etape.poserTexte(QStringLiteral("categories du panel"));
    stage(QStringLiteral("connexion"), 0);
    listes.categoriesDirect = client.liveCategories();
    listes.categoriesFilms = client.vodCategories();
    listes.categoriesSeries = client.seriesCategories();

    // The three stream lists are asked side by side, one connection each: a
    // large panel's wait is its answers' bytes and their decoding, and no list
    // depends on another. They are still waited for, reported and counted one
    // after the other, in the order they always had.
    etape.poserTexte(QStringLiteral("liste des chaines"));
    stage(QStringLiteral("chaines"), 0);
    ListeDemandee films(source, options, octets, 0);
    ListeDemandee series(source, options, octets, 1);
    films.lancer([&](XtreamClient &c) { listes.films = c.vodStreams(kChampsDesFilms); });
    series.lancer([&](XtreamClient &c) { listes.series = c.seriesList(kChampsDesSeries); });
    listes.chaines = client.liveStreams(kChampsDesChaines);
    octets.finir(OctetsDesListes::kDirect);
    stage(QStringLiteral("chaines"), listes.chaines.size());

    etape.poserTexte(QStringLiteral("liste des films"));
    stage(QStringLiteral("films"), 0);
    octets.suivre(0);
    films.attendre();
    octets.finir(0);
    client.reprendreLesListesDe(films.client());
    stage(QStringLiteral("films"), listes.films.size());

    etape.poserTexte(QStringLiteral("liste des series"));
    stage(QStringLiteral("series"), 0);
    octets.suivre(1);
    series.attendre();
    octets.finir(1);
    client.reprendreLesListesDe(series.client());
    stage(QStringLiteral("series"), listes.series.size());

    listes.incomprises = client.incomprises();
    listes.actionsIncomprises = client.actionsIncomprises();
    listes.empreinte = client.empreinteDesListes();
    return listes;
}

void importerXtream(TorvDb &db, const Source &source, const RapportDEtape &stage, Etape &etape,
                    const AtelierDImport &atelier)
{
    ListesXtream listes = chargerListesXtream(db, source, stage, etape);
    atelier.ecrireXtream(db, source, stage, etape, std::move(listes));
}

} // namespace quelso
