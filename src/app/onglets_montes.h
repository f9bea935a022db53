#pragma once
// The kept-alive tabs: the shell's six branches, the first five of which stay
// alive while another is shown. A hidden branch is taken out of painting, input
// and focus at once; after one frame its pushed pages are removed and its
// tickers (animations, timers) stop; after one more it is frozen: its size stays
// the last shown one and the data it is given waits at its gate, the latest per
// source, until it is shown again. Above a fifth of the physical memory, or on a
// memory-pressure notice, every hidden branch is released and built anew later.
//
// OngletsMontes.qml lays the branches out; pages read their tab's state through
// the attached OngletMonte:
//   Timer { running: OngletMonte.tickers; ... }
//   OngletMonte.onOngletReapparu: rafraichir()
//   OngletMonte.livrer("direct", function() { modele = donnees })
#include <QHash>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace quelso {

class SuiviDAncetre;
class EtatDesOnglets;

// Whether a tab is the shown one: a changeable boolean with listeners.
class VisibiliteDOnglet : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read through OngletMonte")
    Q_PROPERTY(bool valeur READ valeur NOTIFY change)

public:
    explicit VisibiliteDOnglet(QObject *parent = nullptr);
    bool valeur() const { return m_valeur; }
    void poser(bool valeur);

signals:
    void change();

private:
    bool m_valeur = false;
};

// One branch of the shell, and the focus node every focusable element of the
// branch lies under (not focusable itself, skipped by traversal). It publishes
// to its subtree whether the tab is shown and whether its tickers may run.
class BrancheOnglet : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int numero READ index WRITE setIndex NOTIFY indexChange)
    Q_PROPERTY(bool montee READ montee NOTIFY etatChange)
    Q_PROPERTY(bool tickers READ tickers NOTIFY etatChange)
    Q_PROPERTY(bool gelee READ gelee NOTIFY etatChange)
    Q_PROPERTY(bool montree READ montree NOTIFY etatChange)
    // The slide of the entrance: a fraction of the height below the branch's place.
    Q_PROPERTY(double decalage READ decalage NOTIFY decalageChange)
    // The branch's navigator while it is built (set by the layout).
    Q_PROPERTY(QQuickItem *navigateur READ navigateur WRITE setNavigateur NOTIFY navigateurChange)

public:
    explicit BrancheOnglet(QQuickItem *parent = nullptr);
    ~BrancheOnglet() override;

    int index() const { return m_index; }
    void setIndex(int index);
    VisibiliteDOnglet *visibilite() const { return m_visibilite; }
    bool montee() const { return m_montee; }
    bool tickers() const { return m_tickers; }
    bool gelee() const { return m_gelee; }
    bool montree() const { return m_montree; }
    int tour() const { return m_tour; }
    QQuickItem *prise() const { return m_prise; }
    double decalage() const { return m_decalage; }
    QQuickItem *navigateur() const { return m_navigateur; }
    void setNavigateur(QQuickItem *navigateur);

signals:
    void indexChange();
    void etatChange();
    void decalageChange();
    void navigateurChange();
    void valeursChangees(); // for the subtree's readers
    // The entrance slide has come to its end.
    void entreeFinie();

protected:
    void componentComplete() override;

private:
    friend class EtatDesOnglets;
    void changer(bool &champ, bool valeur);
    void poserMontree(bool montree);
    void entrer(std::function<void()> fin); // the 120 ms slide

    int m_index = -1;
    VisibiliteDOnglet *m_visibilite = nullptr;
    bool m_montee = false;
    bool m_tickers = false;
    bool m_gelee = true;
    bool m_montree = false;
    int m_tour = 0;
    QPointer<QQuickItem> m_prise;
    double m_decalage = 0; // the controller starts at its end: no slide on a first show
    QVariantAnimation *m_controleur = nullptr;
    QPointer<QQuickItem> m_navigateur;
    QPointer<EtatDesOnglets> m_etat;
};

// Around a branch's content: while frozen the content keeps its last size (a
// window resize does not lay a hidden page out) and the data given to the
// gate waits, the latest per source, to be applied once when it thaws.
class BrancheGelee : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool gelee READ gelee WRITE setGelee NOTIFY geleeChange)

public:
    explicit BrancheGelee(QQuickItem *parent = nullptr);
    bool gelee() const { return m_gelee; }
    void setGelee(bool gelee);

    // Applies the change now, or keeps it until the thaw; a later change of
    // the same source replaces a kept one.
    void livrer(const QString &source, std::function<void()> changement);
    int enAttente() const { return int(m_ordre.size()); }

    // The nearest gate above the item, or null (outside kept-alive tabs).
    static BrancheGelee *de(const QQuickItem *item);

signals:
    void geleeChange();

protected:
    void geometryChange(const QRectF &nouvelle, const QRectF &ancienne) override;
    void itemChange(ItemChange changement, const ItemChangeData &donnee) override;

private:
    void poserLesEnfants();

    bool m_gelee = false;
    std::optional<QSizeF> m_derniere; // the last size seen while not frozen
    QHash<QString, std::function<void()>> m_attente;
    QStringList m_ordre;
};

// What a page inside a tab reads of it (attached as OngletMonte): whether its
// tab is the shown one (true outside kept-alive tabs), with the hooks
// ongletCache and ongletReapparu; whether its tickers may run; and the data gate.
class EtatDOngletMonte : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool ongletVisible READ ongletVisible NOTIFY visibiliteChange)
    Q_PROPERTY(bool tickers READ tickers NOTIFY tickersChange)

public:
    explicit EtatDOngletMonte(QQuickItem *page, QObject *parent = nullptr);
    bool ongletVisible() const;
    bool tickers() const;

    // Runs `changement` now, or once the frozen tab is shown again (the
    // latest change per source).
    void livrer(const QString &source, std::function<void()> changement);
    Q_INVOKABLE void livrer(const QString &source, const QJSValue &fonction);

signals:
    void visibiliteChange();
    void tickersChange();
    void ongletCache();
    void ongletReapparu();

private:
    void suivre();
    void surVisibilite();

    QPointer<QQuickItem> m_page;
    SuiviDAncetre *m_suivi = nullptr;
    QPointer<VisibiliteDOnglet> m_ecoutee;
    QMetaObject::Connection m_lien;
    bool m_derniere = true;
};

class OngletMonte : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("OngletMonte only carries attached properties")
    QML_ATTACHED(quelso::EtatDOngletMonte)

public:
    static EtatDOngletMonte *qmlAttachedProperties(QObject *objet);
};

// The visibility of the nearest enclosing branch, or null outside kept-alive
// tabs. Reading it registers nothing: callers listen to it themselves.
VisibiliteDOnglet *visibiliteDOnglet(const QQuickItem *contexte);

// The state of the container: which branch is shown, the switches, the focus
// each branch had last, and the memory ceiling.
class EtatDesOnglets : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int actif READ actif NOTIFY actifChange)
    Q_PROPERTY(QList<int> gardes READ gardes WRITE setGardes NOTIFY gardesChange)

public:
    static constexpr int pagesRetireesMax = 64;
    static constexpr int entreeMs = 120;
    static constexpr double decalageDEntree = 0.008;

    explicit EtatDesOnglets(QQuickItem *parent = nullptr);
    ~EtatDesOnglets() override;

    int actif() const { return m_actif; }
    QList<int> gardes() const { return m_gardes; }
    void setGardes(const QList<int> &gardes);
    BrancheOnglet *branche(int index) const;

    // The focus node to give back in the shown tab, or null: the last focused
    // element of the shown branch of the newest live container, when it is
    // still attached, can take the focus, has a size and lies on screen.
    static QQuickItem *priseARendre();
    // A fifth of the physical memory, in bytes; nothing when unknown.
    static std::optional<qint64> plafondMemoire();

    // Gives back the hidden tabs (`raison` goes to the log).
    void liberer(const QString &raison);

signals:
    void actifChange();
    void gardesChange();

protected:
    void componentComplete() override;
    void itemChange(ItemChange changement, const ItemChangeData &donnee) override;

private:
    friend class BrancheOnglet;
    void enregistrer(BrancheOnglet *branche);
    void oublier(BrancheOnglet *branche);
    void surEmplacement();
    void changer(int ancien, int nouveau);
    void quitterEnTroisImages(BrancheOnglet *branche);
    void retirerLesPagesPoussees(BrancheOnglet *branche);
    void verifierLaMemoire();
    void surFocus();
    void suivreLaFenetre();
    void montrerLaPremiere(BrancheOnglet *branche);

    QList<QPointer<BrancheOnglet>> m_branches;
    QList<int> m_gardes{0, 1, 2, 3, 4};
    int m_actif = -1;
    QPointer<QQuickWindow> m_fenetre;
    QMetaObject::Connection m_lienFocus;
};

// The container's answers for the menu: the focus to give back in the shown
// tab, and the memory ceiling.
struct OngletsMontes
{
    static QQuickItem *priseARendre() { return EtatDesOnglets::priseARendre(); }
    static std::optional<qint64> plafondMemoire() { return EtatDesOnglets::plafondMemoire(); }
};

} // namespace quelso
