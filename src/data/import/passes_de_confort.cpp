#include "data/import/passes_de_confort.h"

#include "core/colonnes_du_catalogue.h"
#include "core/db.h"
#include "core/erreur.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "core/sql.h"
#include "data/import/ecriture_du_catalogue.h"
#include "data/import/etape_import.h"
#include "data/import/garde_effacement.h"
#include "data/import/touches_du_catalogue.h"
#include "data/projection/croisements.h"
#include "data/projection/croisements_par_tranches.h"
#include "data/projection/oeuvres_touchees.h"
#include "data/projection/projection_interne.h"
#include "data/projection/projection_oeuvres.h"
#include "data/projection/projection_par_tranches.h"
#include "data/renormalize.h"
#include "data/repo/repo.h"

#include <QCryptographicHash>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace quelso {

namespace {

void poserAttente(Connexion &c, int ms) { poserAttenteDeVerrou(c, ms); }

void annulerSiOuverte(Connexion &c)
{
    if (!c.autocommit())
        annulerSansMasquer(c, QStringLiteral("import"));
}

// The derived columns of the search pass, table by table: films, series,
// channels.
struct ColonneDerivee {
    const TableDuCatalogue *table;
    const ColonneDuCatalogue *colonne;
};
std::vector<ColonneDerivee> colonnesDeriveesDuCatalogue()
{
    std::vector<ColonneDerivee> d;
    for (const TableDuCatalogue *t : {&tableDesFilms(), &tableDesSeries(), &tableDesChaines()})
        for (const ColonneDuCatalogue *c : t->avecLesRoles({RoleDeColonne::derivee}))
            d.push_back({t, c});
    return d;
}

void journaliserColonneImpossible(const QString &colonne, const QString &table, const std::exception &e)
{
    torvJournal(QStringLiteral("schema: ") + colonne + QStringLiteral(" impossible sur ") + table + QStringLiteral(" (")
                + texteDeLErreur(e) + u')');
}

// Texts as SQLite holds them (UTF-8): compared byte by byte, they sort as
// its BINARY collation does.
using TexteSql = std::string;

std::optional<TexteSql> texteSql(sqlite3_stmt *stmt, int i)
{
    if (sqlite3_column_type(stmt, i) == SQLITE_NULL)
        return std::nullopt;
    const auto *octets = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
    return TexteSql(octets ? octets : "", std::size_t(sqlite3_column_bytes(stmt, i)));
}

std::optional<qint64> entierSql(sqlite3_stmt *stmt, int i)
{
    if (sqlite3_column_type(stmt, i) == SQLITE_NULL)
        return std::nullopt;
    return qint64(sqlite3_column_int64(stmt, i));
}

std::optional<qint64> plusTot(std::optional<qint64> a, std::optional<qint64> b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    return std::min(*a, *b);
}

// The first-seen dates of one kind of the source.
std::unordered_map<TexteSql, qint64> premieresVues(Connexion &c, const ValeurSql &source, const QString &type)
{
    std::unordered_map<TexteSql, qint64> vues;
    Instruction lecture = c.preparer(QStringLiteral(
        "SELECT flux_id, first_seen_ts FROM catalog_first_seen WHERE source_id = ? AND item_type = ?;"));
    lecture.lier({source, type});
    while (lecture.pas())
        vues.emplace(texteSql(lecture.brut(), 0).value_or(TexteSql()), sqlite3_column_int64(lecture.brut(), 1));
    return vues;
}

// First-seen memory and novelty dates of one table. Everything is read and
// worked out before the lock is taken, in one pass over the source's rows;
// the writes then go in time-sliced transactions, only for what moves: the
// first-seen dates of new streams and works (in key order), the memory of
// streams and works gone, and the rows whose novelty date changes (in id
// order).
// Moves only with another connection's commits: this one's own leave it as
// it is.
qint64 versionDesDonnees(Connexion &c) { return c.valeur(QStringLiteral("PRAGMA data_version;"))->entier(); }

void nouveautePour(Connexion &c, qint64 sourceId, qint64 maintenant, const QString &table, const QString &colonneFlux,
                   const QString &type, TrousDuVerrou &trous, const std::function<void(qint64)> &surTenue)
{
    const QString oeuvre = type + QStringLiteral(":oeuvre");
    const ValeurSql src(sourceId);
    const Chrono chrono;

    const std::unordered_map<TexteSql, qint64> fluxVus = premieresVues(c, src, type);
    const std::unordered_map<TexteSql, qint64> oeuvresVues = premieresVues(c, src, oeuvre);

    // A stream's first sight: its earliest row, then the earlier of that and
    // its memory. A work's: the earliest first sight of its streams, or its
    // own memory when earlier.
    struct Flux {
        std::optional<qint64> vu;
        std::optional<qint64> memoire;
    };
    struct Oeuvre {
        std::optional<qint64> vue;
    };
    struct Ligne {
        qint64 id;
        std::optional<qint64> ajout;
        std::optional<qint64> date;
        Flux *flux;
        Oeuvre *oeuvre;
    };
    std::unordered_map<TexteSql, Flux> flux;
    std::unordered_map<TexteSql, Oeuvre> oeuvres;
    std::vector<Ligne> lignes;
    {
        // The table is read in its own order (the unary plus keeps the
        // planner off the source's index, whose order would visit the rows'
        // pages at random and sort them back).
        Instruction lecture = c.preparer(QStringLiteral("SELECT id, ") + colonneFlux
                                         + QStringLiteral(", group_key, added_ts, work_added_ts FROM ") + table
                                         + QStringLiteral(" WHERE +source_id = ? ORDER BY id;"));
        lecture.lier({src});
        sqlite3_stmt *stmt = lecture.brut();
        while (lecture.pas()) {
            Ligne l{sqlite3_column_int64(stmt, 0), entierSql(stmt, 3), entierSql(stmt, 4), nullptr, nullptr};
            if (std::optional<TexteSql> f = texteSql(stmt, 1)) {
                Flux &fl = flux[std::move(*f)];
                fl.vu = plusTot(fl.vu, l.ajout.value_or(maintenant));
                l.flux = &fl;
            }
            if (std::optional<TexteSql> gk = texteSql(stmt, 2))
                l.oeuvre = &oeuvres[std::move(*gk)];
            lignes.push_back(l);
        }
    }

    std::vector<std::pair<const TexteSql *, qint64>> fluxAEcrire;
    for (auto &[cle, f] : flux) {
        const auto memoire = fluxVus.find(cle);
        if (memoire != fluxVus.end())
            f.memoire = memoire->second;
        if (!f.memoire || *f.memoire > *f.vu)
            fluxAEcrire.emplace_back(&cle, *f.vu);
        f.vu = plusTot(f.vu, f.memoire);
    }
    std::vector<std::pair<QString, const TexteSql *>> morts;
    for (const auto &[cle, ts] : fluxVus)
        if (!flux.contains(cle))
            morts.emplace_back(type, &cle);
    for (const auto &[cle, ts] : oeuvresVues)
        if (!oeuvres.contains(cle))
            morts.emplace_back(oeuvre, &cle);

    for (const Ligne &l : lignes)
        if (l.oeuvre && l.flux)
            l.oeuvre->vue = plusTot(l.oeuvre->vue, l.flux->vu);
    std::vector<std::pair<const TexteSql *, qint64>> oeuvresAEcrire;
    for (auto &[cle, o] : oeuvres) {
        const auto memoire = oeuvresVues.find(cle);
        const std::optional<qint64> avant =
            memoire == oeuvresVues.end() ? std::nullopt : std::optional<qint64>(memoire->second);
        o.vue = plusTot(o.vue, avant);
        if (o.vue && (!avant || *avant > *o.vue))
            oeuvresAEcrire.emplace_back(&cle, *o.vue);
    }
    // The rows whose date moves, in runs: rows of the source that follow
    // one another in id order and take the same date are written by one
    // statement over their id range (the rows of other sources in that range
    // are left out by their source; the ids only grow, so no row of this
    // source can come into a range after this read).
    struct Plage {
        qint64 de;
        qint64 a;
        qint64 lignes;
        std::optional<qint64> date;
    };
    constexpr qint64 kLignesParPlage = 64;
    std::vector<Plage> dates;
    bool precedenteDatee = false;
    for (const Ligne &l : lignes) {
        const std::optional<qint64> d = l.oeuvre && l.oeuvre->vue ? l.oeuvre->vue : l.ajout;
        if (d == l.date) {
            precedenteDatee = false;
            continue;
        }
        if (precedenteDatee && dates.back().date == d && dates.back().lignes < kLignesParPlage) {
            dates.back().a = l.id;
            ++dates.back().lignes;
        } else {
            dates.push_back({l.id, l.id, 1, d});
        }
        precedenteDatee = true;
    }
    const qint64 lignesLues = qint64(lignes.size());
    qint64 lignesRedatees = 0;
    for (const Plage &p : dates)
        lignesRedatees += p.lignes;
    lignes = {};
    const qint64 lectureMs = chrono.ecouleMs();
    const auto parCle = [](const auto &a, const auto &b) { return *a.first < *b.first; };
    std::sort(fluxAEcrire.begin(), fluxAEcrire.end(), parCle);
    std::sort(oeuvresAEcrire.begin(), oeuvresAEcrire.end(), parCle);

    const auto texte = [](const TexteSql &t) { return ValeurSql(QString::fromUtf8(t.data(), qsizetype(t.size()))); };
    // The rows go in through the statement's own bindings: the source and
    // the kind are bound once, the key straight from its UTF-8 bytes.
    const auto memoriser = [&](const QString &genre, const std::vector<std::pair<const TexteSql *, qint64>> &vues) {
        Instruction ecriture = c.preparer(QStringLiteral(
            "INSERT INTO catalog_first_seen(source_id, item_type, flux_id, first_seen_ts) VALUES (?1, ?2, ?3, ?4) "
            "ON CONFLICT(source_id, item_type, flux_id) DO UPDATE SET first_seen_ts = excluded.first_seen_ts "
            "WHERE excluded.first_seen_ts < catalog_first_seen.first_seen_ts;"));
        ecriture.lier(1, src);
        ecriture.lier(2, genre);
        sqlite3_stmt *stmt = ecriture.brut();
        ecrireParTranches(c, trous, surTenue, vues.size(), [&](std::size_t i) {
            const TexteSql &cle = *vues[i].first;
            sqlite3_bind_text64(stmt, 3, cle.data(), cle.size(), SQLITE_STATIC, SQLITE_UTF8);
            sqlite3_bind_int64(stmt, 4, vues[i].second);
            executerSansLigne(c.brut(), stmt, ecriture.sql());
        });
    };
    memoriser(type, fluxAEcrire);

    etapeDEcriture(c, trous, surTenue, [&] {
        const qint64 enMemoire = c.valeur(QStringLiteral("SELECT COUNT(*) FROM catalog_first_seen WHERE source_id = ? "
                                                         "AND item_type = ?;"),
                                          {src, type})
                                     ->entier();
        const qint64 lignesDeLaSource =
            c.valeur(QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE source_id = ?;"), {src})
                ->entier();
        // A table that lost most of its rows at once may be a truncated
        // answer: its streams keep their first-seen dates until confirmed.
        if (effacementPlausible(c, enMemoire, QStringLiteral("memoire ") + table + QStringLiteral(" source ")
                                                  + QString::number(sourceId),
                                lignesDeLaSource)
            && !morts.empty()) {
            Instruction effacement = c.preparer(QStringLiteral(
                "DELETE FROM catalog_first_seen WHERE source_id = ? AND item_type = ? AND flux_id = ?;"));
            for (const auto &[genre, cle] : morts)
                effacement.executer({src, genre, texte(*cle)});
        }
    });

    memoriser(oeuvre, oeuvresAEcrire);
    // The unary plus keeps the planner on the id range.
    Instruction datation = c.preparer(QStringLiteral("UPDATE ") + table
                                      + QStringLiteral(" SET work_added_ts = ?1 WHERE id BETWEEN ?2 AND ?3 "
                                                       "AND +source_id = ?4;"));
    datation.lier(4, src);
    sqlite3_stmt *stmtDate = datation.brut();
    ecrireParTranches(c, trous, surTenue, dates.size(), [&](std::size_t i) {
        const Plage &p = dates[i];
        if (p.date)
            sqlite3_bind_int64(stmtDate, 1, *p.date);
        else
            sqlite3_bind_null(stmtDate, 1);
        sqlite3_bind_int64(stmtDate, 2, p.de);
        sqlite3_bind_int64(stmtDate, 3, p.a);
        executerSansLigne(c.brut(), stmtDate, datation.sql());
    });
    torvJournal(QStringLiteral("import: nouveaute ") + table + QStringLiteral(" - ") + QString::number(lignesLues)
                + QStringLiteral(" lignes lues en ") + QString::number(lectureMs) + QStringLiteral(" ms, ecrit ")
                + QString::number(fluxAEcrire.size()) + QStringLiteral(" premieres vues de flux, ")
                + QString::number(oeuvresAEcrire.size()) + QStringLiteral(" d oeuvres, ")
                + QString::number(lignesRedatees) + QStringLiteral(" lignes redatees en ")
                + QString::number(dates.size()) + QStringLiteral(" plages, en ")
                + QString::number(chrono.ecouleMs() - lectureMs) + QStringLiteral(" ms"));
}

// The first-seen memory and novelty dates of one table for the streams and
// works an import touched alone, as `nouveautePour` would leave them: the
// other streams and works of the source did not move, so neither did their
// dates. Reads by stream and by work through the table's indexes, then
// writes what moves in short transactions.
void nouveauteDesTouchees(Connexion &c, qint64 sourceId, qint64 maintenant, const QString &table,
                          const QString &colonneFlux, const QString &type, const QSet<QString> &fluxTouches,
                          const QSet<QString> &clesTouchees, TrousDuVerrou &trous,
                          const std::function<void(qint64)> &surTenue)
{
    const QString oeuvre = type + QStringLiteral(":oeuvre");
    const ValeurSql src(sourceId);
    const Chrono chrono;
    // What is read from here on holds under the lock as long as no other
    // connection commits in between.
    const qint64 versionLue = versionDesDonnees(c);
    Instruction memoire = c.preparer(QStringLiteral(
        "SELECT first_seen_ts FROM catalog_first_seen WHERE source_id = ? AND item_type = ? AND flux_id = ?;"));
    const auto lireMemoire = [&](const QString &genre, const QString &cle) -> std::optional<qint64> {
        memoire.reinitialiser();
        memoire.lier({src, genre, cle});
        return memoire.pas() ? memoire.colonne(0).entierOuRien() : std::nullopt;
    };

    // The touched streams: their first sight, or their end.
    std::map<QString, qint64> fluxAEcrire;
    qint64 fluxNouveaux = 0; // of `fluxAEcrire`: those the memory does not hold yet
    std::map<QString, qint64> premieresVuesDesFlux; // what the memory holds once written
    QStringList fluxMorts;
    {
        Instruction lignes = c.preparer(QStringLiteral("SELECT added_ts FROM ") + table
                                        + QStringLiteral(" WHERE source_id = ? AND ") + colonneFlux + QStringLiteral(" = ?;"));
        for (const QString &f : fluxTouches) {
            lignes.reinitialiser();
            lignes.lier({src, f});
            std::optional<qint64> vu;
            bool present = false;
            while (lignes.pas()) {
                present = true;
                vu = plusTot(vu, lignes.colonne(0).entierOuRien().value_or(maintenant));
            }
            const std::optional<qint64> avant = lireMemoire(type, f);
            if (!present) {
                if (avant)
                    fluxMorts << f;
                continue;
            }
            if (!avant || *avant > *vu)
                fluxAEcrire[f] = *vu;
            fluxNouveaux += avant ? 0 : 1;
            premieresVuesDesFlux[f] = *plusTot(vu, avant);
        }
    }

    // The touched works of the source: their first sight, their rows' dates.
    struct Ligne {
        qint64 id;
        std::optional<qint64> ajout;
        std::optional<qint64> date;
    };
    std::map<QString, qint64> oeuvresAEcrire;
    QStringList oeuvresMortes;
    std::vector<std::pair<qint64, std::optional<qint64>>> dates; // row id, its novelty date
    {
        // By the work's key (the unary plus keeps the planner off the
        // source's index, which would visit every row of the source).
        Instruction lignes = c.preparer(QStringLiteral("SELECT id, ") + colonneFlux
                                        + QStringLiteral(", added_ts, work_added_ts FROM ") + table
                                        + QStringLiteral(" WHERE group_key = ? AND +source_id = ?;"));
        for (const QString &k : clesTouchees) {
            lignes.reinitialiser();
            lignes.lier({k, src});
            std::vector<Ligne> deLOeuvre;
            std::optional<qint64> vue;
            while (lignes.pas()) {
                deLOeuvre.push_back(
                    {lignes.colonne(0).entier(), lignes.colonne(2).entierOuRien(), lignes.colonne(3).entierOuRien()});
                const std::optional<QString> f = lignes.colonne(1).texteOuRien();
                if (!f)
                    continue;
                const auto connu = premieresVuesDesFlux.find(*f);
                vue = plusTot(vue, connu != premieresVuesDesFlux.end() ? std::optional<qint64>(connu->second)
                                                                       : lireMemoire(type, *f));
            }
            const std::optional<qint64> avant = lireMemoire(oeuvre, k);
            if (deLOeuvre.empty()) {
                if (avant)
                    oeuvresMortes << k;
                continue;
            }
            vue = plusTot(vue, avant);
            if (vue && (!avant || *avant > *vue))
                oeuvresAEcrire[k] = *vue;
            for (const Ligne &l : deLOeuvre) {
                const std::optional<qint64> d = vue ? vue : l.ajout;
                if (d != l.date)
                    dates.emplace_back(l.id, d);
            }
        }
    }
    std::sort(dates.begin(), dates.end());

    // The counts behind the guard on dead streams go through whole indexes:
    // taken here, outside the lock, and under it only again when another
    // connection wrote since the reads began.
    struct Comptes {
        qint64 enMemoire = 0; // the streams' first sights, before this pass writes its own
        qint64 lignes = 0;    // the source's rows
    };
    const auto compter = [&] {
        return Comptes{c.valeur(QStringLiteral("SELECT COUNT(*) FROM catalog_first_seen WHERE source_id = ? "
                                               "AND item_type = ?;"),
                                {src, type})
                           ->entier(),
                       c.valeur(QStringLiteral("SELECT COUNT(*) FROM ") + table
                                    + QStringLiteral(" WHERE source_id = ?;"),
                                {src})
                           ->entier()};
    };
    const bool desMorts = !fluxMorts.isEmpty() || !oeuvresMortes.isEmpty();
    const std::optional<Comptes> comptesLus = desMorts ? std::optional(compter()) : std::nullopt;
    const qint64 lectureMs = chrono.ecouleMs();

    const auto memoriser = [&](const QString &genre, const std::map<QString, qint64> &vues) {
        Instruction ecriture = c.preparer(QStringLiteral(
            "INSERT INTO catalog_first_seen(source_id, item_type, flux_id, first_seen_ts) VALUES (?, ?, ?, ?) "
            "ON CONFLICT(source_id, item_type, flux_id) DO UPDATE SET first_seen_ts = excluded.first_seen_ts "
            "WHERE excluded.first_seen_ts < catalog_first_seen.first_seen_ts;"));
        for (const auto &[cle, ts] : vues)
            ecriture.executer({src, genre, cle, ts});
    };
    etapeDEcriture(c, trous, surTenue, [&] {
        const bool lusAJour = comptesLus && versionDesDonnees(c) == versionLue;
        memoriser(type, fluxAEcrire);
        memoriser(oeuvre, oeuvresAEcrire);
        if (!desMorts)
            return;
        // The streams this pass saw without a first sight went in just now.
        const Comptes comptes = lusAJour ? Comptes{comptesLus->enMemoire + fluxNouveaux, comptesLus->lignes}
                                         : compter();
        const qint64 enMemoire = comptes.enMemoire;
        const qint64 lignesDeLaSource = comptes.lignes;
        // A table that lost most of its rows at once may be a truncated
        // answer: its streams keep their first-seen dates until confirmed.
        if (!effacementPlausible(c, enMemoire, QStringLiteral("memoire ") + table + QStringLiteral(" source ")
                                                   + QString::number(sourceId),
                                 lignesDeLaSource))
            return;
        Instruction effacement = c.preparer(
            QStringLiteral("DELETE FROM catalog_first_seen WHERE source_id = ? AND item_type = ? AND flux_id = ?;"));
        for (const QString &f : std::as_const(fluxMorts))
            effacement.executer({src, type, f});
        for (const QString &k : std::as_const(oeuvresMortes))
            effacement.executer({src, oeuvre, k});
    });
    Instruction datation = c.preparer(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET work_added_ts = ? WHERE id = ?;"));
    ecrireParTranches(c, trous, surTenue, dates.size(), [&](std::size_t i) {
        datation.executer({dates[i].second ? ValeurSql(*dates[i].second) : ValeurSql(), dates[i].first});
    });
    torvJournal(QStringLiteral("import: nouveaute ") + table + QStringLiteral(" des touchees - ")
                + QString::number(fluxTouches.size()) + QStringLiteral(" flux et ")
                + QString::number(clesTouchees.size()) + QStringLiteral(" oeuvres lus en ") + QString::number(lectureMs)
                + QStringLiteral(" ms, ecrit ") + QString::number(fluxAEcrire.size())
                + QStringLiteral(" premieres vues de flux, ") + QString::number(oeuvresAEcrire.size())
                + QStringLiteral(" d oeuvres, ") + QString::number(dates.size()) + QStringLiteral(" lignes redatees, en ")
                + QString::number(chrono.ecouleMs() - lectureMs) + QStringLiteral(" ms"));
}

// The reads behind each kind of sum, every one in key order.
struct GenreLu {
    const char16_t *genre;
    const char16_t *sql;
};
constexpr GenreLu kGenresLus[] = {
    {u"chaines", u"SELECT * FROM live_channels ORDER BY id;"},
    {u"films", u"SELECT * FROM vod ORDER BY id;"},
    {u"series", u"SELECT * FROM series ORDER BY id;"},
    {u"categories", u"SELECT 0, * FROM categories UNION ALL SELECT 1, source_id, kind, cat_id, NULL, NULL "
                    u"FROM hidden_categories ORDER BY 1, 2, 3, 4;"},
    {u"premiere_vue", u"SELECT * FROM catalog_first_seen ORDER BY source_id, item_type, flux_id;"},
    {u"tmdb", u"SELECT item_type, group_key, rating, vote_count FROM tmdb_cache ORDER BY item_type, group_key;"},
    {u"reglages", u"SELECT key, value FROM kv WHERE key IN ('naming_labels', 'naming_version') ORDER BY key;"},
};

// Each value goes in with its type and length, so that no two different
// rows feed the same bytes.
EmpreinteDeGenre sommeDe(sqlite3 *base, const QString &sql)
{
    EmpreinteDeGenre e;
    sqlite3_stmt *stmt = nullptr;
    const QByteArray texte = sql.toUtf8();
    if (sqlite3_prepare_v2(base, texte.constData(), int(texte.size()), &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throw ErreurSql(sqlite3_extended_errcode(base), QString::fromUtf8(sqlite3_errmsg(base)), sql);
    }
    QCryptographicHash somme(QCryptographicHash::Sha1);
    QByteArray tampon;
    tampon.reserve(1 << 16);
    const auto ajouter = [&tampon](const void *octets, qint64 n) {
        tampon.append(static_cast<const char *>(octets), n);
    };
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const int colonnes = sqlite3_column_count(stmt);
        for (int i = 0; i < colonnes; ++i) {
            const char type = char(sqlite3_column_type(stmt, i));
            tampon.append(type);
            switch (type) {
            case SQLITE_INTEGER: {
                const sqlite3_int64 v = sqlite3_column_int64(stmt, i);
                ajouter(&v, sizeof v);
                break;
            }
            case SQLITE_FLOAT: {
                const double v = sqlite3_column_double(stmt, i);
                ajouter(&v, sizeof v);
                break;
            }
            case SQLITE_TEXT:
            case SQLITE_BLOB: {
                const void *octets =
                    type == SQLITE_TEXT ? static_cast<const void *>(sqlite3_column_text(stmt, i)) : sqlite3_column_blob(stmt, i);
                const qint32 n = sqlite3_column_bytes(stmt, i);
                ajouter(&n, sizeof n);
                ajouter(octets, n);
                break;
            }
            default:
                break;
            }
        }
        tampon.append('\n');
        ++e.lignes;
        if (tampon.size() >= (1 << 16)) {
            somme.addData(tampon);
            tampon.clear();
        }
    }
    if (rc != SQLITE_DONE) {
        const ErreurSql erreur(sqlite3_extended_errcode(base), QString::fromUtf8(sqlite3_errmsg(base)), sql);
        sqlite3_finalize(stmt);
        throw erreur;
    }
    sqlite3_finalize(stmt);
    somme.addData(tampon);
    e.somme = somme.result();
    return e;
}

// The kinds whose sums are read before and after the import's write: small
// ones. The large ones are told by the writers' own counts.
const QStringList kGenresSommes = {QStringLiteral("categories"), QStringLiteral("reglages")};
const QStringList kGenresEcrits = {QStringLiteral("chaines"), QStringLiteral("films"), QStringLiteral("series")};

EmpreintesDuCatalogue empreintesDe(Connexion &c, const QStringList &genres)
{
    EmpreintesDuCatalogue empreintes;
    for (const GenreLu &g : kGenresLus) {
        const QString genre = QString::fromUtf16(g.genre);
        if (!genres.contains(genre))
            continue;
        EmpreinteDeGenre &e = empreintes[genre];
        try {
            e = sommeDe(c.brut(), QString::fromUtf16(g.sql));
        } catch (const std::exception &erreur) {
            torvJournal(QStringLiteral("import: empreinte ") + genre + QStringLiteral(" illisible (")
                        + texteDeLErreur(erreur) + u')');
            e = {};
        }
    }
    return empreintes;
}

// The sums an import noted on this thread before its first write, and the
// rows its writers changed since.
struct NotesAvantImport {
    qint64 sourceId = 0;
    EmpreintesDuCatalogue empreintes;
    std::map<QString, qint64> ecrites;
    bool colonnesDeRechercheEcrites = false;
    // The tables their writer grouped, and those it dated, with their rows.
    QSet<QString> regroupees;
    QSet<QString> datees;
    // The state texts of the projection and of its cross tables ("oeuvres.etat",
    // "oeuvres.classes") while both could serve, no build under way.
    std::optional<std::pair<QString, QString>> projection;
};
thread_local std::optional<NotesAvantImport> tNotesAvantImport;

std::optional<NotesAvantImport> reprendreNotesAvantImport(qint64 sourceId)
{
    std::optional<NotesAvantImport> notes = std::exchange(tNotesAvantImport, std::nullopt);
    if (!notes || notes->sourceId != sourceId)
        return std::nullopt;
    return notes;
}

// Whether the works projection holds the TMDB notes of the cache as they
// are now (the enrichment writes the cache without touching the projection).
bool notesTmdbAJour(Connexion &c)
{
    for (const Genre g : {Genre::vod, Genre::series}) {
        const QString type = g == Genre::vod ? QStringLiteral("movie") : QStringLiteral("tv");
        if (c.valeur(QStringLiteral("SELECT EXISTS (SELECT 1 FROM ") + tableProjection(g)
                     + QStringLiteral(" o LEFT JOIN tmdb_cache t ON t.item_type = ? AND t.group_key = o.group_key "
                                      "WHERE o.note_tmdb IS NOT t.rating OR o.votes_tmdb IS NOT t.vote_count);"),
                     {type})
                ->entier()
            != 0)
            return false;
    }
    return true;
}

// The two state texts while the projection and its cross tables serve
// with the TMDB notes of now and no build is under way.
std::optional<std::pair<QString, QString>> projectionServable(Connexion &c)
{
    const auto lignes = c.lire(QStringLiteral(
        "SELECT (SELECT value FROM kv WHERE key = 'oeuvres.etat'), (SELECT value FROM kv WHERE key = 'oeuvres.classes'), "
        "EXISTS (SELECT 1 FROM kv WHERE key GLOB 'oeuvres.*' AND key NOT IN ('oeuvres.etat', 'oeuvres.classes'));"));
    const std::optional<QString> etat = lignes.at(0)[0].texteOuRien();
    const std::optional<QString> classes = lignes.at(0)[1].texteOuRien();
    if (!etat || !classes || lignes.at(0)[2].entier() != 0)
        return std::nullopt;
    if (!projectionArmee(c) || !croisementsServables(c) || !notesTmdbAJour(c))
        return std::nullopt;
    return std::make_pair(*etat, *classes);
}

} // namespace

EmpreintesDuCatalogue empreintesDuCatalogue(Connexion &c)
{
    QStringList genres;
    for (const GenreLu &g : kGenresLus)
        genres << QString::fromUtf16(g.genre);
    return empreintesDe(c, genres);
}

void noterEcrituresDuCatalogue(const QString &genre, qint64 lignes)
{
    if (!tNotesAvantImport)
        return;
    qint64 &ecrites = tNotesAvantImport->ecrites[genre];
    // A count that cannot be told stays negative whatever comes after.
    ecrites = ecrites < 0 || lignes < 0 ? -1 : ecrites + lignes;
}

void noterColonnesDeRechercheEcrites()
{
    if (tNotesAvantImport)
        tNotesAvantImport->colonnesDeRechercheEcrites = true;
}

void noterRegroupementEcrit(const QString &table)
{
    if (tNotesAvantImport)
        tNotesAvantImport->regroupees.insert(table);
}

void noterNouveauteEcrite(const QString &table)
{
    if (tNotesAvantImport)
        tNotesAvantImport->datees.insert(table);
}

void noterCatalogueAvantImport(Connexion &c, qint64 sourceId)
{
    tNotesAvantImport.reset();
    try {
        const Chrono chrono;
        const bool enRetard =
            c.valeur(QStringLiteral("SELECT 1 FROM kv WHERE key IN ('import_confort_ko', 'import_confort_du');"))
                .has_value();
        NotesAvantImport notes{sourceId, {}, {}, false, {}, {}, {}};
        if (!enRetard) {
            notes.empreintes = empreintesDe(c, kGenresSommes);
            notes.projection = projectionServable(c);
        }
        c.executer(QStringLiteral("INSERT OR REPLACE INTO kv(key, value) VALUES ('import_confort_du', ?);"),
                   {QString::number(sourceId)});
        if (!enRetard) {
            // A source with rows: its writes touch a few works, which the
            // passes then bring up to date alone. A new one is written whole.
            oublierLesTouches(c);
            if (!sourceSansLignes(c, sourceId))
                noterLesTouches(c);
            tNotesAvantImport = std::move(notes);
            torvJournal(QStringLiteral("import: empreintes du catalogue avant ecriture lues en ")
                        + QString::number(chrono.ecouleMs()) + QStringLiteral("ms"));
        }
    } catch (const std::exception &e) {
        tNotesAvantImport.reset();
        oublierLesTouches(c);
        torvJournal(QStringLiteral("import: empreintes du catalogue avant ecriture illisibles (") + texteDeLErreur(e)
                    + u')');
    }
}

PassesDeConfort passesDeConfortAvec(ReglagesConfort reglages)
{
    return [reglages](TorvDb &db, Etape &etape, qint64 sourceId, TrousDuVerrou &trous) {
        passesDeConfortApresImport(db, etape, sourceId, trous, reglages);
    };
}

namespace {

// Logs a failed attempt of a pass; true, after the pause, when it deserves
// one more: the first attempt failed because another writer held the lock.
bool unAutreEssai(const QString &libelle, int essai, const std::exception &e, const ReglagesConfort &reglages)
{
    journaliserEchecImport(QStringLiteral("confort \"") + libelle + QStringLiteral("\" (essai %1/2)").arg(essai), e);
    const auto *sql = dynamic_cast<const ErreurSql *>(&e);
    const bool occupee = sql && (sql->codePrimaire() == 5 || sql->codePrimaire() == 6);
    if (essai >= 2 || !occupee)
        return false;
    attendreLeFil(reglages.pauseAvantReessaiMs);
    return true;
}

} // namespace

bool passeDeConfort(Connexion &c, const QString &libelle, const std::function<void(Connexion &)> &appliquer,
                    TrousDuVerrou &trous, const ReglagesConfort &reglages)
{
    trous.trou();
    for (int essai = 1;; ++essai) {
        const Chrono chrono;
        try {
            c.executer(QStringLiteral("BEGIN IMMEDIATE;"));
            appliquer(c);
            c.executer(QStringLiteral("COMMIT;"));
            torvJournal(QStringLiteral("import: confort \"") + libelle + QStringLiteral("\" fait en ")
                        + QString::number(chrono.ecouleMs()) + QStringLiteral("ms"));
            return true;
        } catch (const std::exception &e) {
            annulerSiOuverte(c);
            if (!unAutreEssai(libelle, essai, e, reglages))
                return false;
        }
    }
}

namespace {

// Writes the planned values of `colonnes` (all of one table), walking their
// rows in rowid order together: one UPDATE per row, of the columns that move
// on it. With a breather, the pass's transaction is committed and opened
// again each time it has held the lock ~100 ms: what is written stays right
// whatever follows, and a pass that stops half-way is taken up again by the
// next plan, which reads only the rows still off.
void ecrireNomsReplies(Connexion &c, const QString &table, const std::vector<const NomReplie *> &colonnes,
                       TrousDuVerrou *trous)
{
    constexpr std::size_t kLignesEntreDeuxRegards = 64;
    const std::size_t n = colonnes.size();
    if (n == 0)
        return;
    std::vector<std::vector<std::pair<qint64, const ValeurSql *>>> lignes(n);
    for (std::size_t k = 0; k < n; ++k) {
        lignes[k].reserve(colonnes[k]->lignes.size());
        for (const auto &[rowid, valeur] : colonnes[k]->lignes)
            lignes[k].emplace_back(rowid, &valeur);
        std::stable_sort(lignes[k].begin(), lignes[k].end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
    }
    // One statement per set of columns (a bit each), prepared when first met.
    std::vector<std::optional<Instruction>> ecritures(std::size_t(1) << n);
    const auto ecriture = [&](std::size_t masque) -> Instruction & {
        std::optional<Instruction> &e = ecritures[masque];
        if (!e) {
            QStringList ensembles;
            for (std::size_t k = 0; k < n; ++k) {
                if (masque & (std::size_t(1) << k))
                    ensembles << colonnes[k]->colonne + QStringLiteral(" = ?");
            }
            e.emplace(c.preparer(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ")
                                 + ensembles.join(QStringLiteral(", ")) + QStringLiteral(" WHERE rowid = ?;")));
        }
        return *e;
    };
    std::vector<std::size_t> position(n, 0);
    Parametres valeurs;
    std::optional<Chrono> tenue;
    if (trous)
        tenue.emplace();
    for (std::size_t ecrites = 1;; ++ecrites) {
        if (tenue && ecrites % kLignesEntreDeuxRegards == 0 && TrousDuVerrou::aRendre(tenue->ecouleMs())) {
            c.executer(QStringLiteral("COMMIT;"));
            trous->apresCommit();
            c.executer(QStringLiteral("BEGIN IMMEDIATE;"));
            tenue.emplace();
        }
        std::optional<qint64> rowid;
        for (std::size_t k = 0; k < n; ++k) {
            if (position[k] < lignes[k].size() && (!rowid || lignes[k][position[k]].first < *rowid))
                rowid = lignes[k][position[k]].first;
        }
        if (!rowid)
            break;
        std::size_t masque = 0;
        valeurs.clear();
        for (std::size_t k = 0; k < n; ++k) {
            if (position[k] < lignes[k].size() && lignes[k][position[k]].first == *rowid) {
                masque |= std::size_t(1) << k;
                valeurs.push_back(*lignes[k][position[k]].second);
                // A rowid planned twice in one column: its last value stands.
                while (position[k] < lignes[k].size() && lignes[k][position[k]].first == *rowid)
                    valeurs.back() = *lignes[k][position[k]++].second;
            }
        }
        valeurs.push_back(ValeurSql(*rowid));
        ecriture(masque).executer(valeurs);
    }
}

// Whether two result columns hold the same value, as "IS" tells: same
// storage class and same bytes (the search columns hold text or NULL).
bool memeValeurSql(sqlite3_stmt *stmt, int a, int b)
{
    const int type = sqlite3_column_type(stmt, a);
    if (type != sqlite3_column_type(stmt, b))
        return false;
    switch (type) {
    case SQLITE_NULL:
        return true;
    case SQLITE_INTEGER:
        return sqlite3_column_int64(stmt, a) == sqlite3_column_int64(stmt, b);
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, a) == sqlite3_column_double(stmt, b);
    default: {
        const auto *x = static_cast<const char *>(sqlite3_column_blob(stmt, a));
        const int n = sqlite3_column_bytes(stmt, a);
        const auto *y = static_cast<const char *>(sqlite3_column_blob(stmt, b));
        return n == sqlite3_column_bytes(stmt, b) && (n == 0 || std::memcmp(x, y, std::size_t(n)) == 0);
    }
    }
}

} // namespace

std::vector<NomReplie> planifierNomReplie(Connexion &c)
{
    std::vector<NomReplie> plan;
    for (const ColonneDerivee &d : colonnesDeriveesDuCatalogue()) {
        NomReplie n{d.table->nom.toString(), d.colonne->nom.toString(), false, {}};
        const QString expression = expressionDerivee(d.colonne->regle);
        try {
            n.presente = colonnesDe(c, n.table).contains(n.colonne);
            // The expression is worked out once per row, and compared with
            // the stored value here rather than in a WHERE that would work it
            // out a second time for every row it keeps.
            const QString sql = QStringLiteral("SELECT rowid, ") + expression + QStringLiteral(", ")
                                + (n.presente ? n.colonne : QStringLiteral("NULL")) + QStringLiteral(" FROM ")
                                + n.table + u';';
            Instruction lecture = c.preparer(sql);
            while (lecture.pas()) {
                if (n.presente && memeValeurSql(lecture.brut(), 1, 2))
                    continue;
                n.lignes.emplace_back(sqlite3_column_int64(lecture.brut(), 0), lecture.colonne(1));
            }
            plan.push_back(std::move(n));
        } catch (const std::exception &e) {
            journaliserColonneImpossible(n.colonne, n.table, e);
        }
    }
    return plan;
}

void appliquerNomReplie(Connexion &c, const std::vector<NomReplie> &plan, TrousDuVerrou *trous)
{
    // Table by table: a row whose two columns both move is written once.
    std::vector<QString> tables;
    for (const NomReplie &n : plan) {
        if (std::find(tables.begin(), tables.end(), n.table) == tables.end())
            tables.push_back(n.table);
    }
    for (const QString &table : tables) {
        std::vector<const NomReplie *> colonnes;
        for (const NomReplie &n : plan) {
            if (n.table != table)
                continue;
            try {
                if (!n.presente) {
                    c.executer(QStringLiteral("ALTER TABLE ") + n.table + QStringLiteral(" ADD COLUMN ") + n.colonne
                               + QStringLiteral(" TEXT;"));
                    torvJournal(QStringLiteral("schema: colonne ") + n.colonne + QStringLiteral(" reparee sur ")
                                + n.table);
                }
                colonnes.push_back(&n);
            } catch (const std::exception &e) {
                journaliserColonneImpossible(n.colonne, n.table, e);
            }
        }
        try {
            ecrireNomsReplies(c, table, colonnes, trous);
            for (const NomReplie *n : colonnes)
                torvJournal(QStringLiteral("import: ") + n->colonne + u' ' + n->table + QStringLiteral(" - ")
                            + QString::number(n->lignes.size()) + QStringLiteral(" lignes"));
        } catch (const std::exception &e) {
            for (const NomReplie *n : colonnes)
                journaliserColonneImpossible(n->colonne, n->table, e);
        }
    }
}

void rafraichirNouveauteParEtapes(Connexion &c, qint64 sourceId, TrousDuVerrou &trous,
                                  const std::function<void(qint64 ms)> &surTenue, const QSet<QString> &datees)
{
    const qint64 maintenant = maintenantLocal().toMSecsSinceEpoch() / 1000;
    // Checkpoints of the log wait for the end of a transaction, outside its
    // hold, as in the sliced rebuilds.
    projection_interne::PointsDeControleDiffere points(c);
    const auto apresCommit = [&points, &surTenue](qint64 ms) {
        points.apresCommit();
        if (surTenue)
            surTenue(ms);
    };
    for (const auto &[table, flux] : {std::pair{QStringLiteral("vod"), QStringLiteral("stream_id")},
                                      std::pair{QStringLiteral("series"), QStringLiteral("series_id")}}) {
        if (datees.contains(table))
            torvJournal(QStringLiteral("import: nouveaute ") + table + QStringLiteral(" - ecrite avec les lignes"));
        else
            nouveautePour(c, sourceId, maintenant, table, flux, table, trous, apresCommit);
    }
}

namespace {

// A slice's transaction as a pass writes it: paced by the lock breather, its
// hold and count kept for the pass's log line.
auto tranchesMesurees(Connexion &c, TrousDuVerrou &trous, qint64 &plusLongue, qint64 &transactions)
{
    return [&c, &trous, &plusLongue, &transactions](const std::function<void()> &tranche) {
        etapeDEcriture(c, trous,
                       [&](qint64 ms) {
                           plusLongue = std::max(plusLongue, ms);
                           ++transactions;
                       },
                       tranche);
    };
}

} // namespace

// Planned outside the lock, then applied in short transactions of whole
// works: a catalogue of many yearless versions would otherwise hold the lock
// for seconds.

bool passeRegroupement(Connexion &c, TrousDuVerrou &trous, const ReglagesConfort &reglages)
{
    const QString libelle = QStringLiteral("regroupement des titres sans annee");
    trous.trou();
    const Chrono chrono;
    qint64 plusLongue = 0;
    qint64 transactions = 0;
    qint64 oeuvres = 0;
    // Each slice moves whole works: a lock held elsewhere stops the pass
    // between two works, and one more try after a pause plans again from
    // what is still to move.
    for (int essai = 1;; ++essai) {
        try {
            const PlanDAdoption plan = planifierAdoption(c);
            oeuvres = qint64(plan.vod.size() + plan.series.size());
            appliquerAdoptionParTranches(
                c, plan,
                tranchesMesurees(c, trous, plusLongue, transactions),
                TrousDuVerrou::tenueViseeMs);
            break;
        } catch (const std::exception &e) {
            if (!unAutreEssai(libelle, essai, e, reglages))
                return false;
        }
    }
    torvJournal(QStringLiteral("import: confort \"") + libelle + QStringLiteral("\" fait en ")
                + QString::number(chrono.ecouleMs()) + QStringLiteral("ms - verrou tenu au plus ")
                + QString::number(plusLongue) + QStringLiteral(" ms en ") + QString::number(transactions)
                + QStringLiteral(" transactions (") + QString::number(oeuvres)
                + QStringLiteral(" oeuvres sans annee rattachees)"));
    return true;
}

bool passeProjection(Connexion &c, TrousDuVerrou &trous)
{
    const QString etape = QStringLiteral("confort \"projection des oeuvres\"");
    trous.trou();
    const Chrono chrono;
    try {
        const ResultatProjectionParTranches r = rebatirProjectionParTranches(c, trous);
        torvJournal(QStringLiteral("import: ") + etape + QStringLiteral(" fait en ") + QString::number(chrono.ecouleMs())
                    + QStringLiteral("ms - ") + direTenueProjection(r));
        return true;
    } catch (const ConstructionProjectionSupplantee &e) {
        torvJournal(QStringLiteral("import: ") + etape + QStringLiteral(" ABANDONNE - ") + e.message());
        try {
            return projectionArmee(c);
        } catch (const std::exception &) {
            return false;
        }
    } catch (const std::exception &e) {
        journaliserEchecImport(etape, e);
        try {
            desarmerProjection(c, QStringLiteral("refonte de fin d import en echec"));
        } catch (const std::exception &d) {
            journaliserEchecImport(etape, d);
        }
        return false;
    }
}

bool passeCroisements(Connexion &c, TrousDuVerrou &trous)
{
    const QString etape = QStringLiteral("confort \"projection des croisements\"");
    const Chrono chrono;
    try {
        const MesureCroisements m = rebatirCroisements(c, &trous);
        torvJournal(QStringLiteral("import: ") + etape + QStringLiteral(" fait en ") + QString::number(chrono.ecouleMs())
                    + QStringLiteral("ms - ") + direTenueCroisements(m));
        return true;
    } catch (const ConstructionCroisementsSupplantee &e) {
        torvJournal(QStringLiteral("import: ") + etape + QStringLiteral(" ABANDONNE - ") + e.message());
        return false;
    } catch (const std::exception &e) {
        journaliserEchecImport(etape, e);
        try {
            desarmerCroisements(c, QStringLiteral("refonte de fin d import en echec"));
        } catch (const std::exception &d) {
            journaliserEchecImport(etape, d);
        }
        return false;
    }
}

bool drapeauKv(Connexion &c)
{
    try {
        const std::optional<ValeurSql> v =
            c.valeur(QStringLiteral("SELECT value FROM kv WHERE key = 'pref.french_only';"));
        const std::optional<QString> texte = v ? v->texteOuRien() : std::nullopt;
        return texte && (*texte == u"true" || *texte == u"1");
    } catch (const std::exception &) {
        return false;
    }
}

bool profilActifEstEnfant(Connexion &c)
{
    try {
        const std::optional<ValeurSql> v = c.valeur(
            QStringLiteral("SELECT p.is_kids FROM kv JOIN profiles p ON p.id = CAST(kv.value AS INTEGER) "
                           "WHERE kv.key = 'active_profile' AND kv.value GLOB '[0-9]*';"));
        return v && v->type() == ValeurSql::Type::Entier && v->entier() != 0;
    } catch (const std::exception &) {
        return false;
    }
}

bool passeMemoireRangees(TorvDb &db)
{
    const Chrono chrono;
    try {
        Repo repo(db);
        repo.poserFrenchOnly(drapeauKv(db.connexion()));
        repo.poserKidsMode(profilActifEstEnfant(db.connexion()));
        // The import's worker has nothing else to run between two rails.
        repo.movieRailsParEtapes({});
        repo.seriesRailsParEtapes({});
        torvJournal(QStringLiteral("import: confort \"memoire des rangees\" fait en ")
                    + QString::number(chrono.ecouleMs()) + QStringLiteral("ms"));
        return true;
    } catch (const std::exception &e) {
        journaliserEchecImport(QStringLiteral("confort \"memoire des rangees\""), e);
        return false;
    }
}

namespace {

// Past this many works touched in all, the passes bring the whole catalogue
// up to date: one reading of it costs less than that many reads by work.
constexpr qsizetype kOeuvresToucheesAuPlus = 20'000;

const QString kTableFilms = QStringLiteral("vod");
const QString kTableSeries = QStringLiteral("series");

// What the import touched, when few enough works to be brought up to date
// alone.
std::optional<std::map<QString, Touchees>> lesTouchesUtiles(const std::map<QString, Touchees> &lues)
{
    std::map<QString, Touchees> touches = lues;
    const qsizetype oeuvres = touches[kTableFilms].cles.size() + touches[kTableSeries].cles.size();
    if (oeuvres <= kOeuvresToucheesAuPlus)
        return touches;
    torvJournal(QStringLiteral("import: ") + QString::number(oeuvres)
                + QStringLiteral(" oeuvres touchees - passes sur tout le catalogue"));
    return std::nullopt;
}

// The yearless grouping of the words of the works the import touched, planned
// outside the lock and applied in short transactions of whole works.
bool passeRegroupementDesMots(Connexion &c, qint64 sourceId, const std::map<QString, Touchees> &touches,
                              TrousDuVerrou &trous, const ReglagesConfort &reglages)
{
    const QString libelle = QStringLiteral("regroupement des titres sans annee");
    trous.trou();
    const Chrono chrono;
    qint64 plusLongue = 0;
    qint64 transactions = 0;
    qint64 adoptees = 0;
    qint64 rendues = 0;
    qint64 mots = 0;
    for (int essai = 1;; ++essai) {
        try {
            const auto motsDe = [&touches](const QString &table) {
                const auto duGenre = touches.find(table);
                return duGenre == touches.end() ? QSet<QString>() : motsDesCles(duGenre->second.cles);
            };
            const QSet<QString> motsVod = motsDe(kTableFilms);
            const QSet<QString> motsSeries = motsDe(kTableSeries);
            mots = motsVod.size() + motsSeries.size();
            const RegroupementDesMots plan = planifierRegroupementDesMots(c, sourceId, motsVod, motsSeries);
            adoptees = qint64(plan.adoptions.vod.size() + plan.adoptions.series.size());
            rendues = qint64(plan.retoursVod.size() + plan.retoursSeries.size());
            appliquerRegroupementDesMots(
                c, plan,
                tranchesMesurees(c, trous, plusLongue, transactions),
                TrousDuVerrou::tenueViseeMs);
            break;
        } catch (const std::exception &e) {
            if (!unAutreEssai(libelle, essai, e, reglages))
                return false;
        }
    }
    torvJournal(QStringLiteral("import: confort \"") + libelle + QStringLiteral("\" fait en ")
                + QString::number(chrono.ecouleMs()) + QStringLiteral("ms - verrou tenu au plus ")
                + QString::number(plusLongue) + QStringLiteral(" ms en ") + QString::number(transactions)
                + QStringLiteral(" transactions (") + QString::number(adoptees)
                + QStringLiteral(" oeuvres sans annee rattachees, ") + QString::number(rendues)
                + QStringLiteral(" lignes rendues a leur titre sans annee, parmi ") + QString::number(mots)
                + QStringLiteral(" mots touches)"));
    return true;
}

// The novelty dates of the streams and works the import touched.
void nouveauteDesTouches(Connexion &c, qint64 sourceId, const std::map<QString, Touchees> &touches,
                         TrousDuVerrou &trous, const std::function<void(qint64)> &surTenue)
{
    const qint64 maintenant = maintenantLocal().toMSecsSinceEpoch() / 1000;
    projection_interne::PointsDeControleDiffere points(c);
    const auto apresCommit = [&points, &surTenue](qint64 ms) {
        points.apresCommit();
        if (surTenue)
            surTenue(ms);
    };
    const auto flux = [&](const QString &table) {
        const auto duGenre = touches.find(table);
        if (duGenre == touches.end())
            return QSet<QString>();
        const auto deLaSource = duGenre->second.flux.find(sourceId);
        return deLaSource == duGenre->second.flux.end() ? QSet<QString>() : deLaSource->second;
    };
    const auto cles = [&](const QString &table) {
        const auto duGenre = touches.find(table);
        return duGenre == touches.end() ? QSet<QString>() : duGenre->second.cles;
    };
    nouveauteDesTouchees(c, sourceId, maintenant, kTableFilms, QStringLiteral("stream_id"), QStringLiteral("vod"),
                         flux(kTableFilms), cles(kTableFilms), trous, apresCommit);
    nouveauteDesTouchees(c, sourceId, maintenant, kTableSeries, QStringLiteral("series_id"), QStringLiteral("series"),
                         flux(kTableSeries), cles(kTableSeries), trous, apresCommit);
}

} // namespace

void passesDeConfortApresImport(TorvDb &db, Etape &etape, qint64 sourceId, TrousDuVerrou &trous,
                                const ReglagesConfort &reglages)
{
    Connexion &c = db.connexion();
    poserAttente(c, reglages.attenteVerrouMs);
    QStringList echecs;
    std::optional<NotesAvantImport> notes = reprendreNotesAvantImport(sourceId);
    if (!reglages.sauterLesInchangees)
        notes.reset();
    // What moved: the large kinds by their writers' counts, the small ones by
    // their sums before the import's first write and now.
    std::optional<QStringList> bouges;
    if (notes) {
        const Chrono chrono;
        QStringList b;
        for (const QString &genre : kGenresEcrits) {
            const auto ecrites = notes->ecrites.find(genre);
            if (ecrites == notes->ecrites.end() || ecrites->second != 0)
                b << genre;
        }
        const EmpreintesDuCatalogue lues = empreintesDe(c, kGenresSommes);
        for (const QString &genre : kGenresSommes) {
            const auto avant = notes->empreintes.find(genre);
            const auto maintenant = lues.find(genre);
            if (avant == notes->empreintes.end() || maintenant == lues.end() || !(avant->second == maintenant->second))
                b << genre;
        }
        torvJournal(QStringLiteral("import: ce que l ecriture a change, lu en ") + QString::number(chrono.ecouleMs())
                    + QStringLiteral("ms : ") + (b.isEmpty() ? QStringLiteral("rien") : b.join(QStringLiteral(", "))));
        bouges = std::move(b);
    }
    const auto inchange = [&](std::initializer_list<const char16_t *> genres) {
        if (!bouges)
            return false;
        for (const char16_t *g : genres) {
            if (bouges->contains(QString::fromUtf16(g)))
                return false;
        }
        return true;
    };
    const auto sautee = [](const QString &libelle) {
        torvJournal(QStringLiteral("import: confort \"") + libelle + QStringLiteral("\" saute - entrees inchangees"));
    };
    // The works and streams the writes touched, whenever the import could
    // note them (`toutes`); when few and nothing else is pending, the passes
    // work on them alone (`touches`).
    std::optional<std::map<QString, Touchees>> toutes;
    std::optional<std::map<QString, Touchees>> touches;
    const auto lire = [&] {
        toutes.reset();
        touches.reset();
        try {
            if (!touchesNotees(c))
                return;
            toutes = lireLesTouches(c);
            if (notes && notes->projection)
                touches = lesTouchesUtiles(*toutes);
        } catch (const std::exception &e) {
            torvJournal(QStringLiteral("import: touches illisibles (") + texteDeLErreur(e) + u')');
        }
    };
    lire();
    try {
        etape.poserTexte(QStringLiteral("regroupement des titres sans annee"));
        etape.confort(1);
        if (inchange({u"films", u"series", u"reglages"})) {
            sautee(QStringLiteral("regroupement des titres sans annee"));
        } else if (notes && notes->regroupees.contains(kTableFilms) && notes->regroupees.contains(kTableSeries)) {
            torvJournal(QStringLiteral(
                "import: confort \"regroupement des titres sans annee\" saute - ecrit avec les lignes"));
        } else {
            // The words the import touched, whatever their number: a row the
            // writers knew by its entry kept its key, which an adoption may
            // have set and a new dated work of its words now undoes.
            bool fait = true;
            if (toutes)
                fait = passeRegroupementDesMots(c, sourceId, *toutes, trous, reglages);
            if (fait && !touches)
                fait = passeRegroupement(c, trous, reglages);
            if (!fait)
                echecs << QStringLiteral("regroupement");
            // The grouping moved works: they are touched too.
            lire();
        }

        etape.poserTexte(QStringLiteral("colonne de recherche"));
        etape.confort(2);
        if (inchange({u"chaines", u"films", u"series", u"reglages"}) || (notes && notes->colonnesDeRechercheEcrites)) {
            sautee(QStringLiteral("colonne de recherche"));
        } else if (touches && toutesLesDerivees(c, tableDesFilms()) && toutesLesDerivees(c, tableDesSeries())
                   && toutesLesDerivees(c, tableDesChaines())) {
            // Every writer writes them with the rows it writes.
            torvJournal(QStringLiteral("import: confort \"colonne de recherche\" saute - ecrite avec les lignes"));
        } else {
            const std::vector<NomReplie> plan = planifierNomReplie(c);
            if (!passeDeConfort(
                    c, QStringLiteral("colonne de recherche"),
                    [&plan, &trous](Connexion &cc) { appliquerNomReplie(cc, plan, &trous); }, trous, reglages))
                echecs << QStringLiteral("recherche");
        }

        etape.poserTexte(QStringLiteral("date de nouveaute des oeuvres"));
        etape.confort(3);
        if (inchange({u"films", u"series", u"premiere_vue"})) {
            sautee(QStringLiteral("date de nouveaute"));
        } else {
            trous.trou();
            const Chrono chrono;
            qint64 plusLongue = 0;
            try {
                const auto surTenue = [&plusLongue](qint64 ms) { plusLongue = std::max(plusLongue, ms); };
                if (touches)
                    nouveauteDesTouches(c, sourceId, *touches, trous, surTenue);
                else
                    rafraichirNouveauteParEtapes(c, sourceId, trous, surTenue,
                                                 notes ? notes->datees : QSet<QString>());
                torvJournal(QStringLiteral("import: confort \"date de nouveaute\" fait en ")
                            + QString::number(chrono.ecouleMs()) + QStringLiteral("ms - verrou tenu au plus ")
                            + QString::number(plusLongue) + QStringLiteral(" ms"));
            } catch (const std::exception &e) {
                journaliserEchecImport(QStringLiteral("confort \"date de nouveaute\""), e);
                echecs << QStringLiteral("nouveaute");
            }
        }

        etape.poserTexte(QStringLiteral("projection des oeuvres"));
        etape.confort(4);
        // The works the import touched, built again; the rest of the tables
        // stand as they served before the import.
        const auto oeuvresTouchees = [&] {
            if (!touches || !notes || !notes->projection)
                return false;
            const QString libelle = QStringLiteral("projection des oeuvres");
            trous.trou();
            const Chrono chrono;
            try {
                std::map<Genre, QSet<QString>> cles;
                for (const auto &[table, t] : *touches)
                    cles[table == kTableFilms ? Genre::vod : Genre::series] = t.cles;
                const MesureDesTouchees m = mettreAJourLesOeuvresTouchees(c, cles, notes->projection->first,
                                                                         notes->projection->second, trous);
                torvJournal(QStringLiteral("import: confort \"") + libelle + QStringLiteral("\" fait en ")
                            + QString::number(chrono.ecouleMs()) + QStringLiteral("ms - verrou tenu au plus ")
                            + QString::number(m.tenueMaxMs) + QStringLiteral(" ms en ")
                            + QString::number(m.transactions) + QStringLiteral(" transactions (")
                            + QString::number(m.oeuvres)
                            + QStringLiteral(" oeuvres touchees reprises avec leurs croisements)"));
                return true;
            } catch (const OeuvresNonReprises &e) {
                torvJournal(QStringLiteral("import: oeuvres touchees NON reprises (") + e.message()
                            + QStringLiteral(") - refonte entiere"));
            } catch (const std::exception &e) {
                journaliserEchecImport(QStringLiteral("confort \"oeuvres touchees\""), e);
            }
            return false;
        };
        // Nothing the projection reads moved since it last served: its tables
        // are what a rebuild would make, and only the state the import's
        // write turned off goes back.
        const auto projectionRearmee = [&] {
            if (!notes || !notes->projection
                || !inchange({u"films", u"series", u"categories", u"tmdb", u"reglages"}))
                return false;
            try {
                const auto lignes = c.lire(QStringLiteral(
                    "SELECT EXISTS (SELECT 1 FROM kv WHERE key GLOB 'oeuvres.*' "
                    "AND key NOT IN ('oeuvres.etat', 'oeuvres.classes'));"));
                if (lignes.at(0)[0].entier() != 0)
                    return false;
                // The states are written as a rebuild ends: the catalogue's
                // change counter may have moved with the channels.
                const bool remis = passeDeConfort(
                    c, QStringLiteral("projection remise en service"),
                    [](Connexion &cc) {
                        ecrireEtat(cc, comptesProjetes(cc));
                        const std::optional<QString> principal = principalArme(cc);
                        if (!principal)
                            throw ErreurEtat(QStringLiteral("projection non rearmee"));
                        ecrireEtatCroisements(cc, *principal);
                    },
                    trous, reglages);
                return remis && projectionServable(c).has_value();
            } catch (const std::exception &e) {
                torvJournal(QStringLiteral("import: etat de la projection illisible (") + texteDeLErreur(e) + u')');
                return false;
            }
        };
        if (projectionRearmee()) {
            sautee(QStringLiteral("projection des oeuvres"));
            sautee(QStringLiteral("projection des croisements"));
        } else if (oeuvresTouchees()) {
            torvJournal(QStringLiteral("import: confort \"projection des croisements\" fait avec les oeuvres touchees"));
        } else {
            if (passeProjection(c, trous)) {
                etape.poserTexte(QStringLiteral("projection des croisements"));
                etape.confort(5);
                trous.trou();
                if (!passeCroisements(c, trous))
                    echecs << QStringLiteral("projection des croisements");
            } else {
                echecs << QStringLiteral("projection des oeuvres");
            }
        }

        etape.poserTexte(QStringLiteral("memoire des rangees"));
        etape.confort(6);
        trous.trou();
        if (!passeMemoireRangees(db))
            echecs << QStringLiteral("memoire des rangees");
    } catch (...) {
        oublierLesTouches(c);
        try {
            poserAttente(c, reglages.attenteHorsConfortMs);
        } catch (const std::exception &) {
        }
        throw;
    }
    oublierLesTouches(c);
    poserAttente(c, reglages.attenteHorsConfortMs);

    etape.poserTexte(QStringLiteral("trace des passes de confort"));
    try {
        if (echecs.isEmpty()) {
            c.executer(QStringLiteral("DELETE FROM kv WHERE key = 'import_confort_ko';"));
        } else {
            c.executer(QStringLiteral("INSERT OR REPLACE INTO kv(key, value) VALUES ('import_confort_ko', ?);"),
                       {echecs.join(u',')});
            torvJournal(QStringLiteral("import: confort incomplet - ") + echecs.join(QStringLiteral(", ")));
        }
        // Owed no longer: a failure stays under "import_confort_ko".
        c.executer(QStringLiteral("DELETE FROM kv WHERE key = 'import_confort_du';"));
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("import: trace confort non ecrite (") + texteDeLErreur(e) + u')');
    }
}

} // namespace quelso
