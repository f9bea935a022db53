/*
 * Finds where the credits start, from the given time first and the last chapter next, and hands it
 * to debutDeLaFenetreDeSuite, whose answer is the end card's start. _endCardStart keeps that
 * answer with its inputs, and counts in calculs_ the times it had to compute.
 */
#include "features/player/debut_de_carte.h"

#include "player/enchainement.h"

#include <QRegularExpression>

#include <chrono>
#include <cmath>

namespace quelso {

namespace {

DureeDeCarte enMillisecondes(double secondes)
{
    return std::chrono::duration_cast<DureeDeCarte>(
        std::chrono::milliseconds(static_cast<qint64>(std::llround(secondes * 1000))));
}

const QRegularExpression &motifDeFin()
{
    // "ed" must stand as a whole word, so "Edited" does not match; the other words match anywhere
    // in a title. Built once, at first use.
    static const QRegularExpression motif(QStringLiteral("ending|credits|générique|generique|outro|\\bed\\b"),
                                          QRegularExpression::CaseInsensitiveOption
                                              | QRegularExpression::UseUnicodePropertiesOption);
    return motif;
}

} // namespace

std::optional<DureeDeCarte> _genericConnu(DureeDeCarte duree, std::optional<double> debutDuGeneriqueS,
                                          const QList<Chapitre> &chapitres)
{
    if (duree <= DureeDeCarte::zero())
        return std::nullopt;
    // A start of zero or less counts as unknown; one at or past the end falls through to the
    // chapters.
    if (debutDuGeneriqueS && *debutDuGeneriqueS > 0) {
        const DureeDeCarte c = enMillisecondes(*debutDuGeneriqueS);
        if (c < duree)
            return c;
    }
    if (!chapitres.isEmpty()) {
        const Chapitre &dernier = chapitres.constLast();
        const DureeDeCarte s = enMillisecondes(dernier.time);
        // The title alone is not enough: in a media of 1500 s the chapter must start from 1260 s
        // on, and before the end.
        if (motifDeFin().match(dernier.title.value_or(QString())).hasMatch() && s < duree
            && s >= duree - std::chrono::seconds(240))
            return s;
    }
    return std::nullopt;
}

std::optional<DureeDeCarte> MemoDebutDeCarte::_endCardStart(DureeDeCarte duree,
                                                            std::optional<double> debutDuGeneriqueS,
                                                            const QList<Chapitre> &chapitres)
{
    // Compares the list's storage, not its chapters, which keeps the check cheap. The memo's own
    // copy holds that storage, so a caller that alters its list detaches from it and gets a new
    // computation.
    if (memo_ && memo_->duree == duree && memo_->debutDuGeneriqueS == debutDuGeneriqueS && memo_->chapitres.isSharedWith(chapitres))
        return memo_->resultat;
    ++calculs_;
    const std::optional<DureeDeCarte> r = debutDeLaFenetreDeSuite(duree, _genericConnu(duree, debutDuGeneriqueS, chapitres));
    memo_ = Memo{duree, debutDuGeneriqueS, chapitres, r};
    return r;
}

} // namespace quelso
