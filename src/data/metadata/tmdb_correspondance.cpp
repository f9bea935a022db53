/*
 * Scores TMDB search results against a catalogue title and keeps the best one when it is
 * convincing enough. The query is folded once, then each candidate with an integer id gets a title
 * score plus a year score, and the highest sum wins if it reaches kSeuil. The title score rests on
 * equality, then containment, then edit distance, while the year can confirm a middling title or
 * sink a doubtful one.
 */
#include "data/metadata/tmdb_correspondance.h"

#include "core/regex_ecma.h"
#include "data/metadata/json_tmdb.h"
#include "data/naming.h"
#include "data/nombres_plausibles.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace quelso::correspondanceTmdb {

int distance(QStringView a, QStringView b)
{
    if (a == b)
        return 0;
    if (a.isEmpty() || b.isEmpty())
        return static_cast<int>(a.size() + b.size());
    // Two rows of the edit table are enough. At the start of pass i, precedente[j] is the cost of
    // turning the first i units of a into the first j units of b, and the swap keeps that true for
    // the next pass.
    std::vector<int> precedente(b.size() + 1);
    std::vector<int> courante(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        precedente[j] = static_cast<int>(j);
    for (qsizetype i = 0; i < a.size(); ++i) {
        courante[0] = static_cast<int>(i + 1);
        for (qsizetype j = 0; j < b.size(); ++j) {
            const int cout = a[i] == b[j] ? 0 : 1;
            courante[j + 1] = std::min({courante[j] + 1, precedente[j + 1] + 1, precedente[j] + cout});
        }
        std::swap(precedente, courante);
    }
    return precedente[b.size()];
}

int scoreTitre(const QString &requeteComplete, const std::optional<QString> &titre,
               const std::optional<QString> &titreOriginal)
{
    // The distance costs the product of the two lengths: both texts are cut
    // first, far beyond any real title, so that a hostile answer costs no more
    // than a real one.
    const QStringView requetePliee = QStringView(requeteComplete).left(kLongueurComparee);
    int meilleur = 0;
    for (const std::optional<QString> *t : {&titre, &titreOriginal}) {
        const QString pliComplet = foldForSearch(t->value_or(QString()));
        const QStringView plie = QStringView(pliComplet).left(kLongueurComparee);
        if (plie.isEmpty())
            continue;
        int score = 0;
        const qsizetype plusLong = std::max(plie.size(), requetePliee.size());
        if (plie == requetePliee) {
            score = 100;
        } else if (plie.contains(requetePliee) || requetePliee.contains(plie)) {
            const qsizetype plusCourt = std::min(plie.size(), requetePliee.size());
            // Integer arithmetic, from 55 to 89: "dune" inside "dune part two" gives 55 + 35 * 4 /
            // 13 = 65, which passes alone but not with a year two off (55).
            score = static_cast<int>(55 + 35 * plusCourt / plusLong);
        } else {
            // At most 70: "alien" against "alius" has distance 2 over 5 units, so 42, which needs
            // the exact year (+25) to reach the threshold.
            const double d = distance(plie, requetePliee);
            // std::round rounds halves away from zero.
            score = static_cast<int>(std::round(70 * (1 - d / static_cast<double>(plusLong))));
        }
        meilleur = std::max(meilleur, score);
    }
    return meilleur;
}

int scoreAnnee(std::optional<qint64> anneeDonnee, const QJsonObject &resultat, bool film)
{
    // A year no date can write is an unknown year.
    const std::optional<qint64> annee = plausible::annee(anneeDonnee);
    if (!annee)
        return 0;
    const QString date =
        jsonTmdb::texte(resultat, film ? u"release_date" : u"first_air_date").value_or(QString());
    if (date.size() < 4)
        return 0;
    bool ok = false;
    const int sienne = date.left(4).toInt(&ok);
    if (!ok)
        return 0;
    const qint64 ecart = std::llabs(sienne - *annee);
    if (ecart == 0)
        return 25;
    if (ecart == 1)
        return 12;
    if (ecart <= 4)
        return -10;
    // With this penalty an exact title still passes (100 - 30 = 70), but a merely contained one
    // cannot (89 - 30 = 59 at best).
    return -30;
}

std::optional<QJsonObject> pickBest(const QJsonArray &resultats, const QString &cleanName, bool film,
                                    std::optional<qint64> annee)
{
    QList<QJsonObject> candidats;
    for (const QJsonValue &v : resultats)
        if (v.isObject() && jsonTmdb::estEntier(v.toObject().value(u"id")))
            candidats.append(v.toObject());
    if (candidats.isEmpty())
        return std::nullopt;
    const QString requete = foldForSearch(cleanName);
    if (requete.isEmpty())
        return std::nullopt;
    std::optional<QJsonObject> choisi;
    int meilleurScore = 0;
    for (const QJsonObject &r : candidats) {
        const int score = scoreTitre(requete, jsonTmdb::texte(r, film ? u"title" : u"name"),
                                     jsonTmdb::texte(r, film ? u"original_title" : u"original_name"))
            + scoreAnnee(annee, r, film);
        // The strict comparison keeps the earliest result among equal scores, so the order of the
        // answer breaks ties.
        if (score > meilleurScore) {
            meilleurScore = score;
            choisi = r;
        }
    }
    if (meilleurScore < kSeuil)
        return std::nullopt;
    return choisi;
}

std::optional<QString> requeteCourte(const QString &cleanName)
{
    static thread_local const RegexEcma separateur(u"\\s*[:\\-\u2013]\\s");
    const CorrespondanceEcma m = separateur.chercher(cleanName);
    // The match includes the blanks before the separator, so "Alien : Romulus" gives "Alien"
    // without a trailing space. "Spider-Man" has no blank after its hyphen and gives nothing. Only
    // the first separator is tried: one that starts too early ends the search.
    if (!m || m.debut() < 3)
        return std::nullopt;
    return cleanName.left(m.debut());
}

} // namespace quelso::correspondanceTmdb
