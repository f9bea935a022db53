#pragma once
// An entry of a pop-up menu as a page state makes it: what the row says and
// completes with, its height, and the looks a few menus give their rows (the
// news bell's heading, the profile menu's avatars). A look left at its
// default is the row's own. The menu takes these and maps alike.
#include <QList>
#include <QString>
#include <QtQml/qqml.h>

namespace quelso {

// A profile's avatar in a row's slot; `present` false: none.
struct AvatarDeLigne
{
    Q_GADGET
    QML_VALUE_TYPE(avatarDeLigne)
    Q_PROPERTY(bool present MEMBER present)
    Q_PROPERTY(QString nom MEMBER nom)
    Q_PROPERTY(QString avatar MEMBER avatar)

public:
    bool present = false;
    QString nom;
    QString avatar;
    bool operator==(const AvatarDeLigne &) const = default;
};

struct LigneDeMenu
{
    Q_GADGET
    QML_VALUE_TYPE(ligneDeMenu)
    Q_PROPERTY(QString texte MEMBER texte)
    Q_PROPERTY(QString valeur MEMBER valeur)
    Q_PROPERTY(double hauteur MEMBER hauteur)
    Q_PROPERTY(bool coche MEMBER coche)
    Q_PROPERTY(QString icone MEMBER icone)
    Q_PROPERTY(bool actif MEMBER actif)
    Q_PROPERTY(bool separateur MEMBER separateur)
    Q_PROPERTY(bool focusInitial MEMBER focusInitial)
    Q_PROPERTY(quelso::AvatarDeLigne avatar MEMBER avatar)
    Q_PROPERTY(QString couleurTexte MEMBER couleurTexte)
    Q_PROPERTY(double tailleTexte MEMBER tailleTexte)
    Q_PROPERTY(int graisse MEMBER graisse)
    Q_PROPERTY(double espacement MEMBER espacement)
    Q_PROPERTY(QString couleurIcone MEMBER couleurIcone)
    Q_PROPERTY(double tailleIcone MEMBER tailleIcone)
    Q_PROPERTY(double ecart MEMBER ecart)

public:
    QString texte;
    QString valeur; // what the menu completes with
    double hauteur = 48;
    bool coche = false;
    QString icone;          // empty: none
    bool actif = true;      // false: shown, never chosen
    bool separateur = false; // a divider line instead of the row
    bool focusInitial = false;
    AvatarDeLigne avatar;
    QString couleurTexte; // "#RRGGBB"; empty: the row's own
    double tailleTexte = 0; // 0: the row's own
    int graisse = 0;        // 0: the row's own
    double espacement = 0;  // letter spacing
    QString couleurIcone;   // empty: the row's own
    double tailleIcone = 17;
    double ecart = 0; // between the slot and the label; 0: a 26-wide slot
    bool operator==(const LigneDeMenu &) const = default;
};

struct LignesDeMenuQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::LigneDeMenu>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::LigneDeMenu)
};

} // namespace quelso
