#pragma once
// Long names shortened in the middle ("Canal Très Long…Fin HD") so that both
// their start and their end stay readable on one line. Widths are laid out by
// the program's text measure; the average character width and the width of
// "…" of a style are measured once and every candidate is estimated from
// them, so a name costs at most two layouts beyond its whole width.
#include <QHash>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QString>

#include <functional>

namespace quelso {

// What the middle cut needs of a text style at the current text scale.
struct StyleDeCoupe {
    QString famille;
    double taille = 14;
    int poids = 400;
    // The text scaler's factor (1 unless the program enlarges its texts).
    double echelle = 1;

    // "taille|famille|poids|échelle arrondie" (the scaling of 100, rounded).
    QString cleDesMetriques() const;
};

struct MetriquesDeCoupe {
    double ellipse = 0;     // width of "…"
    double parCaractere = 0; // width of the 26 capital letters, divided by 26
};

// The one-line laid-out width of a text in the style.
using LargeurDeTexte = std::function<double(const QString &)>;

// The text, or its start, "…" and its end, fitting `largeur`. The metrics of
// the style are taken from `metriques` (keyed by `cleDesMetriques`) and
// measured into it when missing.
QString coupeParLeMilieu(const QString &texte, const StyleDeCoupe &style, double largeur,
                         const LargeurDeTexte &largeurDe, QHash<QString, MetriquesDeCoupe> &metriques);

// The same with the program's text measure and the process-wide metrics.
QString coupeParLeMilieu(const QString &texte, const StyleDeCoupe &style, double largeur);

// The start, "…" and the end of `texte` keeping `m` characters (clamped to
// 2 .. length − 1), about 45 % of them after the ellipsis. Needs three
// characters or more.
QString essaiDe(const QString &texte, qsizetype m);

// The shortened channel names, by text, width, font size and scale; emptied
// when a new key arrives while it holds 512 entries or more.
class CoupesDeNoms {
public:
    static constexpr qsizetype kMax = 512;
    static QString cle(const QString &texte, double largeur, double taille, double echelle);
    // The cached result, computed with `calcul` when missing.
    static QString obtenir(const QString &cle, const std::function<QString()> &calcul);
    static qsizetype taille();
    static void vider();
};

// For the channel cards: the cached cut of a name at a width.
class CoupeAuMilieu : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit CoupeAuMilieu(QObject *parent = nullptr) : QObject(parent) {}
    Q_INVOKABLE static QString couper(const QString &texte, const QString &famille, double taille, int poids,
                                      double largeur);
};

} // namespace quelso
