#pragma once
// The chips bar of the catalogue pages: its labels are measured with the text
// engine before anything is laid out, so that the bar knows whether the two
// chrome buttons fit as labelled pills, whether "Top 100" fits at all and how
// many genre chips fit inline (three or none). Chip widths are kept for the
// program's life, keyed by label, scale, text scale and font family; the
// chrome pills and the count are measured at each build.
// Also the fixed choices of the sort menu and of the filter sheets.
#include "app/ligne_de_menu.h"
#include "app/theme.h"
#include "features/browse/browse_scaffold_state.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace quelso {

namespace pastilles {

// The width of a text on one line: (text, family, size, weight, letter spacing).
using MesureDeTexte = std::function<double(const QString &, const QString &, double, int, double)>;

// What the measures depend on besides the label.
struct OutilsDeMesure {
    double k = 1;
    // The program's text scale (the text scaler's result for 10 is ten times it).
    double echelleTexte = 1;
    QString famille = familleDuTheme;
    // The text engine (MesureTexte) when empty.
    MesureDeTexte mesurer;

    // The bundled font at the program's current text scale.
    static OutilsDeMesure duTheme(double k);
    double mesure(const QString &texte, double taille, int poids, double espacement = 0) const;
};

inline constexpr double kHauteurBarre = 44;
inline constexpr double kEcartPastilles = 10;

// The width a chip with this label takes (selected adds its dot and gap).
double largeurPastille(const OutilsDeMesure &o, const QString &label, bool selected);
// The width of a chrome pill with this text; `point` adds the active dot.
double largeurPiluleDeChrome(const OutilsDeMesure &o, const QString &label, bool point = false);
// The width of the buttons at the right of the bar.
double largeurBoutons(const OutilsDeMesure &o, bool pills, int n, bool narrow, const QString &filterLabel,
                      const QString &sortLabel);
// The chrome pills' text: 14 × k, weight 400.
StyleTexte styleDeChrome(double k);
// Chip widths measured so far (they are never forgotten).
int nombreDeMesures();

// The sort choices, in order: (value, label).
std::vector<std::pair<QString, QString>> sortOptions(bool francais);
// The label of a sort value; the first option's when none matches.
QString libelleDuTri(const QString &tri, bool francais);
std::vector<std::pair<TorvQualite, QString>> choixDeQualite(bool francais);
std::vector<std::pair<TorvVersion, QString>> choixDeVersion(bool francais);

struct EntreesDeLaBarre {
    BrowseScaffoldState::Mode mode = BrowseScaffoldState::Mode::news;
    std::optional<QString> genreChoisi;
    // None in the news and top-100 modes.
    std::optional<QString> titreGrille;
    QStringList genres;
    QString tri;
    TorvQualite qualite = TorvQualite::toutes;
    TorvVersion version = TorvVersion::toutes;
    bool francais = true;
    // The bar's width W, the window's width and the page margin M.
    double largeur = 0;
    double largeurFenetre = 0;
    double marge = 0;
};

// An inline genre chip as the bar lays it out.
struct PastilleDeGenre {
    Q_GADGET
    QML_VALUE_TYPE(pastilleDeGenre)
    Q_PROPERTY(QString nom MEMBER nom)
    Q_PROPERTY(double largeur MEMBER largeur)
    Q_PROPERTY(bool selectionnee MEMBER selectionnee)

public:
    QString nom;
    double largeur = 0;
    bool selectionnee = false;
    bool operator==(const PastilleDeGenre &) const = default;
};

struct PastillesDeGenreQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::pastilles::PastilleDeGenre>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::pastilles::PastilleDeGenre)
};

// One build of the bar as the QML bar reads it.
struct PlanDeLaBarre {
    Q_GADGET
    QML_VALUE_TYPE(planDeLaBarre)
    Q_PROPERTY(bool etroit MEMBER etroit)
    Q_PROPERTY(int n MEMBER n)
    Q_PROPERTY(QString libelleFiltres MEMBER libelleFiltres)
    Q_PROPERTY(QString libelleTri MEMBER libelleTri)
    Q_PROPERTY(QString libelleNouveautes MEMBER libelleNouveautes)
    Q_PROPERTY(double largeurNouveautes MEMBER largeurNouveautes)
    Q_PROPERTY(bool pilules MEMBER pilules)
    Q_PROPERTY(bool top100 MEMBER top100)
    Q_PROPERTY(double largeurTop100 MEMBER largeurTop100)
    Q_PROPERTY(QList<quelso::pastilles::PastilleDeGenre> genres MEMBER genres)
    Q_PROPERTY(bool simple MEMBER simple)
    Q_PROPERTY(bool serre MEMBER serre)
    Q_PROPERTY(QString libelleGenres MEMBER libelleGenres)
    Q_PROPERTY(double largeurGenres MEMBER largeurGenres)
    Q_PROPERTY(double largeurBoutons MEMBER largeurBoutons)
    Q_PROPERTY(double largeurNouveautesPosee MEMBER largeurNouveautesPosee)
    Q_PROPERTY(double largeurGenresPosee MEMBER largeurGenresPosee)
    Q_PROPERTY(double largeurBoutonFiltres MEMBER largeurBoutonFiltres)
    Q_PROPERTY(double largeurMenuTri MEMBER largeurMenuTri)

public:
    bool etroit = false;
    int n = 0;
    QString libelleFiltres, libelleTri, libelleNouveautes;
    double slot = 0;
    double largeurNouveautes = 0;
    bool pilules = false;
    double piste = 0;
    double reste = 0;
    bool top100 = false;
    double largeurTop100 = 0;
    QList<PastilleDeGenre> genres;
    bool simple = true;
    bool serre = false;
    QString libelleGenres;
    double largeurGenres = 0;
    double largeurBoutons = 0;
    // The widths the row gives: the new releases chip (it gives way when
    // squeezed), the Genres chip (its icon alone when squeezed), and the
    // chrome buttons (the filter or sort-and-filter button, the sort menu).
    double largeurNouveautesPosee = 0;
    double largeurGenresPosee = 0;
    double largeurBoutonFiltres = 0;
    double largeurMenuTri = 0;
    bool operator==(const PlanDeLaBarre &) const = default;
};

// The layout of one build of the bar.
PlanDeLaBarre rangee(const OutilsDeMesure &o, const EntreesDeLaBarre &e);

} // namespace pastilles

// A choice of the sort list or of the filter sheets: the value the bar keeps
// and its label.
struct ChoixDeLaBarre {
    Q_GADGET
    QML_VALUE_TYPE(choixDeLaBarre)
    Q_PROPERTY(QString valeur MEMBER valeur)
    Q_PROPERTY(QString libelle MEMBER libelle)

public:
    QString valeur;
    QString libelle;
    bool operator==(const ChoixDeLaBarre &) const = default;
};

struct ChoixDeLaBarreQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::ChoixDeLaBarre>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::ChoixDeLaBarre)
};

// The browse sheet's genre grid.
struct GrilleDesGenres {
    Q_GADGET
    QML_VALUE_TYPE(grilleDesGenres)
    Q_PROPERTY(int colonnes MEMBER colonnes)
    Q_PROPERTY(double largeurCellule MEMBER largeurCellule)

public:
    int colonnes = 1;
    double largeurCellule = 0;
    bool operator==(const GrilleDesGenres &) const = default;
};

// The same for the QML bar and sheets.
class ReglesDeLaBarre : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ReglesDeLaBarre(QObject *parent = nullptr) : QObject(parent) {}
    Q_INVOKABLE QList<quelso::ChoixDeLaBarre> sortOptions(bool francais) const;
    Q_INVOKABLE QList<quelso::ChoixDeLaBarre> choixDeQualite(bool francais) const;
    Q_INVOKABLE QList<quelso::ChoixDeLaBarre> choixDeVersion(bool francais) const;
    Q_INVOKABLE quelso::StyleTexte styleDeChrome(double k) const { return pastilles::styleDeChrome(k); }
    // The sort menu's entries, the current sort checked.
    Q_INVOKABLE QList<quelso::LigneDeMenu> entreesDuTri(const QString &tri, bool francais) const;
    Q_INVOKABLE quelso::GrilleDesGenres grilleDesGenres(double largeur) const;
};

namespace parcourir {
// 3 columns from 720 px, 2 from 480, else 1; 12 px between columns.
int colonnes(double largeur);
double largeurCellule(double largeur);
// The row that takes the first focus when the sheet opens: "news", "top100",
// "genre:" and the genre, "tout" (also from the unidentified works); none
// from a provider shelf.
std::optional<QString> premierFocus(BrowseScaffoldState::Mode mode, const std::optional<QString> &genre);
// The shelves' group title: "Rayons de votre fournisseur · 3".
QString titreDesRayons(int nombre, bool francais);
} // namespace parcourir

} // namespace quelso
