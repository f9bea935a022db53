#pragma once
// Our event-based XML reader: a thin layer over expat that reads a file as a
// stream and hands its events over in batches, so that a guide of a gigabyte is
// read in constant memory and its reader can check for a stop between batches.
//
// - Bytes are decoded before expat sees them (see xml_decodage.h): UTF-8 with
//   malformed bytes replaced, or windows-1252 when the declaration names
//   Latin-1; a bare "&" becomes text.
// - Events: start element (name, attributes), end element, and text, in which
//   adjacent character data, CDATA sections and entity references are merged
//   into one event, also across batches.
// - Nothing outside the file is ever read: no DTD, no external entity. An
//   entity that no DTD of the file declares stays in the text as written
//   ("&nbsp;"), and entity expansion is bounded.
// - A document that is not well-formed fails with `ErreurXml` at the first
//   fault, naming its line and column; so does one that gives no event for
//   `silenceMax` bytes. A reader told where to resume instead reports the
//   fault as an event and goes on at the next start tag of one of the named
//   elements, as if inside the root again: one broken programme costs that
//   programme, not the guide.
#include "core/erreur.h"
#include "data/import/xml_decodage.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelso {

class ErreurXml : public Erreur {
public:
    ErreurXml(const QString &detail, qint64 ligne = 0, qint64 colonne = 0);
    QString type() const override { return QStringLiteral("ErreurXml"); }
    // expat's own text of the fault (or the reason the file could not be read).
    const QString &detail() const { return detail_; }
    // Where the fault is, from 1; 0 when it is not about the document's text.
    qint64 ligne() const { return ligne_; }
    qint64 colonne() const { return colonne_; }

private:
    QString detail_;
    qint64 ligne_;
    qint64 colonne_;
};

// One event. Texts are UTF-8.
struct EvenementXml {
    // `faute`: the document broke there; what followed, up to the next start
    // tag where the reading resumes, is lost.
    enum class Genre : std::uint8_t { debut, fin, texte, faute };

    Genre genre = Genre::texte;
    // debut, fin; for a fault, the resume element whose start tag it broke
    // (empty when it broke none).
    std::string nom;
    std::vector<std::pair<std::string, std::string>> attributs; // debut, in document order
    std::string texte;                                        // texte; a fault's detail
    qint64 ligne = 0, colonne = 0;                            // faute, from 1

    // The value of the attribute `nom`, or null.
    const std::string *attribut(std::string_view nom) const;
};

struct OptionsLecteurXml {
    // Bytes of the file read at once: each batch holds the events of one block.
    std::size_t tailleDeBloc = 64 * 1024;
    // A longer text event is cut there (at a character's edge), so that
    // memory does not grow with a pathological file.
    std::size_t texteMax = 1024 * 1024;
    // Bytes read without a single event (one tag, attribute, comment or
    // declaration that long) after which the document is refused: the
    // library reads such a token again for every block, and would take time
    // in the square of its length, and memory in its length.
    std::size_t silenceMax = 4 * 1024 * 1024;
    // Where the reading resumes after a fault once the root is open: the
    // names of the elements whose next start tag it waits for, and the name
    // of the root that is opened again around them. Nothing: a fault ends the
    // reading.
    std::vector<std::string> reprendreA;
    std::string racine;
    // Faults after which the document is refused all the same.
    qint64 fautesMax = 100000;
};

class LecteurXml {
public:
    // Opens the file; throws `ErreurXml` when it cannot be read.
    explicit LecteurXml(const QString &chemin, OptionsLecteurXml options = {});
    ~LecteurXml();
    LecteurXml(const LecteurXml &) = delete;
    LecteurXml &operator=(const LecteurXml &) = delete;

    // The next batch of events; empty once the document has ended. The events
    // stay valid until the next call. Throws `ErreurXml` when the document is
    // not well-formed, once the events before the fault have been handed over.
    std::span<const EvenementXml> lotSuivant();

    CodageXml codage() const;
    // Characters replaced by U+FFFD so far.
    qint64 remplacements() const;
    // Bytes of a token not yet ended that the library was given again, as
    // it reads such a token anew each time it is given more: the work a long
    // tag or attribute costs beyond its own length.
    qint64 octetsRelus() const;
    // Bare "&" read as text so far.
    qint64 esperluettes() const;

    struct Etat;

private:
    std::unique_ptr<Etat> etat_;
};

} // namespace quelso
