#pragma once
// The interface thread's memory of live-TV data, so that the live page and
// the guide draw at once and ask "torv-geste" only for what they lack:
// - the now/next pair of each channel, fresh for the wall-clock minute in
//   which it was read (at most 1500 channels, least recently used dropped);
// - the guide rows of each channel over a time window, fresh for the
//   catalogue version under which they were read (at most 800 channels);
// - the last channel list and guide answer the pages received, with the
//   route key and repository generation they were read under;
// - the preloads of those two pages when the user approaches their menu entry.
//
// Reads never wait and never send: what a frame lacks is wanted, and the
// wants of one event-loop turn go out after it, at most 64 channels per
// request and one request of each kind at a time. Unchanged data keeps its
// object, so that elements comparing identity do not rebuild, and leaves the
// version counters alone. Interface thread only.
#include "core/fin_de_tour.h"
#include "core/horloge.h"
#include "core/ordre_d_usage.h"
#include "data/demandes/demandes_direct.h"
#include "data/fond/executeur_de_fond.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace quelso {

class MemoireDuDirect final : public QObject {
    Q_OBJECT
    // Raised by every store that changed something; elements that show
    // programmes follow them.
    Q_PROPERTY(int versionDesAntennes READ versionDesAntennes NOTIFY versionDesAntennesChanged)
    Q_PROPERTY(int versionDesLignes READ versionDesLignes NOTIFY versionDesLignesChanged)

public:
    static constexpr qsizetype kAntennesMax = 1500;
    static constexpr qsizetype kLignesMax = 800;
    // Rows ending this little before the end asked for still serve.
    static constexpr qint64 kToleranceDeFinS = 300;
    // A page preloaded this recently, for the same route key and generation, is not preloaded again.
    static constexpr qint64 kRepitDuPrechargementMs = 60'000;
    // Rows the guide preload reads: those of its first channels.
    static constexpr int kLignesDuPrechargement = 12;

    using Paire = std::shared_ptr<const MaintenantEtEnsuite>;
    using Programmes = std::shared_ptr<const std::vector<EpgEntry>>;

    // A page's last answer, with the repository generation and route key it was read under.
    template <class D>
    // Always built whole: a default member initializer here stops clang 14
    // ("cannot compile this l-value expression yet"), which builds the fuzz
    // targets.
    struct Retenue {
        std::shared_ptr<const D> donnees;
        int generationDuDepot;
        QString regard;
    };

    MemoireDuDirect(ExecuteurDeFond &executeur, FournisseurDeContexte contexte, QObject *parent = nullptr);
    ~MemoireDuDirect() override;

    // ---- Reading: never waits ----
    // The kept pair of the channel, made the most recently used; the channel
    // is also wanted when it has none or when its pair is of an earlier
    // minute (which is still answered).
    Paire antenne(const QString &guideId, qint64 sourceId);
    // The kept rows of the channel, made the most recently used; wanted again
    // (and still answered) when read under another catalogue version, or
    // when their window starts after `debut` or ends more than 300 s before `fin`.
    Programmes programmes(const QString &guideId, qint64 sourceId, const QDateTime &debut, const QDateTime &fin,
                          int generation);
    // The last list or guide answer, when kept under that route key.
    const Retenue<DonneesChaines> *chaines(const QString &regard) const;
    const Retenue<DonneesGuide> *guide(const QString &regard) const;

    // ---- Asking ahead ----
    // Wants the channels whose pair is not of the current minute (and not
    // being read); nothing is made most recently used.
    void anticiperAntennes(const std::vector<PaireDuDirect> &chaines);
    // Wants the channels that have no rows at all.
    void anticiperProgrammes(const std::vector<PaireDuDirect> &chaines, const QDateTime &debut, const QDateTime &fin,
                             int generation);

    // ---- Storing (the memory's own answers, and the pages' ones) ----
    // Pairs by channel key, read in `minute` (default: the current one).
    // Whether anything changed.
    bool poserAntennes(const QHash<QString, MaintenantEtEnsuite> &paires, std::optional<qint64> minute = std::nullopt);
    // Rows by channel key, read for that window under that catalogue version.
    bool poserProgrammes(const QHash<QString, std::vector<EpgEntry>> &lignes, const QDateTime &debut,
                         const QDateTime &fin, int generation);
    // Plain slots: the live page and the guide page overwrite them with each
    // answer they keep, and so do the preloads.
    std::optional<Retenue<DonneesChaines>> derniereListe;
    std::optional<Retenue<DonneesGuide>> dernierGuide;

    // ---- Control ----
    // Lifts the pause that an answer of nothing put on either kind; sends
    // nothing by itself.
    void reprendre();
    // The user approaches the menu entry of a route: "/live" and "/guide"
    // preload their page's data, any other route does nothing.
    void approcher(const QString &route, const std::optional<QString> &derniereCategorie, int generationDuDepot,
                   const QString &regard);

    int versionDesAntennes() const { return versionDesAntennes_; }
    int versionDesLignes() const { return versionDesLignes_; }
    // Whole minutes since the epoch, on the thread's wall clock.
    static qint64 minuteMurale();

    // ---- What tests look at ----
    qsizetype antennesGardees() const { return antennes_.taille(); }
    qsizetype lignesGardees() const { return lignes_.taille(); }
    QStringList antennesVoulues() const { return antennesVoulues_.cles(); }
    QStringList lignesVoulues() const { return lignesVoulues_.cles(); }
    bool antennesEnPause() const { return envoiAntennes_.pause; }
    bool lignesEnPause() const { return envoiLignes_.pause; }

signals:
    void versionDesAntennesChanged();
    void versionDesLignesChanged();

private:
    struct Antenne {
        qint64 minute = 0;
        Paire paire;
    };
    // The window read, its end kept with the tolerance added: a read only
    // compares dates (cheap), where shifting a local date costs a time-zone
    // conversion.
    struct Ligne {
        QDateTime debut;
        QDateTime finTolere;
        int generation = 0;
        Programmes programmes;
    };
    struct Fenetre {
        QDateTime debut;
        QDateTime fin;
        int generation = 0;
    };
    // The send machinery of one kind: idle, request out, or paused.
    struct Envoi {
        bool planifie = false;
        bool enVol = false;
        bool pause = false;
        QSet<QString> clesEnVol;
    };

    void vouloirAntenne(const QString &cle, const PaireDuDirect &chaine);
    void vouloirLigne(const QString &cle, const PaireDuDirect &chaine, const QDateTime &debut, const QDateTime &fin,
                      int generation);
    void planifier(Envoi &envoi, void (MemoireDuDirect::*envoyer)());
    std::vector<PaireDuDirect> prendreUnLot(OrdreDUsage<PaireDuDirect> &voulues, Envoi &envoi);
    void envoyerAntennes();
    void envoyerLignes();
    void prechargerChaines(const QString &regard, int generationDuDepot);
    void prechargerGuide(const QString &regard, int generationDuDepot, const std::optional<QString> &derniereCategorie);
    static bool recent(const std::optional<Chrono> &horloge);

    ExecuteurDeFond &executeur_;
    FournisseurDeContexte contexte_;
    OrdreDUsage<Antenne> antennes_;
    OrdreDUsage<Ligne> lignes_;
    OrdreDUsage<PaireDuDirect> antennesVoulues_;
    OrdreDUsage<PaireDuDirect> lignesVoulues_;
    Envoi envoiAntennes_;
    Envoi envoiLignes_;
    std::optional<Fenetre> fenetre_;
    int versionDesAntennes_ = 0;
    int versionDesLignes_ = 0;
    bool prechargementDeListe_ = false;
    bool prechargementDeGuide_ = false;
    // Restarted when a preload of that page has stored its answer.
    std::optional<Chrono> horlogeDeListe_;
    std::optional<Chrono> horlogeDeGuide_;
    FinDeTour finDeTour_;
    std::shared_ptr<bool> vivant_ = std::make_shared<bool>(true);
};

} // namespace quelso
