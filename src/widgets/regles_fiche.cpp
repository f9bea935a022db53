/*
 * Turns the labels of versions and raw metadata values into the short texts and flags shown for a
 * title. A label is upper-cased and read two ways, as plain text searched for fragments and as the
 * set of whole words made by motsDeVersion; the marker lists say which reading applies.
 * qualiteDesVersions and languesDesVersions merge many labels into one set of flags, while jeton
 * rewrites a single word and libelleDeVersionClair puts the label back together. Between calls
 * only constant tables and compiled expressions are kept, built on first use.
 */
#include "widgets/regles_fiche.h"

#include "core/regex_ecma.h"
#include "data/metadata/tmdb_info.h"
#include "data/models.h"
#include "l10n/gen/app_localizations.h"
#include "platform/locale_plateforme.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace quelso {

std::optional<QString> noteDansLaLangue(std::optional<double> note, const QString &langue)
{
    // Written as !(x > 0) so that NaN is refused along with zero and negatives; isfinite then
    // stops infinity.
    if (!note || !(*note > 0) || !std::isfinite(*note))
        return std::nullopt;
    // QString::number ignores the system locale and writes a point, so the French replacement
    // below always finds it.
    QString texte = QString::number(*note, 'f', 1);
    if (langue == QLatin1String("fr"))
        texte.replace(QLatin1Char('.'), QLatin1Char(','));
    return texte;
}

namespace {

bool contientUn(const QString &texte, const QStringList &morceaux)
{
    return std::any_of(morceaux.begin(), morceaux.end(), [&](const QString &m) { return texte.contains(m); });
}

bool aUnMot(const QSet<QString> &mots, const QStringList &liste)
{
    return std::any_of(liste.begin(), liste.end(), [&](const QString &m) { return mots.contains(m); });
}

// A missing label becomes an empty string, which matches no marker and so sets no flag.
QString majuscules(const LibelleDeVersion &libelle) { return libelle.value_or(QString()).toUpper(); }

bool aUnMotFrancais(const QSet<QString> &mots)
{
    // "FR" is tested apart because it is not in motsDeDoublage, which _estFrancaise requires.
    if (mots.contains(u"FR"_qs))
        return true;
    return std::any_of(mots.begin(), mots.end(), [](const QString &m) { return _estFrancaise(m); });
}

} // namespace

const QStringList &fragmentsDeSousTitres()
{
    static const QStringList l{u"VOST"_qs, u"STFR"_qs,   u"VOSF"_qs, u"SUBFR"_qs,   u"SUBTIT"_qs,
                               u"SUBBED"_qs, u"VOSE"_qs, u"LEG."_qs, u"LEGENDAD"_qs};
    return l;
}

// Too short to be searched as fragments: "SUB" would also match inside "SUBURBIA", so these must
// equal a whole word.
const QStringList &motsDeSousTitres()
{
    static const QStringList l{u"LEG"_qs, u"VOS"_qs, u"SUB"_qs, u"SUBS"_qs, u"OMU"_qs};
    return l;
}

// Holds dubbings of several languages as well as "MULTI" and "DUAL"; being in the list does not
// make a word French. _estFrancaise and jeton narrow it by the "VF" start or the "FRENCH" end.
const QStringList &motsDeDoublage()
{
    static const QStringList l{u"MULTI"_qs,   u"DUAL"_qs,       u"VF"_qs,     u"VFF"_qs,     u"VFQ"_qs,
                               u"VFI"_qs,     u"VF2"_qs,        u"FRENCH"_qs, u"TRUEFRENCH"_qs, u"DUB"_qs,
                               u"DUBBED"_qs,  u"DUBLADO"_qs,    u"DUBLADA"_qs, u"DOBLADO"_qs, u"DOBLADA"_qs};
    return l;
}

QSet<QString> motsDeVersion(const LibelleDeVersion &libelle)
{
    // The point and the plus sign are not separators, so "V.O" and "HDR10+" stay whole words,
    // while "FR · 1080p" gives FR and 1080P.
    static const RegexEcma separateurs(u"[^A-Z0-9À-ÖØ-Þ.+]+");
    QSet<QString> mots;
    for (const QString &m : separateurs.decouper(majuscules(libelle)))
        if (!m.isEmpty())
            mots.insert(m);
    return mots;
}

bool _estFrancaise(const QString &mot)
{
    // Points are dropped only for the list lookup: "VF.2" is found as "VF2", then its own "VF"
    // start is checked. The word must already be in upper case.
    QString sansPoints = mot;
    sansPoints.remove(QLatin1Char('.'));
    if (!motsDeDoublage().contains(sansPoints))
        return false;
    return (mot.startsWith(u"VF"_qs) && mot != u"VFQ"_qs) || mot.endsWith(u"FRENCH"_qs);
}

QStringList QualiteDesVersions::mentions() const
{
    QStringList m;
    if (quatreK)
        m << u"4K"_qs;
    // Labels of different versions can set several HDR flags at once; only the highest is
    // mentioned.
    if (hdr10Plus)
        m << u"HDR10+"_qs;
    else if (hdr10)
        m << u"HDR10"_qs;
    else if (hdr)
        m << u"HDR"_qs;
    if (dolbyVision)
        m << u"Dolby Vision"_qs;
    if (atmos)
        m << u"Dolby Atmos"_qs;
    return m;
}

// Flags only ever go from false to true, so the result is the union of the labels. "MULTI 4K
// HDR10+ DV" gives quatreK, hdr10Plus and dolbyVision.
QualiteDesVersions qualiteDesVersions(const QList<LibelleDeVersion> &libelles)
{
    static const RegexEcma dolbyVision(u"DOLBY[ .]?VISION");
    QualiteDesVersions q;
    for (const LibelleDeVersion &libelle : libelles) {
        const QString u = majuscules(libelle);
        const QSet<QString> mots = motsDeVersion(libelle);
        if (u.contains(u"4K"_qs) || u.contains(u"UHD"_qs) || u.contains(u"2160"_qs))
            q.quatreK = true;
        // Within one label the richest HDR form wins. "HDR10+" is also searched in the raw text,
        // which finds it when glued to other letters; plain "HDR10" and "HDR" must be whole words.
        if (mots.contains(u"HDR10+"_qs) || u.contains(u"HDR10+"_qs))
            q.hdr10Plus = true;
        else if (mots.contains(u"HDR10"_qs))
            q.hdr10 = true;
        else if (mots.contains(u"HDR"_qs))
            q.hdr = true;
        // The expression runs on the whole text because "DOLBY VISION" is split into two words in
        // the set.
        if (mots.contains(u"DV"_qs) || mots.contains(u"DOVI"_qs) || dolbyVision.trouve(u))
            q.dolbyVision = true;
        if (mots.contains(u"ATMOS"_qs))
            q.atmos = true;
    }
    return q;
}

QStringList LanguesDesVersions::marques() const
{
    QStringList m;
    if (vf)
        m << u"VF"_qs;
    if (vfq)
        m << u"VFQ"_qs;
    if (vost)
        m << u"VOST"_qs;
    if (vo)
        m << u"VO"_qs;
    if (multi)
        m << u"MULTI"_qs;
    return m;
}

QList<Langue> LanguesDesVersions::audio() const
{
    QList<Langue> a;
    if (vf)
        a << Langue::francais;
    if (vfq)
        a << Langue::quebecois;
    if (vo || vost)
        a << Langue::original;
    return a;
}

LanguesDesVersions languesDesVersions(const QList<LibelleDeVersion> &libelles)
{
    LanguesDesVersions l;
    const auto ajouter = [&l](Langue langue) {
        if (!l.sousTitres.contains(langue))
            l.sousTitres << langue;
    };
    for (const LibelleDeVersion &libelle : libelles) {
        const QString u = majuscules(libelle);
        const QSet<QString> mots = motsDeVersion(libelle);
        // Decided before the rest, since a subtitled label must not count as a dubbed or original
        // one. "VOSTFR" holds the fragment "VOST", so it sets vost and, through "STFR", adds
        // French subtitles, but neither vf nor vo.
        const bool sousTitre = contientUn(u, fragmentsDeSousTitres()) || aUnMot(mots, motsDeSousTitres());
        if (sousTitre) {
            l.vost = true;
            // A bare "VOST" names no language and is taken as French; the test is on the whole
            // word so that a longer form starting with "VOST" is not caught by it.
            if (contientUn(u, {u"STFR"_qs, u"VOSTFR"_qs, u"SUBFR"_qs, u"VOSF"_qs}) || mots.contains(u"VOST"_qs))
                ajouter(Langue::francais);
            if (contientUn(u, {u"LEG."_qs, u"LEGENDAD"_qs}) || mots.contains(u"LEG"_qs))
                ajouter(Langue::portugais);
            if (u.contains(u"VOSE"_qs) || mots.contains(u"VOS"_qs))
                ajouter(Langue::espagnol);
            if (mots.contains(u"OMU"_qs))
                ajouter(Langue::allemand);
        }
        // Outside the subtitle test: a label can be both multi or vfq and subtitled.
        if (mots.contains(u"MULTI"_qs) || mots.contains(u"DUAL"_qs))
            l.multi = true;
        if (mots.contains(u"VFQ"_qs))
            l.vfq = true;
        if (!sousTitre) {
            const bool francais = aUnMotFrancais(mots);
            // French wins over original within one label: "FR VO" sets vf only.
            if (francais)
                l.vf = true;
            else if (aUnMot(mots, {u"VO"_qs, u"V.O"_qs, u"OV"_qs}))
                l.vo = true;
        }
    }
    return l;
}

// The order of tests matters: subtitles come first, and "VFQ" comes before the general French
// rule, which its "VF" start would satisfy. A word that matches nothing returns as it came, with
// its case and brackets.
QString jeton(const QString &mot, bool francais)
{
    static const RegexEcma crochets(uR"([\[\]()])");
    const QString t = crochets.remplacerTout(mot.toUpper(), u"");
    // Two forms are needed: t keeps its points for fragments such as "LEG.", d loses them to match
    // the word lists.
    QString d = t;
    d.remove(QLatin1Char('.'));
    const QString sousTitre = textes(francais).detailSubtitled();
    if (contientUn(t, fragmentsDeSousTitres()) || motsDeSousTitres().contains(d))
        return sousTitre;
    if (d == u"VFQ"_qs)
        return textes(francais).detailFrQuebec();
    if (d == u"MULTI"_qs || d == u"DUAL"_qs)
        return u"Multi"_qs;
    if (motsDeDoublage().contains(d) && (d.startsWith(u"VF"_qs) || d.endsWith(u"FRENCH"_qs)))
        return u"FR"_qs;
    if (d == u"DV"_qs || d == u"DOVI"_qs)
        return u"Dolby Vision"_qs;
    if (d == u"HDR10"_qs || t == u"HDR10+"_qs)
        return u"HDR"_qs;
    return mot;
}

QString libelleDeVersionClair(const QString &libelle, bool francais)
{
    static const RegexEcma blancs(uR"(\s+)");
    const QString separateur = u" · "_qs;
    QStringList parties;
    for (const QString &partie : libelle.split(separateur)) {
        QStringList mots;
        for (const QString &mot : blancs.decouper(partie))
            if (!mot.isEmpty())
                mots << jeton(mot, francais);
        // Runs of blanks shrink to one space, but an empty part is still added, so the number of
        // separators does not change.
        parties << mots.join(QLatin1Char(' '));
    }
    return parties.join(separateur);
}

QList<QPair<qint64, QString>> libellesDeVersionClairs(bool francais,
                                                      const QList<QPair<qint64, LibelleDeVersion>> &libelles)
{
    QList<QPair<qint64, QString>> clairs;
    QHash<QString, int> vus;
    for (const auto &[id, libelle] : libelles) {
        const QString clair = libelleDeVersionClair(libelle.value_or(QString()), francais);
        // Counted on the rewritten label, since different originals can become equal: "VFF 1080p"
        // and "TRUEFRENCH 1080p" give "FR 1080p" and "FR 1080p (2)".
        const int n = ++vus[clair];
        clairs.append({id, n >= 2 ? clair + u" ("_qs + QString::number(n) + u")"_qs : clair});
    }
    return clairs;
}

std::optional<QString> badgeDAge(const std::optional<QString> &certification)
{
    static const RegexEcma chiffres(uR"(^\d{1,2}$)");
    if (!certification)
        return std::nullopt;
    const QString texte = trimEcma(*certification).toString();
    if (texte.isEmpty())
        return std::nullopt;
    // Only one or two digits and nothing else take the plus sign.
    return chiffres.trouve(texte) ? texte + u"+"_qs : texte;
}

std::optional<QString> badgeDAgeDeLOeuvre(const TmdbInfo &info, const std::optional<QString> &pays)
{
    return badgeDAge(info.classificationPour(pays));
}

std::optional<QString> badgeDAgeDeLOeuvre(const TmdbInfo &info) { return badgeDAgeDeLOeuvre(info, paysDeLUtilisateur()); }

std::optional<QString> paysDeLaLocale(const QString &nomDeLocale)
{
    // "ll_CC.encoding@modifier", "ll-Scrp-CC": the first region subtag after the language.
    QString nom = nomDeLocale;
    // The encoding and modifier go first, otherwise "UTF-8" would be split at its hyphen as if it
    // held subtags.
    nom = nom.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    const QStringList sous = nom.split(QRegularExpression(u"[-_]"_qs));
    QString pays;
    // Starts at 1 to skip the language. A four-letter script fits neither form, so "zh-Hant-TW"
    // gives TW; "es-419" gives the numeric region 419.
    for (qsizetype i = 1; i < sous.size(); ++i) {
        const QString &s = sous[i];
        const bool lettres = s.size() == 2 && s[0].isLetter() && s[1].isLetter();
        const bool nombre = s.size() == 3 && std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit(); });
        if (lettres || nombre) {
            pays = s;
            break;
        }
    }
    if (pays.isEmpty())
        return std::nullopt;
    static const QHash<QString, QString> retires{{u"BU"_qs, u"MM"_qs}, {u"DD"_qs, u"DE"_qs}, {u"FX"_qs, u"FR"_qs},
                                                 {u"TP"_qs, u"TL"_qs}, {u"YD"_qs, u"YE"_qs}, {u"ZR"_qs, u"CD"_qs}};
    return retires.value(pays, pays).toUpper();
}

std::optional<QString> paysDeLUtilisateur() { return paysDeLaLocale(nomDeLaLocalePlateforme()); }

QString nombreDeSaisons(qint64 n, bool francais)
{
    return textes(francais).detailSeasonCount(n, QString::number(n));
}

std::optional<QString> dureeLisible(std::optional<qint64> minutes)
{
    if (!minutes || *minutes <= 0)
        return std::nullopt;
    const qint64 m = *minutes;
    if (m < 60)
        return QString::number(m) + u" min"_qs;
    const qint64 h = m / 60;
    const qint64 r = m % 60;
    if (r == 0)
        return QString::number(h) + u" h"_qs;
    // Minutes are padded to two digits: 65 gives h = 1 and r = 5, hence "1 h 05".
    return QString::number(h) + u" h "_qs + QStringLiteral("%1").arg(r, 2, 10, QLatin1Char('0'));
}

std::optional<QDate> dateTmdb(const std::optional<QString> &texte)
{
    if (!texte)
        return std::nullopt;
    const QStringList parties = texte->split(QLatin1Char('-'));
    if (parties.size() != 3)
        return std::nullopt;
    int valeurs[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        valeurs[i] = parties[i].trimmed().toInt(&ok);
        if (!ok || parties[i].trimmed().isEmpty())
            return std::nullopt;
    }
    const auto [annee, mois, jour] = valeurs;
    if (mois < 1 || mois > 12 || jour < 1)
        return std::nullopt;
    const QDate debut(annee, mois, 1);
    if (!debut.isValid())
        return std::nullopt;
    // Counting from the first of the month makes excess days roll over: "2023-02-30" is 1 February
    // plus 29 days, 2 March 2023.
    const QDate date = debut.addDays(jour - 1);
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

bool ecartDeSemaine(qint64 secondes) { return secondes >= 518400 && secondes <= 691200; }

std::optional<int> jourDeSortieHebdomadaire(const QList<Episode> &episodes, qint64 maintenant)
{
    std::vector<qint64> temps;
    for (const Episode &e : episodes)
        if (e.addedTs && *e.addedTs > 0)
            temps.push_back(*e.addedTs);
    // Also keeps end() - 3 below within the vector.
    if (temps.size() < 3)
        return std::nullopt;
    // Only the three latest matter: brought to the end, then put in order.
    std::nth_element(temps.begin(), temps.end() - 3, temps.end());
    std::sort(temps.end() - 3, temps.end());
    const qint64 t1 = temps[temps.size() - 3];
    const qint64 t2 = temps[temps.size() - 2];
    const qint64 t3 = temps.back();
    // The latest addition must be at most 10 days old (864000 s) and at most one day ahead (86400
    // s), so a series that has stopped gives no day.
    if (t3 < maintenant - 864000 || t3 > maintenant + 86400)
        return std::nullopt;
    // Episodes added together have a gap of 0 and so give no day.
    if (!ecartDeSemaine(t2 - t1) || !ecartDeSemaine(t3 - t2))
        return std::nullopt;
    const auto jour = [](qint64 t) { return QDateTime::fromSecsSinceEpoch(t).date().dayOfWeek(); };
    const int j = jour(t1);
    // Still needed after the gap test, as 6 or 8 days pass it yet land on another weekday.
    if (jour(t2) != j || jour(t3) != j)
        return std::nullopt;
    return j;
}

std::optional<int> jourDeSortieHebdomadaire(const QList<Episode> &episodes)
{
    return jourDeSortieHebdomadaire(episodes, QDateTime::currentSecsSinceEpoch());
}

bool estAVenir(const std::optional<QDate> &date, const QDate &aujourdhui)
{
    // Today counts as to come; a missing or invalid date does not.
    return date && date->isValid() && *date >= aujourdhui;
}

bool estAVenir(const std::optional<QDate> &date) { return estAVenir(date, QDate::currentDate()); }

} // namespace quelso
