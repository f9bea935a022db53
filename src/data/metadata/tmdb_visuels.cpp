/*
 * Picks one image from a TMDB list by filtering, then scoring. Entries without a path are dropped,
 * those of suitable size and shape are preferred, and the highest score among them wins; the
 * caller's fallback path is returned when nothing can be chosen. Posters and backdrops share this
 * path and differ in their limits and in how they rate language: posters favour text in the
 * original language, backdrops favour no text. The functions keep no state. The version read from
 * the extras tells which records have already been through this choice.
 */
#include "data/metadata/tmdb_visuels.h"

#include "data/metadata/json_tmdb.h"
#include "data/metadata/tmdb_champs.h"

#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace quelso::visuelsTmdb {

namespace {

// A missing or non-numeric size counts as 0, so the entry fails the size test but can still be
// chosen when no other passes.
qint64 entierOuZero(const QJsonValue &v) { return jsonTmdb::entierSiNombre(v).value_or(0); }

std::optional<QString> choisir(const QJsonArray &entrees, const std::optional<QString> &secours,
                               const std::optional<QString> &langue, bool affiche)
{
    QList<QJsonObject> utilisables;
    for (const QJsonValue &v : entrees)
        if (v.isObject() && jsonTmdb::texteNonVide(v.toObject().value(u"file_path")))
            utilisables.append(v.toObject());
    if (utilisables.isEmpty())
        return secours;
    QList<QJsonObject> retenues;
    for (const QJsonObject &e : utilisables)
        if (gabaritOk(e, affiche))
            retenues.append(e);
    // Size and shape are a preference, not a condition: if no entry meets them, all usable ones
    // compete.
    if (retenues.isEmpty())
        retenues = utilisables;

    // Points into `retenues`, which must not change from here until the path is read.
    const QJsonObject *gagnante = nullptr;
    double meilleur = -std::numeric_limits<double>::infinity();
    for (const QJsonObject &e : retenues) {
        const double score = scoreVisuel(e, langue, affiche);
        // A score that is not a number never wins; ties keep the earlier entry.
        if (!std::isnan(score) && (!gagnante || score > meilleur)) {
            gagnante = &e;
            meilleur = score;
        }
    }
    // Reached when no score was a number.
    if (!gagnante)
        return secours;
    return gagnante->value(u"file_path").toString();
}

} // namespace

std::optional<QString> choisirAffiche(const QJsonArray &entrees, const std::optional<QString> &secours,
                                      const std::optional<QString> &langue)
{
    return choisir(entrees, secours, langue, true);
}

std::optional<QString> choisirFond(const QJsonArray &entrees, const std::optional<QString> &secours)
{
    return choisir(entrees, secours, std::nullopt, false);
}

double proportions(const QJsonObject &entree, qint64 largeur, qint64 hauteur)
{
    const QJsonValue ratio = entree.value(u"aspect_ratio");
    if (ratio.isDouble() && ratio.toDouble() > 0)
        return ratio.toDouble();
    if (hauteur >= 1)
        return static_cast<double>(largeur) / static_cast<double>(hauteur);
    return 0;
}

bool gabaritOk(const QJsonObject &entree, bool affiche)
{
    const qint64 largeur = entierOuZero(entree.value(u"width"));
    const qint64 hauteur = entierOuZero(entree.value(u"height"));
    const double p = proportions(entree, largeur, hauteur);
    // A 500 x 750 poster has proportions of 0.667 and passes.
    if (affiche)
        return largeur >= 500 && p >= 0.55 && p <= 0.8;
    return largeur >= 1280 && p >= 1.6 && p <= 2.0;
}

double scoreVisuel(const QJsonObject &entree, const std::optional<QString> &langue, bool affiche)
{
    const qint64 largeur = entierOuZero(entree.value(u"width"));
    const qint64 hauteur = entierOuZero(entree.value(u"height"));
    const double p = proportions(entree, largeur, hauteur);
    // The community rating is the base; the terms below are added to it, so a strong rating can
    // outweigh a small language bonus.
    double score = champsTmdb::noteCommunaute(entree.value(u"vote_average"), entree.value(u"vote_count"));
    const QJsonValue iso = entree.value(u"iso_639_1");
    const std::optional<QString> code = jsonTmdb::texteSiTexte(iso);
    const bool sansTexte = jsonTmdb::absent(iso);
    if (affiche) {
        // The original language is tested first, so a French poster of a French film earns 1.2 and
        // not 0.4. The -9 practically rules out other languages, yet such a poster can still win
        // when it is alone.
        if (langue && code == langue)
            score += 1.2;
        else if (code == u"en")
            score += 0.8;
        else if (code == u"fr")
            score += 0.4;
        else if (sansTexte)
            score += 0.2;
        else
            score -= 9;
        // Distance from the 2:3 shape costs three times the difference: proportions of 0.70 lose
        // 0.1.
        return score - 3 * std::fabs(p - 2.0 / 3.0);
    }
    // French and English backdrops neither gain nor lose, which leaves them 4 points behind one
    // without text.
    if (sansTexte)
        score += 4;
    else if (code != u"fr" && code != u"en")
        score -= 9;
    if (largeur >= 3000)
        score += 1;
    else if (largeur >= 1920)
        score += 0.5;
    // The same penalty measured from 16:9: proportions of 2.0 lose about 0.67.
    return score - 3 * std::fabs(p - 16.0 / 9.0);
}

int versionVisuels(const std::optional<QString> &extraJson)
{
    if (!extraJson || extraJson->isEmpty())
        return 0;
    // Text that does not parse gives an empty document, hence 0, and the record counts as not
    // reviewed.
    const QJsonDocument document = QJsonDocument::fromJson(extraJson->toUtf8());
    return static_cast<int>(entierOuZero(document.object().value(u"vis")));
}

} // namespace quelso::visuelsTmdb
