#pragma once
// The command line under the timeline edge, planned before it is drawn: how
// many rows it takes (one, two or three) and how densely its words show, so
// that everything fits the edge's width and nothing moves when words appear
// later.
#include "features/player/cotes_lecteur.h"
#include "features/player/pupitre_lecteur.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

namespace quelso {

// One command of the line (play/pause, seek back and forward, channel up and down).
struct CommandeLigne
{
    QString icone;
    QString infobulle;
    std::optional<int> pas;      // signed seconds on a seek command
    std::optional<double> taille; // icon size, else the default of its kind
    std::function<void()> action;
};

// The volume as the line shows it.
struct VolumeLigne
{
    double niveau = 100; // engine volume, 0 to 130
    bool muet = false;
    QString infobulle;
    std::function<void()> surMuet;
    std::function<void(double)> surNiveau; // 0 to 100
};

// The slider's shown value (0..1) and the level a pointer at `x` asks for.
double valeurDuCurseur(const VolumeLigne &volume);
double niveauAuPointeur(double x, double largeur);

// How the line is laid out.
// QML reads `coupe` only where `avecCoupe`.
struct PlanLigne
{
    Q_GADGET
    QML_VALUE_TYPE(planLigne)
    Q_PROPERTY(int rangs MEMBER rangs)
    Q_PROPERTY(int mots MEMBER mots)
    Q_PROPERTY(bool avecCoupe READ avecCoupe)
    Q_PROPERTY(int coupe READ coupeOuZero)
    Q_PROPERTY(QString texte READ texte)

public:
    int rangs = 1;               // 1, 2 or 3
    int mots = 0;                // word density 0, 1 or 2
    std::optional<int> coupe;    // with three rows: drawn words on the first word row

    bool avecCoupe() const { return coupe.has_value(); }
    int coupeOuZero() const { return coupe.value_or(0); }
    QString texte() const;
    bool operator==(const PlanLigne &) const = default;
};

// What a plain word shows at a density.
bool iconeMontree(const PastillePupitre &mot, int densite);
bool libelleMontre(const PastillePupitre &mot, int densite);
// The neighbour word's text at a density.
QString texteDuVoisin(const PastillePupitre &mot, int densite);

// The gap before word `b` after word `a`: 0.4 × `ecartMots` between two pill
// words or two neighbour words, the full gap otherwise.
double ecartEntreMots(const PastillePupitre &a, const PastillePupitre &b, double ecartMots);

// The planned words: the drawn ones with the words that may appear later.
std::vector<PastillePupitre> motsDuPlan(const std::vector<PastillePupitre> &dessines,
                                        const std::vector<PastillePupitre> &aVenir);

// One-line width of a label in the word style (`pilule` false) or the pill
// style (true), in whole pixels.
using MesureDeMot = std::function<double(const QString &texte, bool pilule)>;
// The measure through the program's text-measure layer with the "Outfit" family.
MesureDeMot mesureDesMots(const CotesLigne &l);

class PlanificateurDeLigne
{
public:
    PlanificateurDeLigne(const CotesLecteur &lecteur, MesureDeMot mesure);

    double largeurDuMot(const PastillePupitre &mot, int densite) const;
    // Width of a run of words, with the narrower gap between two pills or two neighbours.
    double largeurDesMots(const std::vector<PastillePupitre> &mots, int densite, int debut = 0, int fin = -1) const;
    double ecartEntre(const PastillePupitre &a, const PastillePupitre &b) const;

    PlanLigne planifier(int commandes, const std::vector<PastillePupitre> &dessines,
                        const std::vector<PastillePupitre> &planifies, double largeur) const;

    std::optional<int> coupeDesMots(const std::vector<PastillePupitre> &mots, int densite, double largeur,
                                    double fin) const;
    int coupeLaMoinsLarge(const std::vector<PastillePupitre> &mots, double fin) const;

    const CotesLigne &cotes() const { return m_ligne; }

private:
    double largeurLibelle(const PastillePupitre &mot, bool pilule) const;

    CotesLecteur m_lecteur;
    CotesLigne m_ligne;
    MesureDeMot m_mesure;
};

int coupeDesDessines(const std::vector<PastillePupitre> &planifies, int n,
                     const std::vector<PastillePupitre> &dessines);

PlanLigne planifierLigne(const CotesLecteur &lecteur, int commandes, const std::vector<PastillePupitre> &dessines,
                         const std::vector<PastillePupitre> &planifies, double largeur);

// The full-screen button's tooltip.
QString infobulleDuPleinEcran(bool pleinEcran, bool francais);

} // namespace quelso
