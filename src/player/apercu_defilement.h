#pragma once
// Previews while the user scrubs the timeline: fast seeks that follow the
// target, at most one in flight, a minimum interval between two and a
// catch-up when the target has moved on. In automatic mode the first five
// delays are measured and previews are switched off for the device when their
// median is too slow. It owns no engine and no timer: the player screen lends
// it its operations.
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace quelso {

enum class ChoixApercu { autoApercu, oui, non };
enum class SourceDefilement { pointeur, telecommande };

// "oui", "non"; anything else or nothing is automatic.
ChoixApercu choixApercuDepuis(const std::optional<QString> &texte);
// The text as an integer clamped to 80..800; not a number or nothing: 120.
int plancherBorne(const std::optional<QString> &texte);
// The remote's interval for a pointer interval.
int plancherTelecommandeDepuis(int plancherPointeur);
// 0 for an empty list; the middle value, or the truncated mean of the two middle ones.
int medianeMs(const QList<int> &liste);
// Two positions (ms) far enough apart for the frame to have followed.
bool imageASuivi(qint64 aMs, qint64 bMs);

// What the preview works with: the screen's engine, its clock and one timer.
class OperationsDApercu {
public:
    virtual ~OperationsDApercu() = default;
    // Sends one preview to a position in seconds.
    virtual void envoyer(double secondes) = 0;
    // A monotonic clock in milliseconds.
    virtual qint64 maintenant() = 0;
    // The previews were switched off for the device.
    virtual void surExtinction() = 0;
    // Runs `action` once after `delaiMs`; a new one replaces the pending one.
    virtual void programmer(int delaiMs, std::function<void()> action) = 0;
};

class ApercuDefilement {
public:

    static constexpr int kMedianeLimiteMs = 600;
    static constexpr int kEchantillons = 5;

    // `operations` outlives the preview.
    ApercuDefilement(ChoixApercu choix, OperationsDApercu &operations, int plancherPointeur, int plancherTelecommande);

    // Starts a scrub; true when the caller must pause the engine (and resume it at the end).
    bool ouvrir(bool enPause, SourceDefilement source, double position);
    void viser(double position);
    struct Fin {
        bool reprendre = false;
        double position = 0;
    };
    // Ends on the target.
    Fin fermer();
    // Abandons the scrub: back to where it began.
    Fin annuler();
    // The frame of the preview in flight has arrived (or the caller's watchdog fired).
    void acheve();

    bool ouvert() const { return ouvert_; }
    ChoixApercu choix() const { return choix_; }
    int plancherPointeur() const { return plancherPointeur_; }
    int plancherTelecommande() const { return plancherTelecommande_; }
    // The target of the open scrub (its start until first aimed).
    double cible() const { return cible_; }
    bool eteint() const { return eteint_; }
    std::optional<double> enVol() const { return enVol_; }
    const QList<int> &mesures() const { return mesures_; }

private:
    bool actif() const { return choix_ != ChoixApercu::non && !eteint_; }
    void tenterEnvoi();
    void mesurer(int ms);
    void fermerEtat();

    ChoixApercu choix_;
    OperationsDApercu &op_;
    int plancherPointeur_;
    int plancherTelecommande_;

    bool ouvert_ = false;
    bool reprendre_ = false;
    double depart_ = 0;
    double cible_ = 0;
    std::optional<double> enVol_;
    qint64 envoyeA_ = 0;
    qint64 dernierEnvoi_ = -(qint64(1) << 30);
    bool programme_ = false;
    SourceDefilement source_ = SourceDefilement::pointeur;
    QList<int> mesures_;
    bool eteint_ = false;
};

} // namespace quelso
