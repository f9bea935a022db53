// A metadata answer through every reader of one: the record built from it,
// written to the cache and read back (what is cached is what is read), the
// choice among search results, a season's episodes stored and aligned on a
// panel's numbers, the next episode.
#include "core/db.h"
#include "core/http_client.h"
#include "data/import/xtream_client.h"
#include "data/metadata/json_tmdb.h"
#include "data/metadata/tmdb_champs.h"
#include "data/metadata/tmdb_client.h"
#include "data/metadata/tmdb_correspondance.h"
#include "entree_fuzz.h"

#include <QDir>
#include <QTemporaryDir>

using namespace quelso;
using quelso::fuzz::desaccord;

namespace {

// Members are built in declaration order and destroyed in reverse: the folder must exist before
// the database opens in it, and the client takes the opened database. Moving one above another
// would break the start or the teardown.
struct Cache {
    QTemporaryDir dossier{QDir::tempPath() + QStringLiteral("/quelso-fuzz-XXXXXX")};
    std::unique_ptr<TorvDb> db = TorvDb::open(dossier.path());
    TmdbClient client{*db};
};

Cache &cache()
{
    // Built at the first input and kept for the whole process, so rows written for one input are
    // still there for the next. The target writes under the same fixed keys each time.
    static Cache c;
    return c;
}

// Text for the report alone; the verdict comes from comparing the rows themselves. The row's time
// is not printed, so two rows that differ by it show the same text here.
QString resume(const std::optional<CacheRow> &ligne)
{
    if (!ligne || !ligne->info)
        return u"rien"_qs;
    const TmdbInfo &i = *ligne->info;
    QStringList cast;
    for (const TmdbCastMember &m : i.cast)
        cast << fuzz::forme(m.name) + u'/' + fuzz::forme(m.character.value_or(u"-"_qs));
    return fuzz::forme(i.title.value_or(u"-"_qs)) + u" | " + fuzz::forme(i.overview.value_or(u"-"_qs)) + u" | "
        + i.genres.join(u',') + u" | " + cast.join(u',') + u" | " + i.extraToJson();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::Entree entree(data, size);
    const std::uint8_t choix = entree.octet();
    // The byte gives a year from 1900 to 2155. With bit 1 set the largest qint64 is taken away,
    // which gives at the lowest 1900 - 9223372036854775807 = -9223372036854773907: far out of
    // range, yet still a valid qint64, so the sum itself does not overflow.
    const qint64 annee = 1900 + qint64(entree.octet()) - (choix & 2 ? 0x7FFF'FFFF'FFFF'FFFF : 0);
    const bool film = choix & 1;
    std::optional<QJsonValue> valeur;
    try {
        valeur = decoderCorpsJson(entree.reste().toByteArray(), QStringLiteral("fuzz"));
    } catch (const ErreurHttp &) {
        return 0;
    }
    if (!valeur || !valeur->isObject())
        return 0;
    // As the client reads an answer.
    const QJsonObject reponse = jsonTmdb::sansSurrogatSeul(*valeur).toObject();
    Cache &c = cache();

    try {
        const TmdbInfo info = champsTmdb::construireInfo(reponse, 42, film);
        c.client.write(u"movie"_qs, u"cle"_qs, info, 1'700'000'000);
        // The memo goes before the read, so that the row compared is the one the database gives
        // back and not a copy kept in memory.
        c.client.invalidateMemo();
        const std::optional<CacheRow> lu = c.client.ficheEnCache(u"movie"_qs, u"cle"_qs);
        if (!(lu == std::optional<CacheRow>(CacheRow{info, 1'700'000'000})))
            desaccord("cache", resume(lu), resume(CacheRow{info, 1'700'000'000}));
    } catch (const ErreurReponseTmdb &) {
    }

    // Each reader has its own try: an answer refused by one still reaches the next ones.
    try {
        const QString titre = reponse.value(u"query").toString();
        correspondanceTmdb::pickBest(reponse.value(u"results").toArray(), titre, film, annee);
        correspondanceTmdb::requeteCourte(titre);
    } catch (const ErreurReponseTmdb &) {
    }

    QList<QJsonObject> episodes;
    // An element that is not an object becomes an empty one and keeps its place in the list.
    for (const QJsonValue &e : reponse.value(u"episodes").toArray())
        episodes.append(e.toObject());
    c.client.ecrireSaison(7, 1, episodes, 1'700'000'000);
    QList<qint64> panel;
    // Values that do not read as a number are left out, so the panel's list can be shorter than
    // the array.
    for (const QJsonValue &n : reponse.value(u"panel").toArray())
        if (const std::optional<qint64> numero = XtreamClient::asInt(n))
            panel.append(*numero);
    alignerLesEpisodesTmdb(c.client.lireSaison(7, 1).eps, panel);
    try {
        champsTmdb::lireProchainEpisode(reponse);
    } catch (const ErreurReponseTmdb &) {
    }
    return 0;
}
