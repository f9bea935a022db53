#pragma once
// The active message set of the whole interface. It follows the language
// preference (empty: the platform's preferred locales) and switches at once
// when the preference changes: the interface's settings
// (app/reglages_interface.h) hand it every new value.
#include "l10n/gen/app_localizations.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace quelso {

// The message sets are built into the core library, which knows nothing of QML:
// the interface declares their type to its QML module here, so that the QML
// tools check every `L10n.messages.key` a screen reads.
struct AppLocalizationsPourQml
{
    Q_GADGET
    QML_FOREIGN(quelso::AppLocalizations)
    QML_NAMED_ELEMENT(AppLocalizations)
    QML_UNCREATABLE("Read the active set through L10n.messages")
};

class L10n : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(quelso::AppLocalizations *messages READ messages NOTIFY langueChangee)
    Q_PROPERTY(QString langue READ langue NOTIFY langueChangee)
    Q_PROPERTY(bool francais READ francais NOTIFY langueChangee)

public:
    static L10n *instance();
    static L10n *create(QQmlEngine *, QJSEngine *);

    // The active set: what every screen reads its texts from.
    static AppLocalizations &of() { return *instance()->messages(); }

    AppLocalizations *messages() const;
    QString langue() const { return m_langue; }
    bool francais() const { return m_langue == QLatin1String("fr"); }

    // Counts and dates in the active language.
    Q_INVOKABLE QString nombre(qint64 valeur) const;
    Q_INVOKABLE QString date(const QDateTime &valeur, const QString &squelette) const;

    // The platform's preferred locales (read from the system at start; tests set them).
    void definirLocalesPlateforme(const QStringList &locales);
    // The language preference ("pref.app_language"): "" (follow the platform), "fr" or "en".
    void suivreLaPreference(const QString &langueApp);

signals:
    void langueChangee();

private:
    explicit L10n(QObject *parent = nullptr);
    void resoudre();

    QStringList m_localesPlateforme;
    QString m_preference;
    QString m_langue;
};

} // namespace quelso
