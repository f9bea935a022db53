// Profiles: the list (the mirror with pending edits laid over it and pending
// deletions left out, or SQL in a worker), the active one, the first profile
// guaranteed, and creation with its duplicate-name guard.
#include "core/db.h"
#include "core/journal.h"
#include "core/ouvreur_secrets.h"
#include "data/carnet_visionnage.h"
#include "data/naming.h"
#include "data/repo/repo.h"

namespace quelso {

namespace {

// Key of the kv row that holds the chosen profile's id as decimal text. activeProfileId and
// ensureProfile read it, setActiveProfile writes it and fusionnerProfils redirects it. Changing
// the string would orphan the choice stored in existing databases.
const QString kProfilActif = QStringLiteral("active_profile");

// Columns that recomposer may add to a row lacking them. A new value whose name is neither in the
// row nor in this list is dropped without notice, so a column added to updateProfile must be
// listed here too.
const QString kColonnesDeProfil[] = {
    QStringLiteral("id"),         QStringLiteral("name"),          QStringLiteral("avatar"),
    QStringLiteral("pin"),        QStringLiteral("spoiler_guard"), QStringLiteral("is_kids"),
    QStringLiteral("updated_at"), QStringLiteral("pin_at"),        QStringLiteral("kids_at"),
};

// `ligne` with the values of `nouvelles` laid over it (columns it lacks added).
LigneSql recomposer(const std::optional<LigneSql> &ligne, const QHash<QString, ValeurSql> &nouvelles)
{
    // The names are built beside the values and handed over together, so the two lists must grow
    // in step: one append goes with one push_back.
    auto colonnes = std::make_shared<QStringList>();
    std::vector<ValeurSql> valeurs;
    if (ligne) {
        // First pass: the row keeps its own columns in their order, and those without a new value,
        // such as created_at, keep the old one.
        for (int i = 0; i < ligne->nombreDeColonnes(); ++i) {
            const QString &nom = ligne->nomDeColonne(i);
            colonnes->append(nom);
            valeurs.push_back(nouvelles.contains(nom) ? nouvelles.value(nom) : (*ligne)[i]);
        }
    }
    // Second pass, for a partial or absent row. With no row at all, the result holds just the
    // listed columns that have a new value: if the code did not change there is no pin_at column,
    // rather than a null one.
    for (const QString &nom : kColonnesDeProfil) {
        if (!colonnes->contains(nom) && nouvelles.contains(nom)) {
            colonnes->append(nom);
            valeurs.push_back(nouvelles.value(nom));
        }
    }
    return LigneSql(std::move(colonnes), std::move(valeurs));
}

// The id in the form kv stores it, so it compares directly with the active profile's text. An id
// that is not an integer gives an empty string.
QString idEnTexte(const LigneSql &ligne)
{
    const ValeurSql id = ligne.valeur(QStringView(u"id"));
    return id.type() == ValeurSql::Type::Entier ? QString::number(id.entier()) : QString();
}

} // namespace

// Rows come straight from SQL when this thread has no mirror, otherwise from the mirror with
// pending profile writes laid over it. Pending deletions are not taken out here: profiles() and
// profilParNom filter them on their own. A pending write for an id the mirror lacks adds no row,
// since the loop walks the mirror's rows.
std::vector<LigneSql> Repo::lignesDeProfils()
{
    const MiroirDuFil *miroir = db_.miroir();
    if (!miroir)
        return lire(QStringLiteral("SELECT * FROM profiles ORDER BY id;"));
    const std::vector<LigneSql> &lignes = miroir->profils();
    if (db_.gestesEnAttente().empty())
        return lignes;
    QHash<QString, const LigneSql *> ecrits;
    // ecrits keeps bare pointers to rows inside these states, so etats must stay alive until
    // resultat is filled.
    const EtatsDuCarnet etats = db_.etatsEnAttente();
    // insert replaces an earlier entry, so when two pending writes concern the same profile, the
    // one met last in etats wins.
    for (const auto &etat : etats) {
        if (const auto *e = dynamic_cast<const EffetProfilEcrit *>(etat.get()))
            ecrits.insert(idEnTexte(e->ligne), &e->ligne);
    }
    if (ecrits.isEmpty())
        return lignes;
    std::vector<LigneSql> resultat;
    resultat.reserve(lignes.size());
    for (const LigneSql &l : lignes) {
        // value() yields a null pointer for an id without a pending write, and the mirror's row is
        // then kept.
        const LigneSql *ecrit = ecrits.value(idEnTexte(l));
        resultat.push_back(ecrit ? *ecrit : l);
    }
    return resultat;
}

// Turns the merged rows into Profile objects, then removes the profiles whose deletion is still
// pending. Both early returns avoid the filtering when there is nothing to filter.
std::vector<Profile> Repo::profiles()
{
    std::vector<Profile> liste;
    for (const LigneSql &l : lignesDeProfils())
        liste.push_back(Profile::fromRow(l));
    if (db_.gestesEnAttente().empty())
        return liste;
    const QSet<qint64> supprimes = profilsSupprimesAuCarnet(db_.etatsEnAttente());
    if (supprimes.isEmpty())
        return liste;
    std::erase_if(liste, [&](const Profile &p) { return supprimes.contains(p.id); });
    return liste;
}

// Gives the stored profile if it is still listed, otherwise the first one; it is null just when
// there is no profile. With 7 stored and profiles 2 and 5 listed, the answer is 2. The fallback is
// not written back to kv.
std::optional<qint64> Repo::activeProfileId()
{
    const std::vector<LigneSql> lignes = lignesDeProfils();
    if (lignes.empty())
        return std::nullopt;
    const std::optional<QString> actif = db_.getKv(kProfilActif);
    if (actif) {
        for (const LigneSql &l : lignes) {
            if (idEnTexte(l) == *actif)
                return entierRequis(l, u"id");
        }
    }
    return entierRequis(lignes.front(), u"id");
}

// Same choice as activeProfileId, but on the list without pending deletions, and with a profile
// created when that list is empty. Callers can thus count on getting a profile, at the price of a
// possible write.
Profile Repo::ensureProfile()
{
    const std::vector<Profile> liste = profiles();
    if (!liste.empty()) {
        if (const std::optional<QString> actif = db_.getKv(kProfilActif)) {
            for (const Profile &p : liste) {
                if (QString::number(p.id) == *actif)
                    return p;
            }
        }
        return liste.front();
    }
    // The list is read again after creation so that the returned profile has the values actually
    // stored, dates included.
    const qint64 id = addProfile(QStringLiteral("Moi"));
    for (const Profile &p : profiles()) {
        if (p.id == id)
            return p;
    }
    // Created on this connection but not yet in the interface mirror: the
    // row itself, rather than no profile at all.
    return Profile::fromRow(lire(QStringLiteral("SELECT * FROM profiles WHERE id = ?;"), {id}).at(0));
}

// Returns the id of the existing profile when the name is already taken. In that case the options
// are ignored: avatar, code and kids flag of the existing profile stay as they were.
qint64 Repo::addProfile(const QString &name, const OptionsDeProfil &options)
{
    if (const std::optional<qint64> existant = profilParNom(name)) {
        torvJournal(QStringLiteral("profils: « ") + name.trimmed() + QStringLiteral(" » existe deja (#")
                    + QString::number(*existant) + QStringLiteral("), pas de doublon"));
        return *existant;
    }
    const qint64 maintenant = maintenantLocal().toSecsSinceEpoch();
    Connexion &c = db_.connexion();
    // The insert runs at once on the connection instead of going through ecrireGeste, because the
    // new id is needed on the next line. The four dates start equal; later, pin_at and kids_at
    // move just when the code or the kids flag changes.
    c.executer(QStringLiteral("INSERT INTO profiles(name, avatar, pin, is_kids, spoiler_guard, created_at, "
                              "updated_at, pin_at, kids_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?);"),
               {name, options.avatar, scellerSecret(options.pin), options.kids ? 1 : 0, options.spoilerGuard ? 1 : 0,
                maintenant, maintenant, maintenant, maintenant});
    // Must be read before another insert runs on this connection, or it would give that row's id.
    const qint64 id = c.dernierIdInsere();
    // A deletion remembered for synchronisation under this name no longer
    // applies to the new profile.
    OptionsDeGeste geste;
    geste.remplacement = Remplacement::jamais;
    db_.ecrireGeste(QStringLiteral("tombe-profil|") + name,
                    {EcritureSql{QStringLiteral("DELETE FROM sync_tombes WHERE kind = 'profile' AND profile = ?;"),
                                 {name}}},
                    std::move(geste));
    notifyWatch();
    return id;
}

// Finds a profile by its folded name, so that spellings the folding makes equal count as one name.
// `sauf` leaves one profile out, which lets a profile be renamed to a variant of its own name.
// Profiles awaiting deletion do not block their name.
std::optional<qint64> Repo::profilParNom(const QString &name, std::optional<qint64> sauf)
{
    const QSet<qint64> supprimes =
        db_.gestesEnAttente().empty() ? QSet<qint64>() : profilsSupprimesAuCarnet(db_.etatsEnAttente());
    const QString nom = name.trimmed();
    if (!db_.miroir()) {
        // The plain ? takes number 1 and ?2 is the excluded id, bound as null when there is none,
        // which turns the exclusion off. The query has no LIMIT, since the first match may be
        // awaiting deletion and the loop must then go on to the next.
        for (const LigneSql &l : lire(QStringLiteral("SELECT id FROM profiles WHERE torv_fold(name) = torv_fold(?) "
                                                     "AND (?2 IS NULL OR id <> ?2) ORDER BY id;"),
                                      {nom, sauf})) {
            const qint64 id = entierRequis(l, u"id");
            if (!supprimes.contains(id))
                return id;
        }
        return std::nullopt;
    }
    // On the mirror path the folding is done here by foldForSearch, on the merged rows, so a
    // rename still pending already counts.
    const QString plie = foldForSearch(nom);
    for (const LigneSql &l : lignesDeProfils()) {
        const qint64 id = entierRequis(l, u"id");
        if ((sauf && id == *sauf) || supprimes.contains(id))
            continue;
        if (foldForSearch(texteRequis(l, u"name")) == plie)
            return id;
    }
    return std::nullopt;
}

// ---- Profile writes ------------------------------------------------------------------

bool Repo::updateProfile(const Profile &profile)
{
    // The present row serves three purposes: detecting a rename, detecting a change of code or
    // kids flag, and supplying the columns this update does not set. Without it the rename steps
    // are skipped.
    std::optional<LigneSql> actuelle;
    if (db_.miroir()) {
        for (const LigneSql &l : lignesDeProfils()) {
            if (entierRequis(l, u"id") == profile.id) {
                actuelle = l;
                break;
            }
        }
    } else {
        std::vector<LigneSql> lignes = lire(QStringLiteral("SELECT * FROM profiles WHERE id = ?;"), {profile.id});
        if (!lignes.empty())
            actuelle = std::move(lignes.front());
    }
    const QString ancienNom = actuelle ? texteOptionnel(*actuelle, u"name").value_or(QString()) : QString();
    const qint64 maintenant = maintenantLocal().toSecsSinceEpoch();

    // A rename is checked before anything is written, so a refusal leaves the database and the
    // mirror untouched. The profile's own id is passed as the exception; otherwise it could be
    // found as its own duplicate.
    if (!ancienNom.isEmpty() && ancienNom != profile.name) {
        if (profilParNom(profile.name, profile.id)) {
            torvJournal(QStringLiteral("profils: renommage REFUSE, « ") + profile.name.trimmed()
                        + QStringLiteral(" » appartient deja a un autre profil"));
            return false;
        }
        // The alias leads from the old name to the new one, with the time of the change under a
        // second key. sync_tombes refers to profiles by name and not by id, hence the need to
        // carry a rename over.
        db_.setKv(QStringLiteral("profil_alias:") + ancienNom, profile.name);
        db_.setKv(QStringLiteral("profil_alias_ts:") + ancienNom, QString::number(maintenant));
        OptionsDeGeste tombes;
        tombes.remplacement = Remplacement::jamais;
        // Moves the remembered deletions to the new name. OR REPLACE lets the moved row take the
        // place of one that would clash on a unique key, instead of failing.
        db_.ecrireGeste(QStringLiteral("tombe-profil|") + ancienNom,
                        {EcritureSql{QStringLiteral("UPDATE OR REPLACE sync_tombes SET profile = ? WHERE profile = ?;"),
                                     {profile.name, ancienNom}}},
                        std::move(tombes));
    }

    // The stored code is sealed: two seals of one code differ, so the plain
    // values are compared.
    const std::optional<QString> scelleStocke = actuelle ? texteOptionnel(*actuelle, u"pin") : std::nullopt;
    const QString codeStocke = scelleStocke ? ouvreurDeSecrets()->ouvrir(*scelleStocke) : QString();
    // A missing code and an empty one count as equal, so going from none to empty does not move
    // pin_at.
    const bool codeChange = codeStocke != profile.pin.value_or(QString());
    const qint64 enfantStocke = actuelle ? entierOptionnel(*actuelle, u"is_kids").value_or(0) : 0;
    const bool enfantChange = (enfantStocke != 0) != profile.isKids;
    const std::optional<QString> codeScelle = scellerSecret(profile.pin);

    // The same values as the UPDATE below, for the row kept in memory. The two lists must stay in
    // step, or the interface would show something other than what is stored.
    QHash<QString, ValeurSql> nouvelles{
        {QStringLiteral("id"), profile.id},
        {QStringLiteral("name"), profile.name},
        {QStringLiteral("avatar"), profile.avatar},
        {QStringLiteral("pin"), codeScelle ? ValeurSql(*codeScelle) : ValeurSql()},
        {QStringLiteral("spoiler_guard"), profile.spoilerGuard ? 1 : 0},
        {QStringLiteral("is_kids"), profile.isKids ? 1 : 0},
        {QStringLiteral("updated_at"), maintenant},
    };
    // Left out when nothing changed, so that recomposer keeps the old date; this mirrors the ELSE
    // branch of the CASE in the SQL.
    if (codeChange)
        nouvelles.insert(QStringLiteral("pin_at"), maintenant);
    if (enfantChange)
        nouvelles.insert(QStringLiteral("kids_at"), maintenant);
    const LigneSql nouvelle = recomposer(actuelle, nouvelles);

    OptionsDeGeste ecriture;
    ecriture.remplacement = Remplacement::jamais;
    // While the write is pending, this state is what lignesDeProfils lays over the mirror's row.
    ecriture.etat = std::make_shared<EffetProfilEcrit>(nouvelle);
    // Each CASE takes a 0 or 1 flag, then the date. With the code unchanged and the kids flag
    // changed, the flags are 0 and 1: pin_at keeps its value and kids_at takes the present time.
    db_.ecrireGeste(
        QStringLiteral("profil-ecrit|") + QString::number(profile.id),
        {EcritureSql{QStringLiteral("UPDATE profiles SET name = ?, avatar = ?, pin = ?, spoiler_guard = ?, is_kids = ?, "
                                    "updated_at = ?, pin_at = CASE WHEN ? THEN ? ELSE pin_at END, kids_at = CASE WHEN ? "
                                    "THEN ? ELSE kids_at END WHERE id = ?;"),
                     {profile.name, profile.avatar, codeScelle, profile.spoilerGuard ? 1 : 0, profile.isKids ? 1 : 0,
                      maintenant, codeChange ? 1 : 0, maintenant, enfantChange ? 1 : 0, maintenant, profile.id}}},
        std::move(ecriture));

    // The mirror is also corrected at once, by copying its rows, replacing the one concerned and
    // writing the list back. If the id is not there, the list goes back unchanged.
    if (MiroirDuFil *miroir = db_.miroir()) {
        std::vector<LigneSql> lignes = miroir->profils();
        for (LigneSql &l : lignes) {
            if (entierRequis(l, u"id") == profile.id)
                l = nouvelle;
        }
        miroir->ecrireProfils(std::move(lignes));
    }
    notifyWatch();
    return true;
}

// Deletes through a pending gesture and removes the row from this thread's mirror at once. The
// active id in kv is left alone: if it named this profile, activeProfileId falls back to the first
// remaining one.
void Repo::deleteProfile(qint64 id)
{
    OptionsDeGeste options;
    options.remplacement = Remplacement::jamais;
    options.visionnage = true;
    options.etat = std::make_shared<EffetProfilSupprime>(id);
    // The order matters: the first two statements read the profile's name from its row, so that
    // row must go last. For an unknown id the SELECT yields nothing and no deletion is recorded.
    db_.ecrireGeste(
        QStringLiteral("profil|") + QString::number(id),
        {EcritureSql{QStringLiteral("INSERT OR REPLACE INTO sync_tombes(kind, profile, item_type, item_key, at, since) "
                                    "SELECT 'profile', name, '', '', ?, COALESCE(updated_at, 0) FROM profiles WHERE "
                                    "id = ?;"),
                     {maintenantLocal().toSecsSinceEpoch(), id}},
         EcritureSql{QStringLiteral("DELETE FROM sync_tombes WHERE kind = 'favorite' AND profile = (SELECT name FROM "
                                    "profiles WHERE id = ?);"),
                     {id}},
         EcritureSql{QStringLiteral("DELETE FROM profiles WHERE id = ?;"), {id}}},
        std::move(options));
    if (MiroirDuFil *miroir = db_.miroir()) {
        std::vector<LigneSql> lignes = miroir->profils();
        std::erase_if(lignes, [&](const LigneSql &l) { return entierRequis(l, u"id") == id; });
        miroir->ecrireProfils(std::move(lignes));
    }
    notifyWatch();
}

// Gives the favorites and watch progress of `from` to `into`, then deletes `from`. It runs
// directly on the connection, as one unit: either the whole merge holds or none of it.
void Repo::fusionnerProfils(qint64 into, qint64 from)
{
    // Without this test, merging a profile with itself would reach the DELETE below and remove it.
    if (into == from)
        return;
    Connexion &c = db_.connexion();
    // Here excluded is the row coming from `from` and watch the one `into` already has. The
    // comparison is strict, so on equal dates the data of `into` stays.
    const QString plusRecent = QStringLiteral("excluded.updated_at > watch.updated_at");
    // A savepoint, unlike BEGIN, also works inside a transaction that is already open.
    c.executer(QStringLiteral("SAVEPOINT fusion_profils;"));
    try {
        c.executer(QStringLiteral("INSERT OR IGNORE INTO favorites(profile_id, item_type, item_key, added_at) SELECT "
                                  "?1, item_type, item_key, added_at FROM favorites WHERE profile_id = ?2;"),
                   {into, from});
        // Position, duration and watched flag follow the newer row; the play count takes the
        // larger value, not the sum. If `into` has position 300, count 2, date 100 and `from` has
        // position 900, count 1, date 200, the result is position 900, count 2, date 200.
        // series_group is filled from `from` just when `into` has none.
        c.executer(QStringLiteral("INSERT INTO watch(profile_id, item_type, item_key, position_s, duration_s, watched, "
                                  "play_count, updated_at, series_group) SELECT ?1, item_type, item_key, position_s, "
                                  "duration_s, watched, play_count, updated_at, series_group FROM watch WHERE "
                                  "profile_id = ?2 ON CONFLICT(profile_id, item_type, item_key) DO UPDATE SET "
                                  "position_s = CASE WHEN ")
                       + plusRecent
                       + QStringLiteral(" THEN excluded.position_s ELSE watch.position_s END, duration_s = CASE WHEN ")
                       + plusRecent
                       + QStringLiteral(" THEN excluded.duration_s ELSE watch.duration_s END, watched = CASE WHEN ")
                       + plusRecent
                       + QStringLiteral(" THEN excluded.watched ELSE watch.watched END, play_count = "
                                        "MAX(watch.play_count, excluded.play_count), updated_at = "
                                        "MAX(watch.updated_at, excluded.updated_at), series_group = "
                                        "COALESCE(watch.series_group, excluded.series_group);"),
                   {into, from});
        // The test on the value makes this a no-op unless `from` was the active profile, so
        // another choice is not disturbed.
        c.executer(QStringLiteral("UPDATE kv SET value = ? WHERE key = ? AND value = ?;"),
                   {QString::number(into), kProfilActif, QString::number(from)});
        c.executer(QStringLiteral("DELETE FROM profiles WHERE id = ?;"), {from});
        c.executer(QStringLiteral("RELEASE fusion_profils;"));
    } catch (...) {
        // ROLLBACK TO undoes the changes but leaves the savepoint open, so the RELEASE is needed
        // to close it. The error then goes on to the caller, and notifyWatch is not reached.
        c.executer(QStringLiteral("ROLLBACK TO fusion_profils;"));
        c.executer(QStringLiteral("RELEASE fusion_profils;"));
        throw;
    }
    notifyWatch();
}

// The id is stored without checking that it exists; readers fall back to the first profile when it
// matches none.
void Repo::setActiveProfile(qint64 id)
{
    db_.setKv(kProfilActif, QString::number(id));
}

} // namespace quelso
