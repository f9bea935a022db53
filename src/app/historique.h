#pragma once
// Two process-wide memories of the shell, fed by the router at every change of
// location: the history of visited paths that Back walks back through, and the
// scroll offsets that bring a page back where the user left it.
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quelso {

class TorvHistorique
{
public:
    static constexpr int entreesMax = 12;

    // Records an arrival: a path already in the list cuts everything after it.
    static void visiter(const QString &chemin);
    // Steps back by one and gives the path to return to; nothing with fewer than 2 entries.
    static std::optional<QString> remonter();
    static QStringList pile();
    // Back to ["/"] (the start of a run).
    static void reinitialiser();
};

// The main vertical list of a page as the scroll memory sees it.
struct PositionDeDefilement
{
    bool aDesPixels = false; // the list has been laid out
    double pixels = 0;       // current offset
    double etendueMax = 0;   // largest offset the list allows
    std::function<void(double)> sauter; // moves the list at once
};

class TorvMemoireDefilement
{
public:
    // How long after an arrival a restore may still happen.
    static constexpr qint64 delaiReposUs = 2'500'000;

    static void arriver(const QString &chemin);
    static void noter(double offset);
    // True when this call completed the pending restore.
    static bool reposer(PositionDeDefilement &position);
    static bool reposeEnAttente();
    // A user drag or a tab that kept its own scroll cancels the pending restore.
    static void annulerRepos();

    static std::optional<double> positionDe(const QString &chemin);
    static void reinitialiser();
};

} // namespace quelso
