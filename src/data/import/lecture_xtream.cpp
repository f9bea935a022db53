/*
 * Turns a panel entry into the values of a catalogue row, one column at a time. `lireXtream`
 * chooses the rule from the column's `xtream` reading and takes the title parts from the title its
 * caller already cleaned. `membresLus` is its counterpart before the lists are read: it names the
 * members to keep, so a new reading in one generally needs its members added in the other.
 */
#include "data/import/lecture_xtream.h"

#include "data/import/xtream_client.h"

#include <QJsonArray>

#include <cmath>

namespace quelso {

namespace {

QString membre(const ColonneDuCatalogue &c) { return c.membre.toString(); }

} // namespace

// A `rating_5based` of 0 is a value and is returned as it stands; `rating` is used only when the
// first is missing or not finite, so a `rating` of 8 alone gives 4.
std::optional<double> rating5(const EntreeDuPanel &entree)
{
    // A panel writing "nan" or "inf" gives no rating: SQLite would store NULL
    // and the row would look changed at every import.
    const auto fini = [](std::optional<double> d) { return d && std::isfinite(*d) ? d : std::nullopt; };
    if (const std::optional<double> sur5 = fini(XtreamClient::asDouble(entree.value(QStringLiteral("rating_5based")))))
        return sur5;
    if (const std::optional<double> sur10 = fini(XtreamClient::asDouble(entree.value(QStringLiteral("rating")))))
        return *sur10 / 2;
    return std::nullopt;
}

ValeurSql lireXtream(const ColonneDuCatalogue &c, const EntreeDuPanel &entree, const QString &nom,
                     const NormalizedTitle &titre)
{
    switch (c.xtream) {
    case LectureXtream::aucune:
        return {};
    case LectureXtream::texte:
        return XtreamClient::asStr(entree.value(membre(c)));
    case LectureXtream::entier:
        return XtreamClient::asInt(entree.value(membre(c)));
    case LectureXtream::note:
        return rating5(entree);
    // The member may be one address or an array of them: the first is taken, and an empty array
    // reads as a null value.
    case LectureXtream::image: {
        QJsonValue v = entree.value(membre(c));
        if (v.isArray()) {
            const QJsonArray images = v.toArray();
            v = images.isEmpty() ? QJsonValue() : images.first();
        }
        return XtreamClient::asStr(v);
    }
    case LectureXtream::nom:
        return nom;
    case LectureXtream::nomDeChaine:
        // Some panels list channels without a name: kept under a readable one.
        if (const std::optional<QString> n = XtreamClient::asStr(entree.value(membre(c))))
            return *n;
        return QString(QStringLiteral("Chaîne ") + XtreamClient::asStr(entree.value(QStringLiteral("stream_id"))).value_or(QString()));
    // The column's own member wins even when it is 0; without it `tv_archive` is read, then 0, so
    // this column is never null.
    case LectureXtream::archive:
        if (const std::optional<qint64> duree = XtreamClient::asInt(entree.value(membre(c))))
            return *duree;
        return XtreamClient::asInt(entree.value(QStringLiteral("tv_archive"))).value_or(0);
    case LectureXtream::nomPropre:
        return titre.cleanName;
    case LectureXtream::cleDeGroupe:
        return titre.groupKey;
    case LectureXtream::version:
        return titre.versionLabel;
    case LectureXtream::annee:
        // A year found in the title goes before the panel's own member, which only fills the gap.
        if (titre.year)
            return qint64(*titre.year);
        return XtreamClient::asInt(entree.value(membre(c)));
    case LectureXtream::anneeDuTitre:
        return titre.year ? ValeurSql(qint64(*titre.year)) : ValeurSql();
    }
    return {};
}

// `ajouter` skips empty names and repeats, so several columns may need the same member.
QStringList membresLus(const TableDuCatalogue &table)
{
    QStringList membres;
    const auto ajouter = [&membres](const QString &m) {
        if (!m.isEmpty() && !membres.contains(m))
            membres << m;
    };
    // A separate first pass puts the identifier at the head, wherever its column stands in the
    // table.
    for (const ColonneDuCatalogue &c : table.colonnes)
        if (c.role == RoleDeColonne::flux)
            ajouter(membre(c));
    for (const ColonneDuCatalogue &c : table.colonnes) {
        if (c.xtream == LectureXtream::aucune || c.role == RoleDeColonne::flux)
            continue;
        ajouter(membre(c));
        switch (c.xtream) {
        case LectureXtream::note:
            ajouter(QStringLiteral("rating_5based"));
            ajouter(QStringLiteral("rating"));
            break;
        case LectureXtream::archive:
            ajouter(QStringLiteral("tv_archive"));
            break;
        case LectureXtream::nomPropre:
        case LectureXtream::cleDeGroupe:
        case LectureXtream::version:
        case LectureXtream::annee:
        case LectureXtream::anneeDuTitre:
            // These values come from the cleaned title, so the entry must keep the `name` it is
            // made from, whatever member the column itself gives.
            ajouter(QStringLiteral("name"));
            break;
        default:
            break;
        }
    }
    return membres;
}

} // namespace quelso
