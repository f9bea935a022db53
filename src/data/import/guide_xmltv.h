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
// Fewer than 14 characters, or a field that is not a number: nothing. An
// offset of "+HH", "+HHMM" or "+HH:MM" (or "-") is applied; one beyond
// -12:00...+14:00 or with 60 minutes or more makes the time unreadable
// (nothing); any other rest (a zone name, "+1") leaves the time as UTC.
// Out-of-range fields of the date roll over as calendar arithmetic does.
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

// One programme kept; the texts are UTF-8 and trimmed, valid during the call.
struct ProgrammeXmltv {
    std::string_view canal;
    qint64 debut = 0;
    qint64 fin = 0;
    std::string_view titre;
    std::optional<std::string_view> description; // nothing when empty
};

struct LectureXmltv {
    // A "tv" or "programme" element was met: the file is a guide.
    bool vu = false;
    qint64 gardes = 0;
    // Programmes dropped: stop before start, and start or stop unreadable.
    qint64 aLEnvers = 0;
    qint64 heuresIllisibles = 0;
};

// Reads the guide file `chemin` with the XML reader and hands each programme
// that has a channel, a start, a stop not before it and a title and touches
// the window to `garder`, in file order; those dropped for their times are
// counted in `lecture`. `avantLot` runs before each batch of events (it
// throws to stop the reading). A programme keeps its first non-empty title and
// description. Throws `ErreurXml` when the file is not well-formed; what was
// seen up to the fault is then in `lecture`.
void lireProgrammesXmltv(const QString &chemin, FenetreDuGuide fenetre, const std::function<void()> &avantLot,
                         const std::function<void(const ProgrammeXmltv &)> &garder, LectureXmltv &lecture);

// `String.prototype.trim` over UTF-8 text.
std::string_view rognerUtf8(std::string_view texte);

} // namespace quelso
