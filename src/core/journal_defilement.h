#pragma once
// The scroll-smoothness measure: from the first scroll step to 1.35 s without
// one, it gathers the frame timings of the gesture, then judges it: a gesture
// that lost frames writes one "defilement: " line naming where the time went
// (building frames, drawing them, or between them), at most one line per 10 s.
// The last verdict stays readable for the diagnostics page.
//
// It runs on the interface thread, on that thread's monotonic clock and timer
// source (core/horloge.h, core/minuteries.h).
#include "core/journal_compteurs.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>

namespace quelso {

class SourceDeMinuteries;

// Where a slow gesture lost its time.
enum class CampDefilement {
    construction, // building frames
    dessin,       // drawing them
    horsImage,    // between frames
};

class MesureDefilement {
public:
    static constexpr qint64 kFinDeGesteMs = 1350;
    static constexpr double kCoupureMs = 250;
    static constexpr double kGesteMinimalMs = 300;
    static constexpr double kImageMs = 16.7;
    static constexpr qint64 kIntervalleLignesMs = 10'000;
    // Upper bounds of the first nine buckets; the tenth holds the rest.
    static constexpr std::array<double, 9> kBornes{8.3, 16.7, 24.0, 32.0, 48.0, 64.0, 96.0, 128.0, 192.0};

    // `minuteries`: the timer source of the end of a gesture; absent, the
    // calling thread's own.
    explicit MesureDefilement(SortieJournal sortie, SourceDeMinuteries *minuteries = nullptr);
    ~MesureDefilement();
    MesureDefilement(const MesureDefilement &) = delete;
    MesureDefilement &operator=(const MesureDefilement &) = delete;

    // A scroll step happened now.
    void activite();
    // One frame while a gesture is open: its vertical-sync time stamp in
    // microseconds, its build and raster times and the wait from vertical sync
    // to build start, in milliseconds.
    void image(qint64 instantUs, double construction, double dessin, double attente);
    // Ends the open gesture now and judges it.
    void fermerGeste();

    QString rapport() const;
    // The log's short form ("pire 40ms, 2 sur 90 > 32ms"); `francais` false
    // gives the same in English, for the diagnostics page.
    QString rapportCourt(bool francais = true) const;

    // The page a gesture belongs to, given by the router on every navigation.
    void poserPageCourante(const std::optional<QString> &chemin) { pageCourante_ = chemin; }
    const std::optional<QString> &pageCourante() const { return pageCourante_; }

    bool gesteOuvert() const { return derniereActivite_.has_value(); }
    int gestesVus() const { return gestesVus_; }
    // The last judged gesture, for the diagnostics page (empty before the first).
    QString dernierRapportCourt(bool francais = true) const;
    const std::optional<QDateTime> &dernierJugement() const { return dernierJugement_; }
    const std::optional<QString> &pageDuDernierGeste() const { return pageDuDernierGeste_; }
    const std::optional<CampDefilement> &campDuDernierGeste() const { return campDuDernierGeste_; }

private:
    SourceDeMinuteries &minuteries() const;
    void reinitialiser();
    void juger();
    void finDeGeste();
    void armer(qint64 delaiMs);
    std::optional<CampDefilement> camp() const;
    QString intervalle(double percentile) const;

    SortieJournal sortie_;
    SourceDeMinuteries *minuteries_;
    SourceDeMinuteries *minuterieArmeeSur_ = nullptr;

    std::array<int, 10> histogramme_{};
    std::optional<qint64> derniereActivite_; // monotonic ms
    int images_ = 0;
    int imagesLentes_ = 0;
    double pire_ = 0;
    double perdues_ = 0;
    double excesConstruction_ = 0;
    double excesDessin_ = 0;
    int balayagesSautes_ = 0;
    double pireAttente_ = 0;
    std::optional<qint64> premiere_;
    std::optional<qint64> derniere_;
    double dureePrecedente_ = 0;
    std::optional<QString> pageDuGeste_;
    std::optional<QString> pageCourante_;

    // The last judged gesture's figures: worst interval, slow and all frames.
    struct Court {
        double pire = 0;
        int lentes = 0;
        int images = 0;
    };
    std::optional<Court> dernierCourt_;
    static QString formerCourt(const Court &c, bool francais);
    std::optional<QDateTime> dernierJugement_;
    std::optional<QString> pageDuDernierGeste_;
    std::optional<CampDefilement> campDuDernierGeste_;
    int gestesVus_ = 0;
    std::optional<qint64> derniereLigne_;
    std::optional<quint64> minuterie_;
};

// The program's one measure, writing to the log; interface thread only.
MesureDefilement &mesureDefilement();

} // namespace quelso
