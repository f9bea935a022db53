#pragma once
// The real engine player over libmpv's client API. Events are drained on the
// thread that owns this object (the interface thread): libmpv's wakeup callback
// only queues one "drain everything" call. Every call is asynchronous and
// completes through its reply id.
#include "player/moteur_lecteur.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <coroutine>
#include <memory>
#include <unordered_map>

struct mpv_handle;
struct mpv_event;
struct mpv_node;

namespace quelso {

class MoteurMpv : public MoteurLecteur {
    Q_OBJECT
public:
    // The name the about page gives the component that drives libmpv.
    static constexpr QLatin1StringView kNom{"MoteurMpv"};
    // Whether an error line `texte` of the engine's log, from the module
    // `prefixe`, may tell why a file failed. No log line is a failure by
    // itself: only a file that ends on an error is (the line then details
    // it). An audio output that cannot open never details one: the engine
    // goes on with the picture alone.
    static bool detailDePanne(const QString &prefixe, const QString &texte);
    // The address the engine is given for `adresse`. A remote HLS playlist
    // goes straight to the HLS reader, so that it is asked for once per open
    // rather than once to guess its format and once more to read it;
    // `refusees` are playlists that failed to open that way.
    static QString adresseDuMoteur(const QString &adresse, const QSet<QString> &refusees = {});

    // Creates and starts an engine with the program's creation options
    // (no video output until a video surface attaches). Throws ErreurMoteur.
    // `optionsEnPlus` come after the program's own (tests give "ao" "null").
    explicit MoteurMpv(const QList<std::pair<QByteArray, QByteArray>> &optionsEnPlus = {}, QObject *parent = nullptr);
    ~MoteurMpv() override;

    QCoro::Task<void> ouvrir(QString adresse, QMap<QString, QString> entetes, std::optional<double> debutS,
                             bool direct) override;
    QCoro::Task<void> commande(QStringList arguments) override;
    QCoro::Task<void> ecrirePropriete(QString nom, QString valeur) override;
    QCoro::Task<QString> lirePropriete(QString nom) override;
    bool observer(const QString &nom) override;
    QCoro::Task<void> liberer() override;

    // The libmpv handle, shared with the video surface's render context, which
    // must be freed before the handle is destroyed. Null once released.
    std::shared_ptr<mpv_handle> poignee() const { return poignee_; }

signals:
    // The engine is going away: surfaces drop their render context now.
    void poigneeLiberee();

private:
    struct Attente;
    class Reponse;
    Reponse nouvelleAttente(quint64 &id);
    Reponse refus(int code);
    void vider();
    void traiter(const mpv_event &evenement);
    void traiterPropriete(const mpv_event &evenement);
    void terminerAttente(quint64 id, int code, QString valeur = {}, qint64 entree = -1);
    void effacerOptionsDeFichier();
    void finDuDemarrage();
    // Tells the newest load's beginning once its reply and its start are both in.
    void direSiCommence();
    void relancerLaLecture();
    void reglerOptionsLavf(bool fichiersLocauxPermis, bool avantInitialisation);

    std::shared_ptr<mpv_handle> poignee_;
    std::atomic_bool reveilPrevu_ = false;
    quint64 prochainId_ = 1;
    std::unordered_map<quint64, std::shared_ptr<Attente>> attentes_;
    QList<std::shared_ptr<Attente>> aReprendre_;
    QHash<quint64, QString> observations_;
    // Per-file options stay set until the newest load has been taken.
    int ouverturesEnVol_ = 0;
    qint64 entreeAttendue_ = -1;
    qint64 entreeEnCours_ = -1;
    bool optionsDeFichier_ = false;
    // From a load or a seek until the engine plays again. A track switched in
    // that span can be lost (a new file's own selection runs after it) or can
    // stall the start for good (the engine re-reads the file for the new
    // stream while a decoder still waits for its first frame): track writes
    // wait for the restart, in the order they were asked for.
    bool enDemarrage_ = false;
    QList<std::shared_ptr<Attente>> pistesEnAttente_;
    // The file has played to its end (and is held there).
    bool finAtteinte_ = false;
    // Loads sent and not answered yet (their reply ids), and the entry of the
    // newest one answered: taken from the replies as they are drained, so that
    // a restart drained in the same pass is told apart.
    QSet<quint64> chargementsSansReponse_;
    qint64 entreeDemarree_ = -1;
    // The entries whose beginning and first playback were told
    // (`mediaCommence`, `mediaEnPlace`).
    qint64 entreeCommencee_ = -1;
    qint64 entreeEnPlace_ = -1;
    // The first error lines of the file last started (its entry), detailing
    // its failure.
    QStringList detailsDuFichier_;
    qint64 entreeDesDetails_ = -1;
    static constexpr int kAttenteDesDetailsMs = 100;
    // Entries given to the HLS reader directly, until they load: their address.
    QHash<qint64, QString> enveloppees_;
    // Entries of live channels, until they end.
    QSet<qint64> entreesDirectes_;
    QSet<QString> hlsRefusees_;
    // The null audio output was asked for (tests): falling back to it is no news.
    bool sortieNulleVoulue_ = false;
    bool sansSortieSon_ = false;
};

} // namespace quelso
