#pragma once
// The television rail's own rules: its unfolded width from its nine labels,
// its geometry for QML, and the clock above it that turns on the minute.
#include <QObject>
#include <QPointF>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <QQuickItem>

namespace quelso {

struct MesuresDuRail
{
    // The widest label counts up to this many k.
    static constexpr double libelleMax = 150;
    // 2 × 8k + 6 + 40k + 8k + min(widest, 150k) + 14k.
    static double largeurDepliee(double k, double plusLargeLibelle);
    // The nine labels of the rail in the active language, the profile row's last.
    static QStringList libelles(bool francais, const QString &libelleProfil);
};

// The rail's geometry and labels for QML.
class TorvRailQml : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit TorvRailQml(QObject *parent = nullptr) : QObject(parent) {}
    Q_INVOKABLE double largeurDepliee(QQuickItem *contexte, const QString &libelleProfil, const QString &langue) const;
    Q_INVOKABLE double largeurRepliee(QQuickItem *contexte) const;
    Q_INVOKABLE double hauteurNecessaire(QQuickItem *contexte, double hauteurHorloge) const;
    Q_INVOKABLE QPointF decalageMenu(QQuickItem *contexte) const;
    Q_INVOKABLE QString cleLigne(const QString &nom) const;
};

// The clock of the rail: the local time of day, rewritten at each whole minute
// (each delay worked out from the current time, so a late timer catches up).
class HorlogeDuRail : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString texte READ texte NOTIFY texteChange)

public:
    explicit HorlogeDuRail(QObject *parent = nullptr);
    QString texte() const { return m_texte; }
    // The time of day in the active language: 24-hour unless the platform's
    // English format asks for AM/PM.
    static QString formater(const QTime &heure, bool francais);
    // Milliseconds to the next whole minute from `heure`.
    static int jusquALaMinute(const QTime &heure);

signals:
    void texteChange();

private:
    void _programmer();
    void lire();

    QString m_texte;
    QTimer m_minute;
};

} // namespace quelso
