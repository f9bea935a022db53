#pragma once
// The upper block of a record page's hero: the overline ("FILM", "NOUVEAUTÉ ·
// SÉRIE"), the title written in large type, or the title logo when it reads
// on the page's dark background. A logo's readability is measured once per
// address, on a 48-pixel copy decoded off the interface thread, and kept for
// the rest of the run.
#include "features/detail/premier_ecran.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQmlEngine>
#include <QString>
#include <QVariant>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include <cstddef>
#include <optional>

namespace quelso {

class CacheAffiches;

QString surtitreDeLOeuvre(bool francais, bool nouveau, bool serie, bool nouveauxEpisodes = false);

// The overline's line box plus one pixel (also the resume line's height).
double hauteurDuSurtitre(const CotesFiche &cotes);

// Readable on 0xFF0B0A0F: mean luminance of the pixels with alpha ≥ 160 gives
// a contrast of at least 3. Tightly packed RGBA bytes.
bool lisibleSurLeFond(const unsigned char *octets, std::size_t taille);
bool lisibleSurLeFond(const QImage &image);

// Only absolute http and https addresses are fetched as logos.
bool adresseDeLogoAdmise(const QString &adresse);

// The process-wide verdicts, oldest first, at most `maxVerdicts`.
class VerdictsDeLogo
{
public:
    static constexpr int maxVerdicts = 200;
    static std::optional<bool> lire(const QString &adresse);
    // Stores a verdict, evicting the oldest when the map is full.
    static void ranger(const QString &adresse, bool lisible);
    static int taille();
    static bool contient(const QString &adresse);
    static void vider(); // tests
};

// The upper block's layout for the height its box offers.
struct PlanDuHaut
{
    bool surtitre = false;
    double hauteurMaxDuTitre = 0;
};
PlanDuHaut planDuHaut(const CotesFiche &cotes, double h, bool surtitreNonVide, double hauteurEcrite);

// Measures a title logo once: `lisible` is false until the logo is known to read.
class MesureDeLogo : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString adresse READ adresse WRITE setAdresse NOTIFY adresseChange)
    Q_PROPERTY(bool lisible READ lisible NOTIFY verdictChange)

public:
    explicit MesureDeLogo(QObject *parent = nullptr);
    ~MesureDeLogo() override;

    QString adresse() const { return m_adresse; }
    void setAdresse(const QString &adresse);
    bool lisible() const;

signals:
    void adresseChange();
    void verdictChange();

private:
    void mesurer();

    QString m_adresse;
    QString m_mesuree;
    int m_generation = 0;
};

// A box of the centred button line: the place it holds ("lecture",
// "bandeAnnonce"…), whether it is drawn, its left edge, the width its button
// takes and the width it shows (less while it opens or closes).
struct CaseMontree
{
    Q_GADGET
    QML_VALUE_TYPE(caseMontree)
    Q_PROPERTY(QString place MEMBER place)
    Q_PROPERTY(bool dessinee MEMBER dessinee)
    Q_PROPERTY(double x MEMBER x)
    Q_PROPERTY(double largeur MEMBER largeur)
    Q_PROPERTY(double visible MEMBER visible)

public:
    QString place;
    bool dessinee = false;
    double x = 0;
    double largeur = 0;
    double visible = 0;
    bool operator==(const CaseMontree &) const = default;
};

struct CasesMontreesQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::CaseMontree>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::CaseMontree)
};

class KitDeFiche : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static KitDeFiche *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE quelso::CotesFiche cotes(double largeurContraintes, double largeurEcran, bool salon, double k,
                                         double paddingGauche = 0, double paddingDroit = 0) const;
    Q_INVOKABLE quelso::CotesFiche cotesConstantes() const { return CotesFiche::constantes(); }
    Q_INVOKABLE quelso::PlanPleinCadre plan(double hauteurContraintes, double hauteurEcran, double retraitHaut,
                                            double insetBas, const quelso::CotesFiche &cotes, int n,
                                            bool avecRetour = false) const;
    // { lignes: [["lecture", …], …], places: […], largeurs: {lecture: w, …}, largeurUtile, ecart, lecture: max width }
    Q_INVOKABLE QVariantMap rang(const quelso::CotesFiche &cotes, bool avecListe, bool episodique,
                                 bool avecBandeAnnonce) const;
    Q_INVOKABLE double ecartDuRang(const quelso::CotesFiche &cotes) const { return quelso::ecartDuRang(cotes); }
    Q_INVOKABLE double hauteurDuRang(const quelso::CotesFiche &cotes) const { return quelso::hauteurDuRang(cotes); }
    Q_INVOKABLE double hauteurDuSurtitre(const quelso::CotesFiche &cotes) const
    {
        return quelso::hauteurDuSurtitre(cotes);
    }
    Q_INVOKABLE QString surtitre(bool nouveau, bool serie, bool nouveauxEpisodes = false) const;
    // The written title's laid-out height (two lines at most, `colonne` wide).
    Q_INVOKABLE double hauteurEcrite(const quelso::CotesFiche &cotes, const QString &titre) const;
    // { surtitre: bool, hauteurMaxDuTitre }
    Q_INVOKABLE QVariantMap haut(const quelso::CotesFiche &cotes, double h, const QString &surtitre,
                                 const QString &titre, bool avecLogo) const;
    // One centred compact line, a box per place.
    Q_INVOKABLE QList<quelso::CaseMontree> auCentre(const QStringList &ligne, const QVariantList &vides,
                                                    double largeur, double t, double ecart,
                                                    double largeurRond) const;
    // Moves the focus among the focusable leaves under `groupe` in reading
    // order; true when the key is consumed.
    Q_INVOKABLE bool dansLOrdreDuRang(QQuickItem *groupe, int touche) const;
    // A plain pop-up menu row: { valeur, icone, texte, hauteur: 46 }, neither
    // ticked nor focused first, without tooltip.
    Q_INVOKABLE QVariantMap entreeMenu(const QVariant &valeur, const QString &icone, const QString &libelle) const;
    // The shape every pop-up menu of the record pages shares.
    Q_INVOKABLE QVariantMap formeDesMenus() const;

private:
    explicit KitDeFiche(QObject *parent = nullptr);
};

QString nomDePlace(PlaceDuRang p);

} // namespace quelso
