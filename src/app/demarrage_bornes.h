#pragma once
// The window reopens where the user left it. Its bounds live in "fenetre.json"
// beside the database, readable before the database opens, and in the
// key-value entry "window_bounds", from which the file is recreated when it
// has gone.
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>

#include <optional>

class QWindow;

namespace quelso {

class TorvDb;

inline constexpr QSize kTailleParDefaut{1180, 740};
inline const QString kCleBornes = QStringLiteral("window_bounds");

struct BornesSauvees {
    QSize taille = kTailleParDefaut;
    std::optional<QPoint> position;
    bool maximisee = false;

    bool operator==(const BornesSauvees &) const = default;
};

// "<dossier>/fenetre.json".
QString cheminBornes(const QString &dossier);

// Reads a bounds text; absent when it is not a JSON object or when "w", "h",
// "x" or "y" is present but not a number. An out-of-range size falls back to
// 1180 x 740, an out-of-range or half position to none.
std::optional<BornesSauvees> lireBornes(const QString &texte);

// The bounds file of `dossier`, read and checked; absent when missing or invalid.
std::optional<BornesSauvees> lireFichierBornes(const QString &dossier);

// {"w":…,"h":…,"x":…,"y":…,"max":…} with every number written as a
// floating-point number.
QString texteDesBornes(double largeur, double hauteur, double x, double y, bool maximisee);

// Writes the key-value copy back to the file when the file is missing.
// Failures are ignored.
void restaurerFichierBornes(TorvDb &db, const QString &dossier);

// Saves the window's bounds 600 ms after the last move, resize, maximise or
// restore: into "window_bounds" (a deferred write on the interface handle) and
// into the file. A failed save is dropped; the next event tries again.
class EnregistreurDeBornes : public QObject {
    Q_OBJECT
public:
    static constexpr int kAttenteMs = 600;

    EnregistreurDeBornes(QWindow *fenetre, TorvDb &db, QString dossier, QObject *parent = nullptr);

    // Restarts the 600 ms wait.
    void enregistrerBientot();

signals:
    // One save went through (key-value entry and file).
    void enregistre();

private:
    void enregistrer();

    QPointer<QWindow> fenetre_;
    TorvDb &db_;
    QString dossier_;
    QTimer minuterie_;
};

} // namespace quelso
