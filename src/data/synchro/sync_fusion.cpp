// The merge of the account's state into the local database, and the rules
// that keep profiles, kids mode and parental codes safe, plus the upkeep of
// sync data. Worker side of a pass.
#include "core/journal.h"
#include "core/ouvreur_secrets.h"
#include "core/prefs.h"
#include "core/sql.h"
#include "data/repo/repo.h"
#include "data/synchro/horloge_synchro.h"
#include "data/synchro/sync_service.h"
#include "l10n/gen/app_localizations.h"

#include <QDateTime>

#include <algorithm>
#include <set>

namespace quelso {

namespace {

const QString kMoi = QStringLiteral("Moi");
// The old name is appended to this prefix and the value is the new name. The prefix below holds
// the date of the same rename, under the same old name.
const QString kAlias = QStringLiteral("profil_alias:");
const QString kAliasTs = QStringLiteral("profil_alias_ts:");
constexpr qint64 kPeremption = 15552000; // 180 days

// A number or boolean in a text field is not converted: it reads as empty here, and as absent in
// the optional variant below.
QString texteDe(const QVariant &v) { return v.typeId() == QMetaType::QString ? v.toString() : QString(); }
std::optional<QString> texteOuRien(const QVariant &v)
{
    return v.typeId() == QMetaType::QString ? std::optional(v.toString()) : std::nullopt;
}

// Absent or unreadable text counts as 0: " 12 " gives 12, "12a" gives 0.
qint64 entierDuTexte(const std::optional<QString> &v)
{
    bool ok = false;
    const qint64 n = v ? v->trimmed().toLongLong(&ok) : 0;
    return ok ? n : 0;
}

// An entry carrying a text over 1,000 characters is malformed.
bool tropLong(const QVariantMap &e)
{
    // Looks at the top-level values only, so text inside a nested list or object is not measured.
    // Exactly 1,000 characters still pass.
    for (auto it = e.cbegin(); it != e.cend(); ++it)
        if (it.value().typeId() == QMetaType::QString && it.value().toString().size() > 1000)
            return true;
    return false;
}

// Track keys become key-value keys: 1 to 200 characters, no control character.
bool cleDePisteValide(const QString &cle)
{
    if (cle.isEmpty() || cle.size() > 200)
        return false;
    return std::none_of(cle.cbegin(), cle.cend(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// Absent and empty both mean no code and are answered here, without calling the secret opener.
QString ouvert(const std::optional<QString> &stocke)
{
    if (!stocke || stocke->isEmpty())
        return {};
    return ouvreurDeSecrets()->ouvrir(*stocke);
}

// In-memory copy of a watch row, so that the merge can compare server entries without a query for
// each. ancre holds series_group and upd holds updated_at.
struct Progression {
    std::optional<QString> ancre;
    qint64 count = 0;
    qint64 dur = 0;
    qint64 pos = 0;
    qint64 upd = 0;
    bool watched = false;
};

// The profile id comes first so that a profile's entries share a prefix, which the merge uses to
// drop them together. The bar after the id matters: "7|" does not match the entries of profile 71.
QString cleDe(qint64 id, const QString &type, const QString &cle)
{
    return QString::number(id) + QLatin1Char('|') + type + QLatin1Char('|') + cle;
}

} // namespace

// ---- Profile safety --------------------------------------------------------------------------

bool SyncService::_aServi(qint64 id)
{
    Connexion &c = db_.connexion();
    // A single bound id feeds both counts through ?1. One watch row or one favourite is enough to
    // count as use, whatever the position stored in it.
    const qint64 n = c.valeur(QStringLiteral("SELECT (SELECT COUNT(*) FROM watch WHERE profile_id = ?1) + (SELECT "
                                             "COUNT(*) FROM favorites WHERE profile_id = ?1);"),
                              {id})
                         ->entier();
    return n > 0;
}

// True for a lone profile that still has the default name and no history. LIMIT 2 is enough to
// tell one profile from several without reading the whole table.
bool SyncService::appareilNeuf()
{
    const auto lignes = db_.connexion().lire(QStringLiteral("SELECT id, name FROM profiles LIMIT 2;"));
    return lignes.size() == 1 && lignes[0][1].texteOuRien() == std::optional(kMoi) && !_aServi(lignes[0][0].entier());
}

std::optional<QString> SyncService::_profilPlaceholder()
{
    const auto lignes =
        db_.connexion().lire(QStringLiteral("SELECT id, name, created_at, updated_at FROM profiles LIMIT 2;"));
    if (lignes.size() != 1 || lignes[0][1].texteOuRien() != std::optional(kMoi))
        return std::nullopt;
    // Stricter than appareilNeuf(): a profile modified after its creation is no longer a
    // placeholder, even if unused. Created at 1000 and updated at 1001, it is refused; with no
    // update date, which reads as 0, it still qualifies.
    const qint64 cree = lignes[0][2].entierOuRien().value_or(0);
    const qint64 modifie = lignes[0][3].entierOuRien().value_or(0);
    if (cree < modifie || _aServi(lignes[0][0].entier()))
        return std::nullopt;
    return kMoi;
}

// Follows successive renames from an old name to the latest one, stopping at a missing, empty or
// self-pointing alias. The limit of four hops also ends loops: with A to B and B to A, starting
// from A goes B, A, B, A and returns A.
QString SyncService::_suivreAlias(const QString &nom)
{
    QString courant = nom;
    for (int i = 0; i < 4; ++i) {
        const std::optional<QString> suivant = db_.getKv(kAlias + courant);
        if (!suivant || suivant->isEmpty() || *suivant == courant)
            break;
        courant = *suivant;
    }
    return courant;
}

// Estimates when a rename took place from the last update of the profile that bears the new name.
// If a profile still bears the old name, or none bears the new one, the answer is 0, meaning no
// usable date.
qint64 SyncService::_dateRenommageDeduite(const QString &ancien, const QString &nouveau)
{
    Connexion &c = db_.connexion();
    if (c.valeur(QStringLiteral("SELECT 1 FROM profiles WHERE name = ?;"), {ancien}))
        return 0;
    const std::optional<ValeurSql> v = c.valeur(QStringLiteral("SELECT updated_at FROM profiles WHERE name = ?;"), {nouveau});
    return v ? v->entierOuRien().value_or(0) : 0;
}

// A stored date above 1 comes first, then the deduced one. Dates of 0 or 1 count as no real date,
// and the stored value is returned as is when nothing better exists.
qint64 SyncService::_dateRenommage(const QString &ancien, const QString &nouveau)
{
    const qint64 stocke = _lireEntier(kAliasTs + ancien);
    if (stocke > 1)
        return stocke;
    const qint64 deduite = _dateRenommageDeduite(ancien, nouveau);
    if (deduite > 1)
        return deduite;
    return stocke;
}

// Picks the account profile that the local placeholder will become. Progress rows are counted per
// trimmed profile name, kids profiles and nameless entries are set aside, and the best remaining
// candidate is returned.
std::optional<QVariantMap> SyncService::_profilPrincipal(const QVariantList &profils, const QVariantList &progressions)
{
    QHash<QString, qint64> compte;
    for (const QVariant &v : progressions) {
        const QString nom = texteDe(v.toMap().value(QStringLiteral("profile"))).trimmed();
        if (!nom.isEmpty())
            ++compte[nom];
    }
    std::vector<QVariantMap> candidats;
    for (const QVariant &v : profils) {
        const QVariantMap p = v.toMap();
        if (texteDe(p.value(QStringLiteral("name"))).trimmed().isEmpty())
            continue;
        // The flag may arrive as a JSON boolean or as a number, where anything but 0 means a kids
        // profile.
        const QVariant kids = p.value(QStringLiteral("kids"));
        const bool enfant = kids.typeId() == QMetaType::Bool ? kids.toBool() : _asInt(kids) != 0;
        if (!enfant)
            candidats.push_back(p);
    }
    // An account with only kids profiles gives no candidate, so the placeholder does not turn into
    // a kids profile.
    if (candidats.empty())
        return std::nullopt;
    // Order: most progress rows, then the oldest update, then the name, so that the result does
    // not depend on the order of the list. With 5 rows each and updates at 900 and 800, the
    // profile updated at 800 comes first.
    std::stable_sort(candidats.begin(), candidats.end(), [&](const QVariantMap &a, const QVariantMap &b) {
        const QString na = texteDe(a.value(QStringLiteral("name"))).trimmed();
        const QString nb = texteDe(b.value(QStringLiteral("name"))).trimmed();
        const qint64 ca = compte.value(na), cb = compte.value(nb);
        if (ca != cb)
            return ca > cb;
        const qint64 ua = _asInt(a.value(QStringLiteral("updated_at"))), ub = _asInt(b.value(QStringLiteral("updated_at")));
        if (ua != ub)
            return ua < ub;
        return na < nb;
    });
    return candidats.front();
}

// Settles the parental code and kids mode between the local row and the server's entry. The two
// are decided separately, each by its own date, so a recent change to one does not carry along an
// old value of the other. Nothing is written here: the caller stores the result.
ArbitrageDeSurete SyncService::_arbitrerSurete(qint64 id, const QVariantMap &entree)
{
    QString codeLocal;
    bool enfantLocal = false;
    qint64 pinAtLocal = 0, kidsAtLocal = 0;
    const auto lignes = db_.connexion().lire(
        QStringLiteral("SELECT pin, is_kids, pin_at, kids_at FROM profiles WHERE id = ?;"), {id});
    // Without a local row the defaults above stand: no code, no kids mode, no dates.
    if (!lignes.empty()) {
        codeLocal = ouvert(lignes[0][0].texteOuRien());
        enfantLocal = lignes[0][1].entierOuRien().value_or(0) != 0;
        pinAtLocal = lignes[0][2].entierOuRien().value_or(0);
        kidsAtLocal = lignes[0][3].entierOuRien().value_or(0);
    }
    const std::optional<QString> codeServeur = texteOuRien(entree.value(QStringLiteral("pin")));
    const bool enfantServeur = _asFlag(entree.value(QStringLiteral("kids")));
    const qint64 pinAtServeur = _asInt(entree.value(QStringLiteral("pin_at")));
    const qint64 kidsAtServeur = _asInt(entree.value(QStringLiteral("kids_at")));

    ArbitrageDeSurete r;
    const auto code = [](const QString &c) { return c.isEmpty() ? std::nullopt : std::optional(c); };
    // Both sides are dated: the later one wins and a tie stays local. A server entry dated 200
    // with an empty code removes a local code dated 100, since a dated removal is a real decision.
    if (pinAtLocal >= 1 && pinAtServeur >= 1) {
        if (pinAtServeur > pinAtLocal) {
            r.pin = codeServeur && !codeServeur->isEmpty() ? codeServeur : std::nullopt;
            r.pinAt = pinAtServeur;
        } else {
            r.pin = code(codeLocal);
            r.pinAt = pinAtLocal;
        }
    } else {
        // At least one side has no date: the server's code is taken, except that an empty and
        // undated one does not erase a local code. A local code dated 100 facing no code and date
        // 0 is kept with its date of 100.
        QString resultat = codeServeur.value_or(QString());
        if (!codeLocal.isEmpty() && resultat.isEmpty() && pinAtServeur == 0)
            resultat = codeLocal;
        // The local date vouches for the local code only. If the server's code replaces it, that
        // date is dropped, otherwise the new code would carry the date of a different one: local
        // dated 100, another code undated from the server, result dated 0.
        const qint64 stampLocal = resultat != codeLocal ? 0 : pinAtLocal;
        r.pin = code(resultat);
        r.pinAt = std::max(pinAtServeur, stampLocal);
    }
    // Same rule as for the code: with two dates the strictly later side wins, whether it turns
    // kids mode on or off.
    if (kidsAtLocal >= 1 && kidsAtServeur >= 1) {
        if (kidsAtServeur > kidsAtLocal) {
            r.kids = enfantServeur;
            r.kidsAt = kidsAtServeur;
        } else {
            r.kids = enfantLocal;
            r.kidsAt = kidsAtLocal;
        }
    } else {
        // Without two dates, an undated "off" from the server cannot lift kids mode set locally. A
        // dated one can, when the local side has no date.
        bool resultat = enfantServeur;
        if (enfantLocal && !enfantServeur && kidsAtServeur == 0)
            resultat = true;
        const qint64 stampLocal = resultat != enfantLocal ? 0 : kidsAtLocal;
        r.kids = resultat;
        r.kidsAt = std::max(kidsAtServeur, stampLocal);
    }
    return r;
}

// Compares the local clock with the server's in either direction and returns a message when they
// drift too far apart. A server time of 0 or less means there is nothing to compare.
std::optional<QString> SyncService::_messageHorloge(qint64 tempsServeur)
{
    if (tempsServeur <= 0)
        return std::nullopt;
    const qint64 ecart = std::abs(maintenantSynchroS() - tempsServeur);
    // A gap of exactly 300 s is tolerated. At 301 s the message appears and gives whole minutes
    // rounded down, here 5, while the journal keeps the seconds.
    if (ecart <= 300)
        return std::nullopt;
    torvJournal(QStringLiteral("synchro: horloge locale decalee de ") + QString::number(ecart) +
                QStringLiteral(" s par rapport au serveur"));
    return textes(true).syncClockWrong(QString::number(ecart / 60));
}

std::optional<QString> SyncService::_noteEvictionServeur() const
{
    if (reglagesEvinces <= 0)
        return std::nullopt;
    return textes(true).syncNoteServerDropped(QString::number(reglagesEvinces));
}

// Upkeep in sequence: expired tombstones, empty progress rows, unusable rename dates, then missing
// rename dates. An Erreur skips the remaining steps and is logged rather than passed on, so upkeep
// does not make the caller fail.
void SyncService::_menage()
{
    Connexion &c = db_.connexion();
    try {
        const qint64 limite = maintenantSynchroS() - kPeremption;
        // Counted first with the same limit as the deletion, so the journal can give the number
        // and an idle run writes nothing.
        const qint64 tombes =
            c.valeur(QStringLiteral("SELECT COUNT(*) FROM sync_tombes WHERE at < ?;"), {limite})->entier();
        if (tombes > 0) {
            c.executer(QStringLiteral("DELETE FROM sync_tombes WHERE at < ?;"), {limite});
            torvJournal(QStringLiteral("synchro: ") + QString::number(tombes) +
                        QStringLiteral(" pierre(s) tombale(s) perimee(s) retiree(s)"));
        }
        Repo repo(db_);
        const qint64 vides = repo.purgerProgressionVide();
        if (vides > 0)
            torvJournal(QStringLiteral("synchro: ") + QString::number(vides) +
                        QStringLiteral(" ligne(s) de progression vide(s) purgee(s)"));
        QStringList fictives;
        QHash<QString, QString> alias;
        // The range takes in both alias prefixes in one read: 's' is followed by 't', so keys
        // beginning with "profil_alias" sort before "profil_aliat".
        for (const LigneSql &l : c.lire(QStringLiteral("SELECT key, value FROM kv WHERE key >= 'profil_alias' AND key "
                                                       "< 'profil_aliat' ORDER BY key;"))) {
            const QString cle = l[0].texte();
            if (cle.startsWith(kAliasTs)) {
                // A date of 0 or 1, or one that is not a number, says nothing about the rename, so
                // it is listed for removal. The loop further down may then store a real one.
                if (entierDuTexte(l[1].texteOuRien()) <= 1)
                    fictives.append(cle);
            } else if (cle.startsWith(kAlias)) {
                alias.insert(cle.mid(kAlias.size()), l[1].texteOuRien().value_or(QString()));
            }
        }
        if (!fictives.isEmpty()) {
            for (const QString &cle : fictives)
                db_.supprimerKv(cle);
            torvJournal(QStringLiteral("synchro: ") + QString::number(fictives.size()) +
                        QStringLiteral(" date(s) de renommage fictive(s) retiree(s) (la date du profil cible fait foi)"));
        }
        // A deduced date follows the target profile's updated_at, which moves with later edits.
        // Storing it once fixes it. Empty aliases and those already dated above 1 are passed over.
        for (auto it = alias.cbegin(); it != alias.cend(); ++it) {
            if (it.value().isEmpty() || _lireEntier(kAliasTs + it.key()) > 1)
                continue;
            const qint64 date = _dateRenommageDeduite(it.key(), it.value());
            // No usable date yet, for instance because a profile still bears the old name: the
            // alias stays undated and a later run tries again.
            if (date < 2)
                continue;
            db_.setKv(kAliasTs + it.key(), QString::number(date));
            torvJournal(QStringLiteral("synchro: date du renommage « ") + it.key() + QStringLiteral(" » -> « ") +
                        it.value() + QStringLiteral(" » ancree a ") + QString::number(date) +
                        QStringLiteral(" (elle ne suivra plus les modifications de « ") + it.value() +
                        QStringLiteral(" »)"));
        }
    } catch (const Erreur &e) {
        torvJournal(QStringLiteral("synchro: menage reporte (") + e.nom() + QStringLiteral(")"));
    }
}

// ---- The merge ---------------------------------------------------------------------------------

bool SyncService::_mergeLocal(const QVariantMap &etat, bool complete)
{
    // Both are results of this merge alone. Left from an earlier one, the note would be stored
    // again at the end and the settings would be reported as modified.
    noteDuProfilGarde.reset();
    reglagesModifies = false;
    // Malformed entries are dropped one by one, so a single overlong text does not cost the rest
    // of its list.
    const auto liste = [&](const char *nom) {
        QVariantList l;
        for (const QVariant &v : _asList(etat.value(QString::fromLatin1(nom))))
            if (!tropLong(v.toMap()))
                l.append(v);
        return l;
    };
    const QVariantList profils = liste("profiles");
    const QVariantList progressions = liste("watch");
    const QVariantList favoris = liste("favorites");
    const QVariantList pistes = liste("tracks");
    const QVariantList reglages = liste("settings");
    QVariantList renommages = liste("renames");
    const QVariantList favorisRetires = liste("favorites_removed");
    const QVariantList profilsSupprimes = liste("profiles_deleted");
    // Oldest first, so that chains apply in sequence: A to B at 10, then B to C at 20, turns A
    // into C. Taken the other way round, B would not exist yet when its rename came up. Equal
    // dates keep the order received.
    std::stable_sort(renommages.begin(), renommages.end(), [](const QVariant &a, const QVariant &b) {
        return _asInt(a.toMap().value(QStringLiteral("at"))) < _asInt(b.toMap().value(QStringLiteral("at")));
    });
    // Read once, so that the rows dated by this merge share the same moment.
    const qint64 tempsDeFusion = maintenantSynchroS();
    Connexion &c = db_.connexion();

    // Snapshots of the local rows, which the steps compare with instead of querying per entry. A
    // step that writes, moves or deletes such rows must update these maps too, or later entries
    // would be judged against old values.
    QHash<QString, Progression> locales;
    for (const LigneSql &l : c.lire(QStringLiteral("SELECT profile_id, item_type, item_key, series_group, play_count, "
                                                   "duration_s, position_s, updated_at, watched FROM watch;"))) {
        locales.insert(cleDe(l[0].entier(), l[1].texte(), l[2].texte()),
                       Progression{l[3].texteOuRien(), l[4].entierOuRien().value_or(0), l[5].entierOuRien().value_or(0),
                                   l[6].entierOuRien().value_or(0), l[7].entierOuRien().value_or(0),
                                   l[8].entierOuRien().value_or(0) != 0});
    }
    QHash<QString, qint64> favorisLocaux;
    for (const LigneSql &l : c.lire(QStringLiteral("SELECT profile_id, item_type, item_key, added_at FROM favorites;")))
        favorisLocaux.insert(cleDe(l[0].entier(), l[1].texte(), l[2].texte()), l[3].entierOuRien().value_or(0));
    // Keyed by profile name, unlike the two maps above, which are keyed by profile id.
    QHash<QString, qint64> tombesLocales;
    for (const LigneSql &l : c.lire(QStringLiteral("SELECT profile, item_type, item_key, at FROM sync_tombes WHERE "
                                                   "kind = 'favorite';")))
        tombesLocales.insert(l[0].texte() + QLatin1Char('|') + l[1].texte() + QLatin1Char('|') + l[2].texte(),
                             l[3].entierOuRien().value_or(0));
    QStringList reprisAilleurs;
    // More than five is a bulk arrival, never announced: stop collecting.
    const auto reprise = [&reprisAilleurs](const QString &entree) {
        // The test lets a sixth entry in on purpose: a size of 6 is how the last step knows that
        // the limit of five was passed. Duplicates are not counted.
        if (reprisAilleurs.size() <= 5 && !reprisAilleurs.contains(entree))
            reprisAilleurs.append(entree);
    };
    bool changed = false;
    // The profile in use during this merge, if there is one. A fusion of two profiles keeps its id
    // and a deletion from the server spares it.
    const std::optional<qint64> actif = actifDeLaFusion_;

    // The order of the steps matters. Profiles get their final names and ids first, through
    // adoption, renames, creation and deletion, because progress and favourites then find their
    // profile by name.
    db_.transaction([&] {
        Instruction insererProgression = c.preparer(QStringLiteral(
            "INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, watched, play_count, "
            "updated_at, series_group) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?);"));
        // COALESCE keeps a series group already stored: the server's group only fills an empty
        // one, as nouvelle.ancre does in memory.
        Instruction majProgression = c.preparer(QStringLiteral(
            "UPDATE watch SET position_s = ?, duration_s = ?, watched = ?, play_count = ?, updated_at = ?, "
            "series_group = COALESCE(series_group, ?) WHERE profile_id = ? AND item_type = ? AND item_key = ?;"));
        Instruction insererFavori = c.preparer(
            QStringLiteral("INSERT OR IGNORE INTO favorites(profile_id, item_type, item_key, added_at) VALUES (?, ?, ?, ?);"));

        // 1. Profiles by name.
        QHash<QString, qint64> profilsParNom;
        // Rows come in id order and a later insert replaces an earlier one, so if two profiles
        // share a name, the higher id is the one found.
        for (const LigneSql &l : c.lire(QStringLiteral("SELECT id, name FROM profiles ORDER BY id;")))
            profilsParNom.insert(l[1].texteOuRien().value_or(QString()), l[0].entier());
        // Names deleted on the server or here. Progress and favourites still sent under such a
        // name must not bring the profile back.
        QSet<QString> nomsSupprimes;
        for (const QVariant &v : profilsSupprimes) {
            const QString nom = texteDe(v.toMap().value(QStringLiteral("name"))).trimmed();
            if (!nom.isEmpty())
                nomsSupprimes.insert(nom);
        }
        for (const LigneSql &l : c.lire(QStringLiteral("SELECT profile FROM sync_tombes WHERE kind = 'profile';"))) {
            const QString nom = l[0].texte().trimmed();
            if (!nom.isEmpty())
                nomsSupprimes.insert(nom);
        }
        // Looks up without creating: the exact name first, then the name its aliases lead to.
        // Removals and deletions use this one, as they must not create a profile.
        const auto profilDeLigne = [&](const QString &nom) -> std::optional<qint64> {
            if (profilsParNom.contains(nom))
                return profilsParNom.value(nom);
            const QString cible = _suivreAlias(nom);
            if (profilsParNom.contains(cible))
                return profilsParNom.value(cible);
            return std::nullopt;
        };
        const auto ensureProfile = [&](const QString &nom, const std::optional<QString> &avatar,
                                       bool kids) -> qint64 {
            if (profilsParNom.contains(nom))
                return profilsParNom.value(nom);
            const QString cible = _suivreAlias(nom);
            if (profilsParNom.contains(cible)) {
                const qint64 id = profilsParNom.value(cible);
                // The old name is remembered for the same id, so several names may lead to one
                // profile. That is why the deletion step erases by id and counts distinct ids
                // rather than names.
                profilsParNom.insert(nom, id);
                return id;
            }
            // A new profile starts without a code. Kids mode is set from the first insert, so a
            // kids profile does not begin as an ordinary one.
            c.executer(QStringLiteral("INSERT INTO profiles(name, avatar, pin, is_kids, created_at) VALUES (?, ?, "
                                      "NULL, ?, ?);"),
                       {nom, avatar && !avatar->isEmpty() ? *avatar : QStringLiteral("star"), kids ? 1 : 0,
                        tempsDeFusion});
            const qint64 id = c.dernierIdInsere();
            profilsParNom.insert(nom, id);
            changed = true;
            return id;
        };
        // Takes the server's fields without arbitration, which is acceptable because its one use
        // is a placeholder with no history. A missing avatar keeps the current one, and a missing
        // spoiler setting turns the guard on.
        const auto majProfilComplet = [&](qint64 id, const QVariantMap &e, const std::optional<QString> &nom) {
            const std::optional<QString> avatar = texteOuRien(e.value(QStringLiteral("avatar")));
            const std::optional<QString> pin = texteOuRien(e.value(QStringLiteral("pin")));
            const QVariant spoiler = e.value(QStringLiteral("spoiler"));
            c.executer(QStringLiteral("UPDATE profiles SET name = COALESCE(?, name), avatar = COALESCE(?, avatar), "
                                      "is_kids = ?, pin = ?, spoiler_guard = ?, updated_at = ?, pin_at = ?, kids_at = ? "
                                      "WHERE id = ?;"),
                       {nom, avatar, _asFlag(e.value(QStringLiteral("kids"))) ? 1 : 0,
                        scellerSecret(pin && !pin->isEmpty() ? pin : std::nullopt),
                        spoiler.isValid() ? (_asFlag(spoiler) ? 1 : 0) : 1, _asInt(e.value(QStringLiteral("updated_at"))),
                        _asInt(e.value(QStringLiteral("pin_at"))), _asInt(e.value(QStringLiteral("kids_at"))), id});
        };

        // 2. Placeholder adoption.
        if (complete && profilsParNom.size() == 1 && profilsParNom.contains(kMoi) && !profils.isEmpty()) {
            // If the account has a profile of that same name, there is nothing to adopt: step 4
            // matches the two by name.
            const bool moiAuServeur = std::any_of(profils.cbegin(), profils.cend(), [](const QVariant &v) {
                return texteDe(v.toMap().value(QStringLiteral("name"))).trimmed() == kMoi;
            });
            const qint64 idMoi = profilsParNom.value(kMoi);
            if (!moiAuServeur) {
                const std::optional<QVariantMap> principal = _profilPrincipal(profils, progressions);
                // The history check protects a default-named profile that has really been used: it
                // keeps its name, and the account's profiles are added beside it.
                if (principal && !_aServi(idMoi)) {
                    const QString nom = texteDe(principal->value(QStringLiteral("name"))).trimmed();
                    majProfilComplet(idMoi, *principal, nom);
                    // The map must follow the rename, or step 4 would not find the account's name
                    // and would insert a second profile for it. Since the server's updated_at was
                    // copied too, step 4 then sees equal dates and leaves the row alone.
                    profilsParNom.remove(kMoi);
                    profilsParNom.insert(nom, idMoi);
                    changed = true;
                    torvJournal(QStringLiteral("synchro: profil de remplissage « ") + kMoi +
                                QStringLiteral(" » devient « ") + nom + QStringLiteral(" » (profil du compte)"));
                }
            }
        }

        // 3. Renames.
        for (const QVariant &v : renommages) {
            const QVariantMap e = v.toMap();
            const QString de = texteDe(e.value(QStringLiteral("from"))).trimmed();
            const QString vers = texteDe(e.value(QStringLiteral("to"))).trimmed();
            const qint64 at = _asInt(e.value(QStringLiteral("at")));
            if (de.isEmpty() || vers.isEmpty() || de == vers)
                continue;
            // The first alias recorded for a name is kept. It is stored even when no local profile
            // has that name, so that entries still sent under the old name can find the new one.
            const std::optional<QString> aliasLocal = db_.getKv(kAlias + de);
            if (!aliasLocal || aliasLocal->isEmpty()) {
                db_.setKv(kAlias + de, vers);
                if (at > 1)
                    db_.setKv(kAliasTs + de, QString::number(at));
            }
            if (!profilsParNom.contains(de))
                continue;
            const qint64 a = profilsParNom.value(de);
            const qint64 majA =
                c.valeur(QStringLiteral("SELECT updated_at FROM profiles WHERE id = ?;"), {a})->entierOuRien().value_or(0);
            // A rename older than the last local edit is not applied: at 500 against an edit at
            // 600, the profile keeps its name. Equal dates apply. An unused default profile
            // accepts the rename whatever its date.
            if (at < majA && !(de == kMoi && !_aServi(a)))
                continue;
            qint64 reste = a;
            if (!profilsParNom.contains(vers)) {
                c.executer(QStringLiteral("UPDATE profiles SET name = ?, updated_at = ? WHERE id = ?;"), {vers, at, a});
                torvJournal(QStringLiteral("synchro: profil « ") + de + QStringLiteral(" » renomme « ") + vers +
                            QStringLiteral(" » (renomme ailleurs)"));
            } else if (profilsParNom.value(vers) != a) {
                // Both names exist here as separate profiles, so they become one. The second
                // argument of the fusion is absorbed into the first. The new name's profile
                // survives, unless the old one is active: then its id is kept and it takes the new
                // name.
                const qint64 b = profilsParNom.value(vers);
                const bool garderA = actif == a;
                Repo repo(db_);
                if (garderA) {
                    repo.fusionnerProfils(a, b);
                    c.executer(QStringLiteral("UPDATE profiles SET name = ?, updated_at = ? WHERE id = ?;"),
                               {vers, at, a});
                } else {
                    repo.fusionnerProfils(b, a);
                }
                reste = garderA ? a : b;
                const qint64 absorbe = garderA ? b : a;
                // Erased by id, since a name still pointing to the absorbed profile would send
                // later entries to the wrong row.
                for (auto it = profilsParNom.begin(); it != profilsParNom.end();)
                    it = it.value() == absorbe ? profilsParNom.erase(it) : std::next(it);
                // The absorbed profile's rows moved: reload them.
                for (auto it = locales.begin(); it != locales.end();)
                    it = it.key().startsWith(QString::number(absorbe) + QLatin1Char('|')) ? locales.erase(it)
                                                                                           : std::next(it);
                for (const LigneSql &l : c.lire(QStringLiteral("SELECT item_type, item_key, series_group, play_count, "
                                                               "duration_s, position_s, updated_at, watched FROM watch "
                                                               "WHERE profile_id = ?;"),
                                                {reste}))
                    locales.insert(cleDe(reste, l[0].texte(), l[1].texte()),
                                   Progression{l[2].texteOuRien(), l[3].entierOuRien().value_or(0),
                                               l[4].entierOuRien().value_or(0), l[5].entierOuRien().value_or(0),
                                               l[6].entierOuRien().value_or(0), l[7].entierOuRien().value_or(0) != 0});
                // Same treatment for favourites: the absorbed profile's entries go, then the
                // survivor's are read again with those it gained.
                for (auto it = favorisLocaux.begin(); it != favorisLocaux.end();)
                    it = it.key().startsWith(QString::number(absorbe) + QLatin1Char('|')) ? favorisLocaux.erase(it)
                                                                                           : std::next(it);
                for (const LigneSql &l : c.lire(QStringLiteral("SELECT item_type, item_key, added_at FROM favorites "
                                                               "WHERE profile_id = ?;"),
                                                {reste}))
                    favorisLocaux.insert(cleDe(reste, l[0].texte(), l[1].texte()), l[2].entierOuRien().value_or(0));
                db_.setKv(QStringLiteral("sync_full_ts"), QStringLiteral("0"));
                torvJournal(QStringLiteral("synchro: profil « ") + de + QStringLiteral(" » fusionne dans « ") + vers +
                            QStringLiteral(" » (renomme ailleurs)"));
            }
            // The old name leaves the map and the new one takes its place, so the next rename of a
            // chain finds the profile under its current name.
            profilsParNom.remove(de);
            profilsParNom.insert(vers, reste);
            changed = true;
        }

        // 4. Server profiles.
        for (const QVariant &v : profils) {
            const QVariantMap e = v.toMap();
            const QString nom = texteDe(e.value(QStringLiteral("name"))).trimmed();
            if (nom.isEmpty())
                continue;
            // May create the profile, or reach one that bears another name through an alias. In
            // that case the local name stands, as the update below does not touch it.
            const qint64 id = ensureProfile(nom, texteOuRien(e.value(QStringLiteral("avatar"))),
                                            _asFlag(e.value(QStringLiteral("kids"))));
            const qint64 majLocale =
                c.valeur(QStringLiteral("SELECT updated_at FROM profiles WHERE id = ?;"), {id})->entierOuRien().value_or(0);
            const qint64 majServeur = _asInt(e.value(QStringLiteral("updated_at")));
            // Only a strictly newer server profile is applied, so merging the same state again
            // changes nothing here.
            if (majLocale >= majServeur)
                continue;
            // The profile's own date does not decide the code or kids mode. With a server profile
            // updated at 500 but a code dated 200, a local code dated 300 is kept while the avatar
            // and the other fields follow the server.
            const ArbitrageDeSurete s = _arbitrerSurete(id, e);
            const QVariant spoiler = e.value(QStringLiteral("spoiler"));
            c.executer(QStringLiteral("UPDATE profiles SET avatar = COALESCE(?, avatar), is_kids = ?, pin = ?, "
                                      "kids_at = ?, pin_at = ?, spoiler_guard = ?, updated_at = ? WHERE id = ?;"),
                       {texteOuRien(e.value(QStringLiteral("avatar"))), s.kids ? 1 : 0, scellerSecret(s.pin), s.kidsAt,
                        s.pinAt, spoiler.isValid() ? (_asFlag(spoiler) ? 1 : 0) : 1, majServeur, id});
            changed = true;
        }

        // 5. Server profile deletions.
        for (const QVariant &v : profilsSupprimes) {
            const QVariantMap e = v.toMap();
            const QString nom = texteDe(e.value(QStringLiteral("name"))).trimmed();
            if (nom.isEmpty())
                continue;
            // The lookup goes through aliases, so a deletion sent under an old name also reaches
            // the renamed profile. The date check below then decides.
            const std::optional<qint64> id = profilDeLigne(nom);
            if (!id)
                continue;
            const qint64 majLocale =
                c.valeur(QStringLiteral("SELECT updated_at FROM profiles WHERE id = ?;"), {*id})->entierOuRien().value_or(0);
            // A profile edited here after its deletion elsewhere survives. On equal dates the
            // deletion goes ahead.
            if (_asInt(e.value(QStringLiteral("deleted_at"))) < majLocale)
                continue;
            const std::set<qint64> distincts(profilsParNom.cbegin(), profilsParNom.cend());
            // The last profile is kept if it has history. Its new date makes the same deletion
            // lose next time: deleted at 900 and redated to 1000, it stops at the date check
            // above. Ids are counted because two names can stand for one profile.
            if (distincts.size() <= 1 && _aServi(*id)) {
                c.executer(QStringLiteral("UPDATE profiles SET updated_at = ? WHERE id = ?;"), {tempsDeFusion, *id});
                noteDuProfilGarde = textes(true).syncNoteProfileKept(nom);
                torvJournal(QStringLiteral("synchro: profil « ") + nom +
                            QStringLiteral(" » supprime ailleurs mais SEUL ici ET porteur d historique : garde et redate"));
                changed = true;
                continue;
            }
            // The active profile is not deleted under the user. It is not redated either, so the
            // deletion is considered again if the server sends it in a later merge.
            if (actif == *id)
                continue;
            c.executer(QStringLiteral("DELETE FROM profiles WHERE id = ?;"), {*id});
            // The names and snapshots of the deleted id go with it. Otherwise the next steps would
            // attach rows to a profile that no longer exists.
            for (auto it = profilsParNom.begin(); it != profilsParNom.end();)
                it = it.value() == *id ? profilsParNom.erase(it) : std::next(it);
            const QString prefixe = QString::number(*id) + QLatin1Char('|');
            for (auto it = locales.begin(); it != locales.end();)
                it = it.key().startsWith(prefixe) ? locales.erase(it) : std::next(it);
            for (auto it = favorisLocaux.begin(); it != favorisLocaux.end();)
                it = it.key().startsWith(prefixe) ? favorisLocaux.erase(it) : std::next(it);
            changed = true;
            torvJournal(QStringLiteral("synchro: profil « ") + nom + QStringLiteral(" » supprime (supprime ailleurs)"));
        }

        // Finds the profile for a progress or favourite entry. An existing profile comes first,
        // even if its name is on the deleted list. A deleted name with no profile drops the entry,
        // and an unknown name creates an ordinary profile with the default avatar.
        const auto profilPourEntree = [&](const QString &nom) -> std::optional<qint64> {
            if (const std::optional<qint64> id = profilDeLigne(nom))
                return id;
            if (nomsSupprimes.contains(nom))
                return std::nullopt;
            return ensureProfile(nom, std::nullopt, false);
        };

        // 6. Progress.
        static const QSet<QString> kTypes{QStringLiteral("vod"), QStringLiteral("episode"), QStringLiteral("live")};
        for (const QVariant &v : progressions) {
            const QVariantMap e = v.toMap();
            const QString nom = texteDe(e.value(QStringLiteral("profile"))).trimmed();
            const QString type = texteDe(e.value(QStringLiteral("item_type")));
            const QString cle = _cleLongue(texteDe(e.value(QStringLiteral("item_key"))));
            const qint64 p = _asInt(e.value(QStringLiteral("position_s")));
            const qint64 d = _asInt(e.value(QStringLiteral("duration_s")));
            const bool w = _asFlag(e.value(QStringLiteral("watched")));
            const qint64 n = _asInt(e.value(QStringLiteral("play_count")));
            const qint64 u = _asInt(e.value(QStringLiteral("updated_at")));
            const std::optional<QString> groupe = texteOuRien(e.value(QStringLiteral("series_group")));
            // Checked before the profile lookup, which can create a profile: an unusable entry
            // must not leave an empty one behind.
            if (nom.isEmpty() || cle.isEmpty() || !kTypes.contains(type))
                continue;
            const std::optional<qint64> id = profilPourEntree(nom);
            if (!id)
                continue;
            const QString k = cleDe(*id, type, cle);
            const QString entree = type + QLatin1Char('|') + cle;
            const auto trouve = locales.constFind(k);
            if (trouve == locales.cend()) {
                // Something started but not finished elsewhere is worth announcing. A row at
                // position 0 or already watched is not.
                if (p > 0 && !w)
                    reprise(entree);
                insererProgression.executer({*id, type, cle, p, d, w ? 1 : 0, n, u, groupe});
                // Recorded at once, so that a second entry for the same item in this list is
                // compared with this one instead of inserted again.
                locales.insert(k, Progression{groupe, n, d, p, u, w});
                changed = true;
                continue;
            }
            // Copied, because the insert further down replaces the value this iterator points to.
            const Progression l = *trouve;
            // The later date wins. On equal dates the further position does, so two devices
            // holding the same date settle on the same one.
            const bool serveurPlusRecent = u > l.upd || (u == l.upd && p > l.pos);
            if (serveurPlusRecent && p > l.pos && !w)
                reprise(entree);
            // A newer entry under 30 s does not rewind a further local position. With 1200 s here
            // and 10 s on the server, 1200 stays. An entry with both position and duration at 0 is
            // let through and does reset the position.
            const bool plancher = serveurPlusRecent && !(p == 0 && d == 0) && p < 30 && p < l.pos;
            Progression nouvelle;
            nouvelle.pos = plancher || !serveurPlusRecent ? l.pos : p;
            nouvelle.dur = serveurPlusRecent ? d : l.dur;
            nouvelle.watched = serveurPlusRecent ? w : l.watched;
            // When the local position was kept against a newer entry, the row takes the merge's
            // time, so that it outdates the server's row instead of losing to it again.
            nouvelle.upd = plancher ? tempsDeFusion : (serveurPlusRecent ? u : l.upd);
            // The larger count, not the sum: merging the same state twice must not inflate it.
            nouvelle.count = std::max(l.count, n);
            nouvelle.ancre = l.ancre ? l.ancre : groupe;
            // An entry that brings nothing new is not written and does not mark the merge as a
            // change.
            if (nouvelle.pos == l.pos && nouvelle.dur == l.dur && nouvelle.watched == l.watched &&
                nouvelle.upd == l.upd && nouvelle.count == l.count && nouvelle.ancre == l.ancre)
                continue;
            majProgression.executer({nouvelle.pos, nouvelle.dur, nouvelle.watched ? 1 : 0, nouvelle.count, nouvelle.upd,
                                     nouvelle.ancre, *id, type, cle});
            locales.insert(k, nouvelle);
            changed = true;
        }

        // A favourite entry of the server: its profile name, kind and key, all
        // three present.
        struct EntreeDeFavori {
            QVariantMap e;
            QString nom;
            QString type;
            QString cle;
        };
        const auto entreeDeFavori = [](const QVariant &v) -> std::optional<EntreeDeFavori> {
            EntreeDeFavori f{v.toMap(), {}, {}, {}};
            f.nom = texteDe(f.e.value(QStringLiteral("profile"))).trimmed();
            f.type = texteDe(f.e.value(QStringLiteral("item_type")));
            f.cle = _cleLongue(texteDe(f.e.value(QStringLiteral("item_key"))));
            // The kind is not checked against a list as it is for progress: a non-empty one is
            // enough.
            if (f.nom.isEmpty() || f.type.isEmpty() || f.cle.isEmpty())
                return std::nullopt;
            return f;
        };

        // 7. Favourites.
        for (const QVariant &v : favoris) {
            const std::optional<EntreeDeFavori> f = entreeDeFavori(v);
            if (!f)
                continue;
            const auto &[e, nom, type, cle] = *f;
            const std::optional<qint64> id = profilPourEntree(nom);
            if (!id)
                continue;
            const QString k = cleDe(*id, type, cle);
            // Already a favourite here: the local date is kept even if the server's differs.
            if (favorisLocaux.contains(k))
                continue;
            const qint64 ajout = _asInt(e.value(QStringLiteral("added_at")));
            const QString tombe = nom + QLatin1Char('|') + type + QLatin1Char('|') + cle;
            // An addition older than the local removal does not bring the favourite back: removed
            // at 500, an addition at 400 is ignored, while one at 500 is accepted. An addition
            // dated 0 loses to a dated removal.
            if (tombesLocales.contains(tombe) && ajout < tombesLocales.value(tombe))
                continue;
            // An undated addition takes the merge's time, so it has a usable date when step 8
            // compares it with removals.
            const qint64 date = ajout == 0 ? tempsDeFusion : ajout;
            insererFavori.executer({*id, type, cle, date});
            favorisLocaux.insert(k, date);
            changed = true;
        }

        // 8. Favourite removals.
        for (const QVariant &v : favorisRetires) {
            const std::optional<EntreeDeFavori> f = entreeDeFavori(v);
            if (!f)
                continue;
            const auto &[e, nom, type, cle] = *f;
            const std::optional<qint64> id = profilDeLigne(nom);
            if (!id)
                continue;
            const QString k = cleDe(*id, type, cle);
            // The removal must be strictly later than the addition. This step follows the
            // additions so that an item present in both lists ends according to its dates: added
            // at 400 and removed at 500, it is gone.
            if (!favorisLocaux.contains(k) ||
                favorisLocaux.value(k) >= _asInt(e.value(QStringLiteral("removed_at"))))
                continue;
            c.executer(QStringLiteral("DELETE FROM favorites WHERE profile_id = ? AND item_type = ? AND item_key = ?;"),
                       {*id, type, cle});
            favorisLocaux.remove(k);
            changed = true;
        }

        // 9. Tracks.
        for (const QVariant &v : pistes) {
            const QVariantMap e = v.toMap();
            const QString cle = texteDe(e.value(QStringLiteral("key"))).trimmed();
            if (!cleDePisteValide(cle))
                continue;
            const qint64 at = _asInt(e.value(QStringLiteral("updated_at")));
            // One date covers the whole track entry. On equal dates the local choices stay.
            if (_lireEntier(QStringLiteral("track.ts.") + cle) >= at)
                continue;
            const std::pair<const char *, const char *> champs[] = {
                {"track.audio.", "audio_id"}, {"track.audio.lang.", "audio_lang"}, {"track.audio.titre.", "audio_title"},
                {"track.sub.", "sub_id"},     {"track.sub.lang.", "sub_lang"},     {"track.sub.titre.", "sub_title"}};
            // The six values are written together, with empty text for a missing one. Skipping
            // those would leave an old subtitle choice beside a new audio choice.
            for (const auto &[prefixe, membre] : champs)
                db_.setKv(QString::fromLatin1(prefixe) + cle, texteDe(e.value(QString::fromLatin1(membre))));
            db_.setKv(QStringLiteral("track.ts.") + cle, QString::number(at));
            changed = true;
        }

        // 10. Settings.
        const qint64 s = _asInt(etat.value(QStringLiteral("serverTime")));
        bool categorieChangee = false;
        for (const QVariant &v : reglages) {
            const QVariantMap e = v.toMap();
            const QString cle = texteDe(e.value(QStringLiteral("key"))).trimmed();
            const QString valeur = texteDe(e.value(QStringLiteral("value")));
            const qint64 a = _asInt(e.value(QStringLiteral("updated_at")));
            // Keys outside the synchronised set and values refused for their key stop here, before
            // anything local is read or written.
            if (!TorvPrefs::cleSynchronisee(cle) || !TorvPrefs::valeurAcceptee(cle, valeur))
                continue;
            qint64 l = _lireEntier(QStringLiteral("pref.at.") + cle);
            // A local date more than 300 s ahead of the server would block changes until real time
            // caught up, so it counts as 0. With server time 1000, a local date of 1400 gives way
            // to a change dated 900, while one of 1300 still holds.
            if (s > 0 && a > 0 && l - s > 300)
                l = 0;
            const std::optional<QString> locale = _valeurReglage(cle);
            // On equal dates the greater text wins, so devices holding different values settle on
            // the same one: "b" replaces "a", not the reverse. With no local value, a tie changes
            // nothing.
            if (a < l || (a == l && (!locale || !(valeur > *locale))))
                continue;
            // When the value is already the same, only its date may move forward below, and the
            // merge does not count that as a change.
            if (locale != std::optional(valeur)) {
                _poserReglage(cle, valeur);
                changed = true;
                reglagesModifies = true;
                if (cle.startsWith(QStringLiteral("cat.")))
                    categorieChangee = true;
            }
            if (l < a)
                db_.setKv(QStringLiteral("pref.at.") + cle, QString::number(a));
        }
        // Done once after the loop, however many category settings changed, so that it works from
        // their final values.
        if (categorieChangee)
            Repo(db_).projeterCategoriesMasquees();

        // 11. Resumed elsewhere.
        if (reprisAilleurs.size() > 5)
            reprisAilleurs.clear();
        // Stored as one "type|key" per line. When nothing was resumed, or too much, the list from
        // an earlier merge is left in place.
        if (!reprisAilleurs.isEmpty())
            db_.setKv(QStringLiteral("sync_from_other_device"), reprisAilleurs.join(QLatin1Char('\n')));
    });

    // One note is kept, by priority: a profile saved from deletion, then notePlafond_, then the
    // settings dropped by the server. Without one the stored note is erased, so an old message
    // does not outlive its cause.
    const std::optional<QString> note =
        noteDuProfilGarde ? noteDuProfilGarde : (notePlafond_ ? notePlafond_ : _noteEvictionServeur());
    if (note)
        _ecrireKv(QStringLiteral("sync_note"), *note);
    else
        _effacerKv(QStringLiteral("sync_note"));
    // Tells whether profiles, progress, favourites, tracks or setting values were touched.
    // Recording an alias, or moving a setting's date alone, does not count.
    return changed;
}

} // namespace quelso
