#pragma once
// The command line and the timeline edge as QML sees them: deck words handed
// back whole, the bar's marker bands, and the line's rules for the views.
//   LigneLecteur { ... }  reads ReglesDeLaLigne.valeurDuCurseur(volume.niveau, volume.muet)
#include "features/player/habillage_lecteur.h"
#include "features/player/ligne_lecteur.h"
#include "features/player/mot_du_pupitre.h"
#include "features/player/reperes_barre.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace quelso {


// The marker bands of the bar `largeur` wide: [x0, x1) pairs, each at least 1 wide.
std::vector<std::pair<double, double>> bandesDesReperes(const ReperesBarre &reperes, double largeur);

class ReglesDeLaLigne : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ReglesDeLaLigne(QObject *parent = nullptr);

    // The slider's shown value, 0 to 1 (a level above 100 shows full).
    Q_INVOKABLE double valeurDuCurseur(double niveau, bool muet) const;
    // The level a pointer at `x` asks for on a slider that wide, 0 to 100.
    Q_INVOKABLE double niveauAuPointeur(double x, double largeur) const;
    Q_INVOKABLE QString infobulleDuPleinEcran(bool pleinEcran, bool francais) const;
    // A word is a `motDuPupitre`; any other value (the `({})` a view holds
    // while its list shrinks) reads as an empty word.
    Q_INVOKABLE bool iconeMontree(const QVariant &mot, int densite) const;
    Q_INVOKABLE bool libelleMontre(const QVariant &mot, int densite) const;
    Q_INVOKABLE QString texteDuVoisin(const QVariant &mot, int densite) const;
    // Drawn words on the first word row: the plan's cut with three rows (all
    // words when it has none), clamped to the words drawn; 0 otherwise.
    Q_INVOKABLE int coupe(int rangs, const QVariant &coupe, int nombreDeMots) const;
    // The gap before word `b` after word `a`: narrower between two pills or two neighbours.
    Q_INVOKABLE double ecartEntre(const QVariant &a, const QVariant &b, double ecartMots) const;
};

} // namespace quelso
