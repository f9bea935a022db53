#pragma once
// The measures and texts of the catalogue pages' layout: the grid's columns
// and cells, the rows' heights and first screens, the hero's period, the grid
// title and its count line, and the two lines under the grid and resume cards.
// Pure functions; the QML page reads them through `ReglesDuParcours`.
#include "features/browse/browse_scaffold_state.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace quelso {

namespace parcours {

inline constexpr double kEspaceColonnes = 14;
inline constexpr double kEspaceLignes = 18;
inline constexpr double kHauteurRangeeReprise = 248.75;
inline constexpr double kLargeurReprise = 300;
inline constexpr double kHauteurImageReprise = 168.75;
inline constexpr double kPasReprise = 312;
inline constexpr double kEspaceSousRangee = 36;
// The rows' horizontal lists keep this much built beyond their visible end.
inline constexpr double kAvanceDesRangees = 700;

// 172 × poster scale × k; a scale that is not a finite number above 0 counts as 1.
double plafondCellule(double echelleAffiches, double k);
double hauteurRailAffiches(double k);
double largeurAfficheRangee(double k);
double hauteurBlocTitre(double k);
// w / (1.5 w + title block).
double rapportCellule(double largeur, double blocTitre);
// Where the plaques of a poster row sit in the row's height (at least 0).
double decalagePlaques(double k);

struct GeometrieDeGrille {
    double largeurCellule = 0;
    int colonnes = 1;
    double hauteurCellule = 0;
    double rapport = 0; // width / height
    double plafond = 0;
};
GeometrieDeGrille grille(double largeurPage, double marge, double k, double echelleAffiches, bool titres);

// How many plaques of width w fill the page, one more, at most 12.
int plaquesPour(double largeurPage, double w);
// The cards of a row built at once: what is visible plus the lists' look-ahead.
int premierEcran(int total, double largeurPage, double pas);

// The hero's period in milliseconds: twice the rotation seconds, 0 for none.
int cadenceBandeau(int secondesDeRotation);

// The grid title of a mode; `categories` pairs ids and names. `autrementTrie`:
// a sort other than the newest first or a filter is chosen, under which the
// news grid is no longer what is new but the whole catalogue.
QString titreGrille(BrowseScaffoldState::Mode mode, const std::optional<QString> &catId,
                    const std::vector<std::pair<QString, QString>> &categories, const std::optional<QString> &genre,
                    bool francais, bool autrementTrie = false);
// The key of the scroll view of a mode: a new key starts again at the top.
QString cleDeDefilement(BrowseScaffoldState::Mode mode, const std::optional<QString> &catId,
                        const std::optional<QString> &genre);
// The kicker above the grid title: "updating…" during an import, else the count.
QString ligneDeCompte(qint64 charges, bool importEnCours, bool francais);

// "Note 7,4 · 2019" when the rating is shown and above 0, then the year.
QString sousTitreCarte(std::optional<double> note, std::optional<qint64> annee, bool noteMontree, bool francais);
// The status, else "S01 · E02", then the minutes left.
QString sousTitreReprise(const std::optional<QString> &statut, std::optional<int> saison, std::optional<int> episode,
                         std::optional<int> minutesRestantes, bool francais);
// What a series resume card says while its episode is not known.
QString statutSansEpisode(bool sondageEpuise, bool francais);
double progressionBornee(double progression);

// The rows' memo key: same length and, place by place, the same object or
// equal numbers, booleans or texts.
bool memesEntrees(const QVariantList &a, const QVariantList &b);

} // namespace parcours

// The same rules for the QML page.
class ReglesDuParcours : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ReglesDuParcours(QObject *parent = nullptr) : QObject(parent) {}

    // {largeurCellule, colonnes, hauteurCellule, rapport, plafond}
    Q_INVOKABLE QVariantMap grille(double largeurPage, double marge, double k, double echelleAffiches,
                                   bool titres) const;
    Q_INVOKABLE int plaquesPour(double largeurPage, double w) const { return parcours::plaquesPour(largeurPage, w); }
    Q_INVOKABLE int premierEcran(int total, double largeurPage, double pas) const
    {
        return parcours::premierEcran(total, largeurPage, pas);
    }
    Q_INVOKABLE double decalagePlaques(double k) const { return parcours::decalagePlaques(k); }
    Q_INVOKABLE int cadenceBandeau(int secondes) const { return parcours::cadenceBandeau(secondes); }
    Q_INVOKABLE QString ligneDeCompte(qint64 charges, bool importEnCours, bool francais) const
    {
        return parcours::ligneDeCompte(charges, importEnCours, francais);
    }
    Q_INVOKABLE QString sousTitreCarte(const QVariant &note, const QVariant &annee, bool noteMontree,
                                       bool francais) const;
    Q_INVOKABLE QString sousTitreReprise(const QVariant &statut, const QVariant &saison, const QVariant &episode,
                                         const QVariant &minutes, bool francais) const;
    Q_INVOKABLE double progressionBornee(double p) const { return parcours::progressionBornee(p); }
    Q_INVOKABLE bool memesEntrees(const QVariantList &a, const QVariantList &b) const
    {
        return parcours::memesEntrees(a, b);
    }
};

} // namespace quelso
