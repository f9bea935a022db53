#pragma once
// The subtitle-offset band's scale painter and its rules for QML: the band's
// metrics in a view, the value under a grip position, the written values and
// the service line that fits.
#include <QObject>
#include <QQuickPaintedItem>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QPainter;

namespace quelso {

struct PeintureDecalage
{
    double epaisseur = 5;
    double secondes = 0;
    bool large = true;
    double tailleDesBornes = 12;
};

// Paints the scale on a canvas of that size: segments, outline, the fill from
// zero to the value, ticks, the zero mark, the end labels, needle and knob.
void peindreDecalage(QPainter &peintre, QSizeF taille, const PeintureDecalage &p);

class PeintreDecalage : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double epaisseur READ epaisseur WRITE setEpaisseur NOTIFY change)
    Q_PROPERTY(double secondes READ secondes WRITE setSecondes NOTIFY change)
    Q_PROPERTY(bool large READ large WRITE setLarge NOTIFY change)
    Q_PROPERTY(double tailleDesBornes READ tailleDesBornes WRITE setTailleDesBornes NOTIFY change)

public:
    explicit PeintreDecalage(QQuickItem *parent = nullptr);
    void paint(QPainter *peintre) override;

    double epaisseur() const { return p_.epaisseur; }
    void setEpaisseur(double v);
    double secondes() const { return p_.secondes; }
    void setSecondes(double v);
    bool large() const { return p_.large; }
    void setLarge(bool v);
    double tailleDesBornes() const { return p_.tailleDesBornes; }
    void setTailleDesBornes(double v);
    // How many times the scale was painted.
    int peintures() const { return peintures_; }

signals:
    void change();

private:
    PeintureDecalage p_;
    int peintures_ = 0;
};

class ReglesDeLaBande : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ReglesDeLaBande(QObject *parent = nullptr);
    // The band's metrics in a view of that size: salon, grandEcran, phrasesLongues,
    // peigne, ecartBande, margeBande, bas (the controls' reserve), cote (the side
    // inset), tailleTitre, tailleSurtitre, tailleService, tailleValeur, tailleLegende.
    Q_INVOKABLE QVariantMap cotes(QQuickItem *contexte, double largeur, double hauteur) const;
    Q_INVOKABLE double valeurEn(double x, double largeur) const;
    Q_INVOKABLE QString texteDe(bool francais, double secondes) const;
    // The hint under the value, which fits `largeur` at the size `taille`.
    Q_INVOKABLE QString indice(bool francais, double secondes, bool aide, bool remisAZero, bool phrasesLongues,
                               double largeur, double taille) const;
    // The service line for keys: 0 (steps, "0", Enter), 1 (steps, "0"), 2 (steps), 3 (short steps).
    Q_INVOKABLE int ligneDeService(bool francais, bool salon, double taille, double disponible) const;
    // The touch hint that fits.
    Q_INVOKABLE QString aideTactile(bool francais, bool phrasesLongues, double taille, double disponible) const;
};

} // namespace quelso
