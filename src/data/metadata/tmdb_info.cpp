/*
 * Converts TMDB records between their in-memory form and the cache table's columns, and builds
 * image addresses. Lists and secondary details are stored as JSON text: the toJson family writes
 * them, and lireLigneDeCache reads them back through the helpers of the anonymous namespace. The
 * short keys written by extraToJson must stay identical to those read by lireExtras, since a
 * mismatch would silently lose the field. Reading is tolerant: a value of the wrong type becomes
 * absent or is skipped, and a column that cannot be decoded leaves the later ones at their
 * defaults.
 */
#include "data/metadata/tmdb_info.h"

#include "core/regex_ecma.h"
#include "core/sql.h"
#include "data/metadata/json_tmdb.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quelso {

using jsonTmdb::EcrivainJson;
using jsonTmdb::entierSiNombre;
using jsonTmdb::texteSiTexte;

namespace {

// Each member is already serialized by its own toJson, so it goes in raw; passing it as a value
// would quote it as a text.
void ecrireMembres(EcrivainJson &e, const QList<TmdbCastMember> &membres)
{
    e.debutListe();
    for (const TmdbCastMember &m : membres)
        e.brut(m.toJson());
    e.finListe();
}

void ecrireTextes(EcrivainJson &e, const QStringList &textes)
{
    e.debutListe();
    for (const QString &t : textes)
        e.valeur(QStringView(t));
    e.finListe();
}

// The JSON value of a column's text; nothing when the column is not a text of
// valid JSON (Qt reads only objects and lists, which is all these columns hold).
std::optional<QJsonValue> decoderColonne(const ValeurSql &colonne, QLatin1StringView vide)
{
    QByteArray texte;
    // A NULL column counts as an empty list or object, so it does not stop the columns decoded
    // after it; a number or a blob does.
    if (colonne.estNul())
        texte = QByteArray(vide.data(), vide.size());
    else if (colonne.type() == ValeurSql::Type::Texte)
        texte = colonne.texte().toUtf8();
    else
        return std::nullopt;
    QJsonParseError erreur;
    const QJsonDocument document = QJsonDocument::fromJson(texte, &erreur);
    if (erreur.error != QJsonParseError::NoError)
        return std::nullopt;
    if (document.isArray())
        return QJsonValue(document.array());
    return QJsonValue(document.object());
}

std::optional<QString> texteDeColonne(const ValeurSql &v)
{
    if (v.type() == ValeurSql::Type::Texte)
        return v.texte();
    return std::nullopt;
}

// SQLite can hand back a whole rating such as 7 as an integer, so both numeric types are accepted.
std::optional<double> reelDeColonne(const ValeurSql &v)
{
    if (v.type() == ValeurSql::Type::Reel)
        return v.reel();
    if (v.type() == ValeurSql::Type::Entier)
        return static_cast<double>(v.entier());
    return std::nullopt;
}

std::optional<qint64> entierDeColonne(const ValeurSql &v)
{
    switch (v.type()) {
    case ValeurSql::Type::Entier:
        return v.entier();
    case ValeurSql::Type::Reel:
        return jsonTmdb::versEntier(v.reel());
    // The whole trimmed text must be an integer: " 42 " gives 42, while "42.0" gives nothing.
    case ValeurSql::Type::Texte: {
        bool ok = false;
        const qint64 n = v.texte().trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(n) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Entries without a usable name are dropped, since fromJson turns a missing name into an empty
// one. Serves both the cast column and the "real" list of the extras.
QList<TmdbCastMember> membresNommes(const QJsonArray &liste)
{
    QList<TmdbCastMember> membres;
    for (const QJsonValue &v : liste) {
        if (!v.isObject())
            continue;
        TmdbCastMember m = TmdbCastMember::fromJson(v);
        if (!m.name.isEmpty())
            membres.append(std::move(m));
    }
    return membres;
}

// Anything other than a list reads as an empty one, and entries that are not texts are skipped, so
// one bad entry does not cost the others.
QStringList textesDe(const QJsonValue &liste)
{
    QStringList textes;
    for (const QJsonValue &v : liste.toArray())
        if (v.isString())
            textes.append(v.toString());
    return textes;
}

// Expects a freshly built info: trailers are appended and the maps are inserted into, so a second
// call on the same record would duplicate the trailers. Missing keys are normal, for instance in
// rows stored before a key existed, and leave the field absent or empty.
void lireExtras(const QJsonObject &x, TmdbInfo &info)
{
    info.tagline = texteSiTexte(x.value(u"tagline"));
    info.runtime = entierSiNombre(x.value(u"runtime"));
    info.releaseDate = texteSiTexte(x.value(u"release_date"));
    info.voteCount = entierSiNombre(x.value(u"vote_count"));
    info.director = texteSiTexte(x.value(u"director"));
    info.certification = texteSiTexte(x.value(u"certification"));
    info.logo = texteSiTexte(x.value(u"logo"));
    info.country = texteSiTexte(x.value(u"country"));
    info.origLang = texteSiTexte(x.value(u"orig_lang"));
    for (const QJsonValue &v : x.value(u"trailers").toArray()) {
        const QJsonObject t = v.toObject();
        if (const std::optional<QString> k = texteSiTexte(t.value(u"k")))
            info.trailers.append(TmdbVideo{*k, texteSiTexte(t.value(u"n"))});
    }
    const QJsonObject saisons = x.value(u"seasons").toObject();
    for (auto it = saisons.begin(); it != saisons.end(); ++it) {
        bool ok = false;
        // JSON object keys are texts, so "2" is turned back into season 2; a key that is not an
        // integer is ignored.
        const qint64 numero = it.key().toLongLong(&ok);
        if (ok && it.value().isString())
            info.seasonNames.insert(numero, it.value().toString());
    }
    // A row without this key reads as version 0, as does "det" below.
    info.versionVisuels = static_cast<int>(entierSiNombre(x.value(u"vis")).value_or(0));
    info.realisation = membresNommes(x.value(u"real").toArray());
    info.scenario = textesDe(x.value(u"scen"));
    info.pays = textesDe(x.value(u"pays"));
    const QJsonObject certs = x.value(u"certs").toObject();
    for (auto it = certs.begin(); it != certs.end(); ++it)
        if (it.value().isString())
            info.classifications.insert(it.key(), it.value().toString());
    info.prochainEpisode = TmdbEpisode::fromJson(x.value(u"proch"));
    info.versionDetails = static_cast<int>(entierSiNombre(x.value(u"det")).value_or(0));
    info.nombreDeSaisons = entierSiNombre(x.value(u"nsais"));
}

} // namespace

std::optional<QString> tmdbImageUrl(const std::optional<QString> &chemin, QStringView taille)
{
    if (!chemin || chemin->isEmpty())
        return std::nullopt;
    // The path is appended as it is, so it must bring its own leading slash, as TMDB paths do.
    return kServiceDImagesTmdb + QStringLiteral("/t/p/") + taille + *chemin;
}

// Swaps the w1280 size for the original one: ".../t/p/w1280/a.jpg" becomes
// ".../t/p/original/a.jpg". An absent address, or one of another size or host, comes back
// unchanged.
std::optional<QString> visuelTmdbOriginal(const std::optional<QString> &adresse)
{
    static const QString prefixe = kServiceDImagesTmdb + QStringLiteral("/t/p/w1280/");
    if (!adresse || !adresse->startsWith(prefixe))
        return adresse;
    return kServiceDImagesTmdb + QStringLiteral("/t/p/original/") + adresse->mid(prefixe.size());
}

// ---- Parts ------------------------------------------------------------------------

TmdbCastMember TmdbCastMember::fromJson(const QJsonValue &valeur)
{
    const QJsonObject o = valeur.toObject();
    return TmdbCastMember{texteSiTexte(o.value(u"name")).value_or(QString()), texteSiTexte(o.value(u"character")),
                          texteSiTexte(o.value(u"profile_path"))};
}

QString TmdbCastMember::toJson() const
{
    EcrivainJson e;
    e.debutObjet().cle(u"name").valeur(QStringView(name)).cle(u"character").valeur(character);
    e.cle(u"profile_path").valeur(profilePath).finObjet();
    return e.texte();
}

std::optional<TmdbEpisode> TmdbEpisode::fromJson(const QJsonValue &valeur)
{
    if (!valeur.isObject())
        return std::nullopt;
    const QJsonObject o = valeur.toObject();
    // The episode number is the one required field; without it the whole episode is rejected.
    const std::optional<qint64> e = entierSiNombre(o.value(u"e"));
    if (!e)
        return std::nullopt;
    // The values are positional and must follow the declaration order of the fields. Runtime comes
    // before season here, unlike in toJson, and both are optional integers, so swapping them would
    // still compile.
    return TmdbEpisode{*e,
                       texteSiTexte(o.value(u"n")),
                       texteSiTexte(o.value(u"o")),
                       texteSiTexte(o.value(u"st")),
                       entierSiNombre(o.value(u"r")),
                       entierSiNombre(o.value(u"s")),
                       texteSiTexte(o.value(u"d"))};
}

QString TmdbEpisode::toJson() const
{
    EcrivainJson e;
    e.debutObjet().cle(u"e").valeur(episode).cle(u"s").valeur(season).cle(u"n").valeur(name);
    e.cle(u"o").valeur(overview).cle(u"st").valeur(still).cle(u"r").valeur(runtime).cle(u"d").valeur(airDate);
    e.finObjet();
    return e.texte();
}

// ---- Record -----------------------------------------------------------------------

std::optional<QString> TmdbInfo::classificationPour(const std::optional<QString> &pays) const
{
    if (!pays || pays->isEmpty())
        return std::nullopt;
    // The lookup uses the upper-case code, so "fr" finds "FR"; the keys of classifications are
    // stored as received and must already be in upper case to be found.
    const QString code = pays->toUpper();
    const QString propre = trimEcma(classifications.value(code)).toString();
    if (!propre.isEmpty())
        return propre;
    // Only France falls back to the single certification field, and only when its own entry is
    // missing or blank. Another country gets nothing rather than a French rating.
    if (code == u"FR" && certification) {
        const QString fr = trimEcma(*certification).toString();
        if (!fr.isEmpty())
            return fr;
    }
    return std::nullopt;
}

QString TmdbInfo::extraToJson() const
{
    EcrivainJson e;
    e.debutObjet();
    e.cle(u"tagline").valeur(tagline);
    e.cle(u"runtime").valeur(runtime);
    e.cle(u"release_date").valeur(releaseDate);
    e.cle(u"vote_count").valeur(voteCount);
    e.cle(u"director").valeur(director);
    e.cle(u"certification").valeur(certification);
    e.cle(u"logo").valeur(logo);
    e.cle(u"country").valeur(country);
    e.cle(u"orig_lang").valeur(origLang);
    e.cle(u"trailers").debutListe();
    for (const TmdbVideo &v : trailers)
        e.debutObjet().cle(u"k").valeur(QStringView(v.key)).cle(u"n").valeur(v.name).finObjet();
    e.finListe();
    e.cle(u"seasons").debutObjet();
    // Season numbers become text keys, which lireExtras parses back.
    for (auto it = seasonNames.begin(); it != seasonNames.end(); ++it)
        e.cle(QString::number(it.key())).valeur(QStringView(it.value()));
    e.finObjet();
    e.cle(u"vis").valeur(qint64(versionVisuels));
    e.cle(u"real");
    ecrireMembres(e, realisation);
    e.cle(u"scen");
    ecrireTextes(e, scenario);
    e.cle(u"pays");
    ecrireTextes(e, pays);
    e.cle(u"certs").debutObjet();
    for (auto it = classifications.begin(); it != classifications.end(); ++it)
        e.cle(it.key()).valeur(QStringView(it.value()));
    e.finObjet();
    // Left out when there is none; on reading, the missing key is not an object, so fromJson
    // answers no episode.
    if (prochainEpisode)
        e.cle(u"proch").brut(prochainEpisode->toJson());
    e.cle(u"det").valeur(qint64(versionDetails));
    if (nombreDeSaisons)
        e.cle(u"nsais").valeur(*nombreDeSaisons);
    e.finObjet();
    return e.texte();
}

QString TmdbInfo::genresToJson() const
{
    EcrivainJson e;
    ecrireTextes(e, genres);
    return e.texte();
}

QString TmdbInfo::castToJson() const
{
    EcrivainJson e;
    ecrireMembres(e, cast);
    return e.texte();
}

// ---- Reading a row -------------------------------------------------------------------

CacheRow lireLigneDeCache(const LigneSql &ligne)
{
    CacheRow row;
    // Read before the identifier is checked, so that a no-match row still carries its date and its
    // age can be judged.
    row.fetchedAt = entierDeColonne(ligne.valeur(u"fetched_at")).value_or(0);
    const std::optional<qint64> id = entierDeColonne(ligne.valeur(u"tmdb_id"));
    // Without an identifier the row records that no match was found: it is returned with no info,
    // which differs from having no row.
    if (!id)
        return row;
    TmdbInfo info;
    info.tmdbId = *id;
    info.title = texteDeColonne(ligne.valeur(u"title"));
    info.poster = texteDeColonne(ligne.valeur(u"poster"));
    info.backdrop = texteDeColonne(ligne.valeur(u"backdrop"));
    info.overview = texteDeColonne(ligne.valeur(u"overview"));
    info.rating = reelDeColonne(ligne.valeur(u"rating"));
    info.trailerKey = texteDeColonne(ligne.valeur(u"trailer_key"));

    // In this order: a column that does not decode stops the ones after it.
    const std::optional<QJsonValue> genres = decoderColonne(ligne.valeur(u"genres"), QLatin1StringView("[]"));
    if (genres && genres->isArray()) {
        info.genres = textesDe(*genres);
        // The nesting enforces the order. If cast_json is damaged, the record keeps its plain
        // columns and its genres, but has no cast and none of the extras, whose version numbers
        // then stay at their defaults.
        const std::optional<QJsonValue> cast = decoderColonne(ligne.valeur(u"cast_json"), QLatin1StringView("[]"));
        if (cast && cast->isArray()) {
            info.cast = membresNommes(cast->toArray());
            const std::optional<QJsonValue> extras = decoderColonne(ligne.valeur(u"extra_json"), QLatin1StringView("{}"));
            // Unlike the two columns before it, the shape is not checked: a list here converts to
            // an empty object, which gives empty extras and versions of 0.
            if (extras)
                lireExtras(extras->toObject(), info);
        }
    }
    // Reached even when a JSON column failed, so a partly damaged row still answers as a match.
    row.info = std::move(info);
    return row;
}

} // namespace quelso
