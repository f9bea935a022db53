#pragma once
// The program's navigation icons: small line drawings kept as SVG text, drawn
// white and tinted with one colour where they are used. Lines drawn at a lower
// stroke opacity keep their faintness after tinting.
//   QuelsoIcon { svg: QuelsoIcons.iconeGuide; taille: 20 * k; couleur: TorvPalette.texte }
#include "design/element_teinte.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace quelso {

namespace Icones {
extern const QString iconeAccueil;   // a house: home, "/"
extern const QString iconeDirect;    // a broadcasting mast: live channels
extern const QString iconeGuide;     // a programme grid
extern const QString iconeFilms;     // a clapperboard
extern const QString iconeSeries;    // a television set
extern const QString iconeRecherche; // a magnifying glass
extern const QString iconeReglages;  // two sliders
extern const QString iconeCloche;    // a bell: news
extern const QString iconeRetour;    // a left arrow: back
// The nine drawings, in the order above.
QStringList toutes();
} // namespace Icones

// The drawing scaled to a square of `cote` pixels, every painted pixel taking
// the tint while keeping its own coverage and opacity.
QImage rendreIcone(const QString &svg, int cote, const QColor &couleur);

// The drawings for QML, by name.
class QuelsoIcons : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString iconeAccueil MEMBER m_accueil CONSTANT)
    Q_PROPERTY(QString iconeDirect MEMBER m_direct CONSTANT)
    Q_PROPERTY(QString iconeGuide MEMBER m_guide CONSTANT)
    Q_PROPERTY(QString iconeFilms MEMBER m_films CONSTANT)
    Q_PROPERTY(QString iconeSeries MEMBER m_series CONSTANT)
    Q_PROPERTY(QString iconeRecherche MEMBER m_recherche CONSTANT)
    Q_PROPERTY(QString iconeReglages MEMBER m_reglages CONSTANT)
    Q_PROPERTY(QString iconeCloche MEMBER m_cloche CONSTANT)
    Q_PROPERTY(QString iconeRetour MEMBER m_retour CONSTANT)

public:
    explicit QuelsoIcons(QObject *parent = nullptr);

private:
    QString m_accueil = Icones::iconeAccueil;
    QString m_direct = Icones::iconeDirect;
    QString m_guide = Icones::iconeGuide;
    QString m_films = Icones::iconeFilms;
    QString m_series = Icones::iconeSeries;
    QString m_recherche = Icones::iconeRecherche;
    QString m_reglages = Icones::iconeReglages;
    QString m_cloche = Icones::iconeCloche;
    QString m_retour = Icones::iconeRetour;
};

// Its base is named with its namespace for the QML tools (see src/CMakeLists.txt).
// Draws one drawing in a square of `taille` logical units, tinted with `couleur`.
class QuelsoIcon : public quelso::ElementTeinte
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString svg READ svg WRITE setSvg NOTIFY change)
    Q_PROPERTY(double taille READ taille WRITE setTaille NOTIFY change)

public:
    explicit QuelsoIcon(QQuickItem *parent = nullptr);
    QString svg() const { return m_svg; }
    void setSvg(const QString &svg) { poser(m_svg, svg); }
    double taille() const { return m_taille; }
    void setTaille(double taille);
    void paint(QPainter *peintre) override;

private:
    QString m_svg;
    double m_taille = 24;
};

} // namespace quelso
