#include "data/renormalize.h"

#include "core/colonnes_du_catalogue.h"
#include "core/db.h"
#include "core/erreur.h"
#include "core/horloge.h"
#include "core/isolat_ponctuel.h"
#include "core/journal.h"
#include "core/pile.h"
#include "core/regex_ecma.h"
#include "core/regles_sql.h"
#include "core/sql.h"
#include "data/etiquettes.h"
#include "data/lignes_par_id.h"
#include "data/naming.h"
#include "data/projection/croisements_par_tranches.h"
#include "data/projection/memoire_catalogue.h"
#include "data/projection/projection_oeuvres.h"

#include <sqlite3.h>

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <exception>
#include <set>
#include <thread>
#include <vector>

namespace quelso {

namespace {

// The kinds of works, in the order of a pass. Table and type names reach the
// SQL only from here.
struct Oeuvres {
    const char16_t *table;
    const char16_t *typeMeta;   // item type of the metadata cache and of people
    const char16_t *typeFavori; // item type of a favourite work
    bool serie;
};
constexpr Oeuvres kOeuvres[] = {
    {u"vod", u"movie", u"vod_group", false},
    {u"series", u"tv", u"series_group", true},
};

QString t(const char16_t *texte) { return QString::fromUtf16(texte); }

// Prepares the statements of one label; when one cannot be prepared (a table
// or column that an older schema lacks) the label is logged and none is kept.
std::vector<Instruction> prepareTolerant(Connexion &c, const QStringList &sqls, const QString &libelle)
{
    std::vector<Instruction> instructions;
    try {
        for (const QString &sql : sqls)
            instructions.push_back(c.preparer(sql));
    } catch (const ErreurSql &e) {
        torvJournal(QStringLiteral("renormalisation: ") + libelle + QStringLiteral(" absent du schema (")
                    + texteDeLErreur(e) + QStringLiteral(") - passe poursuivie sans lui"));
        instructions.clear();
    }
    return instructions;
}

// The statements that move every user of a group key, for one kind of work.
struct Deplacements {
    Deplacements(Connexion &c, const Oeuvres &o)
        : favori(c.preparer(QStringLiteral("UPDATE OR IGNORE favorites SET item_key = ?1 WHERE item_type = ?2 AND "
                                           "item_key = ?3;"))),
          cache(c.preparer(QStringLiteral("UPDATE OR IGNORE tmdb_cache SET group_key = ?1 WHERE item_type = ?2 AND "
                                          "group_key = ?3;"))),
          personnes(prepareTolerant(
              c,
              {QStringLiteral("DELETE FROM people WHERE item_type = ?1 AND group_key = ?2 AND EXISTS (SELECT 1 FROM "
                              "people q WHERE q.item_type = ?1 AND q.group_key = ?3);"),
               QStringLiteral("UPDATE people SET group_key = ?1 WHERE item_type = ?2 AND group_key = ?3;")},
              QStringLiteral("people"))),
          negatif(c.preparer(
              QStringLiteral("DELETE FROM tmdb_cache WHERE item_type = ? AND group_key = ? AND tmdb_id IS NULL;"))),
          typeMeta(t(o.typeMeta)), typeFavori(t(o.typeFavori))
    {
        // The keys each table holds are read once, and a statement runs only
        // for a key that may be there: most moved keys have no favourite, no
        // progress, no people, and neither favourites nor progress have an
        // index on the key.
        const auto cles = [&c](const QString &sql, const Parametres &args, QSet<QString> &dans) {
            for (const LigneSql &l : c.lire(sql, args))
                dans.insert(l[0].texteOuRien().value_or(QString()));
        };
        cles(QStringLiteral("SELECT DISTINCT item_key FROM favorites WHERE item_type = ?;"), {typeFavori}, favoris);
        cles(QStringLiteral("SELECT group_key FROM tmdb_cache WHERE item_type = ?;"), {typeMeta}, fiches);
        cles(QStringLiteral("SELECT group_key FROM tmdb_cache WHERE item_type = ? AND tmdb_id IS NULL;"), {typeMeta},
             absentes);
        if (!personnes.empty())
            cles(QStringLiteral("SELECT DISTINCT group_key FROM people WHERE item_type = ?;"), {typeMeta}, gens);
        if (o.serie) {
            suivi = prepareTolerant(
                c,
                {QStringLiteral(
                    "UPDATE watch SET series_group = ? WHERE item_type = 'episode' AND series_group = ?;")},
                QStringLiteral("watch.series_group"));
            if (!suivi.empty())
                cles(QStringLiteral("SELECT DISTINCT series_group FROM watch WHERE item_type = 'episode' AND "
                                    "series_group IS NOT NULL;"),
                     {}, suivis);
        }
    }

    // The favourite and progress moves, in the pass's order. A key that had
    // rows keeps counting as present: some may have stayed under it.
    void deplacer(const QString &ancienne, const QString &nouvelle)
    {
        if (favoris.contains(ancienne)) {
            favori.executer({nouvelle, typeFavori, ancienne});
            favoris.insert(nouvelle);
        }
        if (!suivi.empty() && suivis.contains(ancienne)) {
            suivi[0].executer({nouvelle, ancienne});
            suivis.insert(nouvelle);
        }
    }
    // A "not found" of the metadata cache under either key is dropped, so the
    // work is looked up again.
    void oublierLesAbsentes(const QString &ancienne, const QString &nouvelle)
    {
        if (absentes.contains(ancienne))
            negatif.executer({typeMeta, ancienne});
        if (absentes.contains(nouvelle))
            negatif.executer({typeMeta, nouvelle});
    }
    // The cache and people moves.
    void deplacerLeReste(const QString &ancienne, const QString &nouvelle)
    {
        if (fiches.contains(ancienne)) {
            cache.executer({nouvelle, typeMeta, ancienne});
            fiches.insert(nouvelle);
            if (absentes.contains(ancienne))
                absentes.insert(nouvelle);
        }
        if (!personnes.empty() && gens.contains(ancienne)) {
            personnes[0].executer({typeMeta, ancienne, nouvelle});
            personnes[1].executer({nouvelle, typeMeta, ancienne});
            gens.insert(nouvelle);
        }
    }

    Instruction favori;
    Instruction cache;
    std::vector<Instruction> personnes;
    std::vector<Instruction> suivi;
    Instruction negatif;
    // Keys that may have rows; a key that had some keeps counting (rows may
    // have stayed under it).
    QSet<QString> favoris;
    QSet<QString> suivis;
    QSet<QString> fiches;
    QSet<QString> absentes;
    QSet<QString> gens;
    QString typeMeta;
    QString typeFavori;
};

// Metadata rows of the old keys that no row of the table carries any more.
void purgerCacheSansPorteur(Connexion &c, const QString &table, const QString &typeMeta, const QStringList &anciennes)
{
    if (anciennes.isEmpty())
        return;
    Instruction purge = c.preparer(QStringLiteral("DELETE FROM tmdb_cache WHERE item_type = ?1 AND group_key = ?2 AND "
                                                  "NOT EXISTS (SELECT 1 FROM ")
                                   + table + QStringLiteral(" WHERE group_key = ?2);"));
    for (const QString &cle : anciennes)
        purge.executer({typeMeta, cle});
}

// "track.<kind>.<type>:<group key>" entries follow their moved key; an entry
// already present under the new key wins.
void migrerPistesMemorisees(Connexion &c, const QString &typeMeta, const QHash<QString, QString> &deplacements)
{
    if (deplacements.isEmpty())
        return;
    const std::vector<LigneSql> cles = c.lire(QStringLiteral("SELECT key FROM kv WHERE key >= 'track.' AND key < 'track/';"));
    if (cles.empty())
        return;
    Instruction renommer = c.preparer(QStringLiteral("UPDATE OR IGNORE kv SET key = ? WHERE key = ?;"));
    const QString suffixe = u'.' + typeMeta;
    for (const LigneSql &l : cles) {
        const QString cle = l[0].texte();
        const qsizetype deuxPoints = cle.indexOf(u':');
        if (deuxPoints < 0)
            continue;
        const QStringView avant = QStringView(cle).first(deuxPoints);
        if (!avant.endsWith(suffixe))
            continue;
        const auto it = deplacements.constFind(cle.mid(deuxPoints + 1));
        if (it == deplacements.constEnd())
            continue;
        renommer.executer({QString(cle.first(deuxPoints + 1) + *it), cle});
    }
}

// The re-key pass of one kind of work.
void recalculerLesCles(Connexion &c, const Oeuvres &o)
{
    const QString table = t(o.table);
    const QString typeMeta = t(o.typeMeta);
    QHash<QString, QString> deplacements;
    QSet<QString> ambigues;
    QStringList anciennes;
    std::set<std::pair<QString, QString>> faits;
    {
        const std::vector<LigneSql> lignes =
            c.lire(QStringLiteral("SELECT id, name, group_key, clean_name, version_label, year FROM ") + table + u';');
        Instruction ligne = c.preparer(QStringLiteral("UPDATE ") + table
                                       + QStringLiteral(" SET clean_name = ?, group_key = ?, version_label = ?, "
                                                        "year = COALESCE(?, year) WHERE id = ?;"));
        Deplacements dep(c, o);
        for (const LigneSql &l : lignes) {
            const NormalizedTitle titre = normalizeTitle(l[1].texteOuRien().value_or(QString()));
            const QString ancienne = l[2].texteOuRien().value_or(QString());
            // The rows of one work move together: their users move once.
            if (titre.groupKey != ancienne && faits.insert({ancienne, titre.groupKey}).second) {
                dep.deplacer(ancienne, titre.groupKey);
                dep.oublierLesAbsentes(ancienne, titre.groupKey);
                dep.deplacerLeReste(ancienne, titre.groupKey);
                const auto it = deplacements.constFind(ancienne);
                if (it == deplacements.constEnd()) {
                    deplacements.insert(ancienne, titre.groupKey);
                    anciennes << ancienne;
                } else if (*it != titre.groupKey) {
                    ambigues.insert(ancienne);
                }
            }
            const ValeurSql annee(titre.year);
            // A row whose derivations are already those of the rules is left
            // as it is (the update would write the same values).
            if (titre.groupKey == ancienne && l[3] == ValeurSql(titre.cleanName)
                && l[4] == ValeurSql(titre.versionLabel) && (annee.estNul() || l[5] == annee))
                continue;
            ligne.executer({titre.cleanName, titre.groupKey, titre.versionLabel, annee, l[0]});
        }
    }
    purgerCacheSansPorteur(c, table, typeMeta, anciennes);
    for (const QString &cle : ambigues)
        deplacements.remove(cle);
    migrerPistesMemorisees(c, typeMeta, deplacements);
}

// The derived columns of the films and series, worked out again from the
// names just cleaned.
void recopierLesColonnesDuNom(Connexion &c)
{
    for (const TableDuCatalogue *t : {&tableDesFilms(), &tableDesSeries()}) {
        const QString table = t->nom.toString();
        const QStringList presentes = colonnesDe(c, table);
        for (const ColonneDuCatalogue *d : t->avecLesRoles({RoleDeColonne::derivee})) {
            const QString colonne = d->nom.toString();
            if (!presentes.contains(colonne))
                continue;
            const QString expression = expressionDerivee(d->regle);
            c.executer(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + colonne + QStringLiteral(" = ")
                       + expression + QStringLiteral(" WHERE ") + colonne + QStringLiteral(" IS NOT (") + expression
                       + QStringLiteral(");"));
            torvJournal(QStringLiteral("renormalisation: ") + colonne + u' ' + table + QStringLiteral(" - ")
                        + QString::number(c.changements()) + QStringLiteral(" lignes"));
        }
    }
}

// The stored rules version; 1 when absent or not an integer.
int versionDeNommageStockee(Connexion &c)
{
    const std::optional<ValeurSql> v = c.valeur(QStringLiteral("SELECT value FROM kv WHERE key = 'naming_version';"));
    if (!v)
        return 1;
    bool ok = false;
    const int n = v->type() == ValeurSql::Type::Entier ? int(v->entier())
                                                       : v->texteOuRien().value_or(QString()).trimmed().toInt(&ok);
    return v->type() == ValeurSql::Type::Entier || ok ? n : 1;
}

// The stored version as the failure line shows it.
QString versionPourLeJournal(Connexion &c)
{
    try {
        const std::optional<ValeurSql> v =
            c.valeur(QStringLiteral("SELECT value FROM kv WHERE key = 'naming_version';"));
        if (!v)
            return QStringLiteral("absente");
        return v->type() == ValeurSql::Type::Entier ? QString::number(v->entier())
                                                    : v->texteOuRien().value_or(QStringLiteral("absente"));
    } catch (const std::exception &) {
        return QStringLiteral("illisible");
    }
}

void passe(Connexion &c, const AvantInscription &avantInscription)
{
    // Set up as every catalogue connection is (WAL, the 5 s wait for the
    // write lock, the page cache the pass's index updates need, the SQL
    // functions of the title rules).
    reglerConnexion(c);
    if (versionDeNommageStockee(c) >= kVersionDeNommage)
        return;

    // Learned outside the transaction; installs them in this thread's rules.
    const EtiquettesApprises apprises = apprendreDepuisLaBase(c);
    c.executer(QStringLiteral("BEGIN IMMEDIATE;"));
    ecrireEtiquettes(c, apprises.etiquettes);
    for (const Oeuvres &o : kOeuvres)
        recalculerLesCles(c, o);
    adoptYearlessGroups(c);
    recopierLesColonnesDuNom(c);
    if (avantInscription)
        avantInscription(c);
    if (c.autocommit()) {
        torvJournal(QStringLiteral("renormalisation: ANNULEE par SQLite (disque plein ou erreur d E/S) - "
                                   "naming_version NON inscrite, la montee repassera au prochain lancement"));
        throw ErreurEtat(QStringLiteral("Renormalisation vers la version ") + QString::number(kVersionDeNommage)
                         + QStringLiteral(" annulee par SQLite : naming_version n est pas inscrite."));
    }
    MemoireCatalogue::marquerEcritureEnPlace(c);
    c.executer(QStringLiteral("INSERT INTO kv(key, value) VALUES('naming_version', ?) ON CONFLICT(key) DO UPDATE "
                              "SET value = excluded.value;"),
               {QString::number(kVersionDeNommage)});
    c.executer(QStringLiteral("COMMIT;"));

    const QString lieu = QStringLiteral("renormalisation du catalogue");
    refaireProjection(c, lieu);
    refaireCroisements(c, lieu);
}

} // namespace

void renormaliserLeCatalogue(const QString &cheminBase, const AvantInscription &avantInscription)
{
    installerJournal(QFileInfo(cheminBase).absolutePath());
    std::unique_ptr<ConnexionSqlite> connexion = ConnexionSqlite::ouvrir(cheminBase, ConnexionSqlite::Mode::Existant);
    Connexion &c = *connexion;
    try {
        passe(c, avantInscription);
    } catch (const std::exception &e) {
        // Rolled back first, so that the version reported is the one kept.
        if (!c.autocommit())
            annulerSansMasquer(c, QStringLiteral("renormalisation"));
        torvJournal(QStringLiteral("renormalisation: ECHEC (") + typeDeLErreur(e) + QStringLiteral(" : ")
                    + texteDeLErreur(e) + QStringLiteral(") - naming_version restee a ") + versionPourLeJournal(c)
                    + QStringLiteral(" (cible ") + QString::number(kVersionDeNommage)
                    + QStringLiteral("), le catalogue garde ses anciennes regles"));
        const QString pile = resumerPile(pileDeLErreur(e).value_or(QString()));
        if (!pile.isEmpty())
            torvJournal(QStringLiteral("renormalisation: pile - ") + pile);
        throw;
    }
}

QFuture<void> renormalizeCatalogIfNeeded(const QString &cheminBase, AvantInscription avantInscription)
{
    return lancerIsolatPonctuel(QStringLiteral("torv-renorm"), [cheminBase, avantInscription = std::move(avantInscription)] {
        renormaliserLeCatalogue(cheminBase, avantInscription);
    });
}

namespace {

const RegexEcma &cleDatee()
{
    static const RegexEcma datee(uR"(^(.+) (?:19|20)\d{2}$)");
    return datee;
}

} // namespace

std::optional<QString> motsDeLaCleDatee(const QString &groupKey)
{
    const CorrespondanceEcma m = cleDatee().chercher(groupKey);
    if (!m)
        return std::nullopt;
    return m.texte(1);
}

void AdoptionsDesLignes::noter(const QString &groupKey, std::optional<qint64> annee)
{
    if (!annee) {
        sansAnnee_.insert(groupKey);
    } else if (const std::optional<QString> mots = motsDeLaCleDatee(groupKey)) {
        annees_[*mots].insert(*annee);
    }
}

std::vector<AdoptionPrevue> AdoptionsDesLignes::adoptions() const
{
    // In the order of the keys as SQLite sorts them.
    std::vector<std::pair<QByteArray, QString>> cles;
    cles.reserve(std::size_t(sansAnnee_.size()));
    for (const QString &cle : sansAnnee_)
        cles.emplace_back(cle.toUtf8(), cle);
    std::sort(cles.begin(), cles.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<AdoptionPrevue> prevues;
    for (const auto &[octets, cle] : cles) {
        const auto it = annees_.constFind(cle);
        if (it == annees_.constEnd() || it->size() != 1)
            continue;
        const qint64 annee = *it->constBegin();
        prevues.push_back({cle, cle + u' ' + QString::number(annee), annee});
    }
    return prevues;
}

PlanDAdoption planifierAdoption(Connexion &c)
{
    PlanDAdoption plan;
    for (const Oeuvres &o : kOeuvres) {
        const QString table = t(o.table);
        // The table is read once in its own order and the keys told apart
        // here: a DISTINCT would walk the group-key index and fetch each row
        // it names at random, seconds on a large catalogue.
        AdoptionsDesLignes lignes;
        Instruction lecture =
            c.preparer(QStringLiteral("SELECT group_key, year FROM ") + table + QStringLiteral(" NOT INDEXED;"));
        while (lecture.pas()) {
            const ValeurSql annee = lecture.colonne(1);
            lignes.noter(lecture.colonne(0).texteOuRien().value_or(QString()),
                         annee.estNul() ? std::nullopt : std::optional<qint64>(annee.entier()));
        }
        (o.serie ? plan.series : plan.vod) = lignes.adoptions();
    }
    return plan;
}

namespace {

// Moves the planned keys of one kind from `position` on, each with every user
// of its key, until `assez` says so after a whole key (never inside one): the
// old keys moved are then purged from the cache and their tracks follow, so
// that what the caller commits is a set of whole adoptions.
bool adopterDesCles(Connexion &c, const Oeuvres &o, const std::vector<AdoptionPrevue> &prevues,
                    std::size_t &position, const std::function<bool()> &assez)
{
    if (position >= prevues.size())
        return false;
    const QString table = t(o.table);
    QHash<QString, QString> deplacements;
    QStringList anciennes;
    {
        Instruction ligne = c.preparer(QStringLiteral("UPDATE ") + table
                                       + QStringLiteral(" SET group_key = ?, year = ? WHERE group_key = ? AND "
                                                        "year IS NULL;"));
        Deplacements dep(c, o);
        while (position < prevues.size()) {
            const AdoptionPrevue &p = prevues[position++];
            ligne.executer({p.datee, p.annee, p.sansAnnee});
            dep.deplacer(p.sansAnnee, p.datee);
            dep.deplacerLeReste(p.sansAnnee, p.datee);
            if (!deplacements.contains(p.sansAnnee))
                anciennes << p.sansAnnee;
            deplacements.insert(p.sansAnnee, p.datee);
            if (assez && assez())
                break;
        }
    }
    purgerCacheSansPorteur(c, table, t(o.typeMeta), anciennes);
    migrerPistesMemorisees(c, t(o.typeMeta), deplacements);
    return true;
}

} // namespace

void appliquerAdoption(Connexion &c, const PlanDAdoption &plan)
{
    bool deplace = false;
    for (const Oeuvres &o : kOeuvres) {
        std::size_t position = 0;
        deplace = adopterDesCles(c, o, o.serie ? plan.series : plan.vod, position, {}) || deplace;
    }
    if (deplace)
        MemoireCatalogue::marquerEcritureEnPlace(c);
}

void appliquerAdoptionParTranches(Connexion &c, const PlanDAdoption &plan,
                                  const std::function<void(const std::function<void()> &)> &transaction,
                                  qint64 tenueViseeMs)
{
    for (const Oeuvres &o : kOeuvres) {
        const std::vector<AdoptionPrevue> &prevues = o.serie ? plan.series : plan.vod;
        std::size_t position = 0;
        while (position < prevues.size()) {
            transaction([&] {
                const Chrono tenue;
                if (adopterDesCles(c, o, prevues, position, [&] { return tenue.ecouleMs() >= tenueViseeMs; }))
                    MemoireCatalogue::marquerEcritureEnPlace(c);
            });
        }
    }
}

void adoptYearlessGroups(Connexion &c) { appliquerAdoption(c, planifierAdoption(c)); }

QSet<QString> motsDesCles(const QSet<QString> &cles)
{
    QSet<QString> mots;
    for (const QString &cle : cles) {
        mots.insert(cle);
        if (const std::optional<QString> m = motsDeLaCleDatee(cle))
            mots.insert(*m);
    }
    return mots;
}

namespace {

// Runs `nettoyer(k)` for k in [0, n) on a few threads, each under the calling
// thread's learned labels. A title costs tens of microseconds to clean: a few
// hundred of them are worth a thread. Rethrows the first failure once every
// thread has ended.
void nettoyerCoteACote(std::size_t n, const std::function<void(std::size_t)> &nettoyer)
{
    constexpr std::size_t kParFilAuMoins = 256;
    constexpr std::size_t kFilsAuPlus = 4;
    const std::size_t coeurs = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t parts = std::clamp<std::size_t>(n / kParFilAuMoins, 1, std::min(coeurs, kFilsAuPlus));
    const std::size_t taille = (n + parts - 1) / parts;
    const QStringList etiquettes = etiquettesApprises();
    std::vector<std::exception_ptr> erreurs(parts);
    const auto tranche = [&](std::size_t p) {
        try {
            for (std::size_t k = p * taille; k < std::min(n, (p + 1) * taille); ++k)
                nettoyer(k);
        } catch (...) {
            erreurs[p] = std::current_exception();
        }
    };
    std::vector<std::thread> fils;
    for (std::size_t p = 1; p < parts; ++p)
        fils.emplace_back([&, p] {
            installerEtiquettesApprises(etiquettes);
            tranche(p);
        });
    tranche(0);
    for (std::thread &f : fils)
        f.join();
    for (const std::exception_ptr &e : erreurs)
        if (e)
            std::rethrow_exception(e);
}

// A text column as a string, empty when NULL.
QString texteDeLaColonne(sqlite3_stmt *ligne, int i)
{
    const auto *octets = reinterpret_cast<const char *>(sqlite3_column_text(ligne, i));
    return octets ? QString::fromUtf8(octets, sqlite3_column_bytes(ligne, i)) : QString();
}

// The ids of the rows under the words (`mots`, in key order): those keyed by
// a word itself or by a dated key of its words, found in the group-key index
// alone. Ascending, each once.
std::vector<qint64> lignesDesMots(Connexion &c, const QString &table,
                                  const std::vector<std::pair<QByteArray, QString>> &mots)
{
    Instruction lecture = c.preparer(QStringLiteral("SELECT id FROM ") + table
                                     + QStringLiteral(" WHERE group_key = ?1 UNION ALL SELECT id FROM ") + table
                                     + QStringLiteral(" WHERE group_key BETWEEN ?1 || ' 1900' AND ?1 || ' 2099';"));
    sqlite3_stmt *stmt = lecture.brut();
    std::vector<qint64> ids;
    for (const auto &[octets, mot] : mots) {
        lecture.reinitialiser();
        sqlite3_bind_text64(stmt, 1, octets.constData(), sqlite3_uint64(octets.size()), SQLITE_STATIC, SQLITE_UTF8);
        while (lecture.pas())
            ids.push_back(sqlite3_column_int64(stmt, 0));
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

} // namespace

RegroupementDesMots planifierRegroupementDesMots(Connexion &c, qint64 sourceId, const QSet<QString> &motsVod,
                                                 const QSet<QString> &motsSeries)
{
    RegroupementDesMots plan;
    for (const Oeuvres &o : kOeuvres) {
        const QSet<QString> &mots = o.serie ? motsSeries : motsVod;
        std::vector<AdoptionPrevue> &adoptions = o.serie ? plan.adoptions.series : plan.adoptions.vod;
        std::vector<RetourPrevu> &retours = o.serie ? plan.retoursSeries : plan.retoursVod;
        if (mots.isEmpty())
            continue;
        // In the order of the keys as SQLite sorts them, as the whole plan.
        std::vector<std::pair<QByteArray, QString>> ordre;
        ordre.reserve(std::size_t(mots.size()));
        for (const QString &m : mots)
            ordre.emplace_back(m.toUtf8(), m);
        std::sort(ordre.begin(), ordre.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        QHash<QString, std::size_t> placeDuMot;
        placeDuMot.reserve(qsizetype(ordre.size()));
        for (std::size_t m = 0; m < ordre.size(); ++m)
            placeDuMot.insert(ordre[m].second, m);

        // What the rows of each word say, read first; the titles to clean
        // again are cleaned afterwards, side by side.
        struct Datee {
            qint64 id;
            qint64 annee;
            bool aNettoyer; // a row of the source whose title holds the year's digits
            bool adoptee;
        };
        struct DuMot {
            bool sansAnnee = false;
            std::vector<Datee> datees;
        };
        std::vector<DuMot> parMot(ordre.size());
        // The titles to clean again, with their rows' keys, their words' places
        // and their rows' places among those of their words.
        struct ANettoyer {
            QString nom;
            QString cle;
            std::size_t mot;
            std::size_t rang;
        };
        std::vector<ANettoyer> aNettoyer;
        // A row counts for a word under the word itself as its key, yearless,
        // or under a dated key of the word.
        const auto lue = [&](const Instruction &lecture) {
            sqlite3_stmt *ligne = lecture.brut();
            const QString cle = texteDeLaColonne(ligne, 3);
            if (sqlite3_column_type(ligne, 4) == SQLITE_NULL) {
                if (const auto place = placeDuMot.constFind(cle); place != placeDuMot.constEnd())
                    parMot[*place].sansAnnee = true;
                return;
            }
            const std::optional<QString> motsDeLaCle = motsDeLaCleDatee(cle);
            const auto place = motsDeLaCle ? placeDuMot.constFind(*motsDeLaCle) : placeDuMot.constEnd();
            if (place == placeDuMot.constEnd())
                return;
            DuMot &du = parMot[*place];
            Datee d{sqlite3_column_int64(ligne, 0), sqlite3_column_int64(ligne, 4), false, false};
            // A row of the source that an adoption moved: its title has no
            // year, and the move set its key to "<its key> <year>". A title
            // without the year's digits has no year: only the others are
            // cleaned again to tell.
            if (sqlite3_column_type(ligne, 1) != SQLITE_NULL && sqlite3_column_int64(ligne, 1) == sourceId) {
                QString nom = texteDeLaColonne(ligne, 2);
                if (!nom.contains(QString::number(d.annee))) {
                    d.adoptee = true;
                } else {
                    d.aNettoyer = true;
                    aNettoyer.push_back({std::move(nom), cle, *place, du.datees.size()});
                }
            }
            du.datees.push_back(d);
        };
        lireLesLignesParId(c, t(o.table), QStringLiteral("source_id, name, group_key, year"),
                           lignesDesMots(c, t(o.table), ordre), lue);
        nettoyerCoteACote(aNettoyer.size(), [&](std::size_t k) {
            const ANettoyer &a = aNettoyer[k];
            Datee &d = parMot[a.mot].datees[a.rang];
            const NormalizedTitle titre = normalizeTitle(a.nom);
            d.adoptee = !titre.year && a.cle == titre.groupKey + u' ' + QString::number(d.annee);
        });
        for (std::size_t m = 0; m < ordre.size(); ++m) {
            const QString &mot = ordre[m].second;
            const DuMot &du = parMot[m];
            bool sansAnnee = du.sansAnnee;
            QSet<qint64> annees;
            std::vector<std::pair<qint64, qint64>> adoptees; // id, year
            for (const Datee &d : du.datees) {
                if (d.adoptee)
                    adoptees.emplace_back(d.id, d.annee);
                else
                    annees.insert(d.annee);
            }
            // One dated work of these words: its year. (A plain value rather
            // than an optional: GCC 12 sees the optional as maybe unset here.)
            const bool uneSeuleAnnee = annees.size() == 1;
            const qint64 cible = uneSeuleAnnee ? *annees.constBegin() : 0;
            for (const auto &[id, annee] : adoptees) {
                if (uneSeuleAnnee && cible == annee)
                    continue;
                retours.push_back({id, mot});
                sansAnnee = true;
            }
            if (uneSeuleAnnee && sansAnnee)
                adoptions.push_back({mot, mot + u' ' + QString::number(cible), cible});
        }
    }
    return plan;
}

void appliquerRegroupementDesMots(Connexion &c, const RegroupementDesMots &plan,
                                  const std::function<void(const std::function<void()> &)> &transaction,
                                  qint64 tenueViseeMs)
{
    for (const Oeuvres &o : kOeuvres) {
        const std::vector<RetourPrevu> &retours = o.serie ? plan.retoursSeries : plan.retoursVod;
        std::size_t position = 0;
        while (position < retours.size()) {
            transaction([&] {
                const Chrono tenue;
                Instruction retour = c.preparer(QStringLiteral("UPDATE ") + t(o.table)
                                                + QStringLiteral(" SET group_key = ?, year = NULL WHERE id = ?;"));
                while (position < retours.size()) {
                    const RetourPrevu &r = retours[position++];
                    retour.executer({r.sansAnnee, r.id});
                    if (tenue.ecouleMs() >= tenueViseeMs)
                        break;
                }
                MemoireCatalogue::marquerEcritureEnPlace(c);
            });
        }
    }
    appliquerAdoptionParTranches(c, plan.adoptions, transaction, tenueViseeMs);
}

} // namespace quelso
