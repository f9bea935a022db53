#pragma once
// Keeps a card's pressed look on screen for at least 90 ms after the pointer
// went down, however short the click. Cards wire their tap handler to it:
// pressed → enfoncer(), released → relacher(), cancelled → annulerAppui().
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quelso {

class AppuiCarte : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool enfonce READ enfonce NOTIFY enfonceChange)

public:
    static constexpr qint64 dureeMinimaleUs = 90000;
    // A monotonic clock in microseconds.
    using Horloge = std::function<qint64()>;

    explicit AppuiCarte(QObject *parent = nullptr);
    void definirHorloge(Horloge horloge) { m_horloge = std::move(horloge); }

    bool enfonce() const { return m_enfonce; }
    Q_INVOKABLE void enfoncer();
    Q_INVOKABLE void relacher();
    Q_INVOKABLE void annulerAppui();

    // The pending release delay in milliseconds, -1 when none.
    int attenteRestanteMs() const;

signals:
    void enfonceChange();

private:
    void poser(bool enfonce);

    Horloge m_horloge;
    qint64 m_debutUs = -1;
    bool m_enfonce = false;
    QTimer m_relache;
};

} // namespace quelso
