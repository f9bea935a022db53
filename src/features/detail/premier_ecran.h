#pragma once
// The first screen of a record page: its metrics (one scale, the side margin,
// the text column), the plan of the full-frame hero (hero height, split line,
// bottom of the lower block) and the packing of the four action slots into
// lines. Pure values, built on every layout pass from plain inputs.
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <vector>

class QQmlEngine;
class QJSEngine;

namespace quelso {

// What the metrics read from the page's surroundings.
struct EntreesCotes
{
    double largeurContraintes = 0; // may be infinite or not a number
    double largeurEcran = 0;
    bool salon = false;
    double k = 1;                  // salon factor, 1 outside salon mode
    double paddingGauche = 0;      // system view insets
    double paddingDroit = 0;
    double echelleTexte = 1;       // the user's text scale
};

struct CotesFiche
{
    Q_GADGET
    Q_PROPERTY(bool compacte MEMBER compacte)
    Q_PROPERTY(double echelle MEMBER echelle)
    Q_PROPERTY(double echelleTexte MEMBER echelleTexte)
    Q_PROPERTY(double largeur MEMBER largeur)
    Q_PROPERTY(double marge MEMBER marge)
    Q_PROPERTY(double colonne MEMBER colonne)
    Q_PROPERTY(bool salon MEMBER salon)
    Q_PROPERTY(double hauteurDuLogo READ hauteurDuLogo)
    Q_PROPERTY(double corpsDuTitre READ corpsDuTitre)
    Q_PROPERTY(double largeurUtile READ largeurUtile)
    QML_VALUE_TYPE(cotesFiche)

public:
    bool compacte = false;
    double echelle = 1.15;
    double echelleTexte = 1;
    double largeur = 560;
    double marge = 0;
    double colonne = 560;
    bool salon = false;

    static CotesFiche de(const EntreesCotes &entrees);
    // The fixed set of controls shown outside a page (the full-synopsis dialog).
    static CotesFiche constantes() { return CotesFiche{}; }

    Q_INVOKABLE double m(double x) const { return x * echelle; }
    double hauteurDuLogo() const;
    double corpsDuTitre() const;
    double largeurUtile() const;
    bool operator==(const CotesFiche &) const = default;
};

struct EntreesPlan
{
    double hauteurContraintes = 0; // may be infinite or not a number
    double hauteurEcran = 0;
    double retraitHaut = 0;        // the shell's top inset of page content
    double insetBas = 0;           // bottom safe area
    bool avecRetour = false;       // the page draws its Back pill under the top inset
};

struct PlanPleinCadre
{
    Q_GADGET
    Q_PROPERTY(double retraitHaut MEMBER retraitHaut)
    Q_PROPERTY(double hauteurDuHeros MEMBER hauteurDuHeros)
    Q_PROPERTY(double ligneDePartage MEMBER ligneDePartage)
    Q_PROPERTY(double finDuBloc MEMBER finDuBloc)
    Q_PROPERTY(double hauteurMinDuHeros MEMBER hauteurMinDuHeros)
    Q_PROPERTY(double hautDuBloc MEMBER hautDuBloc)
    QML_VALUE_TYPE(planPleinCadre)

public:
    double retraitHaut = 0;
    double hauteurDuHeros = 0;
    double ligneDePartage = 0;
    double finDuBloc = 0;
    double hauteurMinDuHeros = 0;
    // The top of the title block's box: the top inset, or low enough under
    // the Back pill that the title, which keeps 24 under its box's top, never
    // reaches the pill.
    double hautDuBloc = 0;
};

// Unscaled height of the lower block for n action lines.
double basDuBloc(int n);
PlanPleinCadre planPleinCadre(const EntreesPlan &entrees, const CotesFiche &cotes, int n);

enum class PlaceDuRang { lecture, bandeAnnonce, liste, rond };

struct PlanDuRang
{
    std::vector<std::vector<PlaceDuRang>> lignes;
    std::vector<PlaceDuRang> places;
    QMap<PlaceDuRang, double> largeurs;
    double largeurUtile = 0;
    double ecart = 0;

    // The widest the play button may be on its line.
    double placeDeLaLecture(bool avecBandeAnnonce) const;
};

// Gap between two slots of a line and between lines.
double ecartDuRang(const CotesFiche &cotes);
double hauteurDuRang(const CotesFiche &cotes);
double largeurDuRond(const CotesFiche &cotes);

// Width of a one-line label in the primary button style, rounded up.
using MesureDeLibelle = std::function<double(const QString &libelle, double taille, int poids, double espacement)>;
// The program's one-line measure (text scale included).
MesureDeLibelle mesureDeLibelleDuTheme();

double largeurDeBouton(const MesureDeLibelle &mesure, const CotesFiche &cotes, const QString &libelle);
PlanDuRang planDuRang(const MesureDeLibelle &mesure, const CotesFiche &cotes, bool francais, bool avecListe,
                      bool episodique);

// Reading order of focusable boxes: by top edge when their centres lie more
// than half a height apart vertically, else by left edge.
bool avantDansLOrdreDuRang(const QRectF &a, const QRectF &b);

// One centred line: per slot, the x and width of its drawn box (the trailer's
// box is its width at full visibility; `visible` its revealed part).
struct CaseCentree
{
    PlaceDuRang place;
    bool dessinee = false;
    double x = 0;
    double largeur = 0;
    double visible = 0;
};
std::vector<CaseCentree> rangeeAuCentre(const std::vector<PlaceDuRang> &ligne, const std::vector<bool> &vides,
                                        double largeurDispo, double t, double ecart, double largeurRond);

} // namespace quelso
