#include "data/import/ecriture_liste_m3u.h"

#include "core/db.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "core/paquets.h"
#include "core/sql.h"
#include "core/trous_du_verrou.h"
#include "data/import/ecriture_du_catalogue.h"
#include "data/import/etape_import.h"
#include "data/import/passes_de_confort.h"
#include "data/naming.h"
#include "data/projection/projection_oeuvres.h"
#include "data/renormalize.h"

#include <QHash>
#include <QSet>
#include <QVarLengthArray>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <span>

namespace quelso {

namespace {

ValeurSql optionnel(const std::optional<QString> &v) { return v ? ValeurSql(*v) : ValeurSql(); }

// Texts kept as UTF-8 back to back in blocks that never move: the derived
// columns of 160,000 rows cost their bytes, not a string object each.
class TextesCompacts {
public:
    struct Place {
        const char *octets = nullptr;
        qint32 taille = -1; // -1: NULL
    };

    Place garder(const std::optional<QString> &texte)
    {
        if (!texte)
            return {};
        const QByteArray utf8 = texte->toUtf8();
        char *octets = paquets_.reserver(std::size_t(utf8.size()));
        std::memcpy(octets, utf8.constData(), std::size_t(utf8.size()));
        return {octets, qint32(utf8.size())};
    }

    static ValeurSql valeur(Place p)
    {
        if (p.taille < 0)
            return {};
        return QString::fromUtf8(p.octets, p.taille);
    }

private:
    Paquets paquets_;
};

// One series of the playlist, made by the first episode of its group key.
struct SerieM3u {
    QString groupKey;
    QString nom;
    std::optional<QString> version;
    std::optional<QString> cover;
    std::optional<QString> categorie;
};

// What the rewrite needs beyond the entries themselves, worked out before
// the write lock is taken: the categories, which entry goes to which table,
// the films' cleaned titles, the series and the episodes' numbers. The rows'
// other values are read from the entries as each statement is filled, so
// that the playlist's texts are held once, compactly, not a second time as
// row values.
struct LignesM3u {
    std::vector<ValeurSql> categories; // kind, cat_id, name, sort
    std::vector<quint32> chaines;      // entries
    struct Film {
        quint32 entree;
        NormalizedTitle titre;
    };
    std::vector<Film> films;
    // The derived columns of the channels and films (each row's, in the
    // order of its table's derived columns), worked out here rather than
    // under the lock.
    TextesCompacts derives;
    std::vector<TextesCompacts::Place> derivesDesChaines;
    std::vector<TextesCompacts::Place> derivesDesFilms;
    std::vector<SerieM3u> series;
    struct Episode {
        quint32 entree;
        quint32 serie;
        int saison;
        int episode;
    };
    std::vector<Episode> episodes;
};

// The derived columns of a table, whether or not the file has them.
const std::vector<const ColonneDuCatalogue *> &deriveesDe(const TableDuCatalogue &table)
{
    static const std::vector<const ColonneDuCatalogue *> chaines =
        tableDesChaines().avecLesRoles({RoleDeColonne::derivee});
    static const std::vector<const ColonneDuCatalogue *> films = tableDesFilms().avecLesRoles({RoleDeColonne::derivee});
    static const std::vector<const ColonneDuCatalogue *> series =
        tableDesSeries().avecLesRoles({RoleDeColonne::derivee});
    static const std::vector<const ColonneDuCatalogue *> aucune;
    if (&table == &tableDesChaines())
        return chaines;
    if (&table == &tableDesFilms())
        return films;
    if (&table == &tableDesSeries())
        return series;
    return aucune;
}

// One entry sorted and cleaned: what its row needs beyond the entry itself.
struct EntreeTriee {
    M3uKind genre = M3uKind::live;
    NormalizedTitle titre; // a film's, or an episode's series
    // A channel's or a film's derived columns.
    std::vector<std::optional<QString>> derivees;
    int saison = 0;
    int episode = 0;
};

// Sorts and cleans the entries: the titles' cleaning is most of the work
// before the write, so a large playlist is cleaned in slices side by side.
std::vector<EntreeTriee> trierLesEntrees(const EntreesM3u &entrees)
{
    std::vector<EntreeTriee> triees(entrees.size());
    enTranches(triees.size(), [&entrees, &triees](std::size_t debut, std::size_t fin) {
        const auto deriver = [](const TableDuCatalogue &table, EntreeTriee &t, const QString &nom,
                                const QString &nomPropre) {
            for (const ColonneDuCatalogue *d : deriveesDe(table))
                t.derivees.push_back(valeurDerivee(d->regle, nom, nomPropre).texteOuRien());
        };
        for (std::size_t i = debut; i < fin; ++i) {
            const M3uEntry e = entrees[i];
            EntreeTriee &t = triees[i];
            t.genre = kindDeM3u(e.url);
            switch (t.genre) {
            case M3uKind::live:
                deriver(tableDesChaines(), t, e.name, e.name);
                break;
            case M3uKind::movie:
                t.titre = normalizeTitle(e.name);
                deriver(tableDesFilms(), t, e.name, t.titre.cleanName);
                break;
            case M3uKind::seriesEpisode: {
                EpisodeDuNom ep = episodeDuNom(e.name);
                t.titre = normalizeTitle(ep.titreDeSerie);
                t.saison = ep.saison;
                t.episode = ep.episode;
                break;
            }
            }
        }
    });
    return triees;
}

LignesM3u preparerLignes(const EntreesM3u &entrees)
{
    LignesM3u l;
    std::vector<EntreeTriee> triees = trierLesEntrees(entrees);
    QSet<QString> categoriesVues;
    qint64 rang = 0;
    const auto categorie = [&](const QString &kind, const std::optional<QString> &groupe) {
        if (!groupe || groupe->isEmpty())
            return;
        const QString cle = kind + QChar(u'\0') + *groupe;
        if (categoriesVues.contains(cle))
            return;
        categoriesVues.insert(cle);
        l.categories.insert(l.categories.end(), {kind, *groupe, *groupe, rang++});
    };
    const auto garderDerivees = [&l](const EntreeTriee &t, std::vector<TextesCompacts::Place> &places) {
        for (const std::optional<QString> &d : t.derivees)
            places.push_back(l.derives.garder(d));
    };
    QHash<QString, quint32> seriesParCle;
    const QString live = QStringLiteral("live"), vod = QStringLiteral("vod"), series = QStringLiteral("series");
    for (std::size_t i = 0; i < entrees.size(); ++i) {
        EntreeTriee t = std::move(triees[i]);
        const auto entree = quint32(i);
        switch (t.genre) {
        case M3uKind::live:
            categorie(live, entrees.groupe(i));
            l.chaines.push_back(entree);
            garderDerivees(t, l.derivesDesChaines);
            break;
        case M3uKind::movie:
            categorie(vod, entrees.groupe(i));
            garderDerivees(t, l.derivesDesFilms);
            l.films.push_back({entree, std::move(t.titre)});
            break;
        case M3uKind::seriesEpisode: {
            const std::optional<QString> groupe = entrees.groupe(i);
            categorie(series, groupe);
            auto it = seriesParCle.find(t.titre.groupKey);
            if (it == seriesParCle.end()) {
                it = seriesParCle.insert(t.titre.groupKey, quint32(l.series.size()));
                l.series.push_back({t.titre.groupKey, std::move(t.titre.cleanName), std::move(t.titre.versionLabel),
                                    entrees[i].logo, groupe});
            }
            l.episodes.push_back({entree, *it, t.saison, t.episode});
            break;
        }
        }
    }
    return l;
}

// The values each table's rows are written with, in one order for the
// comparison with the stored rows, the updates and the inserts: the table's
// columns a playlist fills, then the derived columns the file has. The
// work's group key and year come last in "vod" and "series": the grouping
// pass may have moved a yearless row onto a dated work since.
struct ColonnesM3u {
    struct DeTable {
        const TableDuCatalogue *table = nullptr;
        std::vector<const ColonneDuCatalogue *> colonnes;
        // The work's key and year end the list.
        bool adoptables = false;

        QStringList noms() const
        {
            QStringList n;
            for (const ColonneDuCatalogue *c : colonnes)
                n << c->nom.toString();
            return n;
        }
    };
    DeTable chaines;
    DeTable films;
    DeTable series;
    DeTable episodes;

    explicit ColonnesM3u(Connexion &c)
        : chaines(deTable(c, tableDesChaines())), films(deTable(c, tableDesFilms())),
          series(deTable(c, tableDesSeries())), episodes(deTable(c, tableDesEpisodes()))
    {
    }

private:
    static DeTable deTable(Connexion &c, const TableDuCatalogue &table)
    {
        const ColonnesEcrites ecrites = colonnesEcrites(c, table, Lecteur::liste);
        DeTable d{&table, {}, false};
        std::vector<const ColonneDuCatalogue *> oeuvre;
        for (const ColonneDuCatalogue *col : ecrites.valeurs) {
            if (col->nom == u"group_key" || col->nom == u"year")
                oeuvre.push_back(col);
            else
                d.colonnes.push_back(col);
        }
        d.colonnes.insert(d.colonnes.end(), ecrites.derivees.begin(), ecrites.derivees.end());
        d.adoptables = oeuvre.size() == 2;
        d.colonnes.insert(d.colonnes.end(), oeuvre.begin(), oeuvre.end());
        return d;
    }
};

using Remplisseur = std::function<void(std::size_t ligne, std::vector<ValeurSql> &valeurs)>;

// What fills one row's columns: its entry, and what the row adds to it.
struct SourceDeLigne {
    const M3uEntry *entree = nullptr;
    const NormalizedTitle *titre = nullptr;
    const SerieM3u *serie = nullptr;
    std::size_t rang = 0;
    int saison = 0;
    int episode = 0;
    // The row's derived columns worked out ahead, in its table's order.
    const TextesCompacts::Place *derivees = nullptr;
};

ValeurSql lireListe(const ColonneDuCatalogue &c, const TableDuCatalogue &table, const SourceDeLigne &s)
{
    if (c.role == RoleDeColonne::derivee) {
        const std::vector<const ColonneDuCatalogue *> &derivees = deriveesDe(table);
        const auto it = std::find(derivees.begin(), derivees.end(), &c);
        if (s.derivees && it != derivees.end())
            return TextesCompacts::valeur(s.derivees[it - derivees.begin()]);
        const QString nomPropre = s.serie ? s.serie->nom : s.titre ? s.titre->cleanName : s.entree->name;
        return valeurDerivee(c.regle, s.serie ? s.serie->nom : s.entree->name, nomPropre);
    }
    switch (c.liste) {
    case LectureListe::aucune:
    case LectureListe::sansValeur:
        return {};
    case LectureListe::nom:
        return s.entree->name;
    case LectureListe::adresse:
        return s.entree->url;
    case LectureListe::logo:
        return optionnel(s.serie ? s.serie->cover : s.entree->logo);
    case LectureListe::groupe:
        return optionnel(s.serie ? s.serie->categorie : s.entree->group);
    case LectureListe::guide:
        return optionnel(s.entree->tvgId);
    case LectureListe::zero:
        return qint64(0);
    case LectureListe::rang:
        return qint64(s.rang + 1);
    case LectureListe::nomPropre:
        return s.serie ? s.serie->nom : s.titre->cleanName;
    case LectureListe::cleDeGroupe:
        return s.serie ? s.serie->groupKey : s.titre->groupKey;
    case LectureListe::version:
        return optionnel(s.serie ? s.serie->version : s.titre->versionLabel);
    case LectureListe::annee:
        return s.titre && s.titre->year ? ValeurSql(qint64(*s.titre->year)) : ValeurSql();
    case LectureListe::saison:
        return qint64(s.saison);
    case LectureListe::episode:
        return qint64(s.episode);
    case LectureListe::agent:
        return optionnel(s.entree->userAgent);
    case LectureListe::referent:
        return optionnel(s.entree->referrer);
    }
    return {};
}

// The rows of the playlist, table by table: each row's key among the
// source's stored rows, and its values in the order of `ColonnesM3u`.
struct TablesM3u {
    const EntreesM3u &entrees;
    const LignesM3u &l;
    const ColonnesM3u &colonnes;

    static void remplir(const ColonnesM3u::DeTable &t, const SourceDeLigne &s, std::vector<ValeurSql> &v)
    {
        for (const ColonneDuCatalogue *c : t.colonnes)
            v.push_back(lireListe(*c, *t.table, s));
    }
    static std::size_t derivees(const TableDuCatalogue &table) { return deriveesDe(table).size(); }

    QString cleChaine(std::size_t i) const { return streamIdM3u(entrees[l.chaines[i]].url); }
    void chaine(std::size_t i, std::vector<ValeurSql> &v) const
    {
        const M3uEntry e = entrees[l.chaines[i]];
        SourceDeLigne s{&e};
        s.rang = i;
        s.derivees = l.derivesDesChaines.data() + i * derivees(tableDesChaines());
        remplir(colonnes.chaines, s, v);
    }
    QString cleFilm(std::size_t i) const { return streamIdM3u(entrees[l.films[i].entree].url); }
    void film(std::size_t i, std::vector<ValeurSql> &v) const
    {
        const LignesM3u::Film &f = l.films[i];
        const M3uEntry e = entrees[f.entree];
        SourceDeLigne s{&e, &f.titre};
        s.derivees = l.derivesDesFilms.data() + i * derivees(tableDesFilms());
        remplir(colonnes.films, s, v);
    }
    QString cleSerie(std::size_t i) const { return QStringLiteral("m3u:") + l.series[i].groupKey; }
    void serie(std::size_t i, std::vector<ValeurSql> &v) const
    {
        SourceDeLigne s;
        s.serie = &l.series[i];
        remplir(colonnes.series, s, v);
    }
    QString cleEpisode(std::size_t i) const
    {
        const LignesM3u::Episode &ep = l.episodes[i];
        return cleSerie(ep.serie) + u'\n' + streamIdM3u(entrees[ep.entree].url);
    }
    void episode(std::size_t i, std::vector<ValeurSql> &v) const
    {
        const LignesM3u::Episode &ep = l.episodes[i];
        const M3uEntry e = entrees[ep.entree];
        SourceDeLigne s{&e};
        s.saison = ep.saison;
        s.episode = ep.episode;
        remplir(colonnes.episodes, s, v);
    }
};

// What the playlist changes in one table of the source.
struct EcartM3u {
    std::vector<qint64> retraits;                      // stored ids, ascending
    std::vector<std::pair<qint64, quint32>> misesAJour; // stored id, playlist row
    std::vector<quint32> ajouts;                       // playlist rows
    // Stored rows that differ from the playlist's only by the dated work the
    // grouping pass moved them onto: kept while nothing else of the films and
    // series moves (the pass would move them again), written back otherwise.
    std::vector<std::pair<qint64, quint32>> adoptees;
    std::vector<qint64> ids; // by playlist row: its stored id, 0 when new
    qint64 inchanges = 0;

    std::size_t lignes() const { return retraits.size() + misesAJour.size() + ajouts.size(); }
    void reecrireLesAdoptees()
    {
        misesAJour.insert(misesAJour.end(), adoptees.begin(), adoptees.end());
        inchanges -= qint64(adoptees.size());
        adoptees.clear();
    }
};

// Compares `n` playlist rows with the source's stored ones. `lecture` reads
// "id, key, <columns>" of the source's rows (parameter 1) in id order; the
// k-th playlist row of a key meets the k-th stored row of that key. With
// `adoptables`, the last two columns are the group key and the year.
EcartM3u comparerTable(Connexion &c, const QString &table, const QString &lecture, qint64 sourceId, int colonnes,
                       bool adoptables, std::size_t n, const std::function<QString(std::size_t)> &cle,
                       const Remplisseur &valeurs)
{
    struct Stockee {
        qint64 id;
        qint64 empreinte;
        qint64 empreinteDuGroupe;
    };
    struct ParCle {
        QVarLengthArray<Stockee, 1> lignes;
        qsizetype pris = 0;
    };
    const int comparees = adoptables ? colonnes - 2 : colonnes;
    QHash<QString, ParCle> stockees;
    {
        Instruction i = c.preparer(lecture);
        i.lier(1, sourceId);
        while (i.pas()) {
            const auto *octets = reinterpret_cast<const char *>(sqlite3_column_text(i.brut(), 1));
            const QString k = QString::fromUtf8(octets, sqlite3_column_bytes(i.brut(), 1));
            stockees[k].lignes.append(Stockee{sqlite3_column_int64(i.brut(), 0), empreinteLue(i, 2, comparees),
                                              adoptables ? empreinteLue(i, 2 + comparees, 2) : 0});
        }
    }
    // The playlist's rows, keyed and fingerprinted in slices side by side.
    struct Ecrite {
        QString cle;
        qint64 empreinte;
        qint64 empreinteDuGroupe;
    };
    std::vector<Ecrite> ecrites(n);
    enTranches(n, [&](std::size_t debut, std::size_t fin) {
        std::vector<ValeurSql> v;
        for (std::size_t k = debut; k < fin; ++k) {
            v.clear();
            valeurs(k, v);
            const std::span<const ValeurSql> tout(v);
            ecrites[k] = {cle(k), empreinteDesValeurs(tout.first(std::size_t(comparees))),
                          adoptables ? empreinteDesValeurs(tout.subspan(std::size_t(comparees), 2)) : 0};
        }
    });
    EcartM3u e;
    e.ids.assign(n, 0);
    std::optional<Instruction> groupe;
    std::vector<ValeurSql> v;
    for (std::size_t k = 0; k < n; ++k) {
        const auto it = stockees.find(ecrites[k].cle);
        if (it == stockees.end() || it->pris == it->lignes.size()) {
            e.ajouts.push_back(quint32(k));
            continue;
        }
        const Stockee s = it->lignes.at(it->pris++);
        e.ids[k] = s.id;
        if (ecrites[k].empreinte != s.empreinte) {
            e.misesAJour.emplace_back(s.id, quint32(k));
            continue;
        }
        if (!adoptables || ecrites[k].empreinteDuGroupe == s.empreinteDuGroupe) {
            ++e.inchanges;
            continue;
        }
        // Adopted: a yearless row now on the dated work "<key> <year>".
        v.clear();
        valeurs(k, v);
        const ValeurSql &cleDeGroupe = v[std::size_t(comparees)];
        bool adoptee = false;
        if (v[std::size_t(comparees) + 1].estNul() && cleDeGroupe.type() == ValeurSql::Type::Texte) {
            if (!groupe)
                groupe.emplace(c.preparer(QStringLiteral("SELECT group_key, year FROM ") + table
                                          + QStringLiteral(" WHERE id = ?;")));
            groupe->reinitialiser();
            groupe->lier(1, s.id);
            if (groupe->pas()) {
                const ValeurSql gardee = groupe->colonne(0), annee = groupe->colonne(1);
                adoptee = annee.type() == ValeurSql::Type::Entier && gardee.type() == ValeurSql::Type::Texte
                          && gardee.texte() == cleDeGroupe.texte() + u' ' + QString::number(annee.entier());
            }
        }
        if (adoptee) {
            e.adoptees.emplace_back(s.id, quint32(k));
            ++e.inchanges;
        } else {
            e.misesAJour.emplace_back(s.id, quint32(k));
        }
    }
    for (const ParCle &p : std::as_const(stockees))
        for (qsizetype k = p.pris; k < p.lignes.size(); ++k)
            e.retraits.push_back(p.lignes.at(k).id);
    std::sort(e.retraits.begin(), e.retraits.end());
    return e;
}

// The statement that reads the source's stored rows of `table` for
// `comparerTable`, keyed by `cle`.
QString lectureDesStockees(const QString &table, const QString &cle, const QStringList &colonnes)
{
    // The table is read in its own order: through the source's index, the
    // rows would be fetched page by page at random and sorted back by id
    // (the unary plus keeps the planner off that index).
    return QStringLiteral("SELECT id, ") + cle + QStringLiteral(", ") + colonnes.join(QStringLiteral(", "))
           + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE +source_id = ?1 ORDER BY id;");
}

// Writes one table's changes: removals, then updates, then inserts (through
// `inserer`, given the playlist rows to add). `souffler` follows each row.
void appliquerEcart(Connexion &c, const QString &table, const QStringList &colonnes, const EcartM3u &e,
                    const Remplisseur &valeurs, const std::function<void(const std::vector<quint32> &)> &inserer,
                    const std::function<void()> &souffler)
{
    if (!e.retraits.empty()) {
        Instruction retrait = c.preparer(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE id = ?;"));
        for (const qint64 id : e.retraits) {
            retrait.executer({ValeurSql(id)});
            souffler();
        }
    }
    if (!e.misesAJour.empty()) {
        Instruction miseAJour = c.preparer(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ")
                                           + colonnes.join(QStringLiteral(" = ?, ")) + QStringLiteral(" = ? WHERE id = ?;"));
        std::vector<ValeurSql> v;
        for (const auto &[id, ligne] : e.misesAJour) {
            v.clear();
            valeurs(ligne, v);
            v.push_back(id);
            miseAJour.executer(Parametres(v.begin(), v.end()));
            souffler();
        }
    }
    if (!e.ajouts.empty())
        inserer(e.ajouts);
}

// Inserts playlist rows of `table`: the source, the row's key, then its
// values in the order of `noms`; `lignes` are the rows to insert, every row
// of the `n` when absent.
void insererLignesM3u(Connexion &c, const QString &table, const QString &cle, const QStringList &noms,
                      qint64 sourceId, std::size_t n, const std::vector<quint32> *lignes,
                      const std::function<QString(std::size_t)> &valeurCle, const Remplisseur &valeurs,
                      const std::function<void()> &souffler)
{
    const ValeurSql source(sourceId);
    insererParLots(c,
                   QStringLiteral("INSERT INTO ") + table + QStringLiteral("(source_id, ") + cle + QStringLiteral(", ")
                       + noms.join(QStringLiteral(", ")) + u')',
                   int(noms.size()) + 2, lignes ? lignes->size() : n,
                   [&](std::size_t i, std::vector<ValeurSql> &v) {
                       const std::size_t k = lignes ? (*lignes)[i] : i;
                       v.push_back(source);
                       v.push_back(valeurCle(k));
                       valeurs(k, v);
                   },
                   souffler);
}

// The playlist's categories, in their order.
void insererCategoriesM3u(Connexion &c, qint64 sourceId, const LignesM3u &l, const std::function<void()> &souffler)
{
    const ValeurSql source(sourceId);
    insererParLots(c, QStringLiteral("INSERT OR IGNORE INTO categories(source_id, kind, cat_id, name, sort)"), 5,
                   l.categories.size() / 4, [&](std::size_t i, std::vector<ValeurSql> &v) {
                       v.push_back(source);
                       v.insert(v.end(), l.categories.begin() + std::ptrdiff_t(4 * i),
                                l.categories.begin() + std::ptrdiff_t(4 * i + 4));
                   },
                   souffler);
}

// Past this many rows to write, a playlist imported again is written by short
// transactions with its source out of the readers' sight; under it, in one
// transaction, readers meeting the old rows or the new ones.
constexpr std::size_t kLignesDUnSeulTenant = 2000;

} // namespace

namespace {

// The source already has rows: only what the playlist changes is written.
void reecrireCatalogueM3u(TorvDb &db, qint64 sourceId, const EntreesM3u &entrees, const LignesM3u &l)
{
    Connexion &c = db.connexion();
    const Chrono chrono;
    agrandirCacheDEcriture(db);
    const ColonnesM3u colonnes(c);
    const TablesM3u t{entrees, l, colonnes};
    const auto remplisseur = [&t](void (TablesM3u::*f)(std::size_t, std::vector<ValeurSql> &) const) -> Remplisseur {
        return [&t, f](std::size_t i, std::vector<ValeurSql> &v) { (t.*f)(i, v); };
    };
    const Remplisseur chaine = remplisseur(&TablesM3u::chaine), film = remplisseur(&TablesM3u::film),
                      serie = remplisseur(&TablesM3u::serie), episode = remplisseur(&TablesM3u::episode);

    // Read and compared before the write lock is taken: only this import
    // writes the source's rows meanwhile.
    EcartM3u chaines = comparerTable(
        c, QStringLiteral("live_channels"),
        lectureDesStockees(QStringLiteral("live_channels"), QStringLiteral("stream_id"), colonnes.chaines.noms()), sourceId,
        int(colonnes.chaines.noms().size()), false, l.chaines.size(), [&t](std::size_t i) { return t.cleChaine(i); },
        chaine);
    EcartM3u films = comparerTable(
        c, QStringLiteral("vod"), lectureDesStockees(QStringLiteral("vod"), QStringLiteral("stream_id"), colonnes.films.noms()),
        sourceId, int(colonnes.films.noms().size()), colonnes.films.adoptables, l.films.size(), [&t](std::size_t i) { return t.cleFilm(i); },
        film);
    EcartM3u series = comparerTable(
        c, QStringLiteral("series"),
        lectureDesStockees(QStringLiteral("series"), QStringLiteral("series_id"), colonnes.series.noms()), sourceId,
        int(colonnes.series.noms().size()), colonnes.series.adoptables, l.series.size(), [&t](std::size_t i) { return t.cleSerie(i); }, serie);
    EcartM3u episodes = comparerTable(
        c, QStringLiteral("episodes"),
        QStringLiteral("SELECT e.id, s.series_id || char(10) || e.stream_id, e.")
            + colonnes.episodes.noms().join(QStringLiteral(", e."))
            + QStringLiteral(" FROM episodes e JOIN series s ON s.id = e.series_pk WHERE +e.source_id = ?1 ORDER BY e.id;"),
        sourceId, int(colonnes.episodes.noms().size()), false, l.episodes.size(),
        [&t](std::size_t i) { return t.cleEpisode(i); }, episode);
    if (films.lignes() + series.lignes() + episodes.lignes() > 0) {
        films.reecrireLesAdoptees();
        series.reecrireLesAdoptees();
    }
    QStringList categoriesStockees, categoriesDeLaListe;
    for (const LigneSql &r : c.lire(QStringLiteral("SELECT quote(kind) || ',' || quote(cat_id) || ',' || quote(name) "
                                                   "|| ',' || quote(sort) FROM categories WHERE source_id = ?;"),
                                    {ValeurSql(sourceId)}))
        categoriesStockees << r[0].texte();
    for (std::size_t i = 0; i + 3 < l.categories.size(); i += 4)
        categoriesDeLaListe << c.valeur(QStringLiteral("SELECT quote(?) || ',' || quote(?) || ',' || quote(?) || ',' "
                                                       "|| quote(?);"),
                                        {l.categories[i], l.categories[i + 1], l.categories[i + 2], l.categories[i + 3]})
                                   ->texte();
    categoriesStockees.sort();
    categoriesDeLaListe.sort();
    const bool categoriesChangees = categoriesStockees != categoriesDeLaListe;

    const std::size_t aEcrire = chaines.lignes() + films.lignes() + series.lignes() + episodes.lignes()
                                + (categoriesChangees ? std::size_t(categoriesDeLaListe.size()) : 0);
    const qint64 planMs = chrono.ecouleMs();
    // What is there before the first write, for the comfort passes to see
    // what moved.
    noterCatalogueAvantImport(c, sourceId);
    noterEcrituresDuCatalogue(QStringLiteral("chaines"), qint64(chaines.lignes()));
    noterEcrituresDuCatalogue(QStringLiteral("films"), qint64(films.lignes()));
    noterEcrituresDuCatalogue(QStringLiteral("series"), qint64(series.lignes() + episodes.lignes()));
    const QString bilan = QString::number(chaines.lignes()) + QStringLiteral(" chaine(s), ")
                          + QString::number(films.lignes()) + QStringLiteral(" film(s), ")
                          + QString::number(series.lignes()) + QStringLiteral(" serie(s), ")
                          + QString::number(episodes.lignes()) + QStringLiteral(" episode(s) a ecrire, ")
                          + QString::number(chaines.inchanges + films.inchanges + series.inchanges + episodes.inchanges)
                          + QStringLiteral(" lignes inchangees") + (categoriesChangees ? QStringLiteral(", categories changees") : QString())
                          + QStringLiteral(" (compare en ") + QString::number(planMs) + QStringLiteral(" ms)");
    if (aEcrire == 0) {
        torvJournal(QStringLiteral("import: liste M3U en place - rien a ecrire, ")
                    + QString::number(chaines.inchanges + films.inchanges + series.inchanges + episodes.inchanges)
                    + QStringLiteral(" lignes inchangees (compare en ") + QString::number(planMs)
                    + QStringLiteral(" ms)"));
        // A first write that failed may have left its mark on these rows.
        if (c.valeur(QStringLiteral("SELECT EXISTS (SELECT 1 FROM kv WHERE key = ? AND value = ?);"),
                     {TorvDb::kCleDuRemplissage, QString::number(sourceId)})
                ->entier()
            != 0) {
            ouvrirEcritureImport(db);
            leverLeRemplissage(c, sourceId);
            c.executer(QStringLiteral("COMMIT;"));
        }
        return;
    }

    const auto trous = std::make_unique<TrousDuVerrou>();
    const QStringList tables{QStringLiteral("live_channels"), QStringLiteral("vod"), QStringLiteral("series"),
                             QStringLiteral("episodes")};
    // A large change is written out of the readers' sight, as a new source.
    std::optional<RemplissageNeuf> cache;
    std::optional<RespirationVerrou> respiration;
    const auto souffler = [&respiration] {
        if (respiration)
            respiration->peutSouffler();
    };
    agrandirCacheDEcriture(db);
    ouvrirEcritureImport(db);
    const Chrono tenue;
    try {
        if (aEcrire > kLignesDUnSeulTenant) {
            cache.emplace(c, sourceId, tables);
            respiration.emplace(c, *trous);
        }
        if (categoriesChangees || films.lignes() + series.lignes() + episodes.lignes() > 0)
            desarmerProjection(c, QStringLiteral("liste M3U de la source ") + QString::number(sourceId)
                                      + QStringLiteral(" changee"));
        const ValeurSql source(sourceId);
        if (categoriesChangees) {
            c.executer(QStringLiteral("DELETE FROM categories WHERE source_id = ?;"), {source});
            insererCategoriesM3u(c, sourceId, l, souffler);
        }
        const auto insertion = [&](const QString &table, const QStringList &noms, const Remplisseur &valeurs,
                                   const std::function<QString(std::size_t)> &valeurCle) {
            return [&c, &souffler, sourceId, table, noms, valeurs, valeurCle](const std::vector<quint32> &lignes) {
                insererLignesM3u(c, table, QStringLiteral("stream_id"), noms, sourceId, 0, &lignes, valeurCle, valeurs,
                                 souffler);
            };
        };
        appliquerEcart(c, QStringLiteral("live_channels"), colonnes.chaines.noms(), chaines, chaine,
                       insertion(QStringLiteral("live_channels"), colonnes.chaines.noms(), chaine,
                                 [&t](std::size_t i) { return t.cleChaine(i); }),
                       souffler);
        appliquerEcart(c, QStringLiteral("vod"), colonnes.films.noms(), films, film,
                       insertion(QStringLiteral("vod"), colonnes.films.noms(), film,
                                 [&t](std::size_t i) { return t.cleFilm(i); }),
                       souffler);
        std::vector<qint64> nouvellesSeries;
        appliquerEcart(c, QStringLiteral("series"), colonnes.series.noms(), series, serie,
                       [&](const std::vector<quint32> &lignes) {
                           Instruction ajout = c.preparer(
                               QStringLiteral("INSERT INTO series(source_id, series_id, ")
                               + colonnes.series.noms().join(QStringLiteral(", ")) + QStringLiteral(") VALUES (?, ?")
                               + QStringLiteral(", ?").repeated(colonnes.series.noms().size()) + QStringLiteral(");"));
                           std::vector<ValeurSql> v;
                           for (const quint32 i : lignes) {
                               v = {source, t.cleSerie(i)};
                               serie(i, v);
                               ajout.executer(Parametres(v.begin(), v.end()));
                               series.ids[i] = c.dernierIdInsere();
                               nouvellesSeries.push_back(series.ids[i]);
                               souffler();
                           }
                       },
                       souffler);
        appliquerEcart(c, QStringLiteral("episodes"), colonnes.episodes.noms(), episodes, episode,
                       [&](const std::vector<quint32> &lignes) {
                           insererParLots(c,
                                          QStringLiteral("INSERT INTO episodes(source_id, series_pk, stream_id, ")
                                              + colonnes.episodes.noms().join(QStringLiteral(", ")) + u')',
                                          int(colonnes.episodes.colonnes.size()) + 3, lignes.size(),
                                          [&](std::size_t i, std::vector<ValeurSql> &v) {
                                              const LignesM3u::Episode &ep = l.episodes[lignes[i]];
                                              v.insert(v.end(), {source, series.ids[ep.serie],
                                                                 streamIdM3u(entrees[ep.entree].url)});
                                              episode(lignes[i], v);
                                          },
                                          souffler);
                       },
                       souffler);
        // Episodes of a new or changed series were just loaded.
        {
            const ValeurSql maintenant(maintenantLocal().toMSecsSinceEpoch() / 1000);
            Instruction charge = c.preparer(QStringLiteral("UPDATE series SET episodes_loaded_at = ? WHERE id = ?;"));
            for (const qint64 id : nouvellesSeries) {
                charge.executer({maintenant, ValeurSql(id)});
                souffler();
            }
            for (const auto &[id, ligne] : series.misesAJour) {
                charge.executer({maintenant, ValeurSql(id)});
                souffler();
            }
        }
        qint64 tenueMax = 0;
        if (respiration) {
            respiration->valider(QStringLiteral("ecriture M3U"));
            tenueMax = respiration->tenuAuPlusMs();
        } else {
            leverLeRemplissage(c, sourceId);
            c.executer(QStringLiteral("COMMIT;"));
            tenueMax = tenue.ecouleMs();
        }
        torvJournal(QStringLiteral("import: liste M3U en place - ") + bilan + QStringLiteral(" - verrou tenu ")
                    + QString::number(tenueMax) + QStringLiteral(" ms") + (cache ? QStringLiteral(", source cachee pendant l ecriture") : QString()));
    } catch (...) {
        annulerImportSansMasquer(db);
        if (cache)
            cache->abandonner(c);
        throw;
    }
    if (cache) {
        try {
            cache->finir(c, *trous);
        } catch (...) {
            cache->abandonner(c);
            throw;
        }
    }
}

} // namespace

void ecrireCatalogueM3u(TorvDb &db, qint64 sourceId, const EntreesM3u &entrees)
{
    Connexion &c = db.connexion();
    const Chrono preparation;
    LignesM3u l = preparerLignes(entrees);
    torvJournal(QStringLiteral("import: liste M3U triee et titres nettoyes en ") + QString::number(preparation.ecouleMs())
                + QStringLiteral(" ms"));
    if (!sourceSansLignes(c, sourceId)) {
        reecrireCatalogueM3u(db, sourceId, entrees, l);
        return;
    }
    agrandirCacheDEcriture(db);
    const auto trous = std::make_unique<TrousDuVerrou>();
    const QStringList tables{QStringLiteral("live_channels"), QStringLiteral("vod"), QStringLiteral("series"),
                             QStringLiteral("episodes")};
    // A source that has no rows yet is written by short transactions, out of
    // the readers' sight until it is whole.
    std::optional<RemplissageNeuf> neuf;
    std::optional<RespirationVerrou> respiration;
    const auto souffler = [&respiration] { respiration->peutSouffler(); };
    PlanDAdoption adoptees;
    bool datees = false;
    // What is there before the first write, for the comfort passes: they
    // learn from it too that the grouping and the novelty dates went in with
    // the rows.
    noterCatalogueAvantImport(c, sourceId);
    ouvrirEcritureImport(db);
    try {
        clearCatalog(db, sourceId, true, true, true);
        neuf.emplace(c, sourceId, tables);
        c.executer(QStringLiteral("COMMIT;"));
    } catch (...) {
        annulerImportSansMasquer(db);
        if (neuf)
            neuf->abandonner(c);
        throw;
    }
    // The grouping and the novelty dates of a large list take a good part of
    // a second to work out: done here, with the lock free and the source out
    // of sight, the write's first hold is as short as the others.
    try {
        const ValeurSql source(sourceId);
        const ColonnesM3u colonnes(c);
        const qint64 maintenant = maintenantLocal().toMSecsSinceEpoch() / 1000;
        // Alone in the catalogue, the films are grouped before they are
        // written, as the grouping pass would group them (a playlist's series
        // have no year: none is grouped). With no first sight stored for the
        // source, the first sights and novelty dates go in with the rows too.
        if (neuf->toutesVides()) {
            AdoptionsDesLignes regroupement;
            for (const LignesM3u::Film &f : l.films)
                regroupement.noter(f.titre.groupKey, f.titre.year);
            adoptees.vod = regroupement.adoptions();
            QHash<QString, const AdoptionPrevue *> parCle;
            for (const AdoptionPrevue &a : adoptees.vod)
                parCle.insert(a.sansAnnee, &a);
            for (LignesM3u::Film &f : l.films)
                if (!f.titre.year)
                    if (const AdoptionPrevue *a = parCle.value(f.titre.groupKey)) {
                        f.titre.groupKey = a->datee;
                        f.titre.year = int(a->annee);
                    }
        }
        const TablesM3u t{entrees, l, colonnes};
        std::optional<NouveauteDuRemplissage> nouveauteDesFilms;
        std::optional<NouveauteDuRemplissage> nouveauteDesSeries;
        if (neuf->toutesVides() && colonnesEcrites(c, tableDesFilms(), Lecteur::liste).nouveaute
            && colonnesEcrites(c, tableDesSeries(), Lecteur::liste).nouveaute
            && !premieresVuesStockees(c, sourceId, QStringLiteral("vod"))
            && !premieresVuesStockees(c, sourceId, QStringLiteral("series"))) {
            std::vector<LigneADater> films;
            films.reserve(l.films.size());
            for (std::size_t i = 0; i < l.films.size(); ++i)
                films.push_back({t.cleFilm(i), l.films[i].titre.groupKey, std::nullopt});
            nouveauteDesFilms = nouveauteDuRemplissage(films, maintenant);
            std::vector<LigneADater> series;
            series.reserve(l.series.size());
            for (std::size_t i = 0; i < l.series.size(); ++i)
                series.push_back({t.cleSerie(i), l.series[i].groupKey, std::nullopt});
            nouveauteDesSeries = nouveauteDuRemplissage(series, maintenant);
        }
        // Rows appended to tables without indexes touch few pages: a small
        // cache keeps the write's memory down (the index builds sort in
        // their own memory). The larger cache comes back for the passes.
        if (neuf->toutesVides())
            reduireCacheDeRemplissage(db);
        ouvrirEcritureImport(db);
        respiration.emplace(c, *trous);
        insererCategoriesM3u(c, sourceId, l, souffler);
        insererLignesM3u(
            c, QStringLiteral("live_channels"), QStringLiteral("stream_id"), colonnes.chaines.noms(), sourceId,
            l.chaines.size(), nullptr, [&t](std::size_t i) { return t.cleChaine(i); },
            [&t](std::size_t i, std::vector<ValeurSql> &v) { t.chaine(i, v); }, souffler);
        const QString dateDOeuvre = QStringLiteral("work_added_ts");
        insererLignesM3u(
            c, QStringLiteral("vod"), QStringLiteral("stream_id"),
            colonnes.films.noms() + (nouveauteDesFilms ? QStringList{dateDOeuvre} : QStringList()), sourceId,
            l.films.size(), nullptr, [&t](std::size_t i) { return t.cleFilm(i); },
            [&](std::size_t i, std::vector<ValeurSql> &v) {
                t.film(i, v);
                if (nouveauteDesFilms)
                    v.push_back(nouveauteDesFilms->dates[i]);
            },
            souffler);

        std::vector<qint64> idsDeSeries;
        idsDeSeries.reserve(l.series.size());
        {
            const QStringList noms = colonnes.series.noms() + QStringList{QStringLiteral("episodes_loaded_at")}
                                     + (nouveauteDesSeries ? QStringList{dateDOeuvre} : QStringList());
            Instruction insertion = c.preparer(QStringLiteral("INSERT INTO series(source_id, series_id, ")
                                               + noms.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (?, ?")
                                               + QStringLiteral(", ?").repeated(noms.size()) + QStringLiteral(");"));
            std::vector<ValeurSql> v;
            for (std::size_t i = 0; i < l.series.size(); ++i) {
                v = {source, t.cleSerie(i)};
                t.serie(i, v);
                v.push_back(maintenant);
                if (nouveauteDesSeries)
                    v.push_back(nouveauteDesSeries->dates[i]);
                insertion.executer(Parametres(v.begin(), v.end()));
                idsDeSeries.push_back(c.dernierIdInsere());
                souffler();
            }
        }
        if (nouveauteDesFilms)
            ecrirePremieresVues(c, sourceId, QStringLiteral("vod"), *nouveauteDesFilms, *respiration);
        if (nouveauteDesSeries)
            ecrirePremieresVues(c, sourceId, QStringLiteral("series"), *nouveauteDesSeries, *respiration);
        datees = nouveauteDesFilms.has_value();
        insererParLots(
            c,
            QStringLiteral("INSERT INTO episodes(source_id, series_pk, stream_id, ")
                + colonnes.episodes.noms().join(QStringLiteral(", ")) + u')',
            int(colonnes.episodes.colonnes.size()) + 3, l.episodes.size(), [&](std::size_t i, std::vector<ValeurSql> &v) {
                const LignesM3u::Episode &ep = l.episodes[i];
                v.insert(v.end(), {source, idsDeSeries[ep.serie], streamIdM3u(entrees[ep.entree].url)});
                t.episode(i, v);
            },
            souffler);
        respiration->valider(QStringLiteral("ecriture M3U"));
        torvJournal(QStringLiteral("import: ecriture M3U - verrou tenu ") + QString::number(respiration->tenuAuPlusMs())
                    + QStringLiteral(" ms pour ") + QString::number(entrees.size()) + QStringLiteral(" entrees"));
        agrandirCacheDEcriture(db);
    } catch (...) {
        if (!c.autocommit())
            annulerImportSansMasquer(db);
        neuf->abandonner(c);
        throw;
    }
    try {
        neuf->finir(c, *trous);
    } catch (...) {
        neuf->abandonner(c);
        throw;
    }
    if (neuf->toutesVides()) {
        deplacerLesUsagersDesCles(c, adoptees, *trous);
        noterRegroupementEcrit(QStringLiteral("vod"));
        noterRegroupementEcrit(QStringLiteral("series"));
        // Every row of the catalogue is this list's, written with its search
        // and saga columns: the search pass has nothing to read back.
        if (toutesLesDerivees(c, tableDesFilms()) && toutesLesDerivees(c, tableDesSeries())
            && toutesLesDerivees(c, tableDesChaines()))
            noterColonnesDeRechercheEcrites();
    }
    if (datees) {
        noterNouveauteEcrite(QStringLiteral("vod"));
        noterNouveauteEcrite(QStringLiteral("series"));
    }
}

} // namespace quelso
