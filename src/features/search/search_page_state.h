#pragma once
// The search page's state: what the page does with the typed text. A search
// starts 110 ms after the last keystroke (the searching mark follows every
// keystroke at once) and runs on the search worker "torv-lecture"; when that
// gives nothing for the latest query, the gesture worker answers instead.
// Every search and every background refresh takes a new sequence number, and
// an answer (or a portraits answer) whose number is no longer the latest is
// dropped. The shown results are refreshed in place when the catalogue, the
// posters or the watch data change, and the queries that found titles are
// kept in a short history.
//
// Interface thread only. The services it uses are a seam: the container's by
// default, a test's when given.
#include "data/metadata/oeuvre_a_enrichir.h"
#include "data/recherche/recherche.h"

#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace quelso {

class Conteneur;
class QQuickItemProxy;

using Portraits = QHash<QString, std::optional<QString>>;

// A person found, as their card shows them.
struct PersonneDeRecherche
{
    Q_GADGET
    QML_VALUE_TYPE(personneDeRecherche)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(int works MEMBER works)
    Q_PROPERTY(bool director MEMBER director)
    Q_PROPERTY(bool photoConnue MEMBER photoConnue)
    Q_PROPERTY(QString photo MEMBER photo)

public:
    QString name;
    int works = 0;
    bool director = false;
    // The portraits answered for this name; `photo` is empty when it has none.
    bool photoConnue = false;
    QString photo;
    bool operator==(const PersonneDeRecherche &) const = default;
};

// A channel found: its name told apart from the others' (see nomsDeChaines).
struct ChaineDeRecherche
{
    Q_GADGET
    QML_VALUE_TYPE(chaineDeRecherche)
    Q_PROPERTY(QString nom MEMBER nom)
    Q_PROPERTY(QString logo MEMBER logo)

public:
    QString nom;
    QString logo;
    bool operator==(const ChaineDeRecherche &) const = default;
};

// A film or a series found: its poster card.
struct OeuvreDeRecherche
{
    Q_GADGET
    QML_VALUE_TYPE(oeuvreDeRecherche)
    Q_PROPERTY(QString titre MEMBER titre)
    Q_PROPERTY(QString image MEMBER image)

public:
    QString titre;
    QString image;
    bool operator==(const OeuvreDeRecherche &) const = default;
};

struct PersonnesDeRechercheQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::PersonneDeRecherche>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::PersonneDeRecherche)
};

struct ChainesDeRechercheQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::ChaineDeRecherche>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::ChaineDeRecherche)
};

struct OeuvresDeRechercheQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::OeuvreDeRecherche>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::OeuvreDeRecherche)
};

// What the search page asks of the program's services.
class ServicesDeRecherche {
public:
    virtual ~ServicesDeRecherche() = default;
    // The search worker's answer; throws when the worker cannot be had.
    virtual QFuture<std::optional<ResultatDeRecherche>> chercher(const QString &texte, bool enfant, bool francais) = 0;
    // Readies the search worker for the first query.
    virtual void prechauffer() = 0;
    // The same search on "torv-geste".
    virtual QFuture<std::optional<ResultatDeRecherche>> secours(const QString &texte) = 0;
    // Portraits on "torv-geste" (during a search) or "torv-fond" (a refresh).
    virtual QFuture<std::optional<Portraits>> portraits(const QStringList &noms, bool surLeFond) = 0;
    // The repository's kids-mode and French-only flags.
    virtual std::pair<bool, bool> drapeaux() = 0;
    virtual void enrichir(const std::vector<OeuvreAEnrichir> &oeuvres) = 0;
    virtual std::optional<QString> lireKv(const QString &cle) = 0;
    virtual void ecrireKv(const QString &cle, const QString &valeur) = 0;
    // Whether a media is open in the player.
    virtual bool lectureOuverte() = 0;
};

// The container's services: the search worker, the two executors, the
// metadata worker, the interface's key-value access and the player.
class ServicesDeRechercheDuConteneur final : public ServicesDeRecherche {
public:
    explicit ServicesDeRechercheDuConteneur(Conteneur &conteneur) : k_(conteneur) {}
    QFuture<std::optional<ResultatDeRecherche>> chercher(const QString &texte, bool enfant, bool francais) override;
    void prechauffer() override;
    QFuture<std::optional<ResultatDeRecherche>> secours(const QString &texte) override;
    QFuture<std::optional<Portraits>> portraits(const QStringList &noms, bool surLeFond) override;
    std::pair<bool, bool> drapeaux() override;
    void enrichir(const std::vector<OeuvreAEnrichir> &oeuvres) override;
    std::optional<QString> lireKv(const QString &cle) override;
    void ecrireKv(const QString &cle, const QString &valeur) override;
    bool lectureOuverte() override;

private:
    Conteneur &k_;
};

class SearchPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The route's query (`q`): set once, before `demarrer`.
    Q_PROPERTY(QString q READ q WRITE setQ NOTIFY qChanged)
    Q_PROPERTY(QString texte READ texte NOTIFY texteChange)
    Q_PROPERTY(bool searching READ searching NOTIFY searchingChanged)
    Q_PROPERTY(QStringList history READ history NOTIFY historyChanged)
    // "inactif", "resultats" or "vide".
    Q_PROPERTY(QString forme READ forme NOTIFY resultsChanged)
    Q_PROPERTY(int total READ total NOTIFY resultsChanged)
    Q_PROPERTY(QString query READ query NOTIFY resultsChanged)
    // The rails' cards.
    Q_PROPERTY(QList<quelso::PersonneDeRecherche> people READ people NOTIFY peopleChanged)
    Q_PROPERTY(QList<quelso::ChaineDeRecherche> channels READ channels NOTIFY resultsChanged)
    Q_PROPERTY(QList<quelso::OeuvreDeRecherche> movies READ movies NOTIFY resultsChanged)
    Q_PROPERTY(QList<quelso::OeuvreDeRecherche> series READ series NOTIFY resultsChanged)
    // Raised with each installed answer: the rails rebuild on a new one.
    Q_PROPERTY(int answerId READ answerId NOTIFY resultsChanged)
    Q_PROPERTY(int sequence READ sequence NOTIFY sequenceChanged)

public:
    static constexpr std::chrono::milliseconds kFrappe{110};
    static constexpr std::chrono::milliseconds kAvantRafraichir{2000};

    explicit SearchPageState(QObject *parent = nullptr);
    // For tests: the given services, no container.
    explicit SearchPageState(std::unique_ptr<ServicesDeRecherche> services, QObject *parent = nullptr);
    ~SearchPageState() override;

    QString q() const { return q_; }
    void setQ(const QString &q);
    QString texte() const { return texte_; }
    bool searching() const { return searching_; }
    QStringList history() const { return history_; }
    QString forme() const;
    int total() const;
    QString query() const { return query_; }
    QList<PersonneDeRecherche> people() const;
    QList<ChaineDeRecherche> channels() const;
    QList<OeuvreDeRecherche> movies() const;
    QList<OeuvreDeRecherche> series() const;
    int answerId() const { return answerId_; }
    int sequence() const { return sequence_; }
    const std::optional<ResultatDeRecherche> &results() const { return results_; }
    const Portraits &portraits() const { return portraits_; }

    // The page is created: load the history and search the route's query.
    Q_INVOKABLE void demarrer();
    // Each build of the page, for the slow-frame reports.
    Q_INVOKABLE void construit();
    // Every edit of the field.
    Q_INVOKABLE void onChanged(const QString &texte);
    Q_INVOKABLE void applyHistory(const QString &entree);
    Q_INVOKABLE void clearHistory();
    // The clear button, and Escape in a field holding text.
    Q_INVOKABLE void effacerLaSaisie();
    // "1 résultat", "0 résultat", "2 results"…
    Q_INVOKABLE QString libelleDuCompte(bool francais) const;

    // The change counters.
    void surCatalogue() { refreshLater(); }
    void surAffiches() { refreshLater(); }
    void surVisionnage();

    QCoro::Task<> search(bool keepHistory = false);
    QCoro::Task<> rafraichirEnFond();
    void refreshLater();
    void recordHistory(const QString &requete);
    static QStringList loadHistory(ServicesDeRecherche *services);

    // Opening what a card shows.
    Q_INVOKABLE void prechargerFilm(int index);
    Q_INVOKABLE void prechargerSerie(int index);
    Q_INVOKABLE void ouvrirFilm(int index);
    Q_INVOKABLE void ouvrirSerie(int index);
    Q_INVOKABLE void ouvrirChaine(int index);
    Q_INVOKABLE void ouvrirPersonne(const QString &nom);

signals:
    void qChanged();
    void texteChange();
    void searchingChanged();
    void historyChanged();
    void resultsChanged();
    void peopleChanged();
    void sequenceChanged();
    // The field's text is set by the page (a route query, a history entry, a clear).
    void texteImpose(const QString &texte);

private:
    QCoro::Task<std::optional<ResultatDeRecherche>> chercher(QString requete, int n);
    QCoro::Task<std::optional<ResultatDeRecherche>> chercherParLeGeste(QString requete);
    void poser(const ResultatDeRecherche &reponse);
    void oublierLesListes();
    template <class T>
    QList<T> liste(std::optional<QList<T>> &memoire, QList<T> (SearchPageState::*faire)() const) const;
    QList<PersonneDeRecherche> faireLesPersonnes() const;
    QList<ChaineDeRecherche> faireLesChaines() const;
    QList<OeuvreDeRecherche> faireLesFilms() const;
    QList<OeuvreDeRecherche> faireLesSeries() const;
    void persistHistory(const QStringList &liste);
    void poserSearching(bool valeur);
    void annulerFrappe();
    void annulerRafraichissement();
    int nouveauNumero();
    void lancer(QCoro::Task<> tache);

    // None without a container: nothing is searched, nothing kept.
    std::unique_ptr<ServicesDeRecherche> services_;
    Conteneur *conteneur_ = nullptr;
    QList<quint64> ecoutes_;
    std::shared_ptr<bool> vivant_ = std::make_shared<bool>(true);

    QString q_;
    QString texte_;
    QString query_;
    QStringList history_;
    bool searching_ = false;
    int sequence_ = 0;
    Portraits portraits_;
    std::optional<ResultatDeRecherche> results_;
    // The rails' lists of the shown answer, made at their first read.
    mutable std::optional<QList<PersonneDeRecherche>> listeDesPersonnes_;
    mutable std::optional<QList<ChaineDeRecherche>> listeDesChaines_;
    mutable std::optional<QList<OeuvreDeRecherche>> listeDesFilms_;
    mutable std::optional<QList<OeuvreDeRecherche>> listeDesSeries_;
    int answerId_ = 0;
    std::optional<qint64> poseALaNs_;
    // The last keystroke, and (last keystroke, timer fired) for the search
    // the typing timer is about to start.
    qint64 derniereFrappeNs_ = 0;
    std::optional<std::pair<qint64, qint64>> frappeLancee_;
    std::optional<quint64> debounce_;
    std::optional<quint64> refreshTimer_;
};

} // namespace quelso
