#pragma once
// The home page's state: the route "/" is a kept-alive tab, so this state
// lives for the whole run once built. At each build it chooses the snapshot to
// show from the home cache and decides when "torv-fond" must build a new one;
// while the viewer looks at the page it holds back the changes made by
// background work and prepares the next snapshot for the next arrival
// instead; it keeps the television rail fresh every minute; and it reacts to
// its tab shown again, its route back in front, the application hidden and
// resumed, and new posters.
//
// A build of the page is asked for by any watched change and runs at the start
// of the next frame (the frame layer of platform/horloge_images.h), as the
// screen itself is built then; "after the frame" steps run once that frame
// is over. Interface thread only.
#include "data/accueil/cache_accueil.h"
#include "data/accueil/donnees_accueil.h"
#include "data/etat/conteneur.h"
#include "features/home/actions_accueil.h"
#include "features/home/cartes_accueil.h"
#include "platform/cycle_de_vie.h"
#include "widgets/entree_de_menu_de_carte.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>
#include <optional>
#include <vector>

namespace quelso {

class EtatDOngletMonte;
class MesureArrivee;

// The featured film's banner; all empty without one.
struct FilmALaUne
{
    Q_GADGET
    QML_VALUE_TYPE(filmALaUne)
    Q_PROPERTY(QString titre MEMBER titre)
    Q_PROPERTY(QString description MEMBER description)
    Q_PROPERTY(QString petite MEMBER petite)
    Q_PROPERTY(QString grande MEMBER grande)

public:
    QString titre;
    QString description;
    QString petite; // the backdrop's address at 1280 wide
    QString grande; // at its original size
    bool operator==(const FilmALaUne &) const = default;
};

// A channel of a catalogue without films or series.
struct ChaineSeule
{
    Q_GADGET
    QML_VALUE_TYPE(chaineSeule)
    Q_PROPERTY(QString nom MEMBER nom)
    Q_PROPERTY(QString nomAffiche MEMBER nomAffiche)
    Q_PROPERTY(QString logo MEMBER logo)

public:
    QString nom;
    QString nomAffiche; // the name told apart from the list's others (see nomsDeChaines)
    QString logo;
    bool operator==(const ChaineSeule &) const = default;
};

struct ChainesSeulesQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::ChaineSeule>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::ChaineSeule)
};

class HomePageState : public QObject, private EcouteurDeCycle
{
    Q_OBJECT
    QML_ELEMENT
    // The page item: its tab's visibility and hooks are read through it.
    Q_PROPERTY(QQuickItem *page READ page WRITE setPage NOTIFY pageChange)
    Q_PROPERTY(Forme forme READ forme NOTIFY pageReconstruite)
    // Raised at every build of the page.
    Q_PROPERTY(int generation READ generation NOTIFY pageReconstruite)
    Q_PROPERTY(int versionProgrammes READ versionProgrammes NOTIFY versionProgrammesChange)
    Q_PROPERTY(int versionChaines READ versionChaines NOTIFY versionChainesChange)
    // The channels of a catalogue without films or series.
    Q_PROPERTY(QList<quelso::ChaineSeule> chainesSeules READ chainesSeules NOTIFY pageReconstruite)
    Q_PROPERTY(quelso::FilmALaUne aLaUne READ aLaUne NOTIFY pageReconstruite)
    // The normal home: hero slides (data only: the page adds their actions)
    // and the rails in their order.
    Q_PROPERTY(QList<quelso::DiapositiveDuHeros> heros READ heros NOTIFY pageReconstruite)
    Q_PROPERTY(QList<quelso::RailDeLAccueil> rails READ rails NOTIFY pageReconstruite)
    // The television rail, read again alone when its channels change.
    Q_PROPERTY(quelso::TelevisionDeLAccueil television READ television NOTIFY televisionChange)
    // The hero carousel's rotation period, in ms.
    Q_PROPERTY(int cadenceDuHeros READ cadenceDuHeros NOTIFY pageReconstruite)
    // The empty state: whether a source exists.
    Q_PROPERTY(bool aDesSources READ aDesSources NOTIFY pageReconstruite)

public:
    enum class Forme {
        Arrivee,         // no snapshot yet: the still placeholder
        Normale,         // rails
        TelevisionSeule, // live channels only
        Vide,            // nothing at all to show
    };
    Q_ENUM(Forme)

    static constexpr int kMinuteMs = 60'000;
    // How long after a programme boundary the television rail is read again.
    static constexpr int kApresLaLimiteMs = 250;
    // The television rail is recomputed in full once its data is this many
    // whole minutes old.
    static constexpr qint64 kMinutesAvantRafraichissementComplet = 5;
    // Applying a television-rail answer this long or longer is logged.
    static constexpr qint64 kPoseLenteMs = 50;

    // On the container of the run (QML).
    explicit HomePageState(QObject *parent = nullptr);
    // On a given container, which outlives the state (tests).
    explicit HomePageState(Conteneur &conteneur, QObject *parent = nullptr);
    ~HomePageState() override;

    QQuickItem *page() const { return m_page; }
    void setPage(QQuickItem *page);
    Forme forme() const { return m_forme; }
    int generation() const { return m_generation; }
    int versionProgrammes() const { return m_versionProgrammes; }
    int versionChaines() const { return m_versionChaines; }
    QList<ChaineSeule> chainesSeules() const;
    FilmALaUne aLaUne() const;
    QList<DiapositiveDuHeros> heros() const { return m_heros; }
    QList<RailDeLAccueil> rails() const { return m_rails; }
    TelevisionDeLAccueil television() const;
    int cadenceDuHeros() const;
    bool aDesSources() const { return m_instantane && m_instantane->aDesSources; }

    // The snapshot shown, or null while the placeholder shows.
    std::shared_ptr<HomeData> instantane() const { return m_instantane; }
    // The page state is alive and its container too.
    bool monte() const;
    // The tab's visibility, true when unknown (outside kept-alive tabs).
    bool ongletVisible() const;
    // The route watcher reported no route or a current one, and the tab is
    // visible or unknown.
    bool devant() const;
    Conteneur *conteneur() const { return monte() ? m_conteneur : nullptr; }
    // The operations of the current composition.
    ActionsDeLAccueil actions() const;

    // The tab hook: called each time the tab turns visible again.
    void ongletReapparu();
    // The cards held back while out of view are made once the page is in front.
    void composerSiDevant();
    // The route watcher's report: `presente` false when the page has no route.
    Q_INVOKABLE void surRoute(bool presente, bool courante);

    void programmerReconstruction(const QString &empreinte);
    // Completes once the rebuild is over.
    QCoro::Task<> reconstruire(QString empreinte);
    void preparerProchain(const QString &empreinte);
    void rafraichirVisuels();
    // `limite`: a programme of the rail ends now; what is on the air is read
    // again in full while the rail shows what is trending.
    void rafraichirDirectSiBesoin(bool minute = false, bool limite = false);

    // Asks for a build of the page at the next frame.
    void reconstruirePage();

    // ---- Screen actions --------------------------------------------------------
    // Plays channel `index` of `chainesSeules` (no gate).
    Q_INVOKABLE void jouerChaineSeule(int index);
    // The featured banner's two buttons.
    Q_INVOKABLE void jouerALaUne();
    Q_INVOKABLE void ouvrirALaUne();

    // The cards of the normal home, by rail and by index in the rail's list.
    Q_INVOKABLE void toucherCarte(const QString &genre, int index);
    Q_INVOKABLE void prechargerCarte(const QString &genre, int index);
    Q_INVOKABLE void retirerCarte(const QString &genre, int index);
    Q_INVOKABLE void jouerChaine(int index);
    // [now, next] of the television rail's channel, each {titre, debut, fin} or null.
    Q_INVOKABLE QVariantList programmesDe(int index) const;
    // A poster card's menu, empty without a profile; `choisirDansLeMenu` runs
    // entry `entree` of the same menu.
    Q_INVOKABLE QList<quelso::EntreeDeMenuDeCarte> menuFor(const QString &groupKey, bool movies) const;
    Q_INVOKABLE void choisirDansLeMenu(const QString &groupKey, bool movies, int entree);
    // The hero slides' actions.
    Q_INVOKABLE void ouvrirHeros(int index);
    Q_INVOKABLE void principalHeros(int index);
    // Adds (dans false) or removes (dans true) the series; answers the new state.
    Q_INVOKABLE bool basculerHeros(int index, bool dans);
    Q_INVOKABLE void surprendre();
    // Rows came above the focused one: the view shows that row's title
    // `retrait` below its top, its focused card whole (Home from its top when
    // the row is the first).
    Q_INVOKABLE void montrerLaRangee(QQuickItem *rangee, QQuickItem *carte, double retrait, bool premiere);
    // Raises the catalogue version by one; answers the previous value.
    int bump();

    // What tests look at.
    std::optional<QString> reconstructionEnCours() const { return m_reconstructionEnCours; }
    std::optional<QString> prochainEnCours() const { return m_prochainEnCours; }
    std::optional<QString> enAttenteDeDevant() const { return m_enAttenteDeDevant; }
    bool directEnCours() const { return m_directEnCours; }
    bool visuelsEnCours() const { return m_visuelsEnCours; }
    bool minuteManquee() const { return m_minuteManquee; }
    bool dejaMontre() const { return m_dejaMontre; }

signals:
    void pageChange();
    void pageReconstruite();
    void versionProgrammesChange();
    void versionChainesChange();
    void televisionChange();

private:
    void creer();
    void disposer();
    void construire();
    void armerLaMinute();
    // Arms the refresh at the next programme boundary of the rail shown.
    void armerLaLimite();
    void surCycle(bool cache, bool repris);
    // Hidden or minimised is away; losing the focus is not: back in front
    // after being away, the live rows are refreshed when due.
    void surEtat(EtatDeCycle etat) override;
    void suivreLOnglet();
    void confierLesTitres(const std::shared_ptr<HomeData> &instantane);
    void poserDirect(std::shared_ptr<HomeData> pour, bool complet, std::optional<HomeData::ResultatDirect> reponse);
    void apresLImage(std::function<void()> suite);
    QString empreinteCourante() const;
    void composer();
    const HeroAccueil *herosA(int index) const;

    // Each runs one background operation to its end; a failure is logged here,
    // never thrown into the event loop.
    QCoro::Task<> reconstruireSansEchec(QString empreinte);
    QCoro::Task<> preparerProchainVraiment(QString empreinte, std::optional<Profile> profil);
    QCoro::Task<> rafraichirVisuelsVraiment();
    QCoro::Task<> rafraichirDirectVraiment(bool complet);

    Conteneur *m_conteneur = nullptr;
    bool m_suitLeConteneurCourant = false;
    // False once the state is disposed; shared with the running operations.
    std::shared_ptr<bool> m_vie = std::make_shared<bool>(true);
    QPointer<QQuickItem> m_page;
    QPointer<EtatDOngletMonte> m_onglet;
    QMetaObject::Connection m_lienOnglet;
    QMetaObject::Connection m_lienVisibilite;

    Forme m_forme = Forme::Arrivee;
    int m_generation = 0;
    std::shared_ptr<HomeData> m_instantane;
    QList<DiapositiveDuHeros> m_heros;
    QList<RailDeLAccueil> m_rails;
    bool m_constructionDemandee = false;
    // Cards left as they were while the page was out of view, made on the way back.
    bool m_aComposerDevant = false;
    std::optional<quint64> m_debutDemande;
    std::vector<quint64> m_ecoutes;
    std::optional<quint64> m_minuteur;
    std::optional<quint64> m_minuteurLimite;
    // The lifecycle listened to, while the page lives.
    CycleDeVie *m_cycleDeVie = nullptr;

    // The fields of the page state, in the order they are declared for it.
    bool m_enrichir = false;
    int m_versionProgrammes = 0;
    int m_versionChaines = 0;
    bool m_etaitCache = false;
    std::optional<QString> m_reconstructionEnCours;
    bool m_directEnCours = false;
    bool m_visuelsEnCours = false;
    bool m_dejaMontre = false;
    std::optional<QString> m_prochainEnCours;
    // The last route report: none before the first, then whether it is current
    // (nothing inside when the page has no route).
    std::optional<std::optional<bool>> m_route;
    std::optional<QString> m_enAttenteDeDevant;
    bool m_minuteManquee = false;
};

} // namespace quelso
