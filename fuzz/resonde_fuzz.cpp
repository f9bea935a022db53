// A panel's answer about one series' episodes, as the re-probe writes it: read
// into rows, compared with the stored episodes, written under the deletion
// guard, counted as new above the group's highest number. Each input starts
// from the same ten stored episodes.
#include "core/db.h"
#include "core/http_client.h"
#include "data/episodes_stables.h"
#include "data/repo/repo.h"
#include "data/resonde_calcul.h"
#include "entree_fuzz.h"

#include <QDir>
#include <QTemporaryDir>

using namespace quelso;

namespace {

// Declaration order matters: the folder outlives the database opened in it, and the repo, which is
// built on the database, is destroyed first.
struct Catalogue {
    QTemporaryDir dossier{QDir::tempPath() + QStringLiteral("/quelso-fuzz-XXXXXX")};
    std::unique_ptr<TorvDb> db = TorvDb::open(dossier.path());
    std::unique_ptr<Repo> repo;
    qint64 source = 0;
    qint64 serie = 0;

    // The source goes in first because the series row carries its id. Both rows are written once
    // and their ids kept for every later input.
    Catalogue()
    {
        Connexion &c = db->connexion();
        c.executer(QStringLiteral("INSERT INTO sources(name, kind, server, created_at) VALUES ('p', 'xtream', "
                                  "'http://panel.invalid', 0);"));
        source = c.dernierIdInsere();
        c.executer(QStringLiteral("INSERT INTO series(source_id, series_id, name, clean_name, group_key, added_ts) "
                                  "VALUES (?, '1', 'w', 'w', 'w', 0);"),
                   {source});
        serie = c.dernierIdInsere();
        repo = std::make_unique<Repo>(*db);
    }

    // Puts back what an input may have changed: the episodes and the kv rows whose key starts with
    // "episodes". The stored set is season 2, episodes 1 to 10, with stream ids 201 to 210; the
    // source and series rows stay, so their ids remain good.
    void remettre()
    {
        Connexion &c = db->connexion();
        c.executer(QStringLiteral("DELETE FROM episodes;"));
        c.executer(QStringLiteral("DELETE FROM kv WHERE key LIKE 'episodes%';"));
        for (int e = 1; e <= 10; ++e)
            c.executer(QStringLiteral("INSERT INTO episodes(source_id, series_pk, season, episode, stream_id) "
                                      "VALUES (?, ?, 2, ?, ?);"),
                       {source, serie, e, QString::number(200 + e)});
    }
};

Catalogue &catalogue()
{
    // One catalogue serves the whole process, since opening a database per input would be slow;
    // remettre() must therefore run before each input is written.
    static Catalogue c;
    return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray octets(reinterpret_cast<const char *>(data), qsizetype(size));
    Catalogue &c = catalogue();
    c.remettre();
    ecritureDesSondes(*c.db, *c.repo, QStringLiteral("w"), octets, c.serie, c.source);
    // The same bytes are then decoded and analysed directly, whatever the write above did with
    // them. A body the decoder refuses is an expected outcome and ends the input quietly.
    try {
        if (const std::optional<QJsonValue> v = decoderCorpsJson(octets, QStringLiteral("fuzz")))
            analyserEpisodes(*v, c.serie, c.source);
    } catch (const ErreurHttp &) {
    }
    return 0;
}
