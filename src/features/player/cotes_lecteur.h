#pragma once
// The player overlay's three metric sets: the profile and offset band
// (`CotesLecteur`), the chrome around the timeline (`CotesHabillage`) and the
// command line (`CotesLigne`). Plain immutable values, rebuilt from the view at
// each rebuild of the overlay.
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace quelso {

class StyleTexte;

struct CotesLecteur
{
    QString profil;   // "salon", "bureau", "pli" or "plie"
    QSizeF taille;
    bool salon = false;
    bool grandEcran = false;
    double surbalayageX = 0;
    double surbalayageY = 0;
    double margeBasSysteme = 0;
    double margeBande = 0;
    double ecartBande = 0;
    double tailleTitreBande = 0;
    double tailleSurtitreBande = 0;
    double tailleService = 0;
    double tailleValeur = 0;
    double tailleLegende = 0;
    bool phrasesLongues = false;

    // Salon flag and factor of the nearest salon scope above `item`, the
    // item's size and the system's bottom inset.
    static CotesLecteur de(const QQuickItem *item, double margeBasSysteme = 0);
    static CotesLecteur pour(QSizeF taille, bool salon, bool grandEcran, double k, double margeBasSysteme);
    // A copy of this profile for a view: lengths times `facteur`.
    CotesLecteur redimensionne(QSizeF taille, bool grandEcran, double facteur, double margeBasSysteme) const;

    double h() const { return taille.height(); }
    double l() const { return taille.width(); }
    double basDesInstruments() const;
    double peigne() const;
    double ligneService() const;
    double blocDecalage() const;
    double hautBandeDecalage() const;

    bool operator==(const CotesLecteur &) const = default;
};

// Whether a view of this size expects keys rather than touch.
bool grandEcranPour(QSizeF taille, bool salon);

#define QUELSO_COTES_HABILLAGE(X)                                                                              \
    X(margeHautX) X(margeHaut) X(hauteurHaut) X(iconePorte) X(ecartPorte) X(tailleTitre) X(tailleSurtitre)      \
    X(ecartTitres) X(hauteurQualite) X(tailleQualite) X(retraitQualite) X(ecartQualites) X(margeBasX)          \
    X(margeBas) X(ecartLigne) X(tailleTemps) X(ecartBarre) X(traitRepos) X(traitActif) X(boutonRepos)          \
    X(boutonActif) X(haloBouton) X(ecartOffres) X(hauteurOffre) X(tailleOffre) X(iconeOffre) X(retraitOffre)   \
    X(ecartReplique) X(ecartLogo) X(hauteurLogo) X(largeurLogo)

#define QUELSO_COTES_LIGNE(X)                                                                                  \
    X(hauteur) X(largeurMin) X(iconeLecture) X(icone) X(iconeDeSaut) X(chevron) X(iconeVolume) X(largeurVolume) \
    X(traitVolume) X(boutonVolume) X(ecartCommandes) X(tailleMot) X(iconeMot) X(ecartIconeMot) X(retraitMot)   \
    X(ecartMots) X(hauteurMot) X(taillePilule) X(retraitPilule) X(tailleIconeSeule) X(ecartGroupes)            \
    X(retraitPrise) X(ecartRangs)

#define QUELSO_COTE_CHAMP(nom) double nom = 0;
#define QUELSO_COTE_PROPRIETE(nom) Q_PROPERTY(double nom MEMBER nom)

struct CotesHabillage
{
    QUELSO_COTES_HABILLAGE(QUELSO_COTE_CHAMP)

    static CotesHabillage de(const CotesLecteur &cotes);
    CotesHabillage fois(double x) const;
    bool operator==(const CotesHabillage &) const = default;
};

// QML reads each length by its name.
struct CotesLigne
{
    Q_GADGET
    QML_VALUE_TYPE(cotesLigne)
    QUELSO_COTES_LIGNE(QUELSO_COTE_PROPRIETE)

public:
    QUELSO_COTES_LIGNE(QUELSO_COTE_CHAMP)

    static CotesLigne de(const CotesLecteur &cotes);
    bool operator==(const CotesLigne &) const = default;
};

#undef QUELSO_COTE_CHAMP
#undef QUELSO_COTE_PROPRIETE

double hauteurDOffre(const CotesLecteur &cotes);
// The context's default text style at the offers' size, semi-bold.
StyleTexte styleDOffre(const StyleTexte &parDefaut, const CotesLecteur &cotes);
double largeurMaxDOffre(const CotesLecteur &cotes);

} // namespace quelso
