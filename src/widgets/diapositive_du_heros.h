#pragma once
// A hero slide's data as the home and the films and series pages give it to
// their banner. The page adds the slide's actions (open, play, the My list
// button) and hands the banner a plain object with these fields; an empty
// text is a field the slide does not show.
#include <QList>
#include <QString>
#include <QStringList>
#include <QtQml/qqml.h>

namespace quelso {

struct DiapositiveDuHeros
{
    Q_GADGET
    QML_VALUE_TYPE(diapositiveDuHeros)
    Q_PROPERTY(QString cle MEMBER cle)
    Q_PROPERTY(QString titre MEMBER titre)
    Q_PROPERTY(QString etiquette MEMBER etiquette)
    Q_PROPERTY(QStringList puces MEMBER puces)
    Q_PROPERTY(QString badge MEMBER badge)
    Q_PROPERTY(QString fond MEMBER fond)
    Q_PROPERTY(QString fondNet MEMBER fondNet)
    Q_PROPERTY(QString genres MEMBER genres)
    Q_PROPERTY(QString logo MEMBER logo)
    Q_PROPERTY(QString synopsis MEMBER synopsis)
    Q_PROPERTY(QString route MEMBER route)
    Q_PROPERTY(bool avecListe MEMBER avecListe)
    Q_PROPERTY(bool dans MEMBER dans)
    Q_PROPERTY(bool avecReprise MEMBER avecReprise)
    Q_PROPERTY(double progression MEMBER progression)
    Q_PROPERTY(int resteMin MEMBER resteMin)

public:
    QString cle; // the work's group key
    QString titre;
    QString etiquette;
    QStringList puces; // the year, the seasons or the running time
    QString badge;     // the age rating
    QString fond;      // the backdrop at 1280 wide
    QString fondNet;   // at its original size
    QString genres;    // the first two, joined
    QString logo;
    QString synopsis;
    QString route; // the record's, on the films and series pages
    // The My list button shows with a profile only; `dans`: the work is in the list.
    bool avecListe = false;
    bool dans = false;
    // A work under way: how far, and the whole minutes left (-1 when unknown).
    bool avecReprise = false;
    double progression = 0;
    int resteMin = -1;
    bool operator==(const DiapositiveDuHeros &) const = default;
};

struct DiapositivesDuHerosQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::DiapositiveDuHeros>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::DiapositiveDuHeros)
};

} // namespace quelso
