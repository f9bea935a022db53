#pragma once
// The two preferences the interface frame reads: the language ("pref.app_language")
// and the living-room display ("pref.salon"). The typed preferences install their
// source here when they land; until then, and in tests, the values live in memory.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QQmlEngine;
class QJSEngine;

namespace quelso {

class SourceDesReglages
{
public:
    virtual ~SourceDesReglages() = default;
    // "pref.app_language": "" (follow the platform), "fr" or "en".
    virtual QString langueApp() const = 0;
    // "pref.salon": "on", "off" or anything else ("auto": the television decides).
    virtual QString salon() const = 0;
};

// Salon mode from the preference: "on" → true, "off" → false, otherwise the television flag.
bool salonSelonPreference(const QString &preference, bool television);

class ReglagesInterface : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString langueApp READ langueApp NOTIFY change)
    Q_PROPERTY(bool salon READ salon NOTIFY change)

public:
    static ReglagesInterface *instance();
    static ReglagesInterface *create(QQmlEngine *, QJSEngine *);

    void installerSource(std::shared_ptr<SourceDesReglages> source);
    // To call whenever a preference changed (the preferences' version rose).
    void signalerChangement();
    // The in-memory source: sets both values and signals the change.
    void definirEnMemoire(const QString &langueApp, const QString &salon);

    QString langueApp() const;
    bool salon() const;

signals:
    void change();

private:
    explicit ReglagesInterface(QObject *parent = nullptr);
    std::shared_ptr<SourceDesReglages> m_source;
};

} // namespace quelso
