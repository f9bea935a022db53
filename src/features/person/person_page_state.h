#pragma once
// The state of the person page: the shown result (none while loading), asked
// again through the gesture memo on every catalogue, poster, profile and
// watch change; an answer counts only while the page still shows the name it
// was asked for.
#include "features/person/carriere.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQuickItem;

namespace quelso {

class Conteneur;

// A card of the person's rails.
struct OeuvreMontree
{
    Q_GADGET
    QML_VALUE_TYPE(oeuvreMontree)
    Q_PROPERTY(QString titre MEMBER titre)
    Q_PROPERTY(QString visuel MEMBER visuel)
    Q_PROPERTY(QString sousTitre MEMBER sousTitre)
    Q_PROPERTY(bool vu MEMBER vu)
    Q_PROPERTY(bool film MEMBER film)

public:
    QString titre;
    QString visuel;
    QString sousTitre;
    bool vu = false;
    bool film = false;
    bool operator==(const OeuvreMontree &) const = default;
};

struct OeuvresMontreesQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::OeuvreMontree>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::OeuvreMontree)
};

class PersonPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString nom READ nom WRITE setNom NOTIFY nomChange)
    Q_PROPERTY(bool charge READ charge NOTIFY change)
    Q_PROPERTY(int compte READ compte NOTIFY change)
    // The header's fact, empty while loading.
    Q_PROPERTY(QString fait READ fait NOTIFY change)
    Q_PROPERTY(QString photo READ photo NOTIFY change)
    // In rail order.
    Q_PROPERTY(QList<quelso::OeuvreMontree> realise READ realise NOTIFY change)
    Q_PROPERTY(QList<quelso::OeuvreMontree> joue READ joue NOTIFY change)

public:
    explicit PersonPageState(QObject *parent = nullptr);
    ~PersonPageState() override;

    QString nom() const { return m_nom; }
    void setNom(const QString &nom);
    bool charge() const { return m_montre.has_value(); }
    int compte() const { return m_montre ? int(m_montre->count) : 0; }
    QString fait() const;
    QString photo() const { return m_montre ? m_montre->photo.value_or(QString()) : QString(); }
    QList<OeuvreMontree> realise() const;
    QList<OeuvreMontree> joue() const;

    // The memo key of the present name and active profile.
    Q_INVOKABLE QString cle() const;
    // A press on a card of the director's rail (`realisateur`) or of the cast's.
    Q_INVOKABLE void ouvrir(QQuickItem *contexte, bool realisateur, int index);
    // The pointer or the focus resting on a card: warm its record.
    Q_INVOKABLE void approcher(bool realisateur, int index);
    // The empty state's search button.
    Q_INVOKABLE void rechercher();

    // Sends the request for the present name and shows its answer.
    void _rechargerEnFond();

signals:
    void nomChange();
    void change();

private:
    void _charger();
    QList<OeuvreMontree> rangee(const std::vector<OeuvreDePersonne> &oeuvres) const;
    const OeuvreDePersonne *oeuvre(bool realisateur, int index) const;

    Conteneur *m_conteneur = nullptr;
    QList<quint64> m_ecoutes;
    QString m_nom;
    bool m_monte = false;
    std::optional<Carriere> m_montre;
};

} // namespace quelso
