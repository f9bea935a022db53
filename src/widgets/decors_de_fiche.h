/*
 * Holds each decoration as a constant chosen by at most one flag. The static functions give C++
 * callers a plain Decor, and the invokable ones pass that same value through versQml, so both
 * sides draw from one definition. Colours are written alpha first, as 0xAARRGGBB.
 */
#pragma once
// The few decorations the record page's buttons, pills and badges share:
// fill, corner radius and border, as { couleur, rayon, bordure, couleurBordure }.
#include <QColor>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace quelso {

struct Decor
{
    QRgb couleur = 0;
    double rayon = 0;
    double bordure = 0;
    QRgb couleurBordure = 0;
    QVariantMap versQml() const
    {
        // fromRgba keeps the alpha byte, which QColor's plain QRgb constructor would replace with
        // full opacity: 0x14F4F2F8 must stay at 20 out of 255.
        return {{QStringLiteral("couleur"), QColor::fromRgba(couleur)},
                {QStringLiteral("rayon"), rayon},
                {QStringLiteral("bordure"), bordure},
                {QStringLiteral("couleurBordure"), QColor::fromRgba(couleurBordure)}};
    }
};

class DecorsDeFiche : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit DecorsDeFiche(QObject *parent = nullptr) : QObject(parent) {}

    static Decor principal(bool allume) { return {allume ? 0xFFFFFFFFu : 0xFFF4F2F8u, 999, 0, 0}; }
    // Both states share the same red, green and blue, so only the alpha differs between them.
    static Decor voile(bool allume) { return {allume ? 0x14F4F2F8u : 0x00F4F2F8u, 999, 0, 0}; }
    static Decor borde(bool actif) { return {actif ? 0x14F4F2F8u : 0x00F4F2F8u, 999, 1, 0xFF3A3645u}; }
    static Decor badge() { return {0x00000000u, 6, 1, 0xFF4A4655u}; }

    Q_INVOKABLE QVariantMap boutonPrincipal(bool allume) const { return principal(allume).versQml(); }
    Q_INVOKABLE QVariantMap voileDeSurvol(bool allume) const { return voile(allume).versQml(); }
    Q_INVOKABLE QVariantMap bordeSurNuit(bool actif) const { return borde(actif).versQml(); }
    Q_INVOKABLE QVariantMap badgeBorde() const { return badge().versQml(); }
};

} // namespace quelso
