/*
 * Condenses a text log into counters, worst values and the lines of its last session, then derives
 * a verdict from them. A file is read and split strictly, with failure kept apart from an empty
 * log, and its lines go through one pass that tests each against fixed markers and patterns. The
 * counters cover all the lines given, whereas the kept lines begin at the last start marker. Those
 * lines are stored as they came, and the mask stored beside them is applied only when a range is
 * requested.
 */
#include "core/resume_journal.h"

#include "core/regex_ecma.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <stdexcept>

namespace quelso {

namespace {

// Thrown by entier and caught in lire, where a single unreadable number discards the whole summary
// rather than leaving partial counts.
struct Debordement : std::exception {};

qint64 entier(QStringView chiffres)
{
    // The patterns capture only ASCII digits, so for them a failed conversion means a value too
    // large for 64 bits.
    bool ok = false;
    const qint64 v = chiffres.toLongLong(&ok);
    if (!ok)
        throw Debordement{};
    return v;
}

const RegexEcma &motifGel()
{
    // Compiled on the first call and shared afterwards; the patterns below follow the same scheme.
    static const RegexEcma r(u"GEL interface (\\d+)ms");
    return r;
}
const RegexEcma &motifImage()
{
    // Two layouts are accepted, and only one pair of groups takes part in a match: 1 and 2 for the
    // worded form, 3 and 4 for the timestamped one.
    static const RegexEcma r(
        u"IMAGE LENTE (?:construction (\\d+)ms dessin (\\d+)ms|~?\\d\\d:\\d\\d:\\d\\d\\.\\d{3} C(\\d+) D(\\d+))");
    return r;
}
const RegexEcma &motifLent()
{
    static const RegexEcma r(u"LENT ([a-z]+) (\\d+)ms");
    return r;
}
const RegexEcma &motifDefilement()
{
    static const RegexEcma r(u"defilement: .*\\(([0-9]+[.,][0-9]+)/image\\)");
    return r;
}

} // namespace

ResumeJournal ResumeJournal::lire(const QStringList &lignes, const MasqueJournal &masque)
{
    ResumeJournal r;
    qsizetype dernierDemarrage = -1;
    try {
        for (qsizetype i = 0; i < lignes.size(); ++i) {
            const QString &l = lignes[i];
            if (l.contains(u"--- demarrage")) {
                ++r.demarrages;
                dernierDemarrage = i;
            }
            if (const auto g = motifGel().chercher(l)) {
                const qint64 ms = entier(g.vue(1));
                // A duration at or above the limit is set aside, so it can raise neither the
                // freeze count nor the worst freeze.
                if (ms < kGelMaxMs) {
                    ++r.nombreGels;
                    r.pireGelMs = std::max(r.pireGelMs, ms);
                } else {
                    ++r.nombreEcartes;
                }
            } else if (l.contains(u"veille:")) {
                ++r.nombreEcartes;
            }
            const auto im = motifImage().chercher(l);
            if (im) {
                // Takes whichever pair of groups matched: "construction 12ms dessin 30ms" gives b
                // = 12 and d = 30, counted below as a slow image dominated by drawing.
                const qint64 b = entier(im.capture(1) ? im.vue(1) : im.vue(3));
                const qint64 d = entier(im.capture(2) ? im.vue(2) : im.vue(4));
                if (b > kImageMaxMs || d > kImageMaxMs) {
                    ++r.nombreEcartes;
                    // Leaves the line altogether: the marker and scrolling checks further down are
                    // not run for it.
                    continue;
                }
                ++r.nombreImagesLentes;
                if (d > b)
                    ++r.nombreImagesDessin;
            } else if (const auto lent = motifLent().chercher(l)) {
                const qint64 m = entier(lent.vue(2));
                if (m >= kLectureLenteMs) {
                    ++r.nombreLecturesLentes;
                    // The strict comparison keeps the kind of the first reading when a later one
                    // ties with the worst duration.
                    if (m > r.pireLectureMs) {
                        r.pireLectureMs = m;
                        r.natureLectureLente = lent.texte(1);
                    }
                }
            }
            if (l.contains(u"LECTURE panne"))
                ++r.nombrePannes;
            if (l.contains(u"ABANDON"))
                ++r.nombreAbandons;
            if (l.contains(u"ECHEC"))
                ++r.nombreEchecs;
            if (const auto d = motifDefilement().chercher(l)) {
                bool ok = false;
                double v = d.texte(1).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
                // A failed conversion still counts as a scroll, but its zero cannot raise the
                // worst value.
                if (!ok)
                    v = 0;
                r.pireDefilement = std::max(r.pireDefilement, v);
                ++r.nombreDefilements;
            }
        }
    } catch (const Debordement &) {
        return {};
    }
    const qsizetype n = lignes.size();
    // Without a start marker the whole log is the session. With 10 lines and the last marker at
    // index 7, the session holds the 3 lines from 7 to 9, marker included.
    const qsizetype debutSession = dernierDemarrage < 0 ? 0 : dernierDemarrage;
    r.lignes = n;
    r.lignesSession = n - debutSession;
    r.lignesDeLaSession = lignes.mid(debutSession);
    r.masque = masque;
    return r;
}

QStringList ResumeJournal::lignesMasquees(qsizetype debut, qsizetype nombre) const
{
    QStringList masquees;
    const qsizetype fin = std::min(lignesDeLaSession.size(), debut + std::max<qsizetype>(nombre, 0));
    for (qsizetype i = std::max<qsizetype>(debut, 0); i < fin; ++i)
        masquees << masque.ligne(lignesDeLaSession[i]);
    return masquees;
}

std::optional<QStringList> ResumeJournal::lignesDuFichier(const std::optional<QString> &chemin)
{
    if (!chemin || chemin->isEmpty())
        return std::nullopt;
    QFile f(*chemin);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray octets = f.readAll();
    // readAll has no error result of its own, so a read that broke off is detected here.
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    // Stateless makes a sequence cut off at the end of the data count as an error instead of being
    // held for a next block.
    QStringDecoder decodeur(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString texte = decodeur(octets);
    // Meaningful only after the assignment above, which is what runs the conversion.
    if (decodeur.hasError())
        return std::nullopt;
    if (texte.startsWith(QChar(0xFEFF)))
        texte.remove(0, 1);
    // Lines end at "\n" or "\r\n"; a final terminator opens no empty line.
    QStringList lignes = texte.split(QLatin1Char('\n'));
    // Done before the "\r" are removed: "a\r\nb\r\n" splits into "a\r", "b\r" and "", and only
    // that last piece goes. An empty file thus gives an empty list, not nullopt.
    if (!lignes.isEmpty() && lignes.last().isEmpty())
        lignes.removeLast();
    for (QString &l : lignes)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    return lignes;
}

ResumeJournal ResumeJournal::lireFichier(const std::optional<QString> &chemin, const MasqueJournal &masque)
{
    const auto lignes = lignesDuFichier(chemin);
    return lignes ? lire(*lignes, masque) : ResumeJournal{};
}

VerdictDiagnostic verdictDiagnostic(const ResumeJournal &r)
{
    // One freeze outweighs everything else; failures, errors and set-aside entries have no
    // influence on the verdict.
    if (r.nombreGels >= 1)
        return VerdictDiagnostic::gels;
    if (r.nombreImagesLentes > 0 || r.nombreLecturesLentes > 0 || r.nombreAbandons > 0 || r.nombreDefilements > 0)
        return VerdictDiagnostic::saccades;
    return VerdictDiagnostic::rienASignaler;
}

} // namespace quelso
