/*
 * Reads from the repository what the live and guide pages show, each request doing its work in
 * `executer`. The guide request reads the state first and goes on to categories, channels and
 * programmes only when they are wanted and the guide holds programmes. The channel request reads
 * the whole list, then now and next for the few channels shown on arrival. Two batch requests read
 * the same kinds of data for pairs that the sender names. The maps share the key of `cleDuDirect`,
 * so a batch's entries line up with those of the first reading.
 */
#include "data/demandes/demandes_direct.h"

#include "core/db.h"
#include "core/horloge.h"
#include "core/ouvreur_secrets.h"

#include <QSet>

#include <algorithm>

namespace quelso {

namespace {

// A channel's programmes of the window, sorted by start.
std::vector<EpgEntry> programmesTries(Repo &repo, const QString &epgId, const QDateTime &debut, const QDateTime &fin,
                                      qint64 sourceId)
{
    std::vector<EpgEntry> liste = repo.programmes(epgId, debut, fin, sourceId);
    // The stable sort leaves programmes with the same start in the order the repository gave them.
    std::stable_sort(liste.begin(), liste.end(), [](const EpgEntry &a, const EpgEntry &b) { return a.start < b.start; });
    return liste;
}

std::optional<Source> parmi(const std::vector<Source> &sources, qint64 id)
{
    // A linear search that hands back a copy, so the result stays valid after the list it came
    // from is gone.
    const auto trouvee = std::find_if(sources.begin(), sources.end(), [id](const Source &s) { return s.id == id; });
    if (trouvee == sources.end())
        return std::nullopt;
    return *trouvee;
}

} // namespace

// Source 7 and "News.FR" give "7|news.fr". Channels of one source that share an EPG id therefore
// share one entry in the maps.
QString cleDuDirect(const QString &epgId, qint64 sourceId) { return QString::number(sourceId) + u'|' + epgId.toLower(); }

std::pair<QDateTime, QDateTime> fenetreDuGuide(const QDateTime &maintenant)
{
    // At 20:47:10 local time the hour before is 19:47:10; 47 % 30 leaves 17 minutes, so `exces` is
    // 1,030,000 ms and the window starts at 19:30:00. Its end is not rounded: 43,200 seconds after
    // now, 08:47:10 the next day.
    const QDateTime avant = maintenant.addSecs(-3600).toLocalTime();
    const QTime heure = avant.time();
    // Stepping back within the hour rather than rebuilding a local time from
    // its fields keeps the right instant in the hour repeated when clocks go back.
    const qint64 exces = (qint64{heure.minute() % 30} * 60 + heure.second()) * 1000 + heure.msec();
    return {avant.addMSecs(-exces), maintenant.addSecs(43'200).toLocalTime()};
}

DonneesGuide DonneesGuide::avecEtat(const DonneesGuide &plusRecent) const
{
    // Starts from a full copy and then overwrites the state fields one by one. A field added to
    // the state must be added here too, or a refresh would keep its old value.
    DonneesGuide g = *this;
    g.sourceActive = plusRecent.sourceActive;
    g.source = plusRecent.source;
    g.etat = plusRecent.etat;
    g.sources = plusRecent.sources;
    g.extension = plusRecent.extension;
    return g;
}

std::optional<Source> DonneesGuide::sourceDe(qint64 id) const { return parmi(sources, id); }
std::optional<Source> DonneesChaines::sourceDe(qint64 id) const { return parmi(sources, id); }

QString DemandeGuide::file() const
{
    // The two kinds have separate keys so that a state-only refresh does not replace a pending
    // reading of the lists.
    return fileDuGeste(prechargement, avecListes ? QStringLiteral("guide.listes") : QStringLiteral("guide.etat"));
}

std::vector<PaireDuDirect> antennesDArrivee(const std::vector<Channel> &chaines,
                                            const std::vector<Category> &categories)
{
    QHash<QString, qsizetype> rangs;
    for (const Category &c : categories)
        rangs.insert(c.catId, qsizetype(rangs.size()));
    // The groups hold pointers into `chaines`, which must not change until the pairs are built;
    // this avoids copying whole channels.
    std::vector<std::vector<const Channel *>> groupes(categories.size());
    std::vector<const Channel *> autres;
    for (const Channel &chaine : chaines) {
        const auto rang = chaine.catId ? rangs.constFind(*chaine.catId) : rangs.constEnd();
        std::vector<const Channel *> &groupe = rang != rangs.constEnd() ? groupes[std::size_t(*rang)] : autres;
        // No more than 24 channels are taken in all, so whatever a group held beyond its first 24
        // could not be reached.
        if (qsizetype(groupe.size()) < kAntennesDArrivee)
            groupe.push_back(&chaine);
    }
    groupes.push_back(std::move(autres));
    std::vector<PaireDuDirect> paires;
    qsizetype pris = 0;
    for (const std::vector<const Channel *> &groupe : groupes) {
        for (const Channel *chaine : groupe) {
            // A channel counts before its EPG id is looked at: if 10 of the first 24 have none, 14
            // pairs come back and later channels do not make up the number.
            if (pris++ >= kAntennesDArrivee)
                return paires;
            if (chaine->epgId && !chaine->epgId->isEmpty())
                paires.push_back(PaireDuDirect{*chaine->epgId, chaine->sourceId});
        }
    }
    return paires;
}

std::vector<Channel> pourvuesDAbord(std::vector<Channel> chaines)
{
    // Stability matters here, since each part must keep the list's order. `lireGuide` relies on
    // the split: it reads programmes from the front of the list, so its limit is spent on channels
    // that have an EPG id.
    std::stable_partition(chaines.begin(), chaines.end(),
                          [](const Channel &c) { return c.epgId && !c.epgId->isEmpty(); });
    return chaines;
}

std::optional<QString> categorieDOuverture(const std::vector<Category> &categories,
                                           const std::vector<Channel> &chaines,
                                           const std::optional<QString> &preferee)
{
    QSet<QString> ids;
    for (const Category &c : categories)
        ids.insert(c.catId);
    // A preferred category only has to exist; it wins even when none of its channels has an EPG
    // id.
    if (preferee && ids.contains(*preferee))
        return preferee;
    QHash<QString, qsizetype> comptes;
    std::optional<QString> meilleure;
    qsizetype meilleur = 0;
    for (const Channel &chaine : chaines) {
        if (!chaine.catId || !ids.contains(*chaine.catId) || !chaine.epgId || chaine.epgId->isEmpty())
            continue;
        const qsizetype n = ++comptes[*chaine.catId];
        // The strict comparison keeps the first category to reach the highest count. With channels
        // in the order A, B, B, A, category B gets to 2 first and A's own 2 does not displace it.
        // With no eligible channel the result stays empty.
        if (n > meilleur) {
            meilleur = n;
            meilleure = chaine.catId;
        }
    }
    return meilleure;
}

EtatDuGuide lireEtatDuGuide(Repo &repo, TorvDb &db, std::optional<qint64> sourceId, const QDateTime &maintenant)
{
    EtatDuGuide etat;
    etat.aDesProgrammes = repo.hasEpg(maintenant, sourceId);
    etat.erreur = db.getKv(QStringLiteral("epg_error"));
    etat.finDuGuide = repo.finDuGuide(sourceId);
    etat.debutDuGuide = repo.debutDuGuide(sourceId);
    return etat;
}

DonneesGuide lireGuide(Repo &repo, TorvDb &db, const DemandeGuide &demande)
{
    DonneesGuide g;
    {
        // The braces end this guard right after the read, so the state reading below runs without
        // it.
        const SansAttenteDeLaCle sansAttente;
        g.source = repo.activeSource();
    }
    if (g.source)
        g.sourceActive = g.source->id;
    g.etat = lireEtatDuGuide(repo, db, g.sourceActive, demande.maintenant);
    {
        // Listed for the page: a play opens the credentials it needs then.
        const SansAttenteDeLaCle sansAttente;
        g.sources = repo.sources();
    }
    g.extension = repo.liveExt();
    // Stopping here leaves `listesChargees` false, which lets the receiver tell lists that were
    // not read from lists that are empty.
    if (!demande.avecListes || !g.etat.aDesProgrammes)
        return g;

    g.categories = repo.categories(QStringLiteral("live"));
    std::optional<QString> candidate = demande.categorie;
    // Choosing an opening category sets aside `demande.categorie`. The request's preference comes
    // first, then the stored one, where an empty text counts as none, and last the count over all
    // channels.
    if (demande.choisirOuverture) {
        std::optional<QString> preferee = demande.categoriePreferee;
        if (!preferee) {
            preferee = db.getKv(TorvDb::kCleCategorieDuGuide);
            if (preferee && preferee->isEmpty())
                preferee.reset();
        }
        candidate = categorieDOuverture(g.categories, repo.channels(std::nullopt, kTouteLaListe), preferee);
    }
    // The candidate is kept only if it is among the categories just read. Otherwise `g.categorie`
    // stays empty and the channels below are read without a category.
    if (candidate && std::any_of(g.categories.begin(), g.categories.end(),
                                 [&](const Category &c) { return c.catId == *candidate; }))
        g.categorie = candidate;
    g.chaines = pourvuesDAbord(repo.channels(g.categorie, kTouteLaListe));

    if (demande.debut && demande.fin) {
        qsizetype lus = 0;
        for (const Channel &chaine : g.chaines) {
            if (lus >= demande.limite)
                break;
            // Channels without an EPG id count towards the limit as well, but they all stand at
            // the end of the list. A limit of 5 with 3 channels that have an id reads 3 schedules;
            // a limit of 0 reads none.
            ++lus;
            if (!chaine.epgId || chaine.epgId->isEmpty())
                continue;
            g.programmes.insert(cleDuDirect(*chaine.epgId, chaine.sourceId),
                                programmesTries(repo, *chaine.epgId, *demande.debut, *demande.fin, chaine.sourceId));
        }
    }
    g.listesChargees = true;
    // The window goes back with the lists so that the receiver knows which stretch of time the
    // programmes cover.
    g.debut = demande.debut;
    g.fin = demande.fin;
    return g;
}

DonneesGuide DemandeGuide::executer(EnvironnementDeFond &env) const { return lireGuide(env.repo, env.db, *this); }

DonneesChaines DemandeChaines::executer(EnvironnementDeFond &env) const
{
    const Chrono chrono;
    DonneesChaines d;
    d.recherche = recherche;
    d.chaines = env.repo.channels(std::nullopt, kTouteLaListe, recherche);
    d.categories = env.repo.categories(QStringLiteral("live"));
    for (const PaireDuDirect &p : antennesDArrivee(d.chaines, d.categories))
        d.antennes.insert(cleDuDirect(p.epgId, p.sourceId), env.repo.nowNext(p.epgId, p.sourceId));
    // A search made only of spaces counts as no search. The last test in the next line asks the
    // repository again, and `&&` leaves it out unless the kids mode is on and the list came back
    // empty.
    const bool sansRecherche = !recherche || recherche->trimmed().isEmpty();
    d.enfantsVide = env.repo.kidsMode() && sansRecherche && d.chaines.empty() && env.repo.aDesChainesAvantLeFiltre();
    // Taken before the sources and the extension are read, so the figure covers the channels,
    // categories, now/next pairs and the kids check.
    d.micros = chrono.ecouleNs() / 1000;
    {
        // Listed for the page: a play opens the credentials it needs then.
        const SansAttenteDeLaCle sansAttente;
        d.sources = env.repo.sources();
    }
    d.extension = env.repo.liveExt();
    return d;
}

QHash<QString, MaintenantEtEnsuite> DemandeAntennes::executer(EnvironnementDeFond &env) const
{
    QHash<QString, MaintenantEtEnsuite> carte;
    for (const PaireDuDirect &p : paires)
        carte.insert(cleDuDirect(p.epgId, p.sourceId), env.repo.nowNext(p.epgId, p.sourceId));
    return carte;
}

QHash<QString, std::vector<EpgEntry>> DemandeProgrammesDuGuide::executer(EnvironnementDeFond &env) const
{
    QHash<QString, std::vector<EpgEntry>> carte;
    // A pair without programmes still gets an entry, with an empty list, so the receiver can tell
    // it from a pair that was not read.
    for (const PaireDuDirect &p : paires)
        carte.insert(cleDuDirect(p.epgId, p.sourceId), programmesTries(env.repo, p.epgId, debut, fin, p.sourceId));
    return carte;
}

} // namespace quelso
