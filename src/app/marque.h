#pragma once
// The program's brand, drawn rather than loaded: the glyph's five pieces cut by
// path intersections (`PiecesMarque`), its painter with a memo of pieces per
// size, the painted glyph element (`TorvBrandMark`), the gaps of the word mark
// and the brand spinner's painter (`PeintreRoueElement`, driven by TorvRoue.qml).
#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

class QPainter;

namespace quelso {

// The five pieces of the glyph for one W × H area, origin top left, y down.
struct PiecesMarque
{
    explicit PiecesMarque(QSizeF taille);

    QPainterPath silhouette;  // the outer triangle
    QPainterPath rubanGauche; // the left ribbon
    QPainterPath rubanDroit;  // the right ribbon
    QPainterPath aretePli;    // the fold edge
    QPainterPath barre;       // the crossbar
};

// Paints the glyph; the pieces of each size are built once for the process.
class PeintreLettre
{
public:
    static void peindre(QPainter &peintre, QSizeF taille);
    // The pieces for that size, from the memo (built and kept on first use).
    static const PiecesMarque &pieces(QSizeF taille);
    // How many pieces sets have been built since the process started.
    static int constructions();
};

// The arc of the spinner at `phase` (0 to 1) in a W × H area: from twelve
// o'clock turned clockwise by phase × 360°, sweeping 261° clockwise, its tail
// dim and its head bright.
void peindreRoue(QPainter &peintre, QSizeF taille, double phase);

// Gap between glyph and word: round(0.36 × side) when stacked, round(0.6 × word size) side by side.
int ecartDeMarque(bool vertical, double coteDuSigle, double tailleDuMot);

// A side × side square that paints the glyph.
class TorvBrandMark : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double cote READ cote WRITE setCote NOTIFY coteChange)

public:
    explicit TorvBrandMark(QQuickItem *parent = nullptr);
    double cote() const { return m_cote; }
    void setCote(double cote);
    void paint(QPainter *peintre) override;

signals:
    void coteChange();

private:
    double m_cote = 0;
};

// The spinner's painted arc; TorvRoue.qml turns its phase with a clock.
class PeintreRoueElement : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double phase READ phase WRITE setPhase NOTIFY phaseChange)

public:
    explicit PeintreRoueElement(QQuickItem *parent = nullptr);
    double phase() const { return m_phase; }
    void setPhase(double phase);
    void paint(QPainter *peintre) override;

signals:
    void phaseChange();

private:
    double m_phase = 0;
};

// The word mark's gap, for QML.
class Marque : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE int ecart(bool vertical, double coteDuSigle, double tailleDuMot) const
    {
        return ecartDeMarque(vertical, coteDuSigle, tailleDuMot);
    }
};

} // namespace quelso
