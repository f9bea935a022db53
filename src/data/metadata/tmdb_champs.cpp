/*
 * Turns one decoded TMDB details object into a TmdbInfo. construireInfo drives the work: it reads
 * the plain members itself and hands the others to pickers, which walk a JSON list in its own
 * order and keep the first acceptable entry, or a short capped list. Country and language codes
 * become French names through two constant tables, and codeLangue reads the language table
 * backwards. Nothing is kept between calls except one compiled expression per thread, so the
 * pickers do not depend on the order in which they are called.
 */
#include "data/metadata/tmdb_champs.h"

#include "core/regex_ecma.h"
#include "data/metadata/json_tmdb.h"
#include "data/metadata/tmdb_visuels.h"

#include <algorithm>
#include <array>
#include <utility>

namespace quelso::champsTmdb {

using jsonTmdb::entier;
using jsonTmdb::liste;
using jsonTmdb::objet;
using jsonTmdb::texte;
using jsonTmdb::texteNonVide;
using jsonTmdb::texteSiTexte;

namespace {

using Paire = std::pair<const char16_t *, const char16_t *>;

// The size is written by hand and has to follow the rows: with fewer rows than 38 the array would
// end in pairs of null pointers, with more it would not compile.
constexpr std::array<Paire, 38> kPays{{
    {u"US", u"États-Unis"},   {u"GB", u"Royaume-Uni"}, {u"FR", u"France"},
    {u"JP", u"Japon"},        {u"KR", u"Corée du Sud"}, {u"DE", u"Allemagne"},
    {u"ES", u"Espagne"},      {u"IT", u"Italie"},      {u"CA", u"Canada"},
    {u"BE", u"Belgique"},     {u"CN", u"Chine"},       {u"IN", u"Inde"},
    {u"RU", u"Russie"},       {u"BR", u"Brésil"},      {u"MX", u"Mexique"},
    {u"AU", u"Australie"},    {u"NL", u"Pays-Bas"},    {u"SE", u"Suède"},
    {u"DK", u"Danemark"},     {u"NO", u"Norvège"},     {u"PL", u"Pologne"},
    {u"TR", u"Turquie"},      {u"AR", u"Argentine"},   {u"CH", u"Suisse"},
    {u"AT", u"Autriche"},     {u"IE", u"Irlande"},     {u"NZ", u"Nouvelle-Zélande"},
    {u"PT", u"Portugal"},     {u"GR", u"Grèce"},       {u"ZA", u"Afrique du Sud"},
    {u"MA", u"Maroc"},        {u"DZ", u"Algérie"},     {u"TN", u"Tunisie"},
    {u"EG", u"Égypte"},       {u"IL", u"Israël"},      {u"TH", u"Thaïlande"},
    {u"HK", u"Hong Kong"},    {u"TW", u"Taïwan"},
}};

// The order of the rows matters for "Chinois", which stands under both "zh" and "cn": codeLangue
// stops at the first row that matches, so "zh" has to stay before "cn".
constexpr std::array<Paire, 28> kLangues{{
    {u"ja", u"Japonais"},  {u"en", u"Anglais"},    {u"fr", u"Français"},   {u"ko", u"Coréen"},
    {u"es", u"Espagnol"},  {u"de", u"Allemand"},   {u"it", u"Italien"},    {u"zh", u"Chinois"},
    {u"cn", u"Chinois"},   {u"ru", u"Russe"},      {u"pt", u"Portugais"},  {u"nl", u"Néerlandais"},
    {u"ar", u"Arabe"},     {u"hi", u"Hindi"},      {u"tr", u"Turc"},       {u"pl", u"Polonais"},
    {u"sv", u"Suédois"},   {u"da", u"Danois"},     {u"no", u"Norvégien"},  {u"fi", u"Finnois"},
    {u"th", u"Thaï"},      {u"id", u"Indonésien"}, {u"he", u"Hébreu"},     {u"el", u"Grec"},
    {u"cs", u"Tchèque"},   {u"hu", u"Hongrois"},   {u"uk", u"Ukrainien"},  {u"ro", u"Roumain"},
}};

// Scans the rows in order and compares the code exactly, case included: "FR" finds France in kPays
// while "fr" finds nothing there.
template <std::size_t N>
std::optional<QString> chercher(const std::array<Paire, N> &table, QStringView code)
{
    for (const auto &[c, nom] : table)
        if (code == QStringView(c))
            return QString::fromUtf16(nom);
    return std::nullopt;
}

// The type is tested first because toString() gives an empty string for a number or an absent
// member, which would then equal an empty text.
bool egal(const QJsonValue &v, QStringView texte) { return v.isString() && v.toString() == texte; }

// Makes an empty text count as absent. Only the length is looked at, so a text made of spaces
// passes unchanged.
std::optional<QString> nonVide(std::optional<QString> t)
{
    if (t && t->isEmpty())
        return std::nullopt;
    return t;
}

QString trim(const QString &t) { return trimEcma(t).toString(); }

// The first certification of a country's release dates that is not blank.
std::optional<QString> premiereCertification(const QJsonObject &pays)
{
    // One country can list several releases, some with a blank certification. With "", "  " and
    // "12" in that order, the first two are empty once trimmed and the result is "12".
    for (const QJsonValue &v : liste(pays, u"release_dates")) {
        if (!v.isObject())
            continue;
        const QString c = trim(texte(v.toObject(), u"certification").value_or(QString()));
        if (!c.isEmpty())
            return c;
    }
    return std::nullopt;
}

QJsonArray equipeDe(const QJsonObject &reponse) { return liste(objet(reponse, u"credits"), u"crew"); }

// The objects of a list; other elements are skipped.
QList<QJsonObject> objets(const QJsonArray &liste)
{
    // The order of the list is kept, because the callers rely on it when they take the first
    // suitable entry.
    QList<QJsonObject> resultat;
    for (const QJsonValue &v : liste)
        if (v.isObject())
            resultat.append(v.toObject());
    return resultat;
}

} // namespace

std::optional<QString> nomDuPays(QStringView code) { return chercher(kPays, code); }
std::optional<QString> nomDeLaLangue(QStringView code) { return chercher(kLangues, code); }

// Sorts the YouTube videos into two lists so that trailers come before teasers wherever they stood
// in the answer. For teaser A, trailer B, trailer C, teaser D the result is B, C, A, and D falls
// to the limit of three.
QList<TmdbVideo> pickTrailers(const QJsonObject &reponse)
{
    QList<TmdbVideo> bandes;
    QList<TmdbVideo> teasers;
    for (const QJsonObject &r : objets(liste(objet(reponse, u"videos"), u"results"))) {
        const std::optional<QString> cle = texteSiTexte(r.value(u"key"));
        // A video of another site or without a text key is skipped, while a missing name is
        // accepted and left empty in the record.
        if (!egal(r.value(u"site"), u"YouTube") || !cle)
            continue;
        TmdbVideo video{*cle, texteSiTexte(r.value(u"name"))};
        if (egal(r.value(u"type"), u"Trailer"))
            bandes.append(std::move(video));
        else if (egal(r.value(u"type"), u"Teaser"))
            teasers.append(std::move(video));
    }
    // The teasers join after the loop and before the cut, so they only take the places that the
    // trailers leave free.
    bandes.append(teasers);
    return bandes.mid(0, 3);
}

std::optional<QString> pickTrailer(const QJsonObject &reponse)
{
    const QList<QJsonObject> videos = objets(liste(objet(reponse, u"videos"), u"results"));
    // The type is the outer loop, so the whole list is searched for a trailer before a teaser is
    // considered. With the loops swapped, a teaser listed first would win over a later trailer.
    for (const char16_t *type : {u"Trailer", u"Teaser"})
        for (const QJsonObject &r : videos)
            if (egal(r.value(u"site"), u"YouTube") && egal(r.value(u"type"), type) && r.value(u"key").isString())
                return r.value(u"key").toString();
    return std::nullopt;
}

std::optional<QString> pickLogo(const QJsonObject &reponse)
{
    const QList<QJsonObject> logos = objets(liste(objet(reponse, u"images"), u"logos"));
    // Same nesting as in pickTrailer: a French logo anywhere in the list goes before an English
    // one.
    for (const char16_t *langue : {u"fr", u"en"})
        for (const QJsonObject &l : logos)
            if (egal(l.value(u"iso_639_1"), langue) && l.value(u"file_path").isString())
                return l.value(u"file_path").toString();
    // Neither language matched, so the first logo that has a path is taken, whatever its language,
    // including one that carries none.
    for (const QJsonObject &l : logos)
        if (l.value(u"file_path").isString())
            return l.value(u"file_path").toString();
    return std::nullopt;
}

std::optional<QString> pickCertificationFr(const QJsonObject &reponse)
{
    for (const QJsonObject &pays : objets(liste(objet(reponse, u"release_dates"), u"results"))) {
        if (!egal(pays.value(u"iso_3166_1"), u"FR"))
            continue;
        // A French entry whose certifications are all blank does not end the search; a later
        // French entry can still give one.
        if (std::optional<QString> c = premiereCertification(pays))
            return c;
    }
    return std::nullopt;
}

QMap<QString, QString> lireClassificationsFilm(const QJsonObject &reponse)
{
    QMap<QString, QString> carte;
    for (const QJsonObject &pays : objets(liste(objet(reponse, u"release_dates"), u"results"))) {
        const std::optional<QString> code = texteSiTexte(pays.value(u"iso_3166_1"));
        // The first usable entry of a country wins. A country enters the map only with a
        // certification that is not blank, so a blank entry does not stop a later one of the same
        // country from filling it.
        if (!code || carte.contains(*code))
            continue;
        if (std::optional<QString> c = premiereCertification(pays))
            carte.insert(*code, *c);
    }
    return carte;
}

QMap<QString, QString> lireClassificationsSerie(const QJsonObject &reponse)
{
    QMap<QString, QString> carte;
    for (const QJsonObject &r : objets(liste(objet(reponse, u"content_ratings"), u"results"))) {
        // Series carry their rating directly on the country entry, with no inner list of releases
        // as films have. Entries FR "" then FR "12" give FR the value "12"; a third FR entry would
        // be ignored.
        const QString note = trim(texte(r, u"rating").value_or(QString()));
        const std::optional<QString> code = texteSiTexte(r.value(u"iso_3166_1"));
        if (code && !note.isEmpty() && !carte.contains(*code))
            carte.insert(*code, note);
    }
    return carte;
}

// Tries each production country in turn, by table name and then by its own name, before it moves
// on to the next. An entry that gives neither is passed over rather than ending the search.
std::optional<QString> pickCountry(const QJsonObject &reponse)
{
    for (const QJsonObject &p : objets(liste(reponse, u"production_countries"))) {
        if (const std::optional<QString> code = texteSiTexte(p.value(u"iso_3166_1")))
            if (std::optional<QString> nom = nomDuPays(*code))
                return nom;
        if (std::optional<QString> nom = texteNonVide(p.value(u"name")))
            return nom;
    }
    // Reached when no production country gave a name. The elements here are bare codes, so the
    // first text is the answer even if the table does not know it: "FR" gives "France", "IS" stays
    // "IS".
    for (const QJsonValue &v : liste(reponse, u"origin_country"))
        if (v.isString())
            return nomDuPays(v.toString()).value_or(v.toString());
    return std::nullopt;
}

// Applies the name rules of pickCountry to the whole list. Names are compared after translation,
// so two entries that lead to the same French name count once.
QStringList lirePays(const QJsonObject &reponse)
{
    QStringList noms;
    for (const QJsonObject &p : objets(liste(reponse, u"production_countries"))) {
        std::optional<QString> nom;
        if (const std::optional<QString> code = texteSiTexte(p.value(u"iso_3166_1")))
            nom = nomDuPays(*code);
        // The entry's own name serves when its code is missing or not in the table.
        if (!nom)
            nom = texteNonVide(p.value(u"name"));
        if (nom && !noms.contains(*nom))
            noms.append(*nom);
    }
    // The origin countries replace an empty list and are never mixed with production countries.
    if (noms.isEmpty())
        for (const QJsonValue &v : liste(reponse, u"origin_country"))
            if (v.isString()) {
                const QString nom = nomDuPays(v.toString()).value_or(v.toString());
                if (!noms.contains(nom))
                    noms.append(nom);
            }
    // The cut comes after duplicates are removed, so the four places go to different names.
    return noms.mid(0, 4);
}

// Goes from the most precise answer to the least: the French name of the original language, the
// English name of the spoken language with the same code, the first English name listed, and last
// the bare code.
std::optional<QString> pickLanguage(const QJsonObject &reponse)
{
    const std::optional<QString> code = texte(reponse, u"original_language");
    if (code)
        if (std::optional<QString> nom = nomDeLaLangue(*code))
            return nom;
    const QList<QJsonObject> parlees = objets(liste(reponse, u"spoken_languages"));
    // For the original language "is", unknown to the table, and spoken languages "en" English then
    // "is" Icelandic, this pass gives "Icelandic"; the next one alone would have given "English".
    for (const QJsonObject &l : parlees)
        if (code && egal(l.value(u"iso_639_1"), *code) && l.value(u"english_name").isString())
            return l.value(u"english_name").toString();
    for (const QJsonObject &l : parlees)
        if (l.value(u"english_name").isString())
            return l.value(u"english_name").toString();
    // No name was found: the code itself is returned, or nothing if the answer had none.
    return code;
}

// Keeps the season names that say more than the number does, keyed by season number. A season
// missing from the map had a blank, generic or unreadable name.
QMap<qint64, QString> pickSeasonNames(const QJsonObject &reponse)
{
    // Compiled once per thread and reused. Both alternatives are anchored at each end, so "saison
    // 2" is generic while "saison 2 : le retour" does not match and is kept.
    static thread_local const RegexEcma generique(
        u"^\\s*(saison|season|temporada|staffel|stagione|seizoen|série)\\s*\\d+\\s*$"
        u"|^\\s*(sp[ée]ciaux|specials|[ée]pisodes\\s+sp[ée]ciaux)\\s*$",
        OptionsEcma{.casse = true});
    QMap<qint64, QString> noms;
    for (const QJsonObject &s : objets(liste(reponse, u"seasons"))) {
        const std::optional<qint64> numero = jsonTmdb::entierSiNombre(s.value(u"season_number"));
        if (!numero || !s.value(u"name").isString())
            continue;
        const QString nom = trim(s.value(u"name").toString());
        if (nom.isEmpty() || generique.trouve(nom))
            continue;
        // Unlike the classification maps, a repeated season number replaces the earlier name here.
        noms.insert(*numero, nom);
    }
    return noms;
}

std::optional<qint64> lireNombreDeSaisons(const QJsonObject &reponse)
{
    const std::optional<qint64> n = entier(reponse, u"number_of_seasons");
    // A count below 1 is reported as unknown. For a series, TmdbClient::detailsManquants takes an
    // unknown count as a sign that the details are incomplete.
    if (!n || *n < 1)
        return std::nullopt;
    return n;
}

std::optional<TmdbEpisode> lireProchainEpisode(const QJsonObject &reponse)
{
    const QJsonValue valeur = reponse.value(u"next_episode_to_air");
    if (!valeur.isObject())
        return std::nullopt;
    const QJsonObject e = valeur.toObject();
    // Both numbers are required. The test on episode_number also keeps an absent number away from
    // the dereference below; the other members may be missing.
    if (!e.value(u"episode_number").isDouble() || !e.value(u"season_number").isDouble())
        return std::nullopt;
    return TmdbEpisode{*entier(e, u"episode_number"),
                       texte(e, u"name"),
                       texte(e, u"overview"),
                       texte(e, u"still_path"),
                       entier(e, u"runtime"),
                       entier(e, u"season_number"),
                       texteNonVide(e.value(u"air_date"))};
}

QStringList lireScenario(const QJsonArray &equipe)
{
    QStringList noms;
    for (const QJsonObject &m : objets(equipe)) {
        // The limit counts the names kept, not the crew entries read, so other jobs and duplicates
        // do not use up places.
        if (noms.size() >= 4)
            break;
        const QJsonValue metier = m.value(u"job");
        if (!egal(metier, u"Screenplay") && !egal(metier, u"Writer") && !egal(metier, u"Story"))
            continue;
        const std::optional<QString> nom = texteNonVide(m.value(u"name"));
        // The crew lists a person once per job, so someone credited for both "Story" and
        // "Screenplay" comes up twice and must be kept once.
        if (nom && !noms.contains(*nom))
            noms.append(*nom);
    }
    return noms;
}

// Takes at most two directors from the crew, told apart by name alone. An entry without a usable
// name is skipped before the limit is applied to it.
QList<TmdbCastMember> lireRealisation(const QJsonArray &equipe)
{
    QList<TmdbCastMember> realisateurs;
    for (const QJsonObject &m : objets(equipe)) {
        if (realisateurs.size() >= 2)
            break;
        const std::optional<QString> nom = texteNonVide(m.value(u"name"));
        if (!egal(m.value(u"job"), u"Director") || !nom)
            continue;
        if (std::any_of(realisateurs.begin(), realisateurs.end(), [&](const TmdbCastMember &r) { return r.name == *nom; }))
            continue;
        // The middle member is the character played, which construireInfo fills for actors; a
        // director has none.
        realisateurs.append(TmdbCastMember{*nom, std::nullopt, texte(m, u"profile_path")});
    }
    return realisateurs;
}

// The series counterpart of lireRealisation: TMDB names the creators in a list of their own, so no
// job has to be tested.
QList<TmdbCastMember> lireCreation(const QJsonObject &reponse)
{
    QList<TmdbCastMember> createurs;
    for (const QJsonObject &c : objets(liste(reponse, u"created_by"))) {
        if (createurs.size() >= 2)
            break;
        if (const std::optional<QString> nom = texteNonVide(c.value(u"name")))
            createurs.append(TmdbCastMember{*nom, std::nullopt, texte(c, u"profile_path")});
    }
    return createurs;
}

double noteCommunaute(const QJsonValue &moyenne, const QJsonValue &votes)
{
    // The clamps bound both inputs, so the divisor below is at least 8 and the result stays under
    // 10.
    const double a = std::clamp(moyenne.isDouble() ? moyenne.toDouble() : 0.0, 0.0, 10.0);
    const double v = std::clamp(votes.isDouble() ? votes.toDouble() : 0.0, 0.0, 1000000.0);
    // The 14 is 8 votes at 1.75. An average of 10 with 2 votes gives (20 + 14) / 10 = 3.4, an
    // average of 8 with 100 votes gives 814 / 108, about 7.54, and no vote at all gives 1.75.
    return (a * v + 14) / (v + 8);
}

std::optional<QString> codeLangue(const std::optional<QString> &nom)
{
    if (!nom || nom->isEmpty())
        return std::nullopt;
    for (const auto &[code, francais] : kLangues)
        if (*nom == QStringView(francais))
            return QString::fromUtf16(code);
    return std::nullopt;
}

// ---- The whole record ------------------------------------------------------------------

TmdbInfo construireInfo(const QJsonObject &reponse, qint64 id, bool film)
{
    // Values that mean "unknown" in the answer, such as an empty text or a zero count, are left
    // unset below instead of being copied, so that a reader of the record has one case to test.
    TmdbInfo info;
    info.tmdbId = id;
    info.title = texte(reponse, film ? u"title" : u"name");
    const QJsonObject images = objet(reponse, u"images");
    info.poster = visuelsTmdb::choisirAffiche(liste(images, u"posters"), texte(reponse, u"poster_path"),
                                              texte(reponse, u"original_language"));
    info.backdrop = visuelsTmdb::choisirFond(liste(images, u"backdrops"), texte(reponse, u"backdrop_path"));
    info.overview = nonVide(texte(reponse, u"overview"));
    info.tagline = nonVide(texte(reponse, u"tagline"));
    const std::optional<double> note = jsonTmdb::nombre(reponse, u"vote_average");
    // An average of 0 is what TMDB gives for a title without votes, so it is not shown as a
    // rating.
    if (note && *note > 0)
        info.rating = note;
    for (const QJsonObject &g : objets(liste(reponse, u"genres"))) {
        const QString nom = texte(g, u"name").value_or(QString());
        if (!nom.isEmpty())
            info.genres.append(nom);
    }
    // Read once and shared by the director, the writers and, for a film, the list of directors.
    const QJsonArray equipe = equipeDe(reponse);
    for (const QJsonObject &a : objets(liste(objet(reponse, u"credits"), u"cast"))) {
        // Counts the actors kept: entries without a name do not use up the 14 places.
        if (info.cast.size() >= 14)
            break;
        if (const std::optional<QString> nom = texteNonVide(a.value(u"name")))
            info.cast.append(TmdbCastMember{*nom, texte(a, u"character"), texte(a, u"profile_path")});
    }
    info.trailerKey = pickTrailer(reponse);
    info.trailers = pickTrailers(reponse);
    const std::optional<qint64> duree = entier(reponse, u"runtime");
    if (duree && *duree >= 1)
        info.runtime = duree;
    const std::optional<qint64> votes = entier(reponse, u"vote_count");
    if (votes && *votes >= 1)
        info.voteCount = votes;
    info.releaseDate = nonVide(texte(reponse, film ? u"release_date" : u"first_air_date"));
    for (const QJsonObject &m : objets(equipe))
        if (egal(m.value(u"job"), u"Director"))
            if (std::optional<QString> nom = texteNonVide(m.value(u"name"))) {
                info.director = nom;
                // The first named director is enough here; this runs for series as well, whose
                // crew may name none.
                break;
            }
    info.certification = pickCertificationFr(reponse);
    info.logo = pickLogo(reponse);
    info.country = pickCountry(reponse);
    info.origLang = pickLanguage(reponse);
    info.pays = lirePays(reponse);
    info.scenario = lireScenario(equipe);
    // The two kinds of answer differ in shape: age ratings sit under release_dates for a film and
    // under content_ratings for a series, and seasons exist for series alone.
    if (film) {
        info.realisation = lireRealisation(equipe);
        info.classifications = lireClassificationsFilm(reponse);
    } else {
        info.realisation = lireCreation(reponse);
        info.classifications = lireClassificationsSerie(reponse);
        info.seasonNames = pickSeasonNames(reponse);
        info.prochainEpisode = lireProchainEpisode(reponse);
        info.nombreDeSaisons = lireNombreDeSaisons(reponse);
    }
    info.versionVisuels = 1;
    // TmdbClient::detailsManquants treats a record below version 1 as incomplete, so a record
    // built here has to carry this mark or it would be asked for again.
    info.versionDetails = 1;
    return info;
}

} // namespace quelso::champsTmdb
