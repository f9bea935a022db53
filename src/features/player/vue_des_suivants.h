#pragma once
// The up-next panel as the screen draws it at one build: its lengths, its
// cards, the information tab, the season chip, and where the focus stands.
#include <QList>
#include <QString>
#include <QStringList>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

namespace quelso {

// The panel's lengths and text sizes, with the tab row's and the text's
// heights under a card, and the line heights of a card's title and code.
struct CotesDesSuivants
{
    Q_GADGET
    QML_VALUE_TYPE(cotesDesSuivants)
    Q_PROPERTY(double rayon MEMBER rayon)
    Q_PROPERTY(double ecart MEMBER ecart)
    Q_PROPERTY(double tailleOnglet MEMBER tailleOnglet)
    Q_PROPERTY(double ecartOnglets MEMBER ecartOnglets)
    Q_PROPERTY(double ecartSousOnglets MEMBER ecartSousOnglets)
    Q_PROPERTY(double tailleTitre MEMBER tailleTitre)
    Q_PROPERTY(double tailleCode MEMBER tailleCode)
    Q_PROPERTY(double ecartSousImage MEMBER ecartSousImage)
    Q_PROPERTY(double ecartEntreLignes MEMBER ecartEntreLignes)
    Q_PROPERTY(double pastilleVu MEMBER pastilleVu)
    Q_PROPERTY(double hauteurProgression MEMBER hauteurProgression)
    Q_PROPERTY(double hauteurPuce MEMBER hauteurPuce)
    Q_PROPERTY(double taillePuce MEMBER taillePuce)
    Q_PROPERTY(double tailleTitreInfos MEMBER tailleTitreInfos)
    Q_PROPERTY(double tailleTexteInfos MEMBER tailleTexteInfos)
    Q_PROPERTY(double largeurInfos MEMBER largeurInfos)
    Q_PROPERTY(double hOnglets MEMBER hOnglets)
    Q_PROPERTY(double hSousLaCarte MEMBER hSousLaCarte)
    Q_PROPERTY(double ligneTitre MEMBER ligneTitre)
    Q_PROPERTY(double ligneCode MEMBER ligneCode)

public:
    double rayon = 0;
    double ecart = 0;
    double tailleOnglet = 0;
    double ecartOnglets = 0;
    double ecartSousOnglets = 0;
    double tailleTitre = 0;
    double tailleCode = 0;
    double ecartSousImage = 0;
    double ecartEntreLignes = 0;
    double pastilleVu = 0;
    double hauteurProgression = 0;
    double hauteurPuce = 0;
    double taillePuce = 0;
    double tailleTitreInfos = 0;
    double tailleTexteInfos = 0;
    double largeurInfos = 0;
    double hOnglets = 0;
    double hSousLaCarte = 0;
    double ligneTitre = 0;
    double ligneCode = 0;
    bool operator==(const CotesDesSuivants &) const = default;
};

// One episode card: its title, code ("S1 · E2"), spoken label, picture (empty:
// none) and the pictures to try after it, watched, progress (−1: none), playing.
struct CarteDesSuivants
{
    Q_GADGET
    QML_VALUE_TYPE(carteDesSuivants)
    Q_PROPERTY(QString titre MEMBER titre)
    Q_PROPERTY(QString code MEMBER code)
    Q_PROPERTY(QString libelle MEMBER libelle)
    Q_PROPERTY(QString image MEMBER image)
    Q_PROPERTY(QStringList secours MEMBER secours)
    Q_PROPERTY(bool vu MEMBER vu)
    Q_PROPERTY(double progression MEMBER progression)
    Q_PROPERTY(bool enCours MEMBER enCours)

public:
    QString titre;
    QString code;
    QString libelle;
    QString image;
    QStringList secours;
    bool vu = false;
    double progression = -1;
    bool enCours = false;
    bool operator==(const CarteDesSuivants &) const = default;
};

struct CartesDesSuivantsQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::CarteDesSuivants>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::CarteDesSuivants)
};

// The information tab: the series title, the episode line, the facts and the
// synopsis; an empty text is not shown.
struct InfosDesSuivants
{
    Q_GADGET
    QML_VALUE_TYPE(infosDesSuivants)
    Q_PROPERTY(QString titre MEMBER titre)
    Q_PROPERTY(QString ligneEpisode MEMBER ligneEpisode)
    Q_PROPERTY(QString faits MEMBER faits)
    Q_PROPERTY(QString synopsis MEMBER synopsis)

public:
    QString titre;
    QString ligneEpisode;
    QString faits;
    QString synopsis;
    bool operator==(const InfosDesSuivants &) const = default;
};

// The whole panel: its lengths, its top and bottom (from the view's edges),
// its left and right insets, a card's width and the step from card to card,
// the cards, the information, the season chip's label (empty: none), whether
// the series ends after the cards, and the traversal: open, the tab (0 the
// information, 1 the cards), the focused zone, the focused card, the focus
// on the tabs, the focus shown, the panel at the bottom, the chip shown.
struct VueDesSuivants
{
    Q_GADGET
    QML_VALUE_TYPE(vueDesSuivants)
    Q_PROPERTY(quelso::CotesDesSuivants cotes MEMBER cotes)
    Q_PROPERTY(double haut MEMBER haut)
    Q_PROPERTY(double bas MEMBER bas)
    Q_PROPERTY(double gauche MEMBER gauche)
    Q_PROPERTY(double droite MEMBER droite)
    Q_PROPERTY(double largeurCarte MEMBER largeurCarte)
    Q_PROPERTY(double etendue MEMBER etendue)
    Q_PROPERTY(QList<quelso::CarteDesSuivants> cartes MEMBER cartes)
    Q_PROPERTY(quelso::InfosDesSuivants infos MEMBER infos)
    Q_PROPERTY(QString saison MEMBER saison)
    Q_PROPERTY(bool finDeSerie MEMBER finDeSerie)
    Q_PROPERTY(bool ouvert MEMBER ouvert)
    Q_PROPERTY(int onglet MEMBER onglet)
    Q_PROPERTY(int zone MEMBER zone)
    Q_PROPERTY(int carte MEMBER carte)
    Q_PROPERTY(int viseeOnglets MEMBER viseeOnglets)
    Q_PROPERTY(bool visible MEMBER visible)
    Q_PROPERTY(bool enBas MEMBER enBas)
    Q_PROPERTY(bool puce MEMBER puce)

public:
    CotesDesSuivants cotes;
    double haut = 0;
    double bas = 0;
    double gauche = 0;
    double droite = 0;
    double largeurCarte = 0;
    double etendue = 0;
    QList<CarteDesSuivants> cartes;
    InfosDesSuivants infos;
    QString saison;
    bool finDeSerie = false;
    bool ouvert = false;
    int onglet = 0;
    int zone = 0;
    int carte = 0;
    int viseeOnglets = 0;
    bool visible = false;
    bool enBas = false;
    bool puce = false;
    bool operator==(const VueDesSuivants &) const = default;
};

} // namespace quelso
