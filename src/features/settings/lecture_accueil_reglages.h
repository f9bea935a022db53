#pragma once
// The playback and home settings pages: every value read from the
// preferences, the key-value table or the active profile at each change, and
// the writes the pages make.
#include "features/settings/etat_de_page_de_reglages.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

namespace quelso {

// The offered delay nearest to `stocke` (3, 5, 8, 10, 15; a tie keeps the smaller).
int delaiMontre(int stocke);
// The rotation shown for a read rotation: itself when offered (0, 6, 8, 12, 20), else 8.
int rotationMontree(int lue);
// The expiry shown: itself when offered (0, 7, 15, 30, 60), else 0.
int expirationMontree(int stockee);
// "0.85", "1.0" or "1.2": the offered size equal to `echelle`, else "1.0".
QString tailleMontree(double echelle);
// A home rail's label; a key outside the seven is shown as itself.
QString _railLabel(const QString &cle, bool francais);

// Its base is named with its namespace for the QML tools (see src/CMakeLists.txt).
class EtatDeLaLecture : public quelso::EtatDePageDeReglages
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool autoResume READ autoResume NOTIFY change)
    Q_PROPERTY(bool autoNext READ autoNext NOTIFY change)
    Q_PROPERTY(int delai READ delai NOTIFY change)
    Q_PROPERTY(QString format READ format NOTIFY change)
    Q_PROPERTY(bool rendu READ rendu NOTIFY change)
    Q_PROPERTY(bool sousTitresOff READ sousTitresOff NOTIFY change)
    Q_PROPERTY(QString apercu READ _apercu NOTIFY change)
    Q_PROPERTY(int pas READ pas NOTIFY change)
    Q_PROPERTY(int grandPas READ grandPas NOTIFY change)
    Q_PROPERTY(bool avecProfil READ avecProfil NOTIFY change)
    Q_PROPERTY(bool antiSpoiler READ antiSpoiler NOTIFY change)

public:
    explicit EtatDeLaLecture(QObject *parent = nullptr);

    bool autoResume() const;
    bool autoNext() const;
    int delai() const;
    QString format() const;
    bool rendu() const;
    bool sousTitresOff() const;
    // "oui" or "non" when stored exactly, else "auto".
    QString _apercu() const;
    int pas() const;
    int grandPas() const;
    bool avecProfil() const;
    bool antiSpoiler() const;

    // A preference written through the preferences (a stamp, a version raised).
    Q_INVOKABLE void poser(const QString &cle, const QVariant &valeur);
    // `hw_render` as "1" or "0", written alone.
    Q_INVOKABLE void poserRendu(bool actif);
    // "pref.apercu_defilement", written alone.
    Q_INVOKABLE void poserApercu(const QString &valeur);
    // The active profile's spoiler guard; nothing without a profile.
    Q_INVOKABLE void _basculerSpoiler(bool valeur);
};

// A rail of the home page, as the settings show it.
struct RailReglable
{
    Q_GADGET
    QML_VALUE_TYPE(railReglable)
    Q_PROPERTY(QString cle MEMBER cle)
    Q_PROPERTY(QString libelle MEMBER libelle)
    Q_PROPERTY(bool visible MEMBER visible)

public:
    QString cle;
    QString libelle;
    bool visible = true;
    bool operator==(const RailReglable &) const = default;
};

struct RailsReglablesQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::RailReglable>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::RailReglable)
};

class EtatDeLAccueil : public quelso::EtatDePageDeReglages
{
    Q_OBJECT
    QML_ELEMENT
    // In the page's order.
    Q_PROPERTY(QList<quelso::RailReglable> rails READ rails NOTIFY change)
    Q_PROPERTY(int expiration READ expiration NOTIFY change)
    Q_PROPERTY(int rotation READ rotation NOTIFY change)
    Q_PROPERTY(QString taille READ taille NOTIFY change)
    Q_PROPERTY(bool titres READ titres NOTIFY change)

public:
    explicit EtatDeLAccueil(QObject *parent = nullptr);

    QList<RailReglable> rails() const;
    int expiration() const;
    int rotation() const;
    QString taille() const;
    bool titres() const;

    Q_INVOKABLE void montrerRail(const QString &cle, bool visible);
    Q_INVOKABLE bool railVisible(const QString &cle) const;
    Q_INVOKABLE void poser(const QString &cle, const QVariant &valeur);
};

} // namespace quelso
