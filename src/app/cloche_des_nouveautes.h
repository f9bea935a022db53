#pragma once
// The news bell: whether films or series were added since the user last
// opened its list (the violet dot), the list of the latest ones, and "seen"
// when the list opens. The answer comes from the gesture worker through the
// gesture memory, under a key per active profile and filter version.
#include "app/ligne_de_menu.h"
#include "core/horloge.h"
#include "data/demandes/demandes_reglages.h"

#include <QObject>
#include <QPointer>
#include <QList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class QQuickItem;

namespace quelso {

class Conteneur;

// The tracking rules, held by the bell's state.
class SuiviDesNouveautes
{
public:
    // A refresh waits this long after the last request unless the key changed.
    static constexpr qint64 delaiMs = 5000;
    static inline const QString cleVue = QStringLiteral("news_seen_ts");

    // `reconstruire` runs when an asked answer arrives (the owner still alive).
    SuiviDesNouveautes(Conteneur &conteneur, std::function<void()> reconstruire);

    QString _cle() const;
    std::optional<NouveautesDeLaCloche> _nouveautes() const;
    void _demander();
    // Refreshes when due, then whether the dot shows, for catalogue version `v`.
    bool _newsDot(int v);
    // The list was opened: "news_seen_ts" := now, in whole seconds.
    void _nouveautesVues();
    // Pop-up entries: the header, then the films and series (or "nothing new").
    QList<LigneDeMenu> _entreesDesNouveautes(bool francais) const;
    static QList<LigneDeMenu> entreesPour(const std::optional<NouveautesDeLaCloche> &d, bool francais);

    // What tests look at: requests sent since creation.
    int demandes() const { return m_demandes; }

private:
    Conteneur &m_conteneur;
    std::function<void()> m_reconstruire;
    int m_derniereVersion = -1;
    std::optional<Chrono> m_horloge;
    std::optional<QString> m_derniereCle;
    int m_demandes = 0;
    std::shared_ptr<bool> m_vivant = std::make_shared<bool>(true);

public:
    ~SuiviDesNouveautes() { *m_vivant = false; }
};

// The bell's state for QML: rebuilt on catalogue, profile and filter changes,
// and by the bell itself on pointer and focus changes (`construire`).
class EtatDeLaCloche : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool point READ point NOTIFY change)

public:
    explicit EtatDeLaCloche(QObject *parent = nullptr);
    ~EtatDeLaCloche() override;

    bool point() const { return m_point; }
    // One build of the bell: evaluates the dot rule.
    Q_INVOKABLE void construire();
    Q_INVOKABLE QList<quelso::LigneDeMenu> entrees() const;
    // The list opens.
    Q_INVOKABLE void vues();
    // A chosen entry: pushes its route above the current page.
    Q_INVOKABLE void choisir(const QVariant &valeur);

    SuiviDesNouveautes *suivi() const { return m_suivi.get(); }

signals:
    void change();

private:
    Conteneur *m_conteneur = nullptr;
    std::unique_ptr<SuiviDesNouveautes> m_suivi;
    bool m_point = false;
    QList<quint64> m_ecoutes;
};

} // namespace quelso
