#pragma once
// The layout shared by every screen shown while the program starts (splash,
// launch page, the profile gate's entry veil): brand above the middle, a thin
// progress line at mid-height, the launch rows under it and a one-line note.
// The geometry is computed here; the progress line's painter too.
#include "data/chargement/plan_de_chargement.h"

#include <QList>
#include <QQuickPaintedItem>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <algorithm>
#include <optional>

namespace quelso {

// A row as shown: its label, its state and its count already formatted.
struct LigneAffichee
{
    QString libelle;
    EtatDeLigne etat = EtatDeLigne::aVenir;
    std::optional<QString> compte;
    bool operator==(const LigneAffichee &) const = default;
};

// What the composition receives besides its rows.
struct EntreeDeComposition
{
    double hauteur = 0;          // H
    double largeur = 0;          // W
    double ratio = 1;            // device pixel ratio
    double facteurDeTexte = 1;   // ambient text scale
    bool salon = false;          // television sizes and note placement
    double hauteurDeNote = 0;    // laid-out height of "Ag" in the note style
    double encartBas = 0;        // bottom system inset of the view
    QList<EtatDeLigne> etats;    // states of the rows, in display order
};

// Where everything goes, in the coordinates of the given area.
struct DispositionDeChargement
{
    double ecart = 0;            // e
    double coteDuSigle = 0;      // s
    double xLigne = 0;           // left of the line and the rows
    double largeurLigne = 0;     // c
    double epaisseur = 0;        // t
    double yLigne = 0;           // top of the line
    double hautDeLaMarque = 0;   // top of the vertical word mark
    double hauteurDeRangee = 0;  // h
    double yRangees = 0;         // y_r
    int premiereRangee = 0;      // index of the first row shown
    int rangeesMontrees = 0;     // how many rows are shown
    double hautDeLaNote = 0;     // top of the note
    double limiteDeNote = 0;     // g
};

class CompositionDeChargement
{
public:
    static constexpr double tailleDuMot = 34;
    static constexpr double ecartDesRangees = 14;

    static double ecart(double hauteur) { return std::clamp((hauteur - 300) / 6, 16.0, 64.0); }
    static double coteDuSigle(double ecart) { return std::clamp(1.125 * ecart, 24.0, 72.0); }
    // First index and number of the rows to show when `place` rows fit.
    static std::pair<int, int> fenetre(const QList<EtatDeLigne> &etats, int place);
    static QList<LigneAffichee> fenetre(const QList<LigneAffichee> &lignes, int place);
    static DispositionDeChargement disposer(const EntreeDeComposition &entree);
    // The note's line height: "Ag" laid out once in the note style, then dropped.
    static double mesurerHauteurDeNote(bool salon, double facteurDeTexte);
};

// The layout for QML: the rows come as a list of states "faite", "enCours",
// "aVenir"; the answer holds the fields of DispositionDeChargement by name.
class MiseEnPageDeChargement : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE QVariantMap disposer(double hauteur, double largeur, double ratio, bool salon,
                                     const QStringList &etats) const;
};

// The progress line's painter: track, then either a fill from the left
// (no phase) or a moving segment (phase given). Repaints on changed inputs only.
class PeintreDuTrait : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    // A negative progress or phase stands for "none" on the QML side.
    Q_PROPERTY(double progres READ progres WRITE setProgres NOTIFY change)
    Q_PROPERTY(double phase READ phase WRITE setPhase NOTIFY change)
    Q_PROPERTY(double fractionDuSegment READ fractionDuSegment WRITE setFractionDuSegment NOTIFY change)
    Q_PROPERTY(int peintures READ peintures NOTIFY peint)

public:
    explicit PeintreDuTrait(QQuickItem *parent = nullptr);
    double progres() const { return m_progres; }
    double phase() const { return m_phase; }
    double fractionDuSegment() const { return m_fraction; }
    void setProgres(double v);
    void setPhase(double v);
    void setFractionDuSegment(double v);
    int peintures() const { return m_peintures; }
    void paint(QPainter *peintre) override;

    // The painting itself, for any surface.
    static void peindre(QPainter &peintre, QSizeF taille, std::optional<double> progres,
                        std::optional<double> phase, double fraction);

signals:
    void change();
    void peint();

private:
    void poser(double &champ, double valeur);
    double m_progres = -1;
    double m_phase = -1;
    double m_fraction = 0.25;
    int m_peintures = 0;
};

} // namespace quelso
