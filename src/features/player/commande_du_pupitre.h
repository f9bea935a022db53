#pragma once
// One command of the deck's command line, with the number the page runs it by.
#include "features/player/ligne_lecteur.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

namespace quelso {

// QML reads its icon, tooltip and number; `pas` (0: not a seek command) and
// `taille` (0: the default size of its kind).
struct CommandeDuPupitre
{
    Q_GADGET
    QML_VALUE_TYPE(commandeDuPupitre)
    Q_PROPERTY(QString icone READ icone)
    Q_PROPERTY(QString infobulle READ infobulle)
    Q_PROPERTY(int numero MEMBER numero)
    Q_PROPERTY(int pas READ pas)
    Q_PROPERTY(double taille READ taille)

public:
    CommandeLigne commande;
    int numero = 0;

    QString icone() const { return commande.icone; }
    QString infobulle() const { return commande.infobulle; }
    int pas() const { return commande.pas.value_or(0); }
    double taille() const { return commande.taille.value_or(0); }
};

struct CommandesDuPupitreQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::CommandeDuPupitre>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::CommandeDuPupitre)
};

} // namespace quelso
