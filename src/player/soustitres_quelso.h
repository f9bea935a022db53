#pragma once
// The program's own subtitle renderer: the current cue of a text track, drawn
// over the video in the user's style, sized from the picture height and moved
// out of the way of an offer in the lower right corner. Cue text is plain text.
//
// Three QML elements, from the outside in: `SoustitresQuelsoFlux` follows the
// playback service (its engine's subtitle lines and its subtitle state);
// `SoustitresQuelsoBranchee` follows one lines stream and one state, showing
// nothing unless the state says the program draws the track; `SoustitresQuelso`
// lays out and paints one cue in a layer of its own.
#include "player/player_service.h"
#include "player/reglages_soustitres.h"
#include "player/sous_titres.h"

#include <QFont>
#include <QPainterPath>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace quelso {

// The rectangle a cue keeps clear of, anchored to the lower right corner.
struct OffreAEviter {
    double droite = 0;
    double bas = 0;
    double largeur = 0;
    double hauteur = 0;
    double marge = 0;
    double plafond = 0; // the highest top a cue may be lifted to

    // Its rectangle in an area of that size, grown by the margin on every side.
    QRectF dans(QSizeF taille) const;
    friend bool operator==(const OffreAEviter &, const OffreAEviter &) = default;
};

size_t qHash(const OffreAEviter &offre, size_t graine = 0);

// The lines that are not blank, joined with "\n", trimmed.
QString texteDeReplique(const QStringList &lignes);

// The cue's text style for a font size F.
struct StyleDesRepliques {
    QFont police;
    QColor couleur;
    double taille = 0;
    double hauteurDeLigne = 1.28; // a multiple of the size
};
StyleDesRepliques styleDesRepliques(double taille);

// What the box the cue is given makes of the settings.
struct MesuresDeReplique {
    double taillePolice = 0; // 0.042 × H × the size factor
    double largeurMax = 0;   // 0.8 × W
    double bas = 0;          // H × (height factor + 0.05) + lift
};
MesuresDeReplique mesuresDeReplique(QSizeF boite, const ReglagesSousTitres &reglages, double remontee);

// The body of one cue: its text laid out within a width, on a plate or outlined.
class CorpsDeReplique {
public:
    CorpsDeReplique(QString texte, FondSousTitre fond, double taillePolice);

    // Lays out within a width from 0 to `largeurMax`; the body's size.
    QSizeF disposer(double largeurMax);
    QSizeF taille() const { return taille_; }
    void peindre(QPainter *peintre, QPointF origine) const;

    double epaisseurDuContour() const { return 0.085 * taille_police_; }

private:
    QString texte_;
    FondSousTitre fond_;
    double taille_police_;
    StyleDesRepliques style_;
    QPainterPath glyphes_; // in the body's coordinates
    QSizeF taille_;
};

// Places a cue in an area: centred, `bas` above the bottom, lifted over an
// offer or set beside it. Lays out again only when an input changes.
class RenduDeLaPose {
public:
    // Lays out the cue within a width; its size.
    using Disposer = std::function<QSizeF(double largeurMax)>;

    void setTaille(QSizeF taille);
    void setBas(double bas);
    void setLargeurMax(double largeurMax);
    void setOffre(const std::optional<OffreAEviter> &offre);
    // A new cue body: the next read lays out again.
    void setCorps(Disposer disposer);

    // The cue's rectangle in the area; empty without a body.
    QRectF cadre();
    int misesEnPage() const { return misesEnPage_; }

private:
    void disposerTout();

    Disposer disposer_;
    QSizeF taille_;
    double bas_ = 0;
    double largeurMax_ = 0;
    std::optional<OffreAEviter> offre_;
    bool sale_ = true;
    QRectF cadre_;
    int misesEnPage_ = 0;
};

class SoustitresQuelso : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList lignes READ lignes WRITE setLignes NOTIFY lignesChange)
    Q_PROPERTY(quelso::ReglagesSousTitres reglages READ reglages WRITE setReglages NOTIFY reglagesChange)
    Q_PROPERTY(double remontee READ remontee WRITE setRemontee NOTIFY remonteeChange)
    // The cue's rectangle, empty when nothing is drawn.
    Q_PROPERTY(QRectF cadre READ cadre NOTIFY cadreChange)

public:
    explicit SoustitresQuelso(QQuickItem *parent = nullptr);
    ~SoustitresQuelso() override;
    void paint(QPainter *peintre) override;

    QStringList lignes() const { return lignes_; }
    void setLignes(const QStringList &lignes);
    const ReglagesSousTitres &reglages() const { return reglages_; }
    void setReglages(const ReglagesSousTitres &reglages);
    double remontee() const { return remontee_; }
    void setRemontee(double remontee);
    const std::optional<OffreAEviter> &offre() const { return offre_; }
    void setOffre(const std::optional<OffreAEviter> &offre);
    Q_INVOKABLE void poserOffre(double droite, double bas, double largeur, double hauteur, double marge,
                                double plafond);
    Q_INVOKABLE void retirerOffre() { setOffre(std::nullopt); }

    QRectF cadre();
    const MesuresDeReplique &mesures() const { return mesures_; }
    int misesEnPage() const { return pose_.misesEnPage(); }

signals:
    void lignesChange();
    void reglagesChange();
    void remonteeChange();
    void cadreChange();

protected:
    void geometryChange(const QRectF &nouvelle, const QRectF &ancienne) override;

private:
    void majMesures();
    void majCorps();

    QStringList lignes_;
    QString texte_;
    ReglagesSousTitres reglages_;
    double remontee_ = 0;
    std::optional<OffreAEviter> offre_;
    MesuresDeReplique mesures_;
    std::unique_ptr<CorpsDeReplique> corps_;
    FondSousTitre fondDuCorps_ = FondSousTitre::voile;
    RenduDeLaPose pose_;
};

// Its base is named with its namespace for the QML tools (see src/CMakeLists.txt).
// Follows one lines stream and one subtitle state.
class SoustitresQuelsoBranchee : public quelso::SoustitresQuelso
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quelso::MoteurLecteur *flux READ flux WRITE setFlux NOTIFY fluxChange)
    Q_PROPERTY(bool texteAffichable READ texteAffichable NOTIFY etatChange)

public:
    explicit SoustitresQuelsoBranchee(QQuickItem *parent = nullptr);

    MoteurLecteur *flux() const { return flux_; }
    // Starts from the stream's current lines.
    void setFlux(MoteurLecteur *flux);
    const EtatSousTitre &etat() const { return etat_; }
    void setEtat(const EtatSousTitre &etat);
    bool texteAffichable() const { return etat_.texteAffichable(); }

signals:
    void fluxChange();
    void etatChange();

private:
    void surTexte(const QString &texte);
    void publier();

    QPointer<MoteurLecteur> flux_;
    QMetaObject::Connection abonnement_;
    QStringList lignesDuFlux_;
    EtatSousTitre etat_;
};

// Follows the playback service: its engine's lines and its subtitle state.
class SoustitresQuelsoFlux : public quelso::SoustitresQuelsoBranchee
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quelso::PlayerService *lecteur READ lecteur WRITE setLecteur NOTIFY lecteurChange)

public:
    explicit SoustitresQuelsoFlux(QQuickItem *parent = nullptr);

    PlayerService *lecteur() const { return lecteur_; }
    void setLecteur(PlayerService *lecteur);

signals:
    void lecteurChange();

private:
    void suivre();

    QPointer<PlayerService> lecteur_;
    QList<QMetaObject::Connection> abonnements_;
};

} // namespace quelso
