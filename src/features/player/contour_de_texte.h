#pragma once
// One line of text drawn as a stroke: the dark outline that keeps titles and
// icons legible over video. QML's own text outline is one pixel wide; this one
// takes any width, with round joins. The fill is drawn above it by a Text.
//   ContourDeTexte { texte: "Épisode 3"; police: Qt.font({ family: "Outfit", pixelSize: 18 })
//                    largeurDuTrait: 0.115 * 18; couleur: "#F0000000" }
#include <QColor>
#include <QFont>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace quelso {

class ContourDeTexte : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString texte READ texte WRITE setTexte NOTIFY change)
    Q_PROPERTY(QFont police READ police WRITE setPolice NOTIFY change)
    Q_PROPERTY(double largeurDuTrait READ largeurDuTrait WRITE setLargeurDuTrait NOTIFY change)
    Q_PROPERTY(QColor couleur READ couleur WRITE setCouleur NOTIFY change)
    // Qt.AlignLeft, Qt.AlignHCenter or Qt.AlignRight.
    Q_PROPERTY(int alignement READ alignement WRITE setAlignement NOTIFY change)
    // Cut with an ellipsis when wider than the item.
    Q_PROPERTY(bool elision READ elision WRITE setElision NOTIFY change)
    // Line height as a multiple of the font's height (the baseline follows, as in Text).
    Q_PROPERTY(double hauteurDeLigne READ hauteurDeLigne WRITE setHauteurDeLigne NOTIFY change)

public:
    explicit ContourDeTexte(QQuickItem *parent = nullptr);
    void paint(QPainter *peintre) override;

    QString texte() const { return m_texte; }
    void setTexte(const QString &v);
    QFont police() const { return m_police; }
    void setPolice(const QFont &v);
    double largeurDuTrait() const { return m_trait; }
    void setLargeurDuTrait(double v);
    QColor couleur() const { return m_couleur; }
    void setCouleur(const QColor &v);
    int alignement() const { return m_alignement; }
    void setAlignement(int v);
    bool elision() const { return m_elision; }
    void setElision(bool v);
    double hauteurDeLigne() const { return m_hauteurDeLigne; }
    void setHauteurDeLigne(double v);

signals:
    void change();

private:
    void majTailleImplicite();

    QString m_texte;
    QFont m_police;
    double m_trait = 1;
    QColor m_couleur = QColor::fromRgba(0xF0000000);
    int m_alignement = Qt::AlignLeft;
    bool m_elision = true;
    double m_hauteurDeLigne = 1;
};

} // namespace quelso
