#pragma once
// The timeline edge's inputs for one build of the chrome: its state
// ("posee", "chasse" while a scrub shows, "directNu", "directProgramme"), the
// played and buffered fractions, the deck, the preview wait, full screen, the
// volume control, a bare live channel's neighbours, the chapter under the
// scrub, and whether the up-next panel takes the bottom of the screen.
#include "features/player/chaine_voisine.h"

#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quelso {

struct HabillageDeLaRive
{
    Q_GADGET
    QML_VALUE_TYPE(habillageDeLaRive)
    Q_PROPERTY(QString etat MEMBER etat)
    Q_PROPERTY(double progression MEMBER progression)
    Q_PROPERTY(double tampon MEMBER tampon)
    Q_PROPERTY(bool pupitreOuvert MEMBER pupitreOuvert)
    Q_PROPERTY(bool attente MEMBER attente)
    Q_PROPERTY(bool pleinEcran MEMBER pleinEcran)
    Q_PROPERTY(double niveau MEMBER niveau)
    Q_PROPERTY(bool muet MEMBER muet)
    Q_PROPERTY(QString infobulle MEMBER infobulle)
    Q_PROPERTY(QList<quelso::ChaineVoisine> voisines MEMBER voisines)
    Q_PROPERTY(QString chapitre MEMBER chapitre)
    Q_PROPERTY(bool suivantsEnBas MEMBER suivantsEnBas)

public:
    QString etat = QStringLiteral("posee");
    double progression = 0;
    double tampon = 0;
    bool pupitreOuvert = false;
    bool attente = false;
    bool pleinEcran = false;
    // The volume control: its level, mute, and its tooltip.
    double niveau = 100;
    bool muet = false;
    QString infobulle;
    QList<ChaineVoisine> voisines;
    // The chapter under the scrub; empty when none.
    QString chapitre;
    bool suivantsEnBas = false;
    bool operator==(const HabillageDeLaRive &) const = default;
};

} // namespace quelso
