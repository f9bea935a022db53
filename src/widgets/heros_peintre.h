#pragma once
// The hero banner's picture zone: the background, the current picture
// cross-fading over the outgoing one, and the dark veils whose strength
// follows the picture's brightness so that the texts stay legible. Picture
// arrivals and the cross-fade repaint this item only, never the banner.
#include "widgets/heros_geometrie.h"
#include "widgets/heros_visuels.h"

#include <QImage>
#include <QMarginsF>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QPainter;

namespace quelso {

class VisuelsDuHeros;

// The cross-fade's ease-in-out curve.
double fonduAdouci(double t);

// What one paint of the zone needs.
struct SceneDuHeros
{
    GeometrieDuHeros geometrie;
    QMarginsF debord;
    double ratio = 1; // device pixel ratio
    QImage courante, precedente;
    std::optional<double> clarteCourante, clartePrecedente;
    double fondu = 1; // 0 to 1
};

// Paints the zone in the banner's coordinates (the painter's size is not used).
void peindreLeHeros(QPainter &peintre, const SceneDuHeros &scene);

class PeintreDuHeros : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString cleCourante READ cleCourante WRITE setCleCourante NOTIFY clesChange)
    Q_PROPERTY(QString clePrecedente READ clePrecedente WRITE setClePrecedente NOTIFY clesChange)
    Q_PROPERTY(double fondu READ fondu WRITE setFondu NOTIFY fonduChange)
    Q_PROPERTY(QRectF zone READ zone NOTIFY geometrieChange)

public:
    explicit PeintreDuHeros(QQuickItem *parent = nullptr);

    void setVisuels(VisuelsDuHeros *visuels);
    VisuelsDuHeros *visuels() const { return m_visuels; }
    QString cleCourante() const { return m_courante; }
    void setCleCourante(const QString &cle);
    QString clePrecedente() const { return m_precedente; }
    void setClePrecedente(const QString &cle);
    double fondu() const { return m_fondu; }
    void setFondu(double fondu);
    const GeometrieDuHeros &geometrie() const { return m_geometrie; }
    void setGeometrie(const GeometrieDuHeros &geometrie, const QMarginsF &debord = {});
    // k, the available height, the width, the page margin, the top bar's height.
    Q_INVOKABLE void poserGeometrie(double k, double hauteurDisponible, double largeur, double marge, double haut);
    QRectF zone() const { return m_geometrie.zoneDuVisuel(m_debord); }

    SceneDuHeros scene() const;
    void paint(QPainter *peintre) override;

signals:
    void clesChange();
    void fonduChange();
    void geometrieChange();

private:
    QPointer<VisuelsDuHeros> m_visuels;
    QMetaObject::Connection m_lien;
    QString m_courante, m_precedente;
    double m_fondu = 1;
    GeometrieDuHeros m_geometrie;
    QMarginsF m_debord;
};

} // namespace quelso
