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
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace quelso {

class Conteneur;
class QQuickItemProxy;

using Portraits = QHash<QString, std::optional<QString>>;

struct ServicesDeRecherche {
    // The search worker's answer; throws when the worker cannot be had.
    std::function<QFuture<std::optional<ResultatDeRecherche>>(const QString &, bool enfant, bool francais)> chercher;
    // Readies the search worker for the first query (may be empty).
    std::function<void()> prechauffer;
    // The same search on "torv-geste".
    std::function<QFuture<std::optional<ResultatDeRecherche>>(const QString &)> secours;
    // Portraits on "torv-geste" (during a search) or "torv-fond" (a refresh).
    std::function<QFuture<std::optional<Portraits>>(const QStringList &, bool surLeFond)> portraits;
    // The repository's kids-mode and French-only flags.
    std::function<std::pair<bool, bool>()> drapeaux;
    std::function<void(const std::vector<OeuvreAEnrichir> &)> enrichir;
    std::function<std::optional<QString>(const QString &)> lireKv;
    std::function<void(const QString &, const QString &)> ecrireKv;
    // Whether a media is open in the player.
    std::function<bool()> lectureOuverte;
};

// The container's services: the search worker, the two executors, the
// metadata worker, the interface's key-value access and the player.
ServicesDeRecherche servicesDuConteneur(Conteneur &conteneur);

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
    // Lists of maps for the rails (see `versQml`).
    Q_PROPERTY(QVariantList people READ people NOTIFY peopleChanged)
    Q_PROPERTY(QVariantList channels READ channels NOTIFY resultsChanged)
    Q_PROPERTY(QVariantList movies READ movies NOTIFY resultsChanged)
    Q_PROPERTY(QVariantList series READ series NOTIFY resultsChanged)
    // Raised with each installed answer: the rails rebuild on a new one.
    Q_PROPERTY(int answerId READ answerId NOTIFY resultsChanged)
    Q_PROPERTY(int sequence READ sequence NOTIFY sequenceChanged)

public:
    static constexpr std::chrono::milliseconds kFrappe{110};
    static constexpr std::chrono::milliseconds kAvantRafraichir{2000};

    explicit SearchPageState(QObject *parent = nullptr);
    // For tests: the given services, no container.
    explicit SearchPageState(ServicesDeRecherche services, QObject *parent = nullptr);
    ~SearchPageState() override;

    QString q() const { return q_; }
    void setQ(const QString &q);
    QString texte() const { return texte_; }
    bool searching() const { return searching_; }
    QStringList history() const { return history_; }
    QString forme() const;
    int total() const;
    QString query() const { return query_; }
    QVariantList people() const;
    QVariantList channels() const;
    QVariantList movies() const;
    QVariantList series() const;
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
    static QStringList loadHistory(const ServicesDeRecherche &services);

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
    QVariantList liste(std::optional<QVariantList> &memoire, QVariantList (SearchPageState::*faire)() const) const;
    QVariantList faireLesPersonnes() const;
    QVariantList faireLesChaines() const;
    QVariantList faireLesFilms() const;
    QVariantList faireLesSeries() const;
    void persistHistory(const QStringList &liste);
    void poserSearching(bool valeur);
    void annulerFrappe();
    void annulerRafraichissement();
    int nouveauNumero();
    void lancer(QCoro::Task<> tache);

    ServicesDeRecherche services_;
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
    mutable std::optional<QVariantList> listeDesPersonnes_;
    mutable std::optional<QVariantList> listeDesChaines_;
    mutable std::optional<QVariantList> listeDesFilms_;
    mutable std::optional<QVariantList> listeDesSeries_;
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
