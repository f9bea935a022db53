#pragma once
// A deck word as the screen reads it: the word itself, which the line's rules
// take back from QML whole, and its side panel's columns.
#include "features/player/colonne_de_panneau.h"
#include "features/player/pupitre_lecteur.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

namespace quelso {

// `sorte`: "precedent", "suivant", "episodes", "chaines", "sousTitres",
// "audio", "qualite", "vitesse" or "plus"; `voisin`: "precedent", "suivant",
// or empty on a word that is no neighbour episode. An absent text is empty.
struct MotDuPupitre
{
    Q_GADGET
    QML_VALUE_TYPE(motDuPupitre)
    Q_PROPERTY(QString sorte READ sorte)
    Q_PROPERTY(QString voisin READ voisin)
    Q_PROPERTY(QString libelle READ libelle)
    Q_PROPERTY(QString libelleCourt READ libelleCourt)
    Q_PROPERTY(QStringList variantes READ variantes)
    Q_PROPERTY(QString icone READ icone)
    Q_PROPERTY(QString infobulle READ infobulle)
    Q_PROPERTY(bool iconeSeule READ iconeSeule)
    Q_PROPERTY(bool ouvreLesSuivants READ ouvreLesSuivants)
    Q_PROPERTY(bool enPilule READ enPilule)
    Q_PROPERTY(bool inerte READ inerte)
    Q_PROPERTY(QList<quelso::ColonneDePanneau> colonnes MEMBER colonnes)

public:
    PastillePupitre pastille;
    QList<ColonneDePanneau> colonnes;

    QString sorte() const;
    QString voisin() const;
    QString libelle() const { return pastille.libelle; }
    QString libelleCourt() const { return pastille.libelleCourt.value_or(QString()); }
    QStringList variantes() const { return pastille.variantes; }
    QString icone() const { return pastille.icone.value_or(QString()); }
    QString infobulle() const { return pastille.infobulle.value_or(QString()); }
    bool iconeSeule() const { return pastille.iconeSeule; }
    bool ouvreLesSuivants() const { return pastille.ouvreLesSuivants; }
    bool enPilule() const { return pastille.enPilule; }
    bool inerte() const { return pastille.inerte; }
};

struct MotsDuPupitreQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::MotDuPupitre>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::MotDuPupitre)
};

// The word with its columns, as `colonnesPourQml` makes them: each line's
// action owned by `proprietaire`, none without one.
MotDuPupitre motDuPupitre(const PastillePupitre &mot, QObject *proprietaire = nullptr);
QList<MotDuPupitre> motsDuPupitre(const std::vector<PastillePupitre> &mots, QObject *proprietaire = nullptr);
// The words themselves.
std::vector<PastillePupitre> pastillesDe(const QList<MotDuPupitre> &mots);

} // namespace quelso
