#pragma once
// The pace of parental code tries. A few wrong codes in a row are free; after
// them each try waits, longer each time, so that the 10,000 four-digit codes
// cannot be tried one after the other. The count and the end of the wait are
// kept in the key-value table ("parental.echecs", "parental.attente_jusqua",
// wall-clock milliseconds), so that a restart resets neither; a right code
// clears both. The wait is the household's, whatever code the pad asks for.
#include <QString>

#include <chrono>

namespace quelso {

class TorvPrefs;

class EssaisDuCode {
public:
    static constexpr int kEssaisLibres = 3;

    // `prefs`: where the count is kept; null keeps it in memory for this run
    // (a pad shown without a catalogue, and tests).
    explicit EssaisDuCode(TorvPrefs *prefs) : prefs_(prefs) {}
    // Over the running program's preferences (in memory when there is none).
    static EssaisDuCode duProgramme();

    // The wait imposed after `echecs` wrong codes in a row: none for the free
    // tries, then 30 s, 1, 2, 5, 15 minutes, and one hour from the eighth on.
    static std::chrono::seconds attenteApres(int echecs);

    // Milliseconds before the next try is taken; 0 when it is taken now.
    qint64 attenteRestanteMs() const;
    int echecs() const;
    void noterEchec();
    void noterReussite();

    // "45 s", "2 min" (rounded up), "1 h": how long a prompt says is left
    // (the same in both languages).
    static QString texteDeLAttente(qint64 ms);

private:
    QString lire(const QString &cle) const;
    void ecrire(const QString &cle, const QString &valeur);

    TorvPrefs *prefs_;
};

} // namespace quelso
