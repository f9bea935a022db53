#pragma once
// Back publishing: a record page offers its Back action to the shell's split
// bar while its route is the current one, the bar is shown and its tab is
// visible; otherwise the page draws its own back pill. The slot is written
// after the current frame, from the latest state, so quick back-and-forth
// changes leave it as it was.
#include <QJSValue>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace quelso {

class SuiviDAncetre;
class VisibiliteDOnglet;

class RetourPublie : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // The page's back action, as currently configured.
    Q_PROPERTY(QJSValue action READ action WRITE setAction NOTIFY actionChange)
    Q_PROPERTY(bool publie READ publie NOTIFY publieChange)
    // Whether the page draws its own back pill (no split bar around it).
    Q_PROPERTY(bool dessinerSonRetour READ dessinerSonRetour NOTIFY dependancesChange)

public:
    explicit RetourPublie(QQuickItem *parent = nullptr);
    ~RetourPublie() override;

    static bool dessinerSonRetourDe(const QQuickItem *contexte);

    QJSValue action() const { return m_action; }
    void setAction(const QJSValue &action);
    bool publie() const { return m_publie; }
    bool dessinerSonRetour() const { return !m_barre; }

    // Runs the page's back action.
    Q_INVOKABLE void appeler();

signals:
    void actionChange();
    void publieChange();
    void dependancesChange();

protected:
    void itemChange(ItemChange changement, const ItemChangeData &donnee) override;
    void componentComplete() override;

private:
    void dependances();
    void evaluer();
    bool routeCourante() const;

    // Names this element in the slot; outlives it until the slot is cleared.
    std::shared_ptr<char> m_cle = std::make_shared<char>();
    QJSValue m_action;
    bool m_publie = false;
    bool m_courante = true;
    bool m_barre = false;
    QPointer<VisibiliteDOnglet> m_onglet;
    QMetaObject::Connection m_lienOnglet;
    SuiviDAncetre *m_arrangement = nullptr;
    SuiviDAncetre *m_navigateur = nullptr;
    SuiviDAncetre *m_branche = nullptr;
};

} // namespace quelso
