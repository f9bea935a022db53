/*
 * Serves on-air pairs and guide rows from memory without waiting for a read. A reader gets what is
 * held, even stale, or null, and a stale or missing key is queued; a deferred send hands a batch
 * to the background executor, and the answer is stored, raising a version number and a signal when
 * contents changed. Pairs and rows have separate queues, each with one batch in flight at most; an
 * absent answer pauses that queue until `reprendre`. `approcher` preloads the data of a whole page
 * and feeds the same two memories from it.
 */
#include "data/memoires/memoire_du_direct.h"

#include "core/journal.h"

namespace quelso {

namespace {

// Two absent programmes are equal, an absent and a present one are not; a corrected description
// alone is enough to make a change.
bool memeProgramme(const std::optional<EpgEntry> &a, const std::optional<EpgEntry> &b)
{
    if (!a || !b)
        return !a && !b;
    return a->start == b->start && a->stop == b->stop && a->title == b->title && a->descr == b->descr
           && a->channelId == b->channelId;
}

bool memesProgrammes(const std::vector<EpgEntry> &a, const std::vector<EpgEntry> &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!memeProgramme(a[i], b[i]))
            return false;
    }
    return true;
}

// Stores each value under its key as the most recent entry (made by `neuve`),
// dropping the oldest beyond `maximum`. An entry whose value equals the old
// one keeps the old object. Whether any value changed.
template <class Entree, class Valeur, class Egal, class Neuve>
bool poserEnGardantLesObjets(OrdreDUsage<Entree> &entrees, const QHash<QString, Valeur> &valeurs, qsizetype maximum,
                             std::shared_ptr<const Valeur> Entree::*objet, Egal egal, Neuve neuve)
{
    bool change = false;
    for (auto it = valeurs.cbegin(); it != valeurs.cend(); ++it) {
        // The old entry is taken out and put back under a new stamp even when its value is
        // unchanged; keys not named in `valeurs` keep their entry and stamp until trimmed.
        std::optional<Entree> ancienne = entrees.prendre(it.key());
        Entree entree = neuve();
        if (ancienne && egal(*((*ancienne).*objet), it.value())) {
            // Reusing the object keeps its address, so a holder comparing pointers sees no change.
            entree.*objet = std::move((*ancienne).*objet);
        } else {
            entree.*objet = std::make_shared<const Valeur>(it.value());
            change = true;
        }
        entrees.poser(it.key(), std::move(entree));
    }
    entrees.rogner(maximum);
    return change;
}

} // namespace

MemoireDuDirect::MemoireDuDirect(ExecuteurDeFond &executeur, FournisseurDeContexte contexte, QObject *parent)
    : QObject(parent), executeur_(executeur), contexte_(std::move(contexte))
{
}

// Drops the token that pending answers watch before any member is destroyed, so that an answer
// arriving later finds it expired and leaves the object alone.
MemoireDuDirect::~MemoireDuDirect() { vivant_.reset(); }

// Rounds down on both sides of zero, where plain division would round toward it: -1 ms gives (-1 -
// 59,999) / 60,000 = -1, not 0.
qint64 MemoireDuDirect::minuteMurale()
{
    const qint64 ms = murEnMs();
    return ms >= 0 ? ms / 60'000 : (ms - 59'999) / 60'000;
}

// ---- Reading ----

MemoireDuDirect::Paire MemoireDuDirect::antenne(const QString &guideId, qint64 sourceId)
{
    const QString cle = cleDuDirect(guideId, sourceId);
    const Antenne *a = antennes_.chercher(cle);
    // A pair is good for the wall minute it was asked in: one stamped 100 is still returned at
    // minute 101, but a new read is queued.
    if (!a || a->minute < minuteMurale())
        vouloirAntenne(cle, PaireDuDirect{guideId, sourceId});
    return a ? a->paire : nullptr;
}

MemoireDuDirect::Programmes MemoireDuDirect::programmes(const QString &guideId, qint64 sourceId,
                                                        const QDateTime &debut, const QDateTime &fin, int generation)
{
    const QString cle = cleDuDirect(guideId, sourceId);
    const Ligne *l = lignes_.chercher(cle);
    // A row serves only a window it covers, at the same generation. One held for 20:00 to 23:00
    // answers 20:30 to 23:00 alone, while a start at 19:30 queues a read and still returns the old
    // row meanwhile.
    if (!l || l->generation != generation || l->debut > debut || l->finTolere < fin)
        vouloirLigne(cle, PaireDuDirect{guideId, sourceId}, debut, fin, generation);
    return l ? l->programmes : nullptr;
}

const MemoireDuDirect::Retenue<DonneesChaines> *MemoireDuDirect::chaines(const QString &regard) const
{
    return derniereListe && derniereListe->regard == regard ? &*derniereListe : nullptr;
}

const MemoireDuDirect::Retenue<DonneesGuide> *MemoireDuDirect::guide(const QString &regard) const
{
    return dernierGuide && dernierGuide->regard == regard ? &*dernierGuide : nullptr;
}

// ---- Asking ahead ----

void MemoireDuDirect::anticiperAntennes(const std::vector<PaireDuDirect> &chaines)
{
    const qint64 minute = minuteMurale();
    for (const PaireDuDirect &chaine : chaines) {
        const QString cle = cleDuDirect(chaine.epgId, chaine.sourceId);
        const Antenne *a = antennes_.voir(cle);
        if ((a && a->minute >= minute) || envoiAntennes_.clesEnVol.contains(cle))
            continue;
        antennesVoulues_.poserSurPlace(cle, chaine);
        planifier(envoiAntennes_, &MemoireDuDirect::envoyerAntennes);
    }
}

void MemoireDuDirect::anticiperProgrammes(const std::vector<PaireDuDirect> &chaines, const QDateTime &debut,
                                          const QDateTime &fin, int generation)
{
    for (const PaireDuDirect &chaine : chaines) {
        const QString cle = cleDuDirect(chaine.epgId, chaine.sourceId);
        // Only keys with no row at all are asked ahead; a row of another window or generation is
        // left to `programmes`, which renews it when read.
        if (!lignes_.contient(cle))
            vouloirLigne(cle, chaine, debut, fin, generation);
    }
}

void MemoireDuDirect::vouloirAntenne(const QString &cle, const PaireDuDirect &chaine)
{
    if (envoiAntennes_.clesEnVol.contains(cle))
        return;
    antennesVoulues_.poserSurPlace(cle, chaine);
    planifier(envoiAntennes_, &MemoireDuDirect::envoyerAntennes);
}

void MemoireDuDirect::vouloirLigne(const QString &cle, const PaireDuDirect &chaine, const QDateTime &debut,
                                   const QDateTime &fin, int generation)
{
    // The last window asked for is the one the whole next batch is read with.
    fenetre_ = Fenetre{debut, fin, generation};
    // A key in flight is not queued again, even for another window: its row lands with the window
    // it was sent with, and the next `programmes` call that finds it short asks anew.
    if (envoiLignes_.clesEnVol.contains(cle))
        return;
    lignesVoulues_.poserSurPlace(cle, chaine);
    planifier(envoiLignes_, &MemoireDuDirect::envoyerLignes);
}

void MemoireDuDirect::planifier(Envoi &envoi, void (MemoireDuDirect::*envoyer)())
{
    // Any number of asks before the send runs make a single send; the send lowers the flag itself.
    if (envoi.planifie)
        return;
    envoi.planifie = true;
    finDeTour_.planifier([this, envoyer] { (this->*envoyer)(); });
}

// Takes the oldest wishes first and leaves the rest queued. Call only with no batch in flight,
// since it replaces the set of keys in flight, which keeps those keys from being asked twice.
std::vector<PaireDuDirect> MemoireDuDirect::prendreUnLot(OrdreDUsage<PaireDuDirect> &voulues, Envoi &envoi)
{
    std::vector<PaireDuDirect> lot;
    envoi.clesEnVol.clear();
    while (qsizetype(lot.size()) < kPairesParLot) {
        std::optional<std::pair<QString, PaireDuDirect>> plusAncienne = voulues.prendreLePlusAncien();
        if (!plusAncienne)
            break;
        envoi.clesEnVol.insert(plusAncienne->first);
        lot.push_back(std::move(plusAncienne->second));
    }
    envoi.enVol = true;
    return lot;
}

void MemoireDuDirect::envoyerAntennes()
{
    // Lowered before the tests below, or a send skipped for a batch in flight or a pause would
    // block all later scheduling.
    envoiAntennes_.planifie = false;
    if (envoiAntennes_.enVol || envoiAntennes_.pause || antennesVoulues_.vide())
        return;
    std::vector<PaireDuDirect> lot = prendreUnLot(antennesVoulues_, envoiAntennes_);
    // The minute is taken at the send, not at the answer: a pair sent for at minute 100 and
    // landing in 101 is already due for renewal.
    const qint64 minute = minuteMurale();
    const qsizetype taille = qsizetype(lot.size());
    const std::weak_ptr<bool> vivant = vivant_;
    executeur_.demander(DemandeAntennes{std::move(lot)}, contexte_ ? contexte_() : ContexteDeFond{})
        .then(QtFuture::Launch::Sync,
              [this, vivant, minute, taille](std::optional<QHash<QString, MaintenantEtEnsuite>> reponse) {
                  // The object may be gone when the answer comes, so the token is tested before
                  // any member is touched.
                  if (vivant.expired())
                      return;
                  envoiAntennes_.enVol = false;
                  envoiAntennes_.clesEnVol.clear();
                  if (!reponse) {
                      // The keys of this batch have left the queue and return only when asked for
                      // again; the pause keeps a silent executor from being asked anew at each
                      // read.
                      envoiAntennes_.pause = true;
                      torvJournal(QStringLiteral("direct: antennes des chaines sans reponse de l isolat de geste (")
                                  + QString::number(taille) + QStringLiteral(" cartes)"));
                      return;
                  }
                  poserAntennes(*reponse, minute);
                  if (!antennesVoulues_.vide())
                      envoyerAntennes();
              });
}

void MemoireDuDirect::envoyerLignes()
{
    envoiLignes_.planifie = false;
    if (envoiLignes_.enVol || envoiLignes_.pause || lignesVoulues_.vide() || !fenetre_)
        return;
    std::vector<PaireDuDirect> lot = prendreUnLot(lignesVoulues_, envoiLignes_);
    // Copied because `fenetre_` may move while the batch is in flight: the rows must be stored
    // under the window they were read with.
    const Fenetre fenetre = *fenetre_;
    const qsizetype taille = qsizetype(lot.size());
    const std::weak_ptr<bool> vivant = vivant_;
    executeur_
        .demander(DemandeProgrammesDuGuide{std::move(lot), fenetre.debut, fenetre.fin},
                  contexte_ ? contexte_() : ContexteDeFond{})
        .then(QtFuture::Launch::Sync,
              [this, vivant, fenetre, taille](std::optional<QHash<QString, std::vector<EpgEntry>>> reponse) {
                  if (vivant.expired())
                      return;
                  envoiLignes_.enVol = false;
                  envoiLignes_.clesEnVol.clear();
                  if (!reponse) {
                      envoiLignes_.pause = true;
                      torvJournal(QStringLiteral("direct: programmes du guide sans reponse de l isolat de geste (")
                                  + QString::number(taille) + QStringLiteral(" lignes)"));
                      return;
                  }
                  poserProgrammes(*reponse, fenetre.debut, fenetre.fin, fenetre.generation);
                  if (!lignesVoulues_.vide())
                      envoyerLignes();
              });
}

// ---- Storing ----

bool MemoireDuDirect::poserAntennes(const QHash<QString, MaintenantEtEnsuite> &paires, std::optional<qint64> minute)
{
    const qint64 laMinute = minute ? *minute : minuteMurale();
    const bool change = poserEnGardantLesObjets(
        antennes_, paires, kAntennesMax, &Antenne::paire,
        [](const MaintenantEtEnsuite &a, const MaintenantEtEnsuite &b) {
            return memeProgramme(a.first, b.first) && memeProgramme(a.second, b.second);
        },
        [laMinute] { return Antenne{laMinute, nullptr}; });
    // Only new contents raise the version; a mere renewal of the stamps stays silent, which spares
    // the listeners.
    if (change) {
        ++versionDesAntennes_;
        emit versionDesAntennesChanged();
    }
    return change;
}

bool MemoireDuDirect::poserProgrammes(const QHash<QString, std::vector<EpgEntry>> &lignes, const QDateTime &debut,
                                      const QDateTime &fin, int generation)
{
    // The tolerance lets a window that has slid slightly past the end read still be answered from
    // memory.
    const QDateTime finTolere = fin.addSecs(kToleranceDeFinS);
    const bool change = poserEnGardantLesObjets(lignes_, lignes, kLignesMax, &Ligne::programmes, &memesProgrammes,
                                                [&] { return Ligne{debut, finTolere, generation, nullptr}; });
    if (change) {
        ++versionDesLignes_;
        emit versionDesLignesChanged();
    }
    return change;
}

// ---- Control ----

void MemoireDuDirect::reprendre()
{
    // Only lifts the pauses: keys still queued leave with the next ask that schedules a send.
    envoiAntennes_.pause = false;
    envoiLignes_.pause = false;
}

void MemoireDuDirect::approcher(const QString &route, const std::optional<QString> &derniereCategorie,
                                int generationDuDepot, const QString &regard)
{
    if (route == u"/guide")
        prechargerGuide(regard, generationDuDepot, derniereCategorie);
    else if (route == u"/live")
        prechargerChaines(regard, generationDuDepot);
}

bool MemoireDuDirect::recent(const std::optional<Chrono> &horloge)
{
    return horloge && horloge->ecouleMs() < kRepitDuPrechargementMs;
}

void MemoireDuDirect::prechargerChaines(const QString &regard, int generationDuDepot)
{
    if (prechargementDeListe_)
        return;
    // A list held for another `regard` or repository generation is reloaded however young it is.
    if (derniereListe && derniereListe->regard == regard && derniereListe->generationDuDepot == generationDuDepot
        && recent(horlogeDeListe_))
        return;
    prechargementDeListe_ = true;
    const std::weak_ptr<bool> vivant = vivant_;
    executeur_.demander(DemandeChaines{.prechargement = true}, contexte_ ? contexte_() : ContexteDeFond{})
        .then(QtFuture::Launch::Sync, [this, vivant, regard, generationDuDepot](std::optional<DonneesChaines> reponse) {
            if (vivant.expired())
                return;
            prechargementDeListe_ = false;
            // A failed preload leaves the former list and its clock as they were, so the next
            // approach may try again.
            if (!reponse)
                return;
            // Must come before the next statement, which moves the answer's contents away.
            poserAntennes(reponse->antennes);
            derniereListe = Retenue<DonneesChaines>{std::make_shared<const DonneesChaines>(std::move(*reponse)),
                                                    generationDuDepot, regard};
            horlogeDeListe_.emplace();
        });
}

void MemoireDuDirect::prechargerGuide(const QString &regard, int generationDuDepot,
                                      const std::optional<QString> &derniereCategorie)
{
    if (prechargementDeGuide_)
        return;
    // A guide held without its lists does not count as fresh, so it is asked for again.
    if (dernierGuide && dernierGuide->donnees->listesChargees && dernierGuide->regard == regard
        && dernierGuide->generationDuDepot == generationDuDepot && recent(horlogeDeGuide_))
        return;
    prechargementDeGuide_ = true;
    const QDateTime maintenant = maintenantLocal();
    const std::pair<QDateTime, QDateTime> fenetre = fenetreDuGuide(maintenant);
    const QDateTime debut = fenetre.first;
    const QDateTime fin = fenetre.second;
    // The rows are stored under the catalogue version of the context they were read with.
    ContexteDeFond contexte = contexte_ ? contexte_() : ContexteDeFond{};
    const int generation = contexte.generation;
    const DemandeGuide demande{.maintenant = maintenant,
                               .avecListes = true,
                               .prechargement = true,
                               .choisirOuverture = true,
                               .categoriePreferee = derniereCategorie,
                               .debut = debut,
                               .fin = fin,
                               .limite = kLignesDuPrechargement};
    const std::weak_ptr<bool> vivant = vivant_;
    executeur_.demander(demande, std::move(contexte))
        .then(QtFuture::Launch::Sync, [this, vivant, regard, generationDuDepot, debut, fin,
                                       generation](std::optional<DonneesGuide> reponse) {
            if (vivant.expired())
                return;
            prechargementDeGuide_ = false;
            if (!reponse)
                return;
            // Stored while the answer is still whole, with the window and generation of the
            // request and not those of the moment it lands.
            poserProgrammes(reponse->programmes, debut, fin, generation);
            dernierGuide = Retenue<DonneesGuide>{std::make_shared<const DonneesGuide>(std::move(*reponse)),
                                                 generationDuDepot, regard};
            horlogeDeGuide_.emplace();
        });
}

} // namespace quelso
