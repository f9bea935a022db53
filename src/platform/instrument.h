#pragma once
// The frame instrument explains slow frames of the interface. It keeps a ring
// of the last 256 frames; during each frame it records the SQL statements run
// on the interface connection and the screen parts that were built, and when a
// frame's build ends it stamps the frame with the current page, window state
// and power status. When a batch of frame timings holds a frame whose build or
// raster took 120 ms or more, it writes one "IMAGE LENTE " line that puts
// together everything known about that frame, at most one such line every 2 s.
// It also logs page changes, window visibility changes, power changes and, once
// a minute, the interface thread's CPU use when it is high.
//
// Interface thread only; memory is bounded (256 slices, 512 statements and 256
// names per slice).
#include "platform/cycle_de_vie.h"
#include "platform/horloge_images.h"
#include "platform/mesures_systeme.h"

#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace quelso {

enum class EtatLecteur { aucun, lecture, pause, sorti };

// One statement of the interface connection.
struct SqlDImage {
    double ms = 0;
    QString texte; // the SQL, or the label the connection gave
    std::optional<QString> cle;
    bool horsImage = false; // run between frames or in post-frame callbacks
};

// What the instrument knows of one frame.
struct TrancheImage {
    qint64 numero = -1; // -1 while empty
    qint64 finUs = 0;   // wall-clock end of its build
    qint64 finPrecedenteUs = 0;
    std::vector<SqlDImage> sql;
    int sqlEcartees = 0;
    double msEcartees = 0;
    std::vector<QString> construits;
    int construitsEcartes = 0;
    std::optional<QString> marqueNavigation;
    std::optional<QString> page;
    std::optional<QString> libelle;
    qint64 arriveeUs = 0;
    int visites = 0;
    QString fenetre = QStringLiteral("active");
    std::optional<Alimentation> alimentation;
    std::optional<QString> fond;
    bool fondCapture = false;

    void vider();
};

// Heavy work in progress ("import", "guide", "entretien"...), named in the
// slow-frame lines. A name added twice stays until removed twice.
class TravauxLourds {
public:
    void ajouter(const QString &nom);
    void retirer(const QString &nom);
    // Each name once, in the order the work began.
    QStringList noms() const;

private:
    mutable QMutex verrou_;
    QStringList noms_;
};
TravauxLourds &travauxLourdsEnCours();

// Adds a name for its lifetime (or until `finir`).
class TravailLourd {
public:
    explicit TravailLourd(QString nom);
    ~TravailLourd() { finir(); }
    TravailLourd(const TravailLourd &) = delete;
    TravailLourd &operator=(const TravailLourd &) = delete;
    void finir();

private:
    std::optional<QString> nom_;
};

// Page label of a route ("accueil", "fiche film", "personne"...).
QString libellePage(const QString &chemin);
// A path as the log writes it: without its query, and "/person/…" for any
// person page (people's names stay out of the log).
QString cheminPourJournal(const QString &chemin);
// "select watch", "insert kv[pref.x]": a statement's first word and table;
// a label that is no SQL keeps its case.
QString nomCourtSql(const QString &texte, const std::optional<QString> &cle = std::nullopt);

// What the instrument reads of the program, and where its lines go.
class SourcesDeLInstrument {
public:
    virtual ~SourcesDeLInstrument() = default;
    virtual void ecrire(const QString &texte, std::optional<bool> incident) = 0;
    // Wall-clock microseconds since the epoch.
    virtual qint64 horlogeUs() = 0;
    // True between frames and in post-frame callbacks.
    virtual bool horsImage() = 0;
    // The engine's current frame number.
    virtual qint64 numeroImage() = 0;
    // The process's resident memory in bytes, when known.
    virtual std::optional<qint64> memoireResidente() = 0;
    virtual MesuresSysteme &mesures() = 0;
};

// The interface thread's: the log, the system clock, the frame layer and the
// system measures in force.
class SourcesDuProgramme : public SourcesDeLInstrument {
public:
    void ecrire(const QString &texte, std::optional<bool> incident) override;
    qint64 horlogeUs() override;
    bool horsImage() override;
    qint64 numeroImage() override;
    std::optional<qint64> memoireResidente() override;
    MesuresSysteme &mesures() override;
};

class InstrumentImages {
public:
    static constexpr int kTranches = 256;
    static constexpr int kSqlMax = 512;
    static constexpr int kNomsMax = 256;
    static constexpr qint64 kImageLenteMs = 120;
    static constexpr qint64 kIntervalleLignesUs = 2'000'000;

    // `sources` outlives the instrument; the program's by default.
    explicit InstrumentImages(SourcesDeLInstrument &sources = sourcesDuProgramme());

    // The program's sources (one for the whole run).
    static SourcesDuProgramme &sourcesDuProgramme();

    void sql(double ms, const QString &texte, const std::optional<QString> &cle);
    void construit(const QString &nom, std::optional<int> nombre = std::nullopt);
    // kind "push", "replace", "pop" or "onglet"; the page path; the page left.
    void naviguer(const QString &genre, const QString &chemin, const std::optional<QString> &depuis = std::nullopt);
    void fenetre(EtatDeCycle etat);
    void lecteur(EtatLecteur etat);
    void alimentation();
    // The minute probe: the "fil: " line when written.
    std::optional<QString> minute();
    // Closes the open slice with the engine's current frame number.
    void finDeConstruction(qint64 ignore = 0);
    void surRapport(const std::vector<MinutageImage> &minutages);
    // "SQL fil <ms> ms en <n>" of one frame; absent when the ring no longer holds it.
    std::optional<QString> resumeSqlImage(qint64 numero) const;

    // The hooks the application root sets.
    void poserPrechauffageCouvert(std::function<std::optional<bool>()> crochet) { prechauffage_ = std::move(crochet); }
    void poserFondEnVol(std::function<std::optional<QString>()> crochet) { fondEnVol_ = std::move(crochet); }
    void poserTravauxEnCours(std::function<QStringList()> crochet) { travaux_ = std::move(crochet); }

    const std::optional<QString> &pageCourante() const { return page_; }
    const QString &motFenetre() const { return fenetre_; }
    const TrancheImage &trancheOuverte() const { return tranches_[indice_]; }

private:
    const TrancheImage *tranche(qint64 numero) const;
    QString ligneLente(const MinutageImage &pire, qint64 construction, qint64 dessin, const TrancheImage *t,
                       const std::vector<std::pair<qint64, qint64>> &autres);
    QString resumeSql(const TrancheImage &t) const;

    SourcesDeLInstrument &sources_;
    std::array<TrancheImage, kTranches> tranches_;
    int indice_ = 0;

    std::optional<QString> page_;
    std::optional<QString> libelle_;
    std::optional<qint64> derniereNavUs_;
    qint64 arriveeUs_ = 0;
    int visites_ = 0;
    QMap<QString, int> visitesParLibelle_;

    QString fenetre_ = QStringLiteral("active");
    std::optional<qint64> cacheeDepuisUs_;
    std::optional<qint64> reapparueUs_;
    std::optional<qint64> derniereDureeCacheeMs_;

    std::optional<Alimentation> alimentation_;
    EtatLecteur lecteur_ = EtatLecteur::aucun;
    std::optional<qint64> lecteurDepuisUs_;

    std::function<std::optional<bool>()> prechauffage_;
    std::function<std::optional<QString>()> fondEnVol_;
    std::function<QStringList()> travaux_;

    qint64 rssPrecedentMo_ = 0;
    std::optional<qint64> derniereLigneUs_;
    int nonJournalisees_ = 0;
    qint64 finPrecedenteUs_ = 0;

    struct Sonde {
        qint64 instantUs = 0;
        std::optional<qint64> fil;
        std::optional<qint64> processus;
        std::optional<qint64> raster;
    };
    std::optional<Sonde> sonde_;
};

// The program's one instrument; interface thread only.
InstrumentImages &instrumentImages();

} // namespace quelso
