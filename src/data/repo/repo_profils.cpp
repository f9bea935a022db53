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

const QString kProfilActif = QStringLiteral("active_profile");

QString idEnTexte(const LigneSql &ligne)
{
    const ValeurSql id = ligne.valeur(QStringView(u"id"));
    return id.type() == ValeurSql::Type::Entier ? QString::number(id.entier()) : QString();
}

} // namespace

std::vector<LigneSql> Repo::lignesDeProfils()
{
    const MiroirDuFil *miroir = db_.miroir();
    if (!miroir)
        return lire(QStringLiteral("SELECT * FROM profiles ORDER BY id;"));
    const std::vector<LigneSql> &lignes = miroir->profils();
    if (db_.gestesEnAttente().empty())
        return lignes;
    QHash<QString, const LigneSql *> ecrits;
    const EtatsDuCarnet etats = db_.etatsEnAttente();
    for (const auto &etat : etats) {
        if (const auto *e = dynamic_cast<const EffetProfilEcrit *>(etat.get()))
            ecrits.insert(idEnTexte(e->ligne), &e->ligne);
    }
    if (ecrits.isEmpty())
        return lignes;
    std::vector<LigneSql> resultat;
    resultat.reserve(lignes.size());
    for (const LigneSql &l : lignes) {
        const LigneSql *ecrit = ecrits.value(idEnTexte(l));
        resultat.push_back(ecrit ? *ecrit : l);
    }
    return resultat;
}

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
    const qint64 id = addProfile(QStringLiteral("Moi"));
    for (const Profile &p : profiles()) {
        if (p.id == id)
            return p;
    }
    // Created on this connection but not yet in the interface mirror: the
    // row itself, rather than no profile at all.
    return Profile::fromRow(lire(QStringLiteral("SELECT * FROM profiles WHERE id = ?;"), {id}).at(0));
}

qint64 Repo::addProfile(const QString &name, const OptionsDeProfil &options)
{
    if (const std::optional<qint64> existant = profilParNom(name)) {
        torvJournal(QStringLiteral("profils: « ") + name.trimmed() + QStringLiteral(" » existe deja (#")
                    + QString::number(*existant) + QStringLiteral("), pas de doublon"));
        return *existant;
    }
    const qint64 maintenant = maintenantLocal().toSecsSinceEpoch();
    Connexion &c = db_.connexion();
    c.executer(QStringLiteral("INSERT INTO profiles(name, avatar, pin, is_kids, spoiler_guard, created_at, "
                              "updated_at, pin_at, kids_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?);"),
               {name, options.avatar, scellerSecret(options.pin), options.kids ? 1 : 0, options.spoilerGuard ? 1 : 0,
                maintenant, maintenant, maintenant, maintenant});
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

std::optional<qint64> Repo::profilParNom(const QString &name, std::optional<qint64> sauf)
{
    const QSet<qint64> supprimes =
        db_.gestesEnAttente().empty() ? QSet<qint64>() : profilsSupprimesAuCarnet(db_.etatsEnAttente());
    const QString nom = name.trimmed();
    if (!db_.miroir()) {
        for (const LigneSql &l : lire(QStringLiteral("SELECT id FROM profiles WHERE torv_fold(name) = torv_fold(?) "
                                                     "AND (?2 IS NULL OR id <> ?2) ORDER BY id;"),
                                      {nom, sauf})) {
            const qint64 id = entierRequis(l, u"id");
            if (!supprimes.contains(id))
                return id;
        }
        return std::nullopt;
    }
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

} // namespace quelso
