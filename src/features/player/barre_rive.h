#pragma once
// The timeline bar of the edge: drawn from the played and buffered fractions,
// and, when it takes gestures, turning taps and horizontal drags into one
// press, target updates and one release.
//   BarreRive { vue: Qt.size(page.width, page.height); progression: 0.4; tampon: 0.6
//               interactive: true; onSurPrise: (f) => ...; onSurLacher: (f) => ... }
#include "features/player/geometrie_de_la_rive.h"
#include "features/player/habillage_lecteur.h"
#include "features/player/mot_du_pupitre.h"
#include "features/player/reperes_barre.h"
#include "features/player/rive_lecteur.h"

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quelso {

class BarreRive : public QQuickPaintedItem, private BarreDesGestes
{
    Q_OBJECT
    QML_ELEMENT
    // The size of the player's view, which picks the metrics.
    Q_PROPERTY(QSizeF vue MEMBER m_vue NOTIFY changeDuDessin)
    Q_PROPERTY(double progression MEMBER m_progression NOTIFY changeDuDessin)
    Q_PROPERTY(double tampon MEMBER m_tampon NOTIFY changeDuDessin)
    Q_PROPERTY(bool chasse MEMBER m_chasse NOTIFY changeDuDessin)
    Q_PROPERTY(bool attente MEMBER m_attente NOTIFY changeDuDessin)
    Q_PROPERTY(bool visee MEMBER m_visee NOTIFY changeDuDessin)
    // The markers in seconds; none without a positive `duree`.
    Q_PROPERTY(quelso::ReperesBarre reperes READ reperes WRITE setReperes NOTIFY changeDuDessin)
    // Whether the bar takes gestures (live bars do not).
    Q_PROPERTY(bool interactive READ interactive WRITE setInteractive NOTIFY changeDuDessin)
    Q_PROPERTY(bool survol READ survol NOTIFY changeDuDessin)
    Q_PROPERTY(bool tenue READ tenue NOTIFY changeDuDessin)
    // What is drawn now: track thickness and knob diameter.
    Q_PROPERTY(double trait READ trait NOTIFY changeDuDessin)
    Q_PROPERTY(double bouton READ bouton NOTIFY changeDuDessin)

public:
    explicit BarreRive(QQuickItem *parent = nullptr);

    ReperesBarre reperes() const { return m_reperes; }
    void setReperes(const ReperesBarre &r);
    bool interactive() const { return m_interactive; }
    void setInteractive(bool v);
    bool survol() const { return m_survol; }
    bool tenue() const { return m_gestes.tenue; }
    double trait() const { return traits().trait; }
    double bouton() const { return traits().bouton; }

    void paint(QPainter *peintre) override;

signals:
    void changeDuDessin();
    void surPrise(double fraction);
    void surVisee(double fraction);
    void surLacher(double fraction);

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseUngrabEvent() override;
    void hoverEnterEvent(QHoverEvent *e) override;
    void hoverLeaveEvent(QHoverEvent *e) override;
    void geometryChange(const QRectF &nouvelle, const QRectF &ancienne) override;

private:
    void barrePrise(double fraction) override;
    void barreVisee(double fraction) override;
    void barreLachee(double fraction) override;
    void apresLEvenement(std::function<void()> etape) override;
    double progressionMontree() const override;
    bool barreMontee() const override;
    TraitDeLaBarre traits() const;

    QSizeF m_vue;
    ReperesBarre m_reperes;
    double m_progression = 0;
    double m_tampon = 0;
    bool m_chasse = false;
    bool m_attente = false;
    bool m_visee = false;
    bool m_interactive = false;
    bool m_survol = false;
    bool m_glisse = false;
    double m_xPresse = 0;
    GestesBarre m_gestes;
};

} // namespace quelso

namespace quelso {

// The edge's rules for QML: its geometry in a view, its clock and the window
// of neighbouring channels.
class ReglesDeLaRive : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ReglesDeLaRive(QObject *parent = nullptr);
    // Lengths of the edge in a view of that size (heights from the bottom of the view).
    // `pastilles`: the deck words drawn; `planifies`: the planned words; they
    // shape the command line's plan.
    Q_INVOKABLE quelso::GeometrieDeLaRive geometrie(QQuickItem *contexte, double largeur, double hauteur,
                                                    int commandes, int commandesReservees,
                                                    const QList<quelso::MotDuPupitre> &pastilles = {},
                                                    const QList<quelso::MotDuPupitre> &planifies = {}) const;
    // Width of the deck panel of `mot` in a view of that size, given the width available.
    Q_INVOKABLE double largeurDuPanneau(QQuickItem *contexte, double largeur, double hauteur,
                                        const quelso::MotDuPupitre &mot, double disponible) const;
    Q_INVOKABLE QString horloge(double secondes) const { return horlogeDuLecteur(secondes); }
    // The part of `nombre` neighbouring channels shown in a view that wide,
    // around the one at `courante` (−1: none).
    Q_INVOKABLE quelso::FenetreDesVoisines fenetreDesVoisines(int nombre, int courante, double largeur) const;
};

} // namespace quelso
