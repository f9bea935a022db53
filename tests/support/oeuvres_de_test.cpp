/*
 * Writes catalogue rows with plain SQL, so that a test chooses the columns it cares about. Films
 * and series share one insertion that differs by table, media id column and id prefix. Other
 * helpers read rows back as text or run work on a second connection. The fixture opens the
 * catalogue on top of its base class's log, which has to be installed first and removed last.
 */
#include "support/oeuvres_de_test.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <exception>
#include <thread>

namespace quelso::test {

namespace {

// Inserts under sixteen random hex digits, then sets the final media id from the row's own id: row
// 7 becomes "f7" as a film, "s7" as a series. Table and column names are joined into the text
// because SQL parameters can only stand for values.
qint64 ajouter(Connexion &c, const QString &table, const QString &colonneFlux, const QString &prefixeFlux,
               const LigneDOeuvre &l)
{
    // The media id is only known once the row has its id; a random one holds
    // its place meanwhile (series ids are unique per source).
    const QString nom = l.cleanName.isEmpty() ? l.groupKey : l.cleanName;
    c.executer(QStringLiteral("INSERT INTO ") + table + QStringLiteral("(source_id, ") + colonneFlux
                   + QStringLiteral(", name, clean_name, group_key, version_label, cat_id, rating, added_ts, year) "
                                    "VALUES (?, hex(randomblob(8)), ?, ?, ?, ?, ?, ?, ?, ?);"),
               {l.sourceId, nom, nom, l.groupKey, l.versionLabel, l.catId, l.rating, l.addedTs, l.year});
    // Has to be read before the connection inserts anything else, as the next insert would replace
    // it.
    const qint64 id = c.dernierIdInsere();
    c.executer(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + colonneFlux
                   + QStringLiteral(" = ? WHERE id = ?;"),
               {QString(prefixeFlux + QString::number(id)), id});
    return id;
}

} // namespace

void ajouterSource(Connexion &connexion, qint64 id)
{
    connexion.executer(
        QStringLiteral("INSERT INTO sources(id, name, kind, created_at) VALUES (?, 'Panel', 'xtream', 0);"), {id});
}

qint64 ajouterFilm(Connexion &connexion, const LigneDOeuvre &ligne)
{
    return ajouter(connexion, QStringLiteral("vod"), QStringLiteral("stream_id"), QStringLiteral("f"), ligne);
}

qint64 ajouterSerie(Connexion &connexion, const LigneDOeuvre &ligne)
{
    return ajouter(connexion, QStringLiteral("series"), QStringLiteral("series_id"), QStringLiteral("s"), ligne);
}

void ajouterFiche(Connexion &connexion, const LigneDeFiche &f)
{
    // A field left out is absent from the object rather than null, so a row with neither stores
    // "{}".
    QJsonObject extra;
    if (f.releaseDate)
        extra.insert(QStringLiteral("release_date"), *f.releaseDate);
    // The vote count is stored twice, here and in its own column below; both come from the same
    // field and agree.
    if (f.voteCount)
        extra.insert(QStringLiteral("vote_count"), *f.voteCount);
    connexion.executer(
        QStringLiteral("INSERT INTO tmdb_cache(item_type, group_key, tmdb_id, title, poster, backdrop, rating, genres, "
                       "vote_count, extra_json, fetched_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0);"),
        {f.itemType, f.groupKey, f.tmdbId, f.title, f.poster, f.backdrop, f.rating, f.genres, f.voteCount,
         QString::fromUtf8(QJsonDocument(extra).toJson(QJsonDocument::Compact))});
}

void ajouterCategorie(Connexion &connexion, qint64 sourceId, const QString &kind, const QString &catId,
                      const QString &nom)
{
    connexion.executer(QStringLiteral("INSERT INTO categories(source_id, kind, cat_id, name) VALUES (?, ?, ?, ?);"),
                       {sourceId, kind, catId, nom});
}

void masquerCategorie(Connexion &connexion, qint64 sourceId, const QString &kind, const QString &catId)
{
    // A row that would break a uniqueness constraint is skipped instead of failing the test.
    connexion.executer(QStringLiteral("INSERT OR IGNORE INTO hidden_categories(source_id, kind, cat_id) VALUES (?, ?, ?);"),
                       {sourceId, kind, catId});
}

void montrerCategorie(Connexion &connexion, qint64 sourceId, const QString &kind, const QString &catId)
{
    connexion.executer(QStringLiteral("DELETE FROM hidden_categories WHERE source_id = ? AND kind = ? AND cat_id = ?;"),
                       {sourceId, kind, catId});
}

std::optional<QString> kv(Connexion &connexion, const QString &cle)
{
    // A missing key gives no value, which the caller can tell from a key whose text is empty.
    const auto v = connexion.valeur(QStringLiteral("SELECT value FROM kv WHERE key = ?;"), {cle});
    if (!v)
        return std::nullopt;
    return v->texte();
}

void dansUnAutreFil(const QString &fichier, const std::function<void(Connexion &)> &travail)
{
    std::exception_ptr echec;
    std::thread fil([&] {
        try {
            // Opened, used and closed inside the thread, so the connection stays with one thread
            // for its whole life.
            auto connexion = ConnexionSqlite::ouvrir(fichier, ConnexionSqlite::Mode::Existant);
            reglerConnexion(*connexion);
            travail(*connexion);
        } catch (...) {
            echec = std::current_exception();
        }
    });
    // The join has to come before the read of `echec`, which the thread writes without a lock.
    fil.join();
    if (echec)
        std::rethrow_exception(echec);
}

namespace {

QString texteDe(const ValeurSql &v)
{
    switch (v.type()) {
    case ValeurSql::Type::Nul:
        return QStringLiteral("NULL");
    case ValeurSql::Type::Entier:
        return QString::number(v.entier());
    case ValeurSql::Type::Reel:
        // 17 significant digits keep two different doubles apart in the text; 0.1 prints as
        // 0.10000000000000001.
        return QString::number(v.reel(), 'g', 17);
    case ValeurSql::Type::Texte:
        return v.texte();
    case ValeurSql::Type::Blob:
        return QString::fromLatin1(v.blob().toHex());
    }
    return {};
}

} // namespace

// `table` and `ordre` go into the SQL as they are, so `ordre` may name several columns. Values
// follow the table's column order, as in "1|NULL|f1", so a new column changes every line.
QStringList lignesDe(Connexion &connexion, const QString &table, const QString &ordre)
{
    QStringList lignes;
    for (const auto &l : connexion.lire(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ORDER BY ") + ordre
                                        + QLatin1Char(';'))) {
        QStringList valeurs;
        for (int i = 0; i < l.nombreDeColonnes(); ++i)
            valeurs << texteDe(l[i]);
        lignes << valeurs.join(QLatin1Char('|'));
    }
    return lignes;
}

void AvecCatalogue::SetUp()
{
    // The log comes first, so that what opening the catalogue writes is in it; those lines are
    // then counted and left out of `journalDuTest`.
    AvecJournal::SetUp();
    db_ = TorvDb::open(chemin());
    debut_ = journal().size();
}

void AvecCatalogue::TearDown()
{
    // The catalogue closes while the log is still installed, so lines written on closing still
    // reach it.
    db_.reset();
    AvecJournal::TearDown();
}

} // namespace quelso::test
