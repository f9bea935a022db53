#pragma once
// What the XML reader does to a document's bytes before the parser sees them.
// expat stops at the first malformed byte, and guides in the wild hold some:
// a title cut in the middle of a character, a stray Latin-1 byte in a UTF-8
// file, a control character pasted from somewhere. We hand it well-formed UTF-8
// made only of characters XML allows, each fault replaced by U+FFFD, so that a
// bad byte costs one character instead of the whole guide.
#include <QByteArrayView>
#include <QtGlobal>

#include <cstddef>
#include <string>
#include <string_view>

namespace quelso {

// How the document's bytes are read.
enum class CodageXml {
    utf8,        // UTF-8, malformed sequences replaced
    windows1252, // what the Latin-1 labels mean in practice (as browsers read them)
};

// The encoding that the start of a document announces: a UTF-8 byte order
// mark, else the encoding of its XML declaration. The Latin-1 and ASCII labels
// (those that browsers read as windows-1252) give `windows1252`; anything else,
// or nothing, gives UTF-8.
CodageXml codageAnnonce(QByteArrayView debut);

class DecodeurXml {
public:
    // Output bytes per input byte, at most.
    static constexpr std::size_t kExpansion = 3;

    explicit DecodeurXml(CodageXml codage) : codage_(codage) {}

    CodageXml codage() const { return codage_; }

    // Decodes `entree` into `sortie` (room for kExpansion × entree.size()
    // bytes) and returns the bytes written. `consommes` receives the input
    // bytes used: fewer than given only when the input ends in the middle of a
    // UTF-8 sequence that may still be completed; the caller gives them again,
    // followed by what comes next. With `fin`, everything is used.
    std::size_t decoder(QByteArrayView entree, char *sortie, bool fin, std::size_t &consommes);

    // Characters replaced by U+FFFD so far.
    qint64 remplacements() const { return remplacements_; }

private:
    std::size_t decoderUtf8(QByteArrayView entree, char *sortie, bool fin, std::size_t &consommes);
    std::size_t decoder1252(QByteArrayView entree, char *sortie);

    CodageXml codage_;
    qint64 remplacements_ = 0;
};

// The bare ampersands of decoded UTF-8 made "&amp;". A guide writes
// "Tom & Jerry" or <channel id="Home & Health"> as often as not, and expat
// refuses the whole document at the first one: an "&" that opens no entity
// or character reference ("&amp;", "&nbsp;", "&#38;", "&#x26;") is text.
// Inside a CDATA section an "&" is text already and stays as it is.
class EsperluettesNues {
public:
    // The longest reference told apart; an "&" followed by more name
    // characters than this without a ";" is bare.
    static constexpr std::size_t kReferenceMax = 40;

    // Appends the mended `entree` to `sortie`. Bytes whose fate depends on
    // what follows them are held back and come first in the next call; with
    // `fin`, everything is given out.
    void filtrer(std::string_view entree, bool fin, std::string &sortie);

    // Ampersands made "&amp;" so far.
    qint64 reparees() const { return reparees_; }

private:
    std::string attente_;
    bool dansCdata_ = false;
    qint64 reparees_ = 0;
};

} // namespace quelso
