#pragma once
// The timeline edge's geometry as the screen reads it: lengths in the view,
// heights from its bottom, and the command line's metrics and plan.
#include "features/player/rive_lecteur.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quelso {

struct GeometrieDeLaRive
{
    Q_GADGET
    QML_VALUE_TYPE(geometrieDeLaRive)
    Q_PROPERTY(bool salon READ salon)
    Q_PROPERTY(QString profil READ profil)
    Q_PROPERTY(double tailleTitreBande READ tailleTitreBande)
    Q_PROPERTY(double tailleService READ tailleService)
    Q_PROPERTY(quelso::CotesLigne ligne READ ligne)
    Q_PROPERTY(quelso::PlanLigne plan READ plan)
    // Across the view.
    Q_PROPERTY(double gauche READ gauche)
    Q_PROPERTY(double droite READ droite)
    Q_PROPERTY(double gaucheHaut READ gaucheHaut)
    Q_PROPERTY(double droiteHaut READ droiteHaut)
    // From the top of the view.
    Q_PROPERTY(double haut READ haut)
    Q_PROPERTY(double encreHaute READ encreHaute)
    // From the bottom of the view.
    Q_PROPERTY(double bas READ bas)
    Q_PROPERTY(double hauteurLigne READ hauteurLigne)
    Q_PROPERTY(double basTemps READ basTemps)
    Q_PROPERTY(double yBarre READ yBarre)
    Q_PROPERTY(double hBarre READ hBarre)
    Q_PROPERTY(double basBarre READ basBarre)
    Q_PROPERTY(double hautDuBas READ hautDuBas)
    Q_PROPERTY(double basDeLaReplique READ basDeLaReplique)
    // The chrome's lengths.
    Q_PROPERTY(double margeBas READ margeBas)
    Q_PROPERTY(double ecartLigne READ ecartLigne)
    Q_PROPERTY(double tailleTemps READ tailleTemps)
    Q_PROPERTY(double hauteurHaut READ hauteurHaut)
    Q_PROPERTY(double iconePorte READ iconePorte)
    Q_PROPERTY(double ecartPorte READ ecartPorte)
    Q_PROPERTY(double tailleTitre READ tailleTitre)
    Q_PROPERTY(double tailleSurtitre READ tailleSurtitre)
    Q_PROPERTY(double ecartTitres READ ecartTitres)
    Q_PROPERTY(double hauteurQualite READ hauteurQualite)
    Q_PROPERTY(double tailleQualite READ tailleQualite)
    Q_PROPERTY(double retraitQualite READ retraitQualite)
    Q_PROPERTY(double ecartQualites READ ecartQualites)

public:
    GeometrieRive g;

    bool salon() const { return g.lecteur.salon; }
    QString profil() const { return g.lecteur.profil; }
    double tailleTitreBande() const { return g.lecteur.tailleTitreBande; }
    double tailleService() const { return g.lecteur.tailleService; }
    CotesLigne ligne() const { return g.ligne; }
    PlanLigne plan() const { return g.plan; }
    double gauche() const { return g.gauche; }
    double droite() const { return g.droite; }
    double gaucheHaut() const { return g.gaucheHaut; }
    double droiteHaut() const { return g.droiteHaut; }
    double haut() const { return g.haut; }
    double encreHaute() const { return g.encreHaute(); }
    double bas() const { return g.bas; }
    double hauteurLigne() const { return g.hauteurLigne; }
    double basTemps() const { return g.basTemps(); }
    double yBarre() const { return g.yBarre(); }
    double hBarre() const { return g.hBarre(); }
    double basBarre() const { return g.basBarre(); }
    double hautDuBas() const { return g.hautDuBas(); }
    double basDeLaReplique() const { return g.basDeLaReplique(); }
    double margeBas() const { return g.habillage.margeBas; }
    double ecartLigne() const { return g.habillage.ecartLigne; }
    double tailleTemps() const { return g.habillage.tailleTemps; }
    double hauteurHaut() const { return g.habillage.hauteurHaut; }
    double iconePorte() const { return g.habillage.iconePorte; }
    double ecartPorte() const { return g.habillage.ecartPorte; }
    double tailleTitre() const { return g.habillage.tailleTitre; }
    double tailleSurtitre() const { return g.habillage.tailleSurtitre; }
    double ecartTitres() const { return g.habillage.ecartTitres; }
    double hauteurQualite() const { return g.habillage.hauteurQualite; }
    double tailleQualite() const { return g.habillage.tailleQualite; }
    double retraitQualite() const { return g.habillage.retraitQualite; }
    double ecartQualites() const { return g.habillage.ecartQualites; }
};

} // namespace quelso
