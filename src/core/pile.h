#pragma once
// The call stack at the moment one of the program's failures is made, kept as
// raw return addresses (cheap to take) and turned into text only when a log
// line needs it.
#include <QString>
#include <QStringList>

#include <vector>

namespace quelso {

class PileDAppel {
public:
    static constexpr int kProfondeurMax = 48;

    // The caller's stack, leaving out the `sauter` innermost frames of the
    // callers themselves (the capture's own frame is never kept).
    static PileDAppel capturer(int sauter = 0);

    bool estVide() const { return adresses_.empty(); }
    // One line per frame, innermost first: "<module> +0x<offset in the module>"
    // followed by the symbol when the module exports one. The offsets of the
    // program's own code are what `addr2line -e <program>` reads.
    QStringList lignes() const;
    QString texte() const { return lignes().join(QLatin1Char('\n')); }

private:
    std::vector<void *> adresses_;
};

// The first `lignes` non-blank lines of a stack text joined with " | ", for
// one log line; empty when there is none.
QString resumerPile(const QString &texte, int lignes = 4);

// The text by which a frame of the program's own code is recognised: the file
// name of the running program, which heads each of its frames.
QString marqueurDuProgramme();

} // namespace quelso
