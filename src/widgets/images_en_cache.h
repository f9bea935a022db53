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

// Whether the picture at an address can be shown, found before an element
// asks the provider for it: fetched into the disk cache and readable as a
// picture. An element told it cannot (offline, a dead address, not a picture)
// goes on to its next address or its plate quietly, where a failed request
// of the provider would be a QML warning. A failing host is logged once a run.
// A failure that may pass (a time-out, a server error) is not remembered: the
// next element that shows the address asks again.
class AccesDAffiche : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString adresse READ adresse WRITE setAdresse NOTIFY adresseChange)
    // The address once it is known to be showable; "" until then and when it is not.
    Q_PROPERTY(QString prete READ prete NOTIFY verdict)
    // Whether the address is known not to be showable.
    Q_PROPERTY(bool echec READ echec NOTIFY verdict)

public:
    explicit AccesDAffiche(QObject *parent = nullptr);

    QString adresse() const { return adresse_; }
    void setAdresse(const QString &adresse);
    QString prete() const { return prete_; }
    bool echec() const { return echec_; }

    // Forgets what this run found about addresses (tests).
    static void oublierLesVerdicts();

signals:
    void adresseChange();
    void verdict();
    // The address cannot be shown; sent after the setter has returned.
    void absente(const QString &adresse);

private:
    void conclure(quint64 demande, const QString &adresse, bool presente);

    QString adresse_;
    QString prete_;
    bool echec_ = false;
    quint64 demande_ = 0;
};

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
    // The addresses a picture tries in turn: the address, then the fallbacks;
    // the empty ones left out, each address once (one that failed would fail again).
    Q_INVOKABLE QStringList chaine(const QString &adresse, const QVariant &secours) const;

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
