#pragma once
// The hero banner's state: up to five featured works shown one at a time,
// turning by themselves after a set period, held still while the user's
// attention is on the banner (pointer, focus, a recent gesture, a window in
// the background, a hidden tab, the banner scrolled off screen), and turned by
// the wheel, a horizontal drag, the arrow keys of the action row and taps on
// the queue. TorvHeros.qml lays the banner out on this item; every number and
// rule lives here.
//
// Animation never rebuilds the banner: the drivers below change values that
// the passage layers, the painter and the queue painters read, and the text
// blocks are made once per list and geometry.
#include "platform/cycle_de_vie.h"
#include "widgets/heros_geometrie.h"
#include "widgets/heros_peintre.h"
#include "widgets/pilote_animation.h"

#include <QHash>
#include <QImage>
#include <QJSValue>
#include <QMarginsF>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quelso {

class EtatDOngletMonte;
class SourceDeMinuteries;
class MesureDefilement;
class VisuelsDuHeros;

// The resume state of a work.
struct RepriseDuHeros
{
    double progression = 0;
    std::optional<int> resteMin;
};

// The main button's label.
QString libellePrincipal(bool francais, bool aPrincipal, const std::optional<RepriseDuHeros> &reprise, bool compact);
// The banner's and a queue entry's accessible value: index 0-based.
QString valeurDuTitre(bool francais, int index, int nombre);
// The passage's ease-out cubic.
double courbeDuPassage(double t);
// Opacity and horizontal offset of text block `i` during a passage at v (the
// curve's value), d the slide distance, `doigt` the drag offset.
double alphaDuTexte(int i, int courant, int precedent, double v);
double decalageDuTexte(int i, int courant, int precedent, int sens, double v, double d, double doigt);
// The drag offset for an accumulated drag: 45 % of it, with a rubber band beyond 40 × s.
double decalageDuDoigt(double cumul, double s);
// The direction a drag ends in: -1, +1, or 0 to spring back.
int sensDeLaFin(double cumul, double vitesse, double s);
// Wide action row: whether the pills keep their words, and whether the whole
// row must be scaled down. `avecMots` and `icones` are the pills' widths.
struct DispositionDeLaRangee
{
    Q_GADGET
    QML_VALUE_TYPE(dispositionDeLaRangee)
    Q_PROPERTY(bool mots MEMBER mots)
    Q_PROPERTY(bool reduite MEMBER reduite)

public:
    bool mots = true;
    bool reduite = false;
};
DispositionDeLaRangee disposerLaRangee(double largeur, double s, const QList<double> &avecMots, const QList<double> &icones);
// Only http and https logos are fetched.
bool adresseDeLogoPermise(const QString &adresse);

// The banner's geometry as the layout reads it (see GeometrieDuHeros); the
// card's zone is all zeros on a wide banner.
struct MesuresDuHeros
{
    Q_GADGET
    QML_VALUE_TYPE(mesuresDuHeros)
    Q_PROPERTY(double largeur MEMBER largeur)
    Q_PROPERTY(double echelle MEMBER echelle)
    Q_PROPERTY(double marge MEMBER marge)
    Q_PROPERTY(double haut MEMBER haut)
    Q_PROPERTY(bool carte MEMBER carte)
    Q_PROPERTY(double hauteur MEMBER hauteur)
    Q_PROPERTY(double basDuVisuel MEMBER basDuVisuel)
    Q_PROPERTY(double carteX MEMBER carteX)
    Q_PROPERTY(double carteY MEMBER carteY)
    Q_PROPERTY(double carteL MEMBER carteL)
    Q_PROPERTY(double carteH MEMBER carteH)
    Q_PROPERTY(bool vignettes MEMBER vignettes)
    Q_PROPERTY(double largeurVignette MEMBER largeurVignette)
    Q_PROPERTY(double largeurDuTexte MEMBER largeurDuTexte)
    Q_PROPERTY(double largeurDuLogo MEMBER largeurDuLogo)
    Q_PROPERTY(double hauteurDuLogo MEMBER hauteurDuLogo)
    Q_PROPERTY(double basDesTextes MEMBER basDesTextes)
    Q_PROPERTY(bool aLaPlaceDuSynopsis MEMBER aLaPlaceDuSynopsis)
    Q_PROPERTY(double largeurDeLaFile MEMBER largeurDeLaFile)

public:
    static MesuresDuHeros de(const GeometrieDuHeros &g);

    double largeur = 0;
    double echelle = 1;
    double marge = 0;
    double haut = 0;
    bool carte = false;
    double hauteur = 0;
    double basDuVisuel = 0;
    double carteX = 0;
    double carteY = 0;
    double carteL = 0;
    double carteH = 0;
    bool vignettes = false;
    double largeurVignette = 0;
    double largeurDuTexte = 0;
    double largeurDuLogo = 0;
    double hauteurDuLogo = 0;
    double basDesTextes = 0;
    bool aLaPlaceDuSynopsis = false;
    double largeurDeLaFile = 0;
    bool operator==(const MesuresDuHeros &) const = default;
};

class TorvHerosState : public QQuickItem, private EcouteurDeCycle
{
    Q_OBJECT
    QML_ELEMENT
    // The parameters.
    Q_PROPERTY(QJSValue items READ items WRITE setItems NOTIFY itemsChange)
    Q_PROPERTY(int cadence READ cadence WRITE setCadence NOTIFY cadenceChange) // ms
    Q_PROPERTY(double hauteurVisible READ hauteurVisible WRITE setHauteurVisible NOTIFY mesuresChange)
    Q_PROPERTY(double haut READ haut WRITE setHaut NOTIFY mesuresChange)
    // The "Surprends-moi" action, or nothing.
    Q_PROPERTY(QJSValue surprise READ surprise WRITE setSurprise NOTIFY surpriseChange)

    // What the layout reads.
    Q_PROPERTY(QJSValue affiches READ affiches NOTIFY affichesChange)
    Q_PROPERTY(int nombre READ nombre NOTIFY affichesChange)
    Q_PROPERTY(int index READ index NOTIFY indexChange)
    Q_PROPERTY(int precedent READ precedent NOTIFY indexChange)
    Q_PROPERTY(QString cleCourante READ cleCourante NOTIFY indexChange)
    Q_PROPERTY(QString clePrecedente READ clePrecedente NOTIFY indexChange)
    Q_PROPERTY(quelso::MesuresDuHeros geometrie READ geometrie NOTIFY geometrieChange)
    Q_PROPERTY(QMarginsF debord READ debord NOTIFY geometrieChange)
    Q_PROPERTY(quelso::PiloteDAnimation *fil READ fil CONSTANT)
    Q_PROPERTY(quelso::PiloteDAnimation *fondu READ fondu CONSTANT)
    Q_PROPERTY(quelso::PiloteDAnimation *glisse READ glisse CONSTANT)
    Q_PROPERTY(quelso::PiloteDAnimation *retourDuDoigt READ retourDuDoigt CONSTANT)
    Q_PROPERTY(double decalageDoigt READ decalageDoigt NOTIFY decalageDoigtChange)
    // Bumped whenever a text block's opacity or offset may have changed.
    Q_PROPERTY(int passage READ passage NOTIFY passageChange)
    Q_PROPERTY(bool pause READ pause NOTIFY pauseChange)
    Q_PROPERTY(bool dansLeChamp READ dansLeChamp NOTIFY dansLeChampChange)
    Q_PROPERTY(bool pointeurDessus READ pointeurDessus WRITE setPointeurDessus NOTIFY pauseChange)
    Q_PROPERTY(QImage givre READ givre NOTIFY givreChange)
    Q_PROPERTY(QRectF rectDuGivre READ rectDuGivre NOTIFY givreChange)
    Q_PROPERTY(QString valeur READ valeur NOTIFY indexChange)
    Q_PROPERTY(int revisionListe READ revisionListe NOTIFY listeChange)
    // The three focus nodes of the action row.
    Q_PROPERTY(QQuickItem *noeudPrincipal MEMBER m_noeudPrincipal NOTIFY noeudsChange)
    Q_PROPERTY(QQuickItem *noeudMaListe MEMBER m_noeudMaListe NOTIFY noeudsChange)
    Q_PROPERTY(QQuickItem *noeudInfos MEMBER m_noeudInfos NOTIFY noeudsChange)
    // The drag recogniser's own taps pass through to the children; tests read it.
    Q_PROPERTY(bool glisseEnCours READ glisseEnCours NOTIFY glisseEnCoursChange)

public:
    static constexpr int fonduMs = 420;
    static constexpr int glisseMs = 240;
    static constexpr int retourMs = 180;
    static constexpr int suspensionMs = 3000;
    static constexpr int calmeMs = 250;
    static constexpr double pasDeRoue = 24;
    static constexpr int maximum = 5;

    explicit TorvHerosState(QQuickItem *parent = nullptr);
    ~TorvHerosState() override;

    QJSValue items() const { return m_items; }
    void setItems(const QJSValue &items);
    int cadence() const { return m_cadence; }
    void setCadence(int ms);
    double hauteurVisible() const { return m_hauteurVisible; }
    void setHauteurVisible(double h);
    double haut() const { return m_haut; }
    void setHaut(double h);
    QJSValue surprise() const { return m_surprise; }
    void setSurprise(const QJSValue &action);

    QJSValue affiches() const { return m_affiches; }
    int nombre() const { return m_n; }
    int index() const { return m_courant; }
    int precedent() const { return m_precedent; }
    QString cleCourante() const { return cleA(m_courant); }
    QString clePrecedente() const { return cleA(m_precedent); }
    MesuresDuHeros geometrie() const { return m_geometrieQml; }
    const std::optional<GeometrieDuHeros> &geometrieDuHeros() const { return m_geometrie; }
    QMarginsF debord() const { return m_debord; }
    PiloteDAnimation *fil() const { return m_fil; }
    PiloteDAnimation *fondu() const { return m_fondu; }
    PiloteDAnimation *glisse() const { return m_glisse; }
    PiloteDAnimation *retourDuDoigt() const { return m_retour; }
    double decalageDoigt() const { return m_doigt; }
    int passage() const { return m_passage; }
    bool pause() const { return m_pause; }
    bool dansLeChamp() const { return m_dansLeChamp; }
    bool pointeurDessus() const { return m_survol; }
    void setPointeurDessus(bool dessus);
    QImage givre() const { return m_givre; }
    QRectF rectDuGivre() const { return m_rectDuGivre; }
    QString valeur() const;
    int revisionListe() const { return m_revisionListe; }
    bool glisseEnCours() const { return m_glisse_; }
    bool calme() const { return m_calme; }
    VisuelsDuHeros *visuels();

    // The layout's questions.
    Q_INVOKABLE double alphaDuTexte(int i) const;
    Q_INVOKABLE double decalageDuTexte(int i) const;
    Q_INVOKABLE QString libellePrincipal(const QJSValue &oeuvre, bool compact) const;
    Q_INVOKABLE QString valeurDeLEntree(int i) const;
    Q_INVOKABLE bool dansLaListe(const QJSValue &oeuvre) const;
    Q_INVOKABLE void basculerLaListe(const QJSValue &oeuvre);
    Q_INVOKABLE quelso::DispositionDeLaRangee disposerLaRangee(double largeur, const QList<double> &avecMots,
                                                                const QList<double> &icones) const;
    Q_INVOKABLE bool logoPermis(const QString &adresse) const { return adresseDeLogoPermise(adresse); }
    // The painter of the picture zone, given once by the layout.
    Q_INVOKABLE void brancher(quelso::PeintreDuHeros *peintre);

    // The operations of the user's input.
    Q_INVOKABLE void choisir(int index, int sens = 0);
    Q_INVOKABLE void surLaFile(int index);
    // Arrow keys left unhandled by the row's buttons: true when consumed.
    Q_INVOKABLE bool touche(int touche, bool repetition);
    Q_INVOKABLE void ouvrirCourant();
    // Runs the frame's visibility check now (also done after each scroll).
    Q_INVOKABLE void jugerLeChamp();

signals:
    void itemsChange();
    void cadenceChange();
    void mesuresChange();
    void surpriseChange();
    void affichesChange();
    void indexChange();
    void geometrieChange();
    void decalageDoigtChange();
    void passageChange();
    void pauseChange();
    void dansLeChampChange();
    void givreChange();
    void listeChange();
    void noeudsChange();
    void glisseEnCoursChange();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &nouvelle, const QRectF &ancienne) override;
    void itemChange(ItemChange changement, const ItemChangeData &donnee) override;
    void wheelEvent(QWheelEvent *evenement) override;
    bool childMouseEventFilter(QQuickItem *enfant, QEvent *evenement) override;
    void mousePressEvent(QMouseEvent *evenement) override;
    void mouseMoveEvent(QMouseEvent *evenement) override;
    void mouseReleaseEvent(QMouseEvent *evenement) override;
    void mouseUngrabEvent() override;

private:
    QString cleA(int i) const;
    QJSValue oeuvreA(int i) const;
    void recalculerLaListe();
    void recalculerLaGeometrie();
    void armer();
    void majPause();
    void poserEntree(bool &entree, bool valeur);
    // The window in the background pauses the rotation.
    void surEtat(EtatDeCycle etat) override;
    void aller();
    void choisirInterne(int index, int sens, bool automatique);
    void lancerLeFondu();
    void surVisuel(const QString &cle);
    void viser();
    void publierLeGivre();
    void demanderJugement();
    void suivreLeDefilement();
    void suivreLaFenetre();
    void surFocus();
    void surTickers();
    void changerDoigt(double v);
    void toucherPassage();

    // Gestures.
    void suspendre();
    void ouvrirLeCalme();
    void tourner(double dx);
    void glisserDebut();
    void glisserSuite(double dx);
    void glisserFin(double vitesse);
    void rendreLeDoigt();
    void rebondir(int direction);
    QList<QQuickItem *> rangee() const;
    double s() const { return m_geometrie ? m_geometrie->echelle : 1.0; }
    MesureDefilement &mesure() const;
    // Pointer tracking of the drag recogniser.
    bool suivrePointeur(QMouseEvent *e, bool depuisUnEnfant);

    QJSValue m_items, m_affiches, m_surprise;
    int m_n = 0;
    int m_cadence = 8000;
    double m_hauteurVisible = 0;
    double m_haut = 0;
    int m_courant = 0, m_precedent = 0, m_sens = 1;
    PiloteDAnimation *m_fil, *m_fondu, *m_glisse, *m_retour;
    double m_doigt = 0;
    int m_passage = 0;

    bool m_survol = false, m_focusDedans = false, m_suspendu = false, m_arrierePlan = false,
         m_animationsCoupees = false, m_dansLeChamp = true, m_pause = false;

    QPointer<QQuickItem> m_noeudPrincipal, m_noeudMaListe, m_noeudInfos;
    QHash<QString, bool> m_dansLaListe;
    int m_revisionListe = 0;

    VisuelsDuHeros *m_visuels = nullptr;
    QPointer<PeintreDuHeros> m_peintre;
    std::optional<GeometrieDuHeros> m_geometrie;
    MesuresDuHeros m_geometrieQml;
    QMarginsF m_debord;
    QImage m_givre;
    QRectF m_rectDuGivre;
    bool m_attendLeVisuel = false;
    bool m_focusDansLaRangee = false;
    bool m_jugementEnAttente = false;
    bool m_complet = false;

    CycleDeVie *m_cycle = nullptr;
    EtatDOngletMonte *m_onglet = nullptr;
    MesureDefilement *m_mesure = nullptr;
    QPointer<QQuickItem> m_defilement;
    QList<QMetaObject::Connection> m_liensDefilement;
    QMetaObject::Connection m_lienFenetre, m_lienFenetreL, m_lienFenetreH;

    // Gestures. A timer remembers the source that armed it.
    struct Minuterie
    {
        SourceDeMinuteries *source = nullptr;
        quint64 id = 0;
    };
    void annuler(std::optional<Minuterie> &m);
    std::optional<Minuterie> m_suspension, m_minuterieCalme;
    bool m_calme = false;
    double m_roue = 0;
    double m_cumul = 0;
    bool m_glisse_ = false;
    double m_capture = 0;
    // The pointer: where it went down, and its last positions for the release speed.
    struct Echantillon
    {
        quint64 t;
        double x;
    };
    bool m_appuye = false;
    QPointF m_depart;
    double m_dernierX = 0;
    QList<Echantillon> m_echantillons;
};

} // namespace quelso
