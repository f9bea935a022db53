#pragma once
// Short facts the record pages, cards and player show, written in the user's
// language: pure functions of their arguments. The version rules read the
// free-text labels providers give their versions ("FR · 1080p", "VOSTFR",
// "MULTI 4K HDR10+ DV"); the others format ages, runtimes, ratings and dates.
#include <QDate>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace quelso {

struct Episode;
struct TmdbInfo;

// A rating with exactly one decimal, the decimal point a comma in French
// ("7,8", "8,0"; "7.8" for any other language); nothing when the rating is
// missing or not above 0. Callers that know no language pass "fr".
std::optional<QString> noteDansLaLangue(std::optional<double> note, const QString &langue);

using LibelleDeVersion = std::optional<QString>;

// Picture and sound qualities offered by some version of a title.
struct QualiteDesVersions
{
    bool quatreK = false;
    bool hdr = false;
    bool hdr10 = false;
    bool hdr10Plus = false;
    bool dolbyVision = false;
    bool atmos = false;

    // For the details grid: "4K", one of "HDR10+" / "HDR10" / "HDR", "Dolby Vision", "Dolby Atmos".
    QStringList mentions() const;
    bool operator==(const QualiteDesVersions &) const = default;
};

enum class Langue { francais, quebecois, original, espagnol, portugais, allemand };

// Dubbed, subtitled and original versions of a title.
struct LanguesDesVersions
{
    bool vf = false;
    bool vfq = false;
    bool vost = false;
    bool vo = false;
    bool multi = false;
    QList<Langue> sousTitres; // first appearance order, no repeats

    // "VF", "VFQ", "VOST", "VO", "MULTI", each present flag in that order.
    QStringList marques() const;
    // For the audio cell: francais (vf), quebecois (vfq), original (vo or vost).
    QList<Langue> audio() const;
    bool operator==(const LanguesDesVersions &) const = default;
};

// The marker lists, shared with the trailer names.
const QStringList &fragmentsDeSousTitres(); // substrings of the upper-cased text
const QStringList &motsDeSousTitres();      // whole words
const QStringList &motsDeDoublage();        // whole words

// The words of a label: upper-cased, split on anything outside A–Z, 0–9,
// À–Ö, Ø–Þ, "." and "+"; empty pieces dropped.
QSet<QString> motsDeVersion(const LibelleDeVersion &libelle);
// Whether a word names a French dubbing ("VFF", "TRUEFRENCH", "VF.2"; not "VFQ" nor "MULTI").
bool _estFrancaise(const QString &mot);

QualiteDesVersions qualiteDesVersions(const QList<LibelleDeVersion> &libelles);
LanguesDesVersions languesDesVersions(const QList<LibelleDeVersion> &libelles);

// One word of a label rewritten for menus ("VOSTFR" → "VOST", "TRUEFRENCH" → "FR", "DV" → "Dolby Vision").
QString jeton(const QString &mot, bool francais);
// A whole label rewritten word by word, its " · " parts kept.
QString libelleDeVersionClair(const QString &libelle, bool francais);
// Every label of the versions, in the same order; the n-th repeat of a label gets " (n)".
QList<QPair<qint64, QString>> libellesDeVersionClairs(bool francais, const QList<QPair<qint64, LibelleDeVersion>> &libelles);

// "12" → "12+", "TV-MA" stays; nothing for an empty certification.
std::optional<QString> badgeDAge(const std::optional<QString> &certification);

// The hero's age badge: the certification of the metadata record for the
// user's country (or for `pays` when given).
std::optional<QString> badgeDAgeDeLOeuvre(const TmdbInfo &info, const std::optional<QString> &pays);
std::optional<QString> badgeDAgeDeLOeuvre(const TmdbInfo &info);

// The country of a locale name ("fr_FR.UTF-8", "en-US"), upper-case, withdrawn
// codes replaced by their successors; nothing when the locale has no country.
std::optional<QString> paysDeLaLocale(const QString &nomDeLocale);
// The same for the platform locale.
std::optional<QString> paysDeLUtilisateur();

// "45 min", "2 h", "1 h 05"; nothing for a missing or non-positive runtime.
std::optional<QString> dureeLisible(std::optional<qint64> minutes);

// "1 saison", "0 saison", "3 saisons" / "1 season", "0 seasons": French puts
// 0 and 1 in the singular.
QString nombreDeSaisons(qint64 n, bool francais);

// A "YYYY-MM-DD" metadata date; a day past the month's end rolls over.
std::optional<QDate> dateTmdb(const std::optional<QString> &texte);

// The weekday (1 Monday … 7 Sunday) new episodes arrive on, from the last
// three additions; `maintenant` in seconds since the epoch, read in local time.
// Two additions a week apart: 6 to 8 days (518400 to 691200 s), both included.
bool ecartDeSemaine(qint64 secondes);
std::optional<int> jourDeSortieHebdomadaire(const QList<Episode> &episodes, qint64 maintenant);
std::optional<int> jourDeSortieHebdomadaire(const QList<Episode> &episodes);

// Whether the date's calendar day is today or later.
bool estAVenir(const std::optional<QDate> &date, const QDate &aujourdhui);
bool estAVenir(const std::optional<QDate> &date);

} // namespace quelso
