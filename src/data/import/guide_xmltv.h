#pragma once
// Reading an XMLTV guide: its times, the address a source serves it at, and
// the programmes of a file that touch a window of time, read as a stream.
#include <QString>

#include <functional>
#include <optional>
#include <string_view>

namespace quelso {

struct Source;

// An XMLTV time ("20240301120000 +0100") in whole seconds since the epoch, UTC.
// The date may stop after any of its fields ("200202240000 +0100",
// "20020224"): the fields left out are the first month, day, hour, minute or
// second. Fewer than four digits, a count of digits that ends inside a field,
// or a field that is not a number: nothing. An offset of "+HH", "+HHMM" or
// "+HH:MM" (or "-") is applied, and so is a usual zone name ("BST", "CET",
// "EST"…); an offset beyond -12:00...+14:00 or with 60 minutes or more makes
// the time unreadable. Any other rest (a zone name not known, "+1") leaves
// the time as UTC, and says so; except that after a shortened date a sign
// without an offset makes it unreadable ("2024-3-01"). Out-of-range fields of
// the date roll over as calendar arithmetic does.
struct HeureXmltv {
    qint64 secondes = 0;
    bool fuseauInconnu = false; // a rest that is no zone was read as UTC
};
std::optional<HeureXmltv> lireHeureXmltv(QStringView texte);
std::optional<HeureXmltv> lireHeureXmltv(std::string_view texte);
std::optional<qint64> parseXmltvDate(QStringView texte);
std::optional<qint64> parseXmltvDate(std::string_view texte);

// Where a source's guide is: the playlist's guide address for an M3U source,
// the panel's "/xmltv.php" with the user name and password for an Xtream
// source. Nothing when it has none.
std::optional<QString> adresseDuGuide(const Source &source);

// The programmes kept are those that touch [debut, fin) seconds.
struct FenetreDuGuide {
    qint64 debut = 0;
    qint64 fin = 0;
};

// A programme without a stop (or whose stop cannot be read) ends where the
// next programme of its channel starts, at most this long after its own
// start: a guide that gives a programme a day does not leave a hole, one with
// a gap of days does not fill it with one title.
constexpr qint64 kFinSansStopAuPlusTard = 86400;
// The last programme of its channel without a stop lasts this long.
constexpr qint64 kDureeDuDernierSansStop = 3600;

// One programme handed over; the texts are UTF-8 and trimmed, valid during the
// call.
struct ProgrammeXmltv {
    std::string_view canal;
    qint64 debut = 0;
    std::optional<qint64> fin; // nothing: see kFinSansStopAuPlusTard
    std::string_view titre;
    std::optional<std::string_view> description; // nothing when empty
    // Only its start matters: it may end a programme without stop of its
    // channel, and is itself not kept (its title may be empty).
    bool borne = false;
};

struct LectureXmltv {
    // A "tv" or "programme" element was met: the file is a guide.
    bool vu = false;
    // Programmes read to their end, whatever became of them.
    qint64 lus = 0;
    // Programmes handed over to be kept (bounds aside); of which without stop.
    qint64 gardes = 0;
    qint64 sansFin = 0;
    // Programmes dropped, by reason: stop before start; start missing or
    // unreadable; no channel; no title (inside the window); cut by a fault of
    // the document.
    qint64 aLEnvers = 0;
    qint64 debutsIllisibles = 0;
    qint64 sansChaine = 0;
    qint64 sansTitre = 0;
    qint64 perdus = 0;
    // Programmes wholly before the window, with the last end among them (a
    // start when without stop), and programmes starting after it.
    qint64 passes = 0;
    std::optional<qint64> derniereFinPassee;
    qint64 lointains = 0;
    // Faults of the document read past, bare "&" read as text, and
    // programmes kept whose time named no zone known (read as UTC).
    qint64 fautes = 0;
    qint64 esperluettes = 0;
    qint64 fuseauxInconnus = 0;
};

// The key-value entry that keeps, for a source whose guide held programmes
// that had all ended, the last end among them: the guide page then says the
// guide received is out of date rather than still on its way. Its key is the
// prefix followed by the source's id.
inline constexpr QStringView kPrefixeDeLaFinPerimee = u"epg_fin_perimee.";
QString cleDeLaFinPerimee(qint64 sourceId);

// Reads the guide file `chemin` with the XML reader and hands over, in file
// order, each programme that has a channel, a readable start, a title and
// either a stop not before its start with which it touches the window, or no
// readable stop and a start from kFinSansStopAuPlusTard before the window to
// its end. The starts of the other programmes from kFinSansStopAuPlusTard
// before the window to as long after it are handed over as bounds. What is
// dropped is counted in `lecture`. A fault of the document costs the programme
// it breaks: the reading goes on at the next programme or channel. `avantLot`
// runs before each batch of events (it throws to stop the reading). A
// programme keeps its first non-empty title and description. Throws
// `ErreurXml` when the file cannot be read or is no document (a fault before
// its root opens); what was seen up to it is then in `lecture`.
void lireProgrammesXmltv(const QString &chemin, FenetreDuGuide fenetre, const std::function<void()> &avantLot,
                         const std::function<void(const ProgrammeXmltv &)> &garder, LectureXmltv &lecture);

// `String.prototype.trim` over UTF-8 text.
std::string_view rognerUtf8(std::string_view texte);

} // namespace quelso
