// What every list of the repository shows and what the rating rails lean on:
// the visibility condition (hidden categories, kids mode through the
// connection's `kids_cats` table, French-only), the vote floor with its median
// kept across starts, the sort index to force, and the catalogue probes of the
// editorial rails (leading genres, known durations).
//
// SQL text is pasted only from the program's constants: kinds are `Genre`
// values, aliases must be plain identifiers, and the one number spliced in
// (the median) is an integer; every id, key and pattern is bound.
#include "core/db.h"
#include "core/journal.h"
#include "data/naming.h"
#include "data/projection/croisements.h"
#include "data/projection/memoire_catalogue.h"
#include "data/projection/projection_interne.h"
#include "data/repo/repo.h"
#include "data/repo/repo_outils.h"

#include <QJsonArray>

namespace quelso {

using projection_interne::exigerNomSql;
using repo_outils::entierDe;
using repo_outils::entierJson;
using repo_outils::texteDe;

namespace {

// Works counted before a median vote count means anything.
constexpr qint64 kVotesMinimum = 20;
// Film durations of the "short" rail, in seconds.
constexpr qint64 kDureeCourteMin = 2400;
constexpr qint64 kDureeCourteMax = 5400;
constexpr qint64 kFilmsDeDureeMinimum = 20;

const QSet<QString> &motsPourEnfants()
{
    static const QSet<QString> mots{
        QStringLiteral("enfant"), QStringLiteral("enfants"), QStringLiteral("kids"),     QStringLiteral("kid"),
        QStringLiteral("jeunesse"), QStringLiteral("junior"), QStringLiteral("cartoon"), QStringLiteral("cartoons"),
        QStringLiteral("baby"),   QStringLiteral("famille")};
    return mots;
}

} // namespace

// ---- Visibility --------------------------------------------------------------------

QString Repo::notHidden(Genre kind, const QString &alias)
{
    const QString v = visibiliteDeLigne(kind, alias);
    const QString f = frenchCond(kind, alias);
    return f.isEmpty() ? v : QStringLiteral("(") + v + f + QStringLiteral(")");
}

QString Repo::visibiliteDeLigne(Genre kind, const QString &alias)
{
    return quelso::visibiliteDeLigne(kind, alias, kidsOnly(kind, alias));
}

QString Repo::frenchCond(Genre kind, const QString &alias)
{
    if (!frenchOnly_ || kind == Genre::live)
        return {};
    return QStringLiteral(" AND EXISTS (SELECT 1 FROM ") + tableCatalogue(kind)
           + QStringLiteral(" f WHERE f.group_key = ") + exigerNomSql(alias) + QStringLiteral(".group_key")
           + conditionVersion(QStringLiteral("f"), TorvVersion::doublee) + QLatin1Char(')');
}

QString Repo::kidsOnly(Genre kind, const QString &alias)
{
    if (!kidsMode_)
        return QStringLiteral("1");
    const CategoriesEnfants &carte = kidsCatMap();
    const auto it = carte.find(kind);
    if (it == carte.end() || it->second.isEmpty())
        return QStringLiteral("0");
    syncKidsTable();
    const QString &a = exigerNomSql(alias);
    return QStringLiteral("EXISTS (SELECT 1 FROM kids_cats k WHERE k.kind = '") + texteDuGenre(kind)
           + QStringLiteral("' AND k.source_id = ") + a + QStringLiteral(".source_id AND k.cat_id = ") + a
           + QStringLiteral(".cat_id)");
}

bool Repo::nomPourEnfants(const QString &nomReplie)
{
    if (nomReplie.contains(QStringLiteral("dessin anime")) || nomReplie.contains(QStringLiteral("dessins animes")))
        return true;
    const QSet<QString> m = mots(nomReplie);
    return std::any_of(m.begin(), m.end(), [](const QString &mot) { return motsPourEnfants().contains(mot); });
}

const CategoriesEnfants &Repo::kidsCatMap()
{
    const QString stamp = catalogStamp();
    if (stampEnfants_ == stamp)
        return categoriesEnfants_;
    CategoriesEnfants carte;
    for (const LigneSql &l : lire(QStringLiteral("SELECT source_id, kind, cat_id, name FROM categories;"))) {
        const std::optional<QString> nom = texteDe(l, QStringLiteral("name"));
        const std::optional<QString> genre = texteDe(l, QStringLiteral("kind"));
        const std::optional<QString> cat = texteDe(l, QStringLiteral("cat_id"));
        const std::optional<qint64> source = entierDe(l, QStringLiteral("source_id"));
        if (!nom || !genre || !cat || !source || !nomPourEnfants(foldForSearch(*nom)))
            continue;
        if (const std::optional<Genre> g = genreDepuisTexte(*genre))
            carte[*g].append(CategorieEnfant{*cat, *source});
    }
    categoriesEnfants_ = std::move(carte);
    stampEnfants_ = stamp;
    stampTableEnfants_.reset();
    return categoriesEnfants_;
}

void Repo::syncKidsTable()
{
    if (stampTableEnfants_ == stampEnfants_)
        return;
    Connexion &c = db_.connexion();
    c.executer(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS kids_cats (kind TEXT NOT NULL, source_id INTEGER NOT "
                              "NULL, cat_id TEXT NOT NULL, PRIMARY KEY (kind, source_id, cat_id));"));
    const auto remplir = [&] {
        c.executer(QStringLiteral("DELETE FROM kids_cats;"));
        Instruction inserer =
            c.preparer(QStringLiteral("INSERT OR IGNORE INTO kids_cats(kind, source_id, cat_id) VALUES (?, ?, ?);"));
        for (const auto &[genre, categories] : categoriesEnfants_) {
            for (const CategorieEnfant &cat : categories)
                inserer.executer({texteDuGenre(genre), cat.sourceId, cat.catId});
        }
    };
    // A list may be built inside a read transaction of its caller (a walk
    // over pages): the temporary table then fills inside it.
    if (c.autocommit())
        db_.transaction(remplir);
    else
        remplir();
    stampTableEnfants_ = stampEnfants_;
}

// ---- Vote floor and sort index --------------------------------------------------------

QString Repo::condPlancherVotes(const QString &kind)
{
    if (!aVoteCount())
        return {};
    syncMemos();
    const std::optional<int> m = medianeVotes(kind);
    if (!m || *m <= 0)
        return {};
    // The one value spliced into SQL: written from an integer only.
    return QStringLiteral("AND (t.vote_count IS NULL OR t.vote_count >= ") + QString::number(*m)
           + QStringLiteral(") ");
}

std::optional<int> Repo::medianeVotes(const QString &kind)
{
    const auto it = memos_.medianes.constFind(kind);
    if (it != memos_.medianes.constEnd())
        return *it;
    const std::optional<int> m = medianeDurable(kind);
    memos_.medianes.insert(kind, m);
    return m;
}

std::optional<int> Repo::medianeDurable(const QString &kind)
{
    const QString sig = signature(QStringLiteral("mediane.v1"), {kind});
    const QString cle = cleVariante(QStringLiteral("mediane.") + kind, sig);
    const QString empreinte = empreinteDurable();
    if (const std::optional<QJsonValue> v = memoDurable().lire(cle, empreinte, sig)) {
        // Anything but an integer that fits counts as absent and is computed again.
        const std::optional<qint64> n = entierJson(*v);
        if (n && *n >= std::numeric_limits<int>::min() && *n <= std::numeric_limits<int>::max())
            return static_cast<int>(*n);
    }
    const std::optional<int> m = calculerMedianeVotes(kind);
    if (m)
        mettreAuCarnet(cle, empreinte, sig, QJsonValue(*m));
    return m;
}

std::optional<int> Repo::calculerMedianeVotes(const QString &kind)
{
    try {
        const qint64 n = compter(QStringLiteral("SELECT COUNT(*) AS n FROM tmdb_cache WHERE item_type = ? AND "
                                                "rating > 0 AND vote_count IS NOT NULL;"),
                                 {kind});
        if (n < kVotesMinimum)
            return std::nullopt;
        const std::vector<LigneSql> lignes =
            lire(QStringLiteral("SELECT vote_count FROM tmdb_cache WHERE item_type = ? AND rating > 0 AND vote_count "
                                "IS NOT NULL ORDER BY vote_count LIMIT 1 OFFSET ?;"),
                 {kind, n / 2});
        if (lignes.empty())
            return std::nullopt;
        const std::optional<qint64> m = entierDe(lignes.front(), QStringLiteral("vote_count"));
        if (!m || *m > std::numeric_limits<int>::max() || *m < std::numeric_limits<int>::min())
            return std::nullopt;
        return static_cast<int>(*m);
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("rangees: plancher de votes indisponible (") + texteDeLErreur(e)
                    + QLatin1Char(')'));
        return std::nullopt;
    }
}

bool Repo::aVoteCount()
{
    if (!aVoteCount_) {
        bool trouve = false;
        for (const LigneSql &l : lire(QStringLiteral("PRAGMA table_info('tmdb_cache');")))
            trouve = trouve || texteDe(l, QStringLiteral("name")) == u"vote_count";
        aVoteCount_ = trouve;
    }
    return *aVoteCount_;
}

std::optional<QString> Repo::indexDeTri()
{
    if (indexDeTriLu_)
        return indexDeTri_;
    QSet<QString> presents;
    for (const LigneSql &l : lire(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND name IN "
                                                 "('idx_tmdb_tri', 'idx_tmdb_note');"))) {
        if (const std::optional<QString> nom = texteDe(l, QStringLiteral("name")))
            presents.insert(*nom);
    }
    for (const QString &nom : {QStringLiteral("idx_tmdb_tri"), QStringLiteral("idx_tmdb_note")}) {
        if (presents.contains(nom)) {
            indexDeTri_ = nom;
            break;
        }
    }
    if (!indexDeTri_)
        torvJournal(QStringLiteral("rangees: ni idx_tmdb_tri ni idx_tmdb_note - le planificateur choisira seul (plus "
                                   "lent, jamais en panne)"));
    indexDeTriLu_ = true;
    return indexDeTri_;
}

// ---- Catalogue probes --------------------------------------------------------------------

std::vector<CompteDeGenre> Repo::catalogGenresComptes(const QString &kind, int limit)
{
    const QString sql = QStringLiteral(
        "SELECT j.value AS genre, COUNT(*) AS n FROM tmdb_cache t, json_each(t.genres) j WHERE t.item_type = ? AND "
        "+t.tmdb_id IS NOT NULL AND t.genres IS NOT NULL AND json_valid(t.genres) GROUP BY j.value ORDER BY "
        "COUNT(*) DESC, j.value LIMIT ?;");
    const Parametres args{kind, limit};
    const QString cleMemo = QStringLiteral("genres:") + kind + QLatin1Char(':') + QString::number(limit);
    const QString sig = signature(sql, args);
    const QString cle = cleVariante(QStringLiteral("genres.") + kind + QLatin1Char('.') + QString::number(limit), sig);

    syncMemos();
    const QString empreinte = empreinteDurable();
    if (const std::optional<QJsonValue> v = memoDurable().lire(cle, empreinte, sig);
        v && v->isArray() && v->toArray().size() % 2 == 0) {
        const QJsonArray plat = v->toArray();
        std::vector<CompteDeGenre> comptes;
        for (qsizetype i = 0; i < plat.size(); i += 2) {
            if (!plat.at(i).isString())
                continue;
            comptes.push_back(CompteDeGenre{entierJson(plat.at(i + 1)).value_or(0), plat.at(i).toString()});
        }
        return comptes;
    }

    const auto extraire = [](const std::vector<LigneSql> &lignes) {
        std::vector<CompteDeGenre> comptes;
        for (const LigneSql &l : lignes) {
            const std::optional<QString> genre = texteDe(l, QStringLiteral("genre"));
            if (genre && !genre->isEmpty())
                comptes.push_back(CompteDeGenre{entierDe(l, QStringLiteral("n")).value_or(0), *genre});
        }
        return comptes;
    };
    if (const auto it = memos_.rangees.constFind(cleMemo); it != memos_.rangees.constEnd())
        return extraire(*it);

    const std::vector<CompteDeGenre> comptes = extraire(railRows(cleMemo, sql, args));
    QJsonArray plat;
    for (const CompteDeGenre &g : comptes) {
        plat.append(g.nom);
        plat.append(g.compte);
    }
    mettreAuCarnet(cle, empreinte, sig, plat);
    return comptes;
}

QStringList Repo::catalogGenres(const QString &kind)
{
    QStringList noms;
    for (const CompteDeGenre &g : catalogGenresComptes(kind, 24)) {
        if (noms.size() == 8)
            break;
        noms.append(g.nom);
    }
    return noms;
}

bool Repo::catalogueConnaitLesDurees()
{
    const QString stamp = catalogStamp();
    if (stampDesDurees_ == stamp && dureesConnues_)
        return *dureesConnues_;
    bool connues = false;
    const qint64 courts = compter(QStringLiteral("SELECT COUNT(*) AS n FROM vod WHERE duration_s BETWEEN ? AND ?;"),
                                  {kDureeCourteMin, kDureeCourteMax});
    if (courts >= kFilmsDeDureeMinimum) {
        const qint64 tous = compter(QStringLiteral("SELECT COUNT(*) AS n FROM vod;"));
        connues = tous >= 1 && 5 * courts >= tous;
    }
    dureesConnues_ = connues;
    stampDesDurees_ = stamp;
    return connues;
}

qint64 Repo::compter(const QString &sql, const Parametres &args)
{
    const std::vector<LigneSql> lignes = lire(sql, args);
    if (lignes.empty())
        throw ErreurEtat(QStringLiteral("compte sans ligne : ") + sql);
    return lignes.front().valeur(QStringLiteral("n")).entier();
}

} // namespace quelso
