/*
 * Picks and orders the titles of a banner. `fichesHeros` reads the stored facts from `tmdb_cache`,
 * which the caller passes back in with the candidates and the viewer's sets. `classerHeros`
 * filters the candidates, scores them, cuts to the maximum and only then applies the order of the
 * moment, so the hour changes places but not who is shown. Works without facts fill the seats left
 * over.
 */
#include "data/memoires/heros.h"

#include "core/db.h"
#include "data/metadata/json_tmdb.h"
#include "data/repo/repo.h"
#include "data/repo/repo_outils.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace quelso {

MomentDuJour momentDuJour(qint64 secondes)
{
    const int heure = QDateTime::fromSecsSinceEpoch(secondes).time().hour();
    if (heure >= 5 && heure <= 11)
        return MomentDuJour::matin;
    if (heure >= 12 && heure <= 17)
        return MomentDuJour::journee;
    if (heure >= 18 && heure <= 22)
        return MomentDuJour::soir;
    return MomentDuJour::nuit;
}

QString texteDuMoment(MomentDuJour moment)
{
    switch (moment) {
    case MomentDuJour::matin:
        return QStringLiteral("MomentDuJour.matin");
    case MomentDuJour::journee:
        return QStringLiteral("MomentDuJour.journee");
    case MomentDuJour::soir:
        return QStringLiteral("MomentDuJour.soir");
    case MomentDuJour::nuit:
        break;
    }
    return QStringLiteral("MomentDuJour.nuit");
}

namespace {

// The logo and vote count of the extras; bad JSON is no logo and no votes.
void lireExtras(const ValeurSql &extra, FaitsDeHeros &faits)
{
    // "{}" and shorter hold nothing worth decoding.
    if (extra.type() != ValeurSql::Type::Texte || extra.texte().size() <= 2)
        return;
    const QJsonDocument document = QJsonDocument::fromJson(extra.texte().toUtf8());
    if (!document.isObject())
        return;
    const QJsonObject objet = document.object();
    faits.logo = jsonTmdb::texteNonVide(objet.value(QStringLiteral("logo"))).has_value();
    faits.votes = jsonTmdb::entierSiNombre(objet.value(QStringLiteral("vote_count"))).value_or(0);
}

FaitsDeHeros faitsDeLaLigne(const LigneSql &l)
{
    FaitsDeHeros faits;
    faits.tmdbId = l[1].entier();
    faits.backdrop = l[2].type() == ValeurSql::Type::Texte && !l[2].texte().isEmpty();
    faits.synopsis = l[3].type() == ValeurSql::Type::Texte ? int(l[3].texte().trimmed().size()) : 0;
    // SQLite may give a whole rating such as 7 as an integer, so both numeric types are read;
    // other types leave the note at 0.
    if (l[4].type() == ValeurSql::Type::Reel)
        faits.note = l[4].reel();
    else if (l[4].type() == ValeurSql::Type::Entier)
        faits.note = double(l[4].entier());
    lireExtras(l[5], faits);
    return faits;
}

} // namespace

QMap<QString, FaitsDeHeros> fichesHeros(Repo &repo, const QStringList &groupKeys, const QString &itemType)
{
    QMap<QString, FaitsDeHeros> faits;
    // Each statement binds a bounded slice of keys: a long candidate list
    // never reaches SQLite's limit on variables, and the answer is the same.
    for (qsizetype debut = 0; debut < groupKeys.size(); debut += kClesHerosParLecture) {
        const QStringList tranche = groupKeys.mid(debut, kClesHerosParLecture);
        // The item type is bound first because its placeholder comes before those of the keys;
        // 1200 keys make slices of 500, 500 and 200.
        Parametres p{itemType};
        p.insert(p.end(), tranche.begin(), tranche.end());
        for (const LigneSql &l : repo.db().connexion().lire(
                 QStringLiteral("SELECT group_key, tmdb_id, backdrop, overview, rating, extra_json FROM tmdb_cache "
                                "WHERE item_type = ? AND tmdb_id IS NOT NULL AND group_key IN (")
                     + repo_outils::placeholders(tranche.size()) + QStringLiteral(");"),
                 p)) {
            if (l[0].type() != ValeurSql::Type::Texte || l[1].type() != ValeurSql::Type::Entier)
                continue;
            faits.insert(l[0].texte(), faitsDeLaLigne(l));
        }
    }
    return faits;
}

namespace {

// A candidate kept for ranking; the pointer looks into the caller's vector, which outlives the
// ranking.
struct Note {
    const CandidatHeros *candidat;
    int note;
    int rang;
};

constexpr qint64 kJour = 86'400;
constexpr qint64 kSemaine = 604'800;

// An unknown date earns nothing, and a date ahead of `maintenant` gives a negative age, hence the
// full 3.
int fraicheur(const CandidatHeros &c, qint64 maintenant)
{
    if (!c.addedTs)
        return 0;
    const qint64 age = maintenant - *c.addedTs;
    if (age <= kSemaine)
        return 3;
    if (age <= 2'592'000)
        return 2;
    if (age <= 7'776'000)
        return 1;
    return 0;
}

// Votes and rating must both reach a step: 300 votes at 6.8 give 2, and at 6.0 only 1.
int audience(const FaitsDeHeros &f)
{
    if (f.votes >= 200 && f.note >= 7.0)
        return 3;
    if (f.votes >= 50 && f.note >= 6.5)
        return 2;
    return f.votes >= 10 ? 1 : 0;
}

// Lower ranks come first. By day every work ranks 0, which leaves the order of the scores; in the
// evening and at night works in progress lead; in the morning being in progress counts for
// nothing, and new episodes or an arrival within a day lead.
int rangDuMoment(MomentDuJour moment, const CandidatHeros &c, bool enCours, bool nouveaux, qint64 maintenant)
{
    switch (moment) {
    case MomentDuJour::soir:
    case MomentDuJour::nuit:
        return enCours ? 0 : nouveaux ? 1 : 2;
    case MomentDuJour::journee:
        return 0;
    case MomentDuJour::matin:
        break;
    }
    const std::optional<qint64> age = c.addedTs ? std::optional<qint64>(maintenant - *c.addedTs) : std::nullopt;
    if (nouveaux || (age && *age <= kJour))
        return 0;
    return age && *age <= kSemaine ? 1 : 2;
}

} // namespace

int noteDuHeros(const CandidatHeros &candidat, const FaitsDeHeros &faits, bool enCours, bool nouveaux, bool surLaListe,
                qint64 maintenant)
{
    // Only the strongest standing counts. A work in progress added 3 days ago, with 250 votes at
    // 7.2 and a logo, scores 4 + 3 + 3 + 3 = 13, the highest possible.
    const int standing = enCours ? 4 : nouveaux ? 3 : surLaListe ? 2 : 0;
    return standing + fraicheur(candidat, maintenant) + audience(faits) + (faits.logo ? 3 : 0);
}

QStringList classerHeros(const EntreesDesHeros &e)
{
    const MomentDuJour moment = momentDuJour(e.maintenant);
    QSet<QString> clesVues;
    QSet<qint64> tmdbVus;
    std::vector<Note> notes;
    std::vector<const CandidatHeros *> repli;
    for (const CandidatHeros &c : e.candidats) {
        const auto trouves = e.faits.constFind(c.groupKey);
        const FaitsDeHeros *faits = trouves == e.faits.constEnd() ? nullptr : &*trouves;
        const bool enCours = e.enCours.contains(c.groupKey);
        const bool nouveaux = e.nouveauxEpisodes.contains(c.groupKey);
        // A series already started is offered again only when there is
        // something to go on with.
        if (e.entamees.contains(c.groupKey) && !enCours && !nouveaux)
            continue;
        // Only kept candidates are recorded as seen, so one rejected below does not shut out a
        // later group key that leads to the same TMDB work.
        if (clesVues.contains(c.groupKey) || (faits && tmdbVus.contains(faits->tmdbId)))
            continue;
        // A work with facts but no backdrop, or with a synopsis under 40 characters, is dropped:
        // it does not fall back on the provider's backdrop.
        if (faits && faits->backdrop && faits->synopsis >= 40) {
            clesVues.insert(c.groupKey);
            tmdbVus.insert(faits->tmdbId);
            notes.push_back(Note{&c, noteDuHeros(c, *faits, enCours, nouveaux, e.maListe.contains(c.groupKey), e.maintenant),
                                 rangDuMoment(moment, c, enCours, nouveaux, e.maintenant)});
        } else if (!faits && c.fondFournisseur) {
            clesVues.insert(c.groupKey);
            repli.push_back(&c);
        }
    }

    // Equal scores go newest first, an unknown date counting as 0; the stable sort leaves
    // remaining ties in the caller's order.
    std::stable_sort(notes.begin(), notes.end(), [](const Note &a, const Note &b) {
        if (a.note != b.note)
            return a.note > b.note;
        return a.candidat->addedTs.value_or(0) > b.candidat->addedTs.value_or(0);
    });
    if (notes.size() > std::size_t(kHerosMax))
        notes.resize(std::size_t(kHerosMax));
    // This sort must follow the cut and be stable, so that the score order holds within one rank.
    // Scores 12, 10, 9 with ranks 2, 0, 2 come out as 10, 12, 9.
    std::stable_sort(notes.begin(), notes.end(), [](const Note &a, const Note &b) { return a.rang < b.rang; });

    QStringList cles;
    for (const Note &n : notes)
        cles.append(n.candidat->groupKey);
    if (cles.size() < kHerosMax && !repli.empty()) {
        std::stable_sort(repli.begin(), repli.end(), [](const CandidatHeros *a, const CandidatHeros *b) {
            return a->addedTs.value_or(0) > b->addedTs.value_or(0);
        });
        for (const CandidatHeros *c : repli) {
            if (cles.size() >= kHerosMax)
                break;
            cles.append(c->groupKey);
        }
    }
    return cles;
}

} // namespace quelso
