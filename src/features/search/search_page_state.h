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
