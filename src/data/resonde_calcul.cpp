/*
 * Decides which series versions should have their episode list fetched again, and stores what
 * comes back. The plan reads the watch history, favourites, stored episodes and past failures, and
 * returns ordered targets with their sources and a call budget; it writes nothing. An answer's
 * bytes are then parsed and either replace the stored episodes or are recorded as a failure, while
 * calls and rests can also be noted without an answer. The steps share small records in the kv
 * table: the day's call count, the current rest and one failure record per version. These steer
 * the next plan, so each outcome must be recorded before planning again. The executer methods at
 * the end run these steps on the background environment's database and repository.
 */
#include "data/resonde_calcul.h"

#include "core/chiffres.h"
#include "core/db.h"
#include "core/horloge.h"
#include "core/ligne.h"
#include "data/episodes_stables.h"
#include "data/identifiants_scelles.h"
#include "data/import/garde_effacement.h"
#include "data/import/liste_json.h"
#include "data/repo/repo.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringConverter>

#include <algorithm>

namespace quelso {

namespace {

// Holds "day;count" for the calls made, read back by appelsDuJour.
const QString kCleJour = QStringLiteral("episodes_jour");
// Holds the rest as written by EtatRepos::ecrire; while it is active the plan has no targets.
const QString kCleRepos = QStringLiteral("episodes_repos");
// The series id follows the dot, giving one failure record per version.
const QString kPrefixeEchec = QStringLiteral("episodes_echec.");

constexpr qint64 kRecentS = 5'184'000;  // 60 days
constexpr qint64 kPalier3S = 7'776'000; // 90 days
// After an episode is played to the end of the known list, a version loaded less than an hour ago
// is not asked again.
constexpr qint64 kApresLectureS = 3600;
// The least age of a loaded list before it is asked again, indexed by tier: 6 hours for tiers 1
// and 2, one day for 3, seven days for 4. Tier 0 has its own selection and does not consult its
// entry.
constexpr std::array<qint64, 5> kPeriodes{0, 21'600, 21'600, 86'400, 604'800};
constexpr int kVersionsParGroupe = 3;

// Puts season and episode in one sortable number: season 2, episode 5 gives 20005. The order holds
// while episode numbers stay below 10000. The SQL below spells out the same formula, so both must
// change together.
qint64 numero(qint64 saison, qint64 episode) { return saison * 10000 + episode; }

QString marques(qsizetype n)
{
    QStringList m;
    m.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        m.append(QStringLiteral("?"));
    return m.join(QStringLiteral(", "));
}

// The whole text must be a number; empty text or trailing letters give nothing, not zero.
std::optional<qint64> entierDuTexte(const QString &texte)
{
    bool ok = false;
    const qint64 n = texte.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// Runs `sql` (whose "IN (%1)" takes the list) once per slice of `valeurs`.
template <class T, class F>
void parTranches(Connexion &c, const QString &sql, const std::vector<T> &valeurs, F &&surLigne)
{
    // Each slice is a separate query, so row order holds only within a slice. A GROUP BY stays
    // right only if its column is the one in the IN list, as then no group is split between
    // slices.
    for (const auto &tranche : tranchesDe(valeurs)) {
        const Parametres args(tranche.begin(), tranche.end());
        for (const LigneSql &l : c.lire(sql.arg(marques(qsizetype(tranche.size()))), args))
            surLigne(l);
    }
}

// What the watch history and favourites say of one series group, over every profile. A group known
// only as a favourite keeps an activity of 0, which reads as very old.
struct Groupe {
    qint64 derniereActivite = 0;
    bool enCours = false;
    bool favori = false;
    // The highest episode number met in the history, in the form given by numero; empty when no
    // watch row could be tied to a stored episode of this group.
    std::optional<qint64> plusLoinVu;
    // Ids of the series rows whose episodes were played; these versions come first when the
    // group's candidates are cut to three.
    QSet<qint64> versionsVues;
};

struct Version {
    qint64 id = 0;
    qint64 sourceId = 0;
    QString serieId;
    QString nom;
    QString groupe;
    // Empty when the episodes were never loaded, which makes the version due at once.
    std::optional<qint64> chargeeA;
};

// Ranks a group from 1, most pressing, to 4. The tests run in order, so an in-progress group is in
// tier 1 even when it is also a favourite.
int palierDe(const Groupe &g, std::optional<qint64> plusLoinConnu, qint64 maintenant)
{
    const qint64 depuis = maintenant - g.derniereActivite;
    const bool recent = depuis < kRecentS;
    if (g.enCours && recent)
        return 1;
    // Caught up: the furthest episode seen reaches the highest one known, for instance 20005
    // against 20005, so a new one would be next to watch. A recent group that still has known
    // episodes ahead falls to tier 3.
    if (recent && g.plusLoinVu && plusLoinConnu && *g.plusLoinVu >= *plusLoinConnu)
        return 2;
    if (g.favori || depuis < kPalier3S)
        return 3;
    return 4;
}

CibleResonde cibleDe(const Version &v, int palier, const std::map<qint64, EchecDeVersion> &echecs)
{
    const auto e = echecs.find(v.id);
    return CibleResonde{v.id, v.sourceId, v.serieId, v.groupe, v.nom, palier, v.chargeeA,
                        e == echecs.end() ? 0 : e->second.nombre};
}

// A plan with no targets still carries the rest and the day's count, so the caller can report
// them.
PlanResonde planVide(const EtatRepos &repos, qint64 appels)
{
    PlanResonde p;
    p.repos = repos;
    p.appelsDuJour = appels;
    return p;
}

} // namespace

// ---- Stored forms --------------------------------------------------------------------
EtatRepos EtatRepos::lire(const std::optional<QString> &texte)
{
    // Absent or too short a text means no rest at all, as a default state.
    if (!texte)
        return {};
    const QStringList parts = texte->split(u';');
    if (parts.size() < 3)
        return {};
    // An unreadable number becomes 0. The code is the third part alone, so it must not contain a
    // semicolon.
    return {entierDuTexte(parts[0]).value_or(0), entierDuTexte(parts[1]).value_or(0), parts[2]};
}

QString EtatRepos::ecrire() const
{
    return QString::number(jusqua) + u';' + QString::number(niveau) + u';' + code;
}

std::optional<EchecDeVersion> EchecDeVersion::lire(const std::optional<QString> &texte)
{
    if (!texte)
        return std::nullopt;
    const QStringList parts = texte->split(u';');
    if (parts.size() < 3)
        return std::nullopt;
    const std::optional<qint64> a = entierDuTexte(parts[0]);
    const std::optional<qint64> n = entierDuTexte(parts[1]);
    // Unlike the rest record, a failure with an unreadable number is dropped whole rather than
    // read as 0.
    if (!a || !n)
        return std::nullopt;
    // The reason may itself hold semicolons, so the remaining parts are joined back: "100;2;a;b"
    // gives the reason "a;b".
    return EchecDeVersion{*a, *n, parts.mid(2).join(u';')};
}

QString EchecDeVersion::ecrire() const
{
    return QString::number(dernierA) + u';' + QString::number(nombre) + u';' + raison;
}

qint64 EchecDeVersion::pauseS(qint64 nombre)
{
    static constexpr std::array<qint64, 5> kPauses{3600, 21'600, 86'400, 259'200, 604'800};
    // The pause grows with the failure count: 1 hour, 6 hours, 1 day, 3 days, then 7 days. The
    // clamp gives a count of 0 the first pause and a count of 9 the last.
    return kPauses[std::size_t(std::clamp<qint64>(nombre, 1, 5) - 1)];
}

// ---- Counters and memories ---------------------------------------------------------------
QString jourDe(qint64 maintenant)
{
    // The date is in local time, so the daily count starts over at local midnight.
    const QDate d = QDateTime::fromSecsSinceEpoch(maintenant).date();
    return QString::number(d.year()) + u'-' + deuxChiffres(d.month()) + u'-' + deuxChiffres(d.day());
}

qint64 appelsDuJour(TorvDb &db, qint64 maintenant)
{
    const std::optional<QString> v = db.getKv(kCleJour);
    if (!v)
        return 0;
    const QStringList parts = v->split(u';');
    // A count from another day reads as 0, so no separate step has to reset it.
    if (parts.size() != 2 || parts[0] != jourDe(maintenant))
        return 0;
    return entierDuTexte(parts[1]).value_or(0);
}

void compterAppels(TorvDb &db, qint64 n, qint64 maintenant)
{
    if (n <= 0)
        return;
    // This reads, adds and writes back, so the callers in this file run it inside their
    // transaction or locked episode write.
    db.setKv(kCleJour, jourDe(maintenant) + u';' + QString::number(n + appelsDuJour(db, maintenant)));
}

// Counts failures in a row, since a successful write erases the record. An unreadable record
// starts again at 1. Returns the new count.
qint64 noterEchecDeVersion(TorvDb &db, qint64 seriePk, const QString &raison, qint64 maintenant)
{
    const QString cle = kPrefixeEchec + QString::number(seriePk);
    const std::optional<EchecDeVersion> avant = EchecDeVersion::lire(db.getKv(cle));
    const qint64 nombre = avant ? avant->nombre + 1 : 1;
    db.setKv(cle, EchecDeVersion{maintenant, nombre, raison}.ecrire());
    return nombre;
}

void effacerEchecDeVersion(TorvDb &db, qint64 seriePk) { db.supprimerKv(kPrefixeEchec + QString::number(seriePk)); }

std::map<qint64, EchecDeVersion> echecsDesVersions(TorvDb &db)
{
    // Every key of the prefix: from "episodes_echec." up to, not including,
    // the same text with its last character raised by one.
    QString fin = kPrefixeEchec;
    fin.back() = QChar(fin.back().unicode() + 1);
    std::map<qint64, EchecDeVersion> echecs;
    for (const LigneSql &l :
         db.connexion().lire(QStringLiteral("SELECT key, value FROM kv WHERE key >= ? AND key < ?;"), {kPrefixeEchec, fin})) {
        // Keys whose suffix is not a number are passed over, as are records that do not parse.
        const std::optional<qint64> id = entierDuTexte(l[0].texte().mid(kPrefixeEchec.size()));
        if (!id)
            continue;
        if (std::optional<EchecDeVersion> e = EchecDeVersion::lire(l[1].texte()))
            echecs.emplace(*id, std::move(*e));
    }
    return echecs;
}

// Tells whether an unusable answer points to the account rather than to the series: a user_info
// whose auth is zero or false in number, text or boolean form, or a body that is not JSON and
// starts with "<".
bool signalDeCompte(const std::optional<QJsonValue> &valeur, const QByteArray &octets)
{
    if (valeur) {
        if (!valeur->isObject())
            return false;
        const QJsonValue info = valeur->toObject().value(u"user_info");
        if (!info.isObject())
            return false;
        const QJsonValue auth = info.toObject().value(u"auth");
        // A missing auth matches none of the three forms and gives no signal.
        return (auth.isDouble() && auth.toDouble() == 0) || (auth.isString() && auth.toString() == u"0")
               || (auth.isBool() && !auth.toBool());
    }
    for (const char c : octets) {
        const auto b = static_cast<unsigned char>(c);
        // Skips white space and the three bytes of a UTF-8 byte order mark to reach the first
        // meaningful byte; an empty body ends the loop and gives false.
        if (b == 9 || b == 10 || b == 13 || b == 32 || b == 239 || b == 187 || b == 191)
            continue;
        return b == 60;
    }
    return false;
}

// ---- The plan --------------------------------------------------------------------------
PlanResonde planDesSondes(TorvDb &db, Repo &repo, qint64 limite, std::optional<qint64> lu)
{
    // Builds the plan in stages: usable sources, tier 0 from the repository, tiers 1 to 4 from
    // watched and favourite groups, then the series just finished, and finally one list without
    // repeats.
    Connexion &c = db.connexion();
    const qint64 maintenant = maintenantEnS();
    const EtatRepos repos = EtatRepos::lire(db.getKv(kCleRepos));
    const qint64 appels = appelsDuJour(db, maintenant);
    // Checked before the history is read, so a rest costs just two small lookups.
    if (repos.actifA(maintenant))
        return planVide(repos, appels);

    PlanResonde plan;
    plan.repos = repos;
    plan.appelsDuJour = appels;
    for (const Source &s : repo.sources()) {
        // Credentials still sealed (their keyring locked) would only be refused.
        if (s.kind != SourceKind::xtream || !s.server || !s.username || !s.password || identifiantsScelles(s))
            continue;
        // This map also acts as the filter for the rest of the plan: a version whose source is not
        // in it never becomes a target.
        plan.sources.emplace(s.id, SourceDeResonde{s.id, *s.server, *s.username, *s.password, s.userAgent});
    }
    if (plan.sources.empty())
        return planVide(repos, appels);

    const std::map<qint64, EchecDeVersion> echecs = echecsDesVersions(db);
    const auto ecartee = [&](qint64 id) {
        const auto e = echecs.find(id);
        return e != echecs.end() && e->second.ecarteeA(maintenant);
    };
    {
        // Failure records whose series row is gone are listed as orphans. The plan leaves them in
        // place; notesDesSondes erases the ones it is handed.
        std::vector<qint64> ids;
        for (const auto &[id, e] : echecs)
            ids.push_back(id);
        QSet<qint64> presents;
        parTranches(c, QStringLiteral("SELECT id FROM series WHERE id IN (%1);"), ids,
                    [&](const LigneSql &l) { presents.insert(l[0].entier()); });
        for (qint64 id : ids) {
            if (!presents.contains(id))
                plan.orphelins.push_back(id);
        }
    }

    // Tier 0: the versions that may resolve in-progress episodes.
    QSet<qint64> ecarteesVues;
    // The same version can be met in tier 0, in its group's tier and after playback; the set makes
    // it count once as set aside.
    const auto compterEcartee = [&](qint64 id) {
        if (!ecarteesVues.contains(id)) {
            ecarteesVues.insert(id);
            ++plan.ecartees;
        }
    };
    std::array<std::vector<CibleResonde>, 5> paliers;
    {
        // Versions with past failures go after the others, so that they do not use up the calls
        // first. Within both lists the repository's order is kept.
        std::vector<CibleResonde> sansEchec;
        std::vector<CibleResonde> avecEchec;
        for (const SeriesItem &s : repo.seriesNeedingEpisodes(int(limite))) {
            if (!plan.sources.contains(s.sourceId))
                continue;
            if (ecartee(s.id)) {
                compterEcartee(s.id);
                continue;
            }
            const Version v{s.id, s.sourceId, s.seriesId, s.cleanName, s.groupKey, s.episodesLoadedAt};
            CibleResonde cible = cibleDe(v, 0, echecs);
            (cible.echecs == 0 ? sansEchec : avecEchec).push_back(std::move(cible));
        }
        paliers[0] = std::move(sansEchec);
        paliers[0].insert(paliers[0].end(), avecEchec.begin(), avecEchec.end());
    }
    plan.suivies = qint64(paliers[0].size());
    plan.irresolus = repo.episodesEnCoursIrresolus();

    // Watched groups.
    std::vector<QString> ordreDesGroupes;
    QHash<QString, Groupe> groupes;
    // Finds or creates a group and records its first appearance, because the hash itself has no
    // repeatable order. The reference must be used before the next call, as an insertion may move
    // the entries.
    const auto groupe = [&](const QString &cle) -> Groupe & {
        auto it = groupes.find(cle);
        if (it == groupes.end()) {
            ordreDesGroupes.push_back(cle);
            it = groupes.insert(cle, Groupe{});
        }
        return *it;
    };
    {
        // Texts are numbered once (group keys and streams), so that the 50,000
        // rows of a large history compare numbers, not texts.
        QHash<QString, int> numerosDesGroupes;
        QStringList clesDesGroupes;
        // A group's number is its index in clesDesGroupes, which turns it back into a key at the
        // end.
        const auto numeroDuGroupe = [&](const QString &cle) {
            const auto it = numerosDesGroupes.constFind(cle);
            if (it != numerosDesGroupes.constEnd())
                return *it;
            const int n = int(clesDesGroupes.size());
            numerosDesGroupes.insert(cle, n);
            clesDesGroupes.append(cle);
            return n;
        };
        // One watch row reduced to numbers; -1 means that no stream could be read from the key, or
        // that no group was stored.
        struct Vue {
            int flux = -1;
            int groupe = -1;
            qint64 misAJour = 0;
            bool vu = false;
            qint64 position = 0;
            qint64 duree = 0;
        };
        std::vector<Vue> vues;
        std::vector<QString> flux;
        QHash<QString, int> numerosDesFlux;
        {
            // There is no profile filter: the plan serves the viewing of all profiles together.
            Instruction lecture = c.preparer(QStringLiteral(
                "SELECT item_key, series_group, updated_at, watched, position_s, duration_s FROM watch WHERE "
                "item_type = 'episode' AND (watched = 1 OR position_s > 0);"));
            while (lecture.pas()) {
                Vue v;
                if (const std::optional<QString> f = Repo::streamOfKey(lecture.colonne(0).texte())) {
                    const auto it = numerosDesFlux.constFind(*f);
                    if (it != numerosDesFlux.constEnd()) {
                        v.flux = *it;
                    } else {
                        v.flux = int(flux.size());
                        numerosDesFlux.insert(*f, v.flux);
                        flux.push_back(*f);
                    }
                }
                if (const std::optional<QString> g = lecture.colonne(1).texteOuRien())
                    v.groupe = numeroDuGroupe(*g);
                v.misAJour = lecture.colonne(2).entierOuRien().value_or(0);
                v.vu = lecture.colonne(3).entierOuRien().value_or(0) == 1;
                v.position = lecture.colonne(4).entierOuRien().value_or(0);
                v.duree = lecture.colonne(5).entierOuRien().value_or(0);
                vues.push_back(v);
            }
        }
        // One stored episode that carries a watched stream id. Several sources can use the same
        // id, hence a list for each stream.
        struct Candidat {
            int groupe = -1;
            qint64 numero = 0;
            qint64 serie = 0;
        };
        std::vector<std::vector<Candidat>> candidats(flux.size());
        {
            const QString sql =
                QStringLiteral("SELECT e.stream_id, e.series_pk, e.season * 10000 + e.episode AS n, s.group_key "
                               "FROM episodes e JOIN series s ON s.id = e.series_pk WHERE e.stream_id IN (%1);");
            // Full slices share one prepared statement, as their placeholder count is the same; a
            // shorter slice needs its own.
            std::optional<Instruction> pleine;
            for (const auto &tranche : tranchesDe(flux)) {
                std::optional<Instruction> courte;
                Instruction *lecture = nullptr;
                if (tranche.size() == kTrancheDeResonde) {
                    if (!pleine)
                        pleine.emplace(c.preparer(sql.arg(marques(qsizetype(kTrancheDeResonde)))));
                    lecture = &*pleine;
                    // The statement has been stepped by the slice before, and must be reset before
                    // it takes new values.
                    lecture->reinitialiser();
                } else {
                    courte.emplace(c.preparer(sql.arg(marques(qsizetype(tranche.size())))));
                    lecture = &*courte;
                }
                lecture->lier(Parametres(tranche.begin(), tranche.end()));
                while (lecture->pas()) {
                    const auto it = numerosDesFlux.constFind(lecture->colonne(0).texte());
                    if (it != numerosDesFlux.constEnd())
                        candidats[std::size_t(*it)].push_back(Candidat{numeroDuGroupe(lecture->colonne(3).texte()),
                                                                       lecture->colonne(2).entier(),
                                                                       lecture->colonne(1).entier()});
                }
            }
        }
        // Group records by number, created in the order the rows meet them.
        std::vector<int> fiches(std::size_t(clesDesGroupes.size()), -1);
        std::vector<Groupe> nouveaux;
        std::vector<int> ordre;
        for (const Vue &v : vues) {
            const Candidat *choix = nullptr;
            if (v.flux >= 0 && !candidats[std::size_t(v.flux)].empty()) {
                const std::vector<Candidat> &liste = candidats[std::size_t(v.flux)];
                // The first candidate is the fallback. One belonging to the group stored with the
                // watch row is preferred, so that a stream id shared between sources does not pick
                // another series.
                choix = &liste.front();
                if (v.groupe >= 0) {
                    for (const Candidat &k : liste) {
                        if (k.groupe == v.groupe) {
                            choix = &k;
                            break;
                        }
                    }
                }
            }
            // The stored group wins even when its episode no longer exists, so the activity still
            // counts. A row with neither group nor candidate is ignored.
            const int cle = v.groupe >= 0 ? v.groupe : (choix ? choix->groupe : -1);
            if (cle < 0)
                continue;
            if (fiches[std::size_t(cle)] < 0) {
                fiches[std::size_t(cle)] = int(nouveaux.size());
                nouveaux.emplace_back();
                ordre.push_back(cle);
            }
            Groupe &g = nouveaux[std::size_t(fiches[std::size_t(cle)])];
            g.derniereActivite = std::max(g.derniereActivite, v.misAJour);
            // In progress means past 4 s and under 92 %, the share at which the watched rule also
            // applies: 600 s of 2500 s qualifies, 2300 s does not. An unknown duration counts as
            // in progress.
            if (!v.vu && v.position > 4 && (v.duree < 1 || double(v.position) < 0.92 * double(v.duree)))
                g.enCours = true;
            // A fallback candidate from another group must not lend its series or episode number
            // to this one. A few seconds of an unwatched episode refresh the activity but do not
            // count as seen.
            if (choix && choix->groupe == cle && (v.vu || v.position > 4)) {
                g.versionsVues.insert(choix->serie);
                g.plusLoinVu = std::max(g.plusLoinVu.value_or(choix->numero), choix->numero);
            }
        }
        for (const int cle : ordre)
            groupe(clesDesGroupes[cle]) = std::move(nouveaux[std::size_t(fiches[std::size_t(cle)])]);
    }
    // Read after the history, so groups that are only favourites come last in the order; with no
    // activity they land in tier 3.
    for (const LigneSql &l :
         c.lire(QStringLiteral("SELECT DISTINCT item_key FROM favorites WHERE item_type = 'series_group';")))
        groupe(l[0].texte()).favori = true;

    // The versions of those groups and their highest episode numbers.
    QHash<QString, std::vector<Version>> versions;
    std::vector<qint64> idsDesVersions;
    parTranches(c,
                QStringLiteral("SELECT id, source_id, series_id, clean_name, group_key, episodes_loaded_at FROM series "
                               "WHERE group_key IN (%1);"),
                ordreDesGroupes, [&](const LigneSql &l) {
                    Version v{l[0].entier(), l[1].entier(), l[2].texte(), l[3].texte(), l[4].texte(),
                              entierOptionnel(l, u"episodes_loaded_at")};
                    idsDesVersions.push_back(v.id);
                    versions[v.groupe].push_back(std::move(v));
                });
    // Versions with no stored episode have no entry here.
    QHash<qint64, qint64> plusHaut;
    parTranches(c,
                QStringLiteral("SELECT series_pk, COUNT(*) AS n, MAX(season * 10000 + episode) AS m FROM episodes "
                               "WHERE series_pk IN (%1) GROUP BY series_pk;"),
                idsDesVersions, [&](const LigneSql &l) { plusHaut.insert(l[0].entier(), l[2].entier()); });

    // Kept for the series just finished, which takes the tier of its group.
    QHash<QString, int> palierDuGroupe;
    for (const QString &cle : ordreDesGroupes) {
        const Groupe &g = groupes[cle];
        std::vector<Version> &vs = versions[cle];
        // Taken over all versions of the group, including those of unusable sources, so "caught
        // up" means caught up with anything known.
        std::optional<qint64> plusLoinConnu;
        for (const Version &v : vs) {
            if (const auto it = plusHaut.constFind(v.id); it != plusHaut.constEnd())
                plusLoinConnu = std::max(plusLoinConnu.value_or(*it), *it);
        }
        const int palier = palierDe(g, plusLoinConnu, maintenant);
        palierDuGroupe.insert(cle, palier);
        std::vector<const Version *> candidates;
        for (const Version &v : vs) {
            if (plan.sources.contains(v.sourceId))
                candidates.push_back(&v);
        }
        // Versions already played come first, then loaded ones, then those never loaded, with the
        // lowest id first among equals. The cut to three therefore keeps the versions most likely
        // in use.
        const auto rang = [&](const Version *v) { return g.versionsVues.contains(v->id) ? 0 : v->chargeeA ? 1 : 2; };
        std::stable_sort(candidates.begin(), candidates.end(), [&](const Version *a, const Version *b) {
            return std::pair(rang(a), a->id) < std::pair(rang(b), b->id);
        });
        if (candidates.size() > std::size_t(kVersionsParGroupe))
            candidates.resize(kVersionsParGroupe);
        for (const Version *v : candidates) {
            ++plan.suivies;
            // In tier 3, a list loaded 18,000 s ago is under 86,400 s and waits. A version that
            // was never loaded skips this test.
            if (v->chargeeA && maintenant - *v->chargeeA < kPeriodes[std::size_t(palier)])
                continue;
            // Tested after the age, so a version that is not due yet is not counted as set aside.
            if (ecartee(v->id)) {
                compterEcartee(v->id);
                continue;
            }
            paliers[std::size_t(palier)].push_back(cibleDe(*v, palier, echecs));
        }
    }
    // Within a tier, versions without failures go first, then those never loaded (-1), then the
    // oldest lists, then the lowest id. Tier 0 is left out to keep the order built above.
    for (std::size_t p = 1; p < 5; ++p) {
        std::stable_sort(paliers[p].begin(), paliers[p].end(), [](const CibleResonde &a, const CibleResonde &b) {
            return std::tuple(a.echecs != 0, a.chargeeA.value_or(-1), a.seriePk)
                   < std::tuple(b.echecs != 0, b.chargeeA.value_or(-1), b.seriePk);
        });
    }

    // The series whose last known episode just finished playing.
    std::optional<CibleResonde> apresLecture;
    if (lu) {
        const std::vector<LigneSql> lignes = c.lire(
            QStringLiteral("SELECT s.id, e.season * 10000 + e.episode AS n, s.source_id, s.series_id, s.group_key, "
                           "s.clean_name, s.episodes_loaded_at, (SELECT MAX(x.season * 10000 + x.episode) FROM "
                           "episodes x WHERE x.series_pk = s.id) AS haut, (SELECT COUNT(*) FROM episodes x WHERE "
                           "x.series_pk = s.id) AS total FROM episodes e JOIN series s ON s.id = e.series_pk WHERE "
                           "e.id = ?;"),
            {*lu});
        if (!lignes.empty()) {
            const LigneSql &l = lignes.front();
            const Version v{l[0].entier(), l[2].entier(), l[3].texte(), l[5].texte(), l[4].texte(),
                            entierOptionnel(l, u"episodes_loaded_at")};
            // The played episode must be the highest stored one of its version; a viewer with
            // known episodes left has no need of a fresh list yet.
            const bool dernier = l[1].entier() >= entierOptionnel(l, u"haut").value_or(0);
            // The one-hour limit replaces the tier's longer period here, so a list loaded two
            // hours ago is asked again.
            const bool recente = v.chargeeA && maintenant - *v.chargeeA < kApresLectureS;
            if (plan.sources.contains(v.sourceId) && dernier && !recente) {
                if (ecartee(v.id))
                    compterEcartee(v.id);
                else
                    apresLecture = cibleDe(v, palierDuGroupe.value(v.groupe, 1), echecs);
            }
        }
    }

    QSet<qint64> pris;
    // A version can sit in several lists; its first place wins. The order is the series just
    // finished, then tiers 0 to 4.
    const auto ajouter = [&](const CibleResonde &cible) {
        if (pris.contains(cible.seriePk))
            return;
        pris.insert(cible.seriePk);
        plan.cibles.push_back(cible);
    };
    if (apresLecture)
        ajouter(*apresLecture);
    for (const auto &liste : paliers) {
        for (const CibleResonde &cible : liste)
            ajouter(cible);
    }
    // These are the sizes of the tiers before repeats are dropped, so their sum can exceed the
    // number of targets.
    for (std::size_t p = 0; p < 5; ++p)
        plan.parPalier[p] = qint64(paliers[p].size());
    plan.finDeLectureEnTete = apresLecture.has_value();
    // What is left of the day, capped for one pass and never negative. The target list is not cut
    // to it.
    plan.budget = std::clamp<qint64>(kAppelsParJour - appels, 0, kAppelsParPasse);
    return plan;
}

// ---- Writing one answer --------------------------------------------------------------------
namespace {

double msDe(const Chrono &chrono) { return double(chrono.ecouleNs()) / 1e6; }

} // namespace

// Turns one answer into stored episodes. An answer without episodes ends as incomprise and one
// that would erase implausibly much as refusee, both without touching the stored list; otherwise
// the write decides between changee and inchangee.
BilanResonde ecritureDesSondes(TorvDb &db, Repo &repo, const QString &cleDeGroupe, const QByteArray &octets,
                               qint64 seriePk, qint64 sourceId)
{
    const qint64 maintenant = maintenantEnS();
    Chrono chrono;
    BilanResonde bilan;
    bilan.octets = octets.size();

    // Decoded as UTF-8 with malformed sequences replaced, then as JSON; only
    // a format error is caught.
    std::optional<QJsonValue> valeur;
    std::optional<QString> raisonDeFormat;
    {
        const QString texte = QString::fromUtf8(octets);
        QJsonParseError erreur{};
        const QJsonDocument doc = QJsonDocument::fromJson(texte.toUtf8(), &erreur);
        // Exactly one of valeur and raisonDeFormat is set after this block; the failure branch
        // below relies on it when it reads valeur.
        if (erreur.error != QJsonParseError::NoError || doc.isNull())
            raisonDeFormat = QStringLiteral("pas du JSON, ") + QString::number(octets.size()) + QStringLiteral(" octets");
        else if (doc.isObject())
            valeur = QJsonValue(doc.object());
        else
            valeur = QJsonValue(doc.array());
    }
    AnalyseEpisodes analyse = valeur ? analyserEpisodes(*valeur, seriePk, sourceId) : AnalyseEpisodes{};
    bilan.msAnalyse = msDe(chrono);
    chrono.redemarrer();

    // The call was made, so it counts for the day even though nothing is stored. The count and the
    // failure go in one transaction. The load date stays as it was, leaving the version due once
    // its failure pause ends.
    const auto sansEcriture = [&](StatutResonde statut, qint64 avant, qint64 recus) {
        bilan.statut = statut;
        bilan.avant = avant;
        bilan.recus = recus;
        bilan.echecs = db.transaction([&] {
            compterAppels(db, 1, maintenant);
            return noterEchecDeVersion(db, seriePk,
                                       statut == StatutResonde::incomprise ? QStringLiteral("incomprise")
                                                                           : QStringLiteral("refusee"),
                                       maintenant);
        });
        bilan.msEcriture = msDe(chrono);
        return bilan;
    };

    if (!analyse.avecEpisodes) {
        if (raisonDeFormat)
            bilan.incompris = raisonDeFormat;
        else if (valeur->isObject())
            bilan.incompris = QStringLiteral("objet sans cle episodes");
        else
            bilan.incompris = nomDuTypeJson(valeur) + QStringLiteral(", pas un objet");
        bilan.signalDeCompte = signalDeCompte(valeur, octets);
        // The -1 says that the stored episodes were not counted, which differs from having none.
        return sansEcriture(StatutResonde::incomprise, -1, 0);
    }

    const qint64 recus = qint64(analyse.lignes.size());
    std::vector<qint64> numerosRecus;
    // The numbers are copied now because the rows are moved into the prepared write just after.
    for (const LigneDEpisode &r : analyse.lignes)
        numerosRecus.push_back(numero(r[2].entierOuRien().value_or(0), r[3].entierOuRien().value_or(0)));
    const EcriturePreparee preparee =
        ecritureEpisodesPreparee(db.connexion(), cleDeGroupe, std::move(analyse.lignes), seriePk);
    // Compares the number of stored episodes with the number received before anything is written,
    // so a truncated answer does not wipe a good list.
    if (!effacementPlausible(db.connexion(), preparee.avant, QStringLiteral("episodes serie ") + QString::number(seriePk),
                             recus, true))
        return sansEcriture(StatutResonde::refusee, preparee.avant, recus);

    // Must be read before the write, which would otherwise raise it to the very episodes it is
    // meant to reveal. It spans the whole group, so an episode already known from another version
    // is not new. It is empty for a group with no episodes, and then nothing is announced.
    const std::optional<qint64> hautDuGroupe =
        db.connexion()
            .valeur(QStringLiteral("SELECT MAX(e.season * 10000 + e.episode) FROM episodes e JOIN series s ON s.id = "
                                   "e.series_pk WHERE s.group_key = ?;"),
                    {cleDeGroupe})
            .value_or(ValeurSql())
            .entierOuRien();

    // The load date, the day's count and the end of the failure record are handed over to run with
    // the episode write. A plot or backdrop missing from the answer keeps the stored one.
    const EcritureEpisodes ecriture = ecrireEpisodesSousVerrou(db, preparee, [&] {
        db.connexion().executer(QStringLiteral("UPDATE series SET plot = COALESCE(?, plot), backdrop = COALESCE(?, "
                                               "backdrop), episodes_loaded_at = ? WHERE id = ?;"),
                                {analyse.plot, analyse.backdrop, maintenant, seriePk});
        compterAppels(db, 1, maintenant);
        effacerEchecDeVersion(db, seriePk);
    });

    if (hautDuGroupe) {
        std::vector<qint64> nouveaux;
        for (qint64 n : numerosRecus) {
            // With 20005 known and 20004, 20006, 20006 and 20007 received, two are new and the
            // first is S02E06. Duplicates are removed after sorting, as unique only drops
            // neighbours.
            if (n > *hautDuGroupe)
                nouveaux.push_back(n);
        }
        std::sort(nouveaux.begin(), nouveaux.end());
        nouveaux.erase(std::unique(nouveaux.begin(), nouveaux.end()), nouveaux.end());
        bilan.nouveaux = qint64(nouveaux.size());
        if (!nouveaux.empty())
            bilan.premierNouveau = QStringLiteral("S") + deuxChiffres(nouveaux.front() / 10000) + QStringLiteral("E")
                                   + deuxChiffres(nouveaux.front() % 10000);
    }
    // Only added or removed episodes trigger the recount; -1 means that it was not made.
    bilan.irresolus = ecriture.ajoutes + ecriture.supprimes > 0 ? repo.episodesEnCoursIrresolus() : -1;
    bilan.statut = ecriture.ajoutes + ecriture.modifies + ecriture.supprimes >= 1 ? StatutResonde::changee
                                                                                  : StatutResonde::inchangee;
    bilan.recus = recus;
    bilan.avant = ecriture.avant;
    bilan.msEcriture = msDe(chrono);
    return bilan;
}

// Records calls that brought no episode answer to write, in one transaction: the count, an
// optional failure for one version, orphans to erase and the rest. The reason is used only when a
// series is given.
bool notesDesSondes(TorvDb &db, qint64 appels, std::optional<qint64> seriePk, const QString &raison,
                    const std::vector<qint64> &orphelins, const std::optional<QString> &repos)
{
    db.transaction([&] {
        const qint64 maintenant = maintenantEnS();
        compterAppels(db, appels, maintenant);
        if (seriePk)
            noterEchecDeVersion(db, *seriePk, raison, maintenant);
        for (qint64 id : orphelins)
            effacerEchecDeVersion(db, id);
        // Three cases: no value leaves the stored rest alone, an empty text ends it, and other
        // text replaces it.
        if (repos) {
            if (repos->isEmpty())
                db.supprimerKv(kCleRepos);
            else
                db.setKv(kCleRepos, *repos);
        }
    });
    return true;
}

PlanResonde PlanDeResonde::executer(EnvironnementDeFond &env) const { return planDesSondes(env.db, env.repo, limite, lu); }

BilanResonde EcrireResonde::executer(EnvironnementDeFond &env) const
{
    return ecritureDesSondes(env.db, env.repo, cleDeGroupe, octets, seriePk, sourceId);
}

bool NoterResonde::executer(EnvironnementDeFond &env) const
{
    return notesDesSondes(env.db, appels, seriePk, raison, orphelins, repos);
}

} // namespace quelso
