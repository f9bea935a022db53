#pragma once
// The built program run as a child process, as a user would start it: its own
// data folder (XDG_DATA_HOME), no APPDATA unless a test gives one, and the
// test-only variables a case sets. For tests of what only a whole process
// shows: its log file, its window on the X display, its exit code.
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>

namespace quelso::test {

// One top-level window of the X display, as the display sees it.
struct FenetreX11 {
    QString id;     // "0x…"
    QString titre;
    QRect cadre;    // position on the root window and size
    bool visible = false;
    // The decorations asked of a window manager (_MOTIF_WM_HINTS); absent when
    // the window asks nothing, i.e. wants the system's title bar.
    std::optional<bool> decorations;
};

class ProcessusQuelso {
public:
    ProcessusQuelso();
    ~ProcessusQuelso(); // ends the process when still running

    // The data folder (XDG_DATA_HOME) and the application folder inside it.
    QString dossierDonnees() const { return donnees_.path(); }
    QString dossierApplication() const;
    void poserVariable(const QString &nom, const QString &valeur) { environnement_.insert(nom, valeur); }

    void demarrer();
    bool enCours() const { return processus_.state() != QProcess::NotRunning; }
    // Waits for the end; the exit code, absent after `limiteMs`.
    std::optional<int> attendreLaFin(int limiteMs);
    void arreter();

    // The log of the application folder without the time stamps.
    QStringList journal() const;
    // Waits until a line of the log contains `morceau`.
    bool attendreLigne(const QString &morceau, int limiteMs = 20000) const;
    // The process's visible window with a real size, once it is on screen.
    std::optional<FenetreX11> attendreFenetre(int limiteMs = 10000) const;
    std::optional<FenetreX11> fenetre() const;
    // Asks the window to close as a window manager's close button does
    // (WM_DELETE_WINDOW); false when there is no window or no display.
    bool fermerLaFenetre() const;
    // Keys sent to the window as the X server sends a key press and its
    // release: `touche` one key by its X key symbol (0xff0d Return, 0xff09
    // Tab, 0xff54 Down...), `taper` printable ASCII text, a character at a
    // time. False when there is no window or a character has no key.
    bool touche(quint32 symbole) const;
    bool taper(const QString &texte) const;
    // Waits until the display gives the window the keyboard focus (the
    // program asks for it as it shows its window): from then on, it reads the
    // keys sent to it in order.
    bool attendreLeClavier(int limiteMs = 10000) const;
    // How many pixels of the window, as the display shows it now, are near
    // white (each channel 0xE0 or more): a filled light button is thousands
    // of them, text a few hundred. Absent without a window.
    std::optional<int> pixelsClairs() const;

    qint64 pid() const { return processus_.processId(); }
    QString sortie() const;

private:
    QTemporaryDir donnees_;
    QProcessEnvironment environnement_;
    mutable QProcess processus_;
};

// Path of the built program beside the test programs (build/src/quelso).
QString cheminDuProgramme();

} // namespace quelso::test
