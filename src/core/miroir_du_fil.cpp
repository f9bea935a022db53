/*
 * Reads tables into snapshots and merges them into a copy held in memory without undoing newer
 * local writes. depuisLaBase fills one optional part per query; MiroirDuFil stamps local writes
 * from a single counter. The caller notes horloge() when it sends a request and gives that value
 * to appliquer with the snapshot, which compares it with the stamps, replaces what differs and
 * reports a change once.
 */
#include "core/miroir_du_fil.h"

#include "core/journal.h"

namespace quelso {

namespace {

std::optional<std::vector<LigneSql>> lirePartie(Connexion &connexion, const QString &nom, const QString &sql)
{
    try {
        return connexion.lire(sql);
    } catch (const ErreurSql &e) {
        // Absent, not empty: applied, an empty part would wipe what the
        // interface shows for the rest of the run.
        torvJournal(QStringLiteral("miroir: lecture de ") + nom + QStringLiteral(" ECHOUEE (") + texteDeLErreur(e)
                    + QStringLiteral(") - partie laissee telle quelle"));
        return std::nullopt;
    }
}

} // namespace

// The query in depuisLaBase states this rule a second time in SQL; the two have to change
// together.
bool cleExclueDuMiroir(const QString &cle)
{
    return cle.startsWith(QLatin1StringView("memo.")) || cle == QLatin1StringView("gestes.fil");
}

InstantaneDuMiroir InstantaneDuMiroir::depuisLaBase(Connexion &connexion, PartiesDuMiroir parties)
{
    InstantaneDuMiroir instantane;
    if (parties.kv) {
        const auto lignes = lirePartie(
            connexion, QStringLiteral("kv"),
            QStringLiteral("SELECT key, value FROM kv WHERE key NOT LIKE 'memo.%' AND key <> 'gestes.fil';"));
        if (lignes) {
            QHash<QString, QString> kv;
            kv.reserve(static_cast<qsizetype>(lignes->size()));
            for (const LigneSql &ligne : *lignes) {
                // An entry whose value is not text is left out, so to appliquer its key looks
                // deleted from the table.
                if (ligne[1].type() == ValeurSql::Type::Texte && ligne[0].type() == ValeurSql::Type::Texte)
                    kv.insert(ligne[0].texte(), ligne[1].texte());
            }
            // Set even when no row came back: an empty part makes appliquer remove keys, an absent
            // one changes nothing.
            instantane.kv = std::move(kv);
        }
    }
    if (parties.profils)
        instantane.profils =
            lirePartie(connexion, QStringLiteral("profiles"), QStringLiteral("SELECT * FROM profiles ORDER BY id;"));
    if (parties.sources)
        instantane.sources =
            lirePartie(connexion, QStringLiteral("sources"), QStringLiteral("SELECT * FROM sources ORDER BY id;"));
    if (parties.telechargements)
        instantane.telechargements = lirePartie(connexion, QStringLiteral("downloads"),
                                                QStringLiteral("SELECT * FROM downloads ORDER BY created_at DESC;"));
    return instantane;
}

MiroirDuFil::MiroirDuFil(const InstantaneDuMiroir &instantane)
    : kv_(instantane.kv.value_or(QHash<QString, QString>())),
      profils_(instantane.profils.value_or(std::vector<LigneSql>())),
      sources_(instantane.sources.value_or(std::vector<LigneSql>())),
      telechargements_(instantane.telechargements.value_or(std::vector<LigneSql>()))
{
}

std::optional<QString> MiroirDuFil::kv(const QString &cle) const
{
    const auto it = kv_.constFind(cle);
    if (it == kv_.cend())
        return std::nullopt;
    return *it;
}

void MiroirDuFil::ecrireKv(const QString &cle, const std::optional<QString> &valeur)
{
    if (cleExclueDuMiroir(cle))
        return;
    // A removal is stamped too, so that an older snapshot still holding the key can't bring it
    // back.
    horlogesKv_.insert(cle, ++horloge_);
    if (valeur)
        kv_.insert(cle, *valeur);
    else
        kv_.remove(cle);
}

void MiroirDuFil::ecrireProfils(std::vector<LigneSql> lignes)
{
    horlogeProfils_ = ++horloge_;
    profils_ = std::move(lignes);
}

void MiroirDuFil::ecrireSources(std::vector<LigneSql> lignes)
{
    horlogeSources_ = ++horloge_;
    sources_ = std::move(lignes);
}

// Moves the stamps only, not the values. Take a key written at clock 5 and a request sent at 5:
// once the write is no longer pending, 5 > 5 would let in a snapshot read before it. The new
// stamp, 6, keeps that snapshot out.
void MiroirDuFil::marquerPose(const std::optional<QString> &cleKv, bool profils)
{
    if (cleKv && !cleExclueDuMiroir(*cleKv))
        horlogesKv_.insert(*cleKv, ++horloge_);
    if (profils)
        horlogeProfils_ = ++horloge_;
}

void MiroirDuFil::appliquer(const InstantaneDuMiroir &instantane, qint64 compte)
{
    bool change = false;
    // A key or list whose interface write is still queued is newer than any
    // snapshot: the file does not hold it yet.
    const auto kvRetenue = [&](const QString &cle) {
        // A stamp equal to `compte` doesn't hold the key back, since the request left after that
        // write. A key never written here reads 0. The callback is optional and is tested before
        // it is called.
        return horlogesKv_.value(cle, 0) > compte || (cleEnAttente && cleEnAttente(cle));
    };
    if (instantane.kv) {
        // Keys missing from the snapshot are gone from the table and leave the mirror, unless a
        // local write holds them. erase already gives the next position, so only the other branch
        // advances.
        for (auto it = kv_.begin(); it != kv_.end();) {
            if (!instantane.kv->contains(it.key()) && !kvRetenue(it.key())) {
                it = kv_.erase(it);
                change = true;
            } else {
                ++it;
            }
        }
        for (auto it = instantane.kv->cbegin(); it != instantane.kv->cend(); ++it) {
            if (cleExclueDuMiroir(it.key()) || kvRetenue(it.key()))
                continue;
            const auto actuelle = kv_.constFind(it.key());
            // Equal values are passed over, so that a snapshot that brings nothing new doesn't
            // raise a change.
            if (actuelle != kv_.cend() && *actuelle == it.value())
                continue;
            kv_.insert(it.key(), it.value());
            change = true;
        }
    }
    // The list is accepted or refused whole: with a stamp of 5, a snapshot for clock 4 is refused
    // and one for 5 is compared. The row comparison comes last because it costs the most.
    if (instantane.profils && compte >= horlogeProfils_ && !(profilsEnAttente && profilsEnAttente())
        && !memesLignes(profils_, *instantane.profils)) {
        profils_ = *instantane.profils;
        change = true;
    }
    if (instantane.sources && compte >= horlogeSources_ && !memesLignes(sources_, *instantane.sources)) {
        sources_ = *instantane.sources;
        change = true;
    }
    // Called after every part has been merged, so the listener sees the finished state.
    if (change && surChangement)
        surChangement();
}

// Rows are compared by position, so the same rows in another order count as a change; the ORDER BY
// of the queries keeps that order steady.
bool memesLignes(const std::vector<LigneSql> &anciennes, const std::vector<LigneSql> &nouvelles)
{
    if (anciennes.size() != nouvelles.size())
        return false;
    for (size_t i = 0; i < anciennes.size(); ++i) {
        const LigneSql &a = anciennes[i];
        const LigneSql &n = nouvelles[i];
        if (a.nombreDeColonnes() != n.nombreDeColonnes())
            return false;
        for (int c = 0; c < a.nombreDeColonnes(); ++c) {
            const QString &nom = a.nomDeColonne(c);
            // Columns are matched by name, so (id, nom) and (nom, id) with the same values are
            // equal. The name is checked first, so that a renamed column counts as a difference.
            if (!n.aLaColonne(nom) || !(a[c] == n.valeur(nom)))
                return false;
        }
    }
    return true;
}

} // namespace quelso
