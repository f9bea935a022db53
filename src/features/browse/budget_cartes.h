#pragma once
// The card budget of a catalogue page. When the page comes on screen its rows
// (resume cards, top ten, editorial rails) would all build their first screen
// of cards in one frame; instead each row shows skeleton tiles and receives
// its cards from a budget of 4 new cards per frame, served at frame start so
// that granted cards appear in that same frame. The budget gives up one frame
// whenever the user presses a key, clicks, turns the wheel or starts a
// trackpad gesture (input is answered first), and the page may ask it to give
// up one frame around its own heavy frames (`ceder`). Interface thread only.
#include "platform/entrees_de_l_application_gui.h"
#include "platform/horloge_images.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

class QKeyEvent;

namespace quelso {

class RangeeAuBudgetState;

class BudgetCartes : public QObject, public EcouteurDEntree {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the catalogue page's state")
    Q_PROPERTY(bool enAttente READ enAttente NOTIFY enAttenteChanged)

public:
    static constexpr int kCartesParImage = 4;

    // `entrees` null: `brancher` listens to nothing (benchmarks).
    explicit BudgetCartes(HorlogeDImages &horloge, EntreesDeLApplication *entrees, QObject *parent = nullptr);
    ~BudgetCartes() override;

    // Starts listening to every key and pointer event of the program.
    Q_INVOKABLE void brancher();
    // The next served frame grants nothing (when rows wait).
    Q_INVOKABLE void ceder();
    // Every waiting row gets its whole first screen now.
    Q_INVOKABLE void toutAccorder();
    Q_INVOKABLE void suspendre();
    Q_INVOKABLE void reprendre();
    // For good: listens to nothing more, serves nothing more.
    Q_INVOKABLE void fermer();
    bool enAttente() const { return !enAttente_.empty(); }

    bool branche() const { return branche_; }
    bool ferme() const { return ferme_; }
    bool suspendu() const { return suspendu_; }

    // Used by the rows.
    void inscrire(RangeeAuBudgetState *rangee);
    void retirer(RangeeAuBudgetState *rangee);

    // The program's input; nothing is consumed.
    void surTouche(const QKeyEvent &evenement) override;
    void surPointeur(GesteDePointeur geste) override;

signals:
    void enAttenteChanged();

private:
    void programmer();
    void debutImage();
    void cederAuGeste();
    void signalerAttente(bool avant);

    HorlogeDImages &horloge_;
    // Gone with its owner (the program's container) before this budget, maybe.
    QPointer<EntreesDeLApplication> entrees_;
    std::vector<QPointer<RangeeAuBudgetState>> enAttente_;
    std::optional<quint64> rappel_;
    bool cessionDemandee_ = false;
    bool gesteVu_ = false;
    bool sauteePourGeste_ = false;
    bool branche_ = false;
    bool ferme_ = false;
    bool suspendu_ = false;
};

// The budget side of one row of cards: how many of its first-screen cards it
// may show. The row's look (cards, the rail, the tiles that stand for cards
// not yet granted) is its QML's; the count only grows, and survives changes of
// the row's configuration.
class RangeeAuBudgetState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(quelso::BudgetCartes *budget READ budget WRITE poserBudget NOTIFY configurationChanged)
    Q_PROPERTY(int total READ total WRITE poserTotal NOTIFY configurationChanged)
    Q_PROPERTY(int premierEcran READ premierEcran WRITE poserPremierEcran NOTIFY configurationChanged)
    Q_PROPERTY(int accorde READ accorde NOTIFY accordeChanged)
    Q_PROPERTY(bool complet READ complet NOTIFY accordeChanged)

public:
    explicit RangeeAuBudgetState(QObject *parent = nullptr);
    // A row made in code: registers at once.
    RangeeAuBudgetState(BudgetCartes *budget, int total, int premierEcran, QObject *parent = nullptr);
    ~RangeeAuBudgetState() override;

    BudgetCartes *budget() const { return budget_; }
    int total() const { return total_; }
    int premierEcran() const { return premierEcran_; }
    int accorde() const { return accorde_; }
    // min(first-screen count, total).
    int cible() const;
    bool complet() const { return accorde_ >= cible(); }

    void poserBudget(BudgetCartes *budget);
    void poserTotal(int total);
    void poserPremierEcran(int n);

    // The budget grants this count (the row rebuilds).
    void accorder(int n);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void configurationChanged();
    // The configuration changed: cards built for the old one are forgotten.
    void cartesOubliees();
    void accordeChanged();

private:
    void reconfigurer(BudgetCartes *ancien);

    QPointer<BudgetCartes> budget_;
    int total_ = 0;
    int premierEcran_ = 0;
    int accorde_ = 0;
    bool pret_ = false;
};

// The size of a line of skeleton tiles: count tiles, each preceded by the
// lead-in when it is positive, with the gap between tiles, below the top offset.
struct TailleDePlaques {
    double largeur = 0;
    double hauteur = 0;
};
TailleDePlaques tailleDeQueueDePlaques(int nombre, double largeurTuile, double hauteurTuile, double ecart,
                                       double decalageHaut, double avance);

} // namespace quelso
