#pragma once
// The deck's side panel and choice panel, their sizes and the layout of a
// scrolling column whose lines have fixed heights known up front, so that
// centring on any line needs no layout of the lines before it.
#include "features/player/colonne_de_panneau.h"
#include "features/player/pupitre_lecteur.h"
#include "features/player/tailles_du_panneau.h"

#include <QJSValue>
#include <QObject>
#include <QString>
#include <QList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

class QQmlEngine;
class QJSEngine;
class QQuickItem;

namespace quelso {

// One column's lines: their heights (2.15 s, or 2.9 s with a detail) and tops.
class PlanDeColonne
{
public:
    PlanDeColonne(const std::vector<bool> &avecDetail, double s);

    int nombre() const { return int(m_hauts.size()) - 1; }
    double total() const { return m_hauts.back(); }
    double haut(int i) const { return m_hauts[std::size_t(i)]; }
    double hauteur(int i) const { return haut(i + 1) - haut(i); }
    bool avecDetail() const { return m_avecDetail; }
    // The list's height: a whole number of lines (at least one) when they do
    // not all fit and none has a detail, all the room with a detail, else the total.
    double vue(std::optional<double> disponible) const;
    // The offset that centres line `t` (t < 0: 0).
    double centrage(int t, double vue) const;
    // The first and last lines that show at `decalage` (empty: none).
    std::pair<int, int> visibles(double decalage, double vue) const;

private:
    std::vector<double> m_hauts; // m_hauts[i]: top of line i; last: the total
    double m_s;
    bool m_avecDetail = false;
};

// The line a column centres on: the focused one, else the current choice, else −1.
int cibleDeColonne(const std::vector<bool> &choisies, int focalisee);

// A track's display name when its language is not known by name.
QString nomDePiste(const std::optional<QString> &titre, const std::optional<QString> &langue, const QString &repli);

// A line's action, held for QML.
class ActionDeLigne : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    ActionDeLigne(std::function<void()> action, QObject *parent);
    Q_INVOKABLE void lancer() const;

private:
    std::function<void()> m_action;
};

// The columns as QML reads them; each line's action is owned by
// `proprietaire`, none without one.
QList<ColonneDePanneau> colonnesPourQml(const std::vector<ColonnePanneau> &colonnes, QObject *proprietaire);

// One column's layout for QML: its lines read once, then every question
// (view height, centring, lines in view, a line's top) answered from the plan.
class DispositionDeColonne : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<quelso::LigneDePanneau> lignes READ lignes WRITE setLignes NOTIFY change)
    Q_PROPERTY(double s READ s WRITE setS NOTIFY change)
    Q_PROPERTY(double total READ total NOTIFY change)

public:
    explicit DispositionDeColonne(QObject *parent = nullptr);
    QList<LigneDePanneau> lignes() const { return m_lignes; }
    void setLignes(const QList<LigneDePanneau> &lignes);
    double s() const { return m_s; }
    void setS(double s);
    double total() const { return m_plan.total(); }

    // `disponible`: Infinity (or below 0) for no bound.
    Q_INVOKABLE double vue(double disponible) const;
    Q_INVOKABLE double centrage(int cible, double vue) const { return m_plan.centrage(cible, vue); }
    // The indexes of the lines in view, in order.
    Q_INVOKABLE QList<int> visibles(double decalage, double vue) const;
    Q_INVOKABLE double haut(int i) const;
    Q_INVOKABLE int cible(int focalisee) const { return cibleDeColonne(m_choisies, focalisee); }

signals:
    void change();

private:
    void refaire();

    QList<LigneDePanneau> m_lignes;
    double m_s = 14;
    std::vector<bool> m_details;
    std::vector<bool> m_choisies;
    PlanDeColonne m_plan{{}, 14};
};

// The panels' rules for QML.
class ReglesDuPanneau : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ReglesDuPanneau(QObject *parent = nullptr);
    Q_INVOKABLE quelso::TaillesDuPanneau tailles(bool salon, const QString &profil, double k) const;
    Q_INVOKABLE QString nomDePiste(const QVariant &titre, const QVariant &langue, const QString &repli) const;
    // Runs a line's or a choice's action, whether a QML function or one held from C++.
    Q_INVOKABLE void lancer(const QJSValue &action) const;
};

} // namespace quelso
