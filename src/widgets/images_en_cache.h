#pragma once
// Network pictures on screen: an asynchronous image provider ("image://affiches/")
// over the disk cache, which fetches, decodes at the shown width in device
// pixels and hands the picture to the scene off the interface thread; and the
// rules the QML picture elements read (sources, pixel widths, the plate).
#include <QObject>
#include <QQuickAsyncImageProvider>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;
class QQuickItem;

namespace quelso {

class CacheAffiches;

// The provider's id of a picture: the width in device pixels ("0" for the
// natural size; prefixed "m" when it is only a ceiling), "/", and the address
// in base64url (so no character of the address reaches the URL parser).
QString idDAffiche(const QString &adresse, int largeurPx, bool auPlus = false);
// The address and width back from an id; false when the id is malformed.
bool lireIdDAffiche(const QString &id, QString &adresse, int &largeurPx, bool &auPlus);

class FournisseurDAffiches : public QQuickAsyncImageProvider
{
public:
    static constexpr const char *nom = "affiches";
    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;
};

// The cache the picture elements read: the program's `torvImageCache` unless
// another was set (tests); nullptr restores it.
void definirCacheDesImages(CacheAffiches *cache);
CacheAffiches &cacheDesImages();

// Adds the provider to the engine once.
void installerFournisseurDAffiches(QQmlEngine *moteur);

class TorvImages : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Made through `create`, which installs the provider in the engine.
    static TorvImages *create(QQmlEngine *moteur, QJSEngine *);

    // "image://affiches/…" for the address at the width; "" for an empty address.
    Q_INVOKABLE QString source(const QString &adresse, int largeurPx) const;
    // The same, decoded at that width only when the picture is wider.
    Q_INVOKABLE QString sourceAuPlus(const QString &adresse, int largeurPx) const;
    // A logical width in device pixels at that pixel ratio (QML passes its
    // Screen.devicePixelRatio, so the width follows the screen); 0 when
    // `largeur` is not a positive finite number: the natural size.
    Q_INVOKABLE int largeurPx(const QVariant &largeur, double ratio) const;
    // The non-empty addresses, in order.
    Q_INVOKABLE QStringList nonVides(const QVariant &adresses) const;

    // The plate.
    Q_INVOKABLE QColor couleurDePlaque(const QString &titre) const;
    // 0 initials, 1 colour alone, 2 title; `largeur` a number or undefined.
    Q_INVOKABLE int formeDePlaque(const QVariant &largeur) const;
    Q_INVOKABLE QString initialesDePlaque(const QString &titre) const;
    Q_INVOKABLE double tailleDesInitiales(const QVariant &largeur) const;
    Q_INVOKABLE double tailleDuTitre(double largeur, const QString &titre) const;

private:
    explicit TorvImages(QObject *parent = nullptr);
};

} // namespace quelso
