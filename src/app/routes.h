#pragma once
// The program's screens are reached by paths, as in a web application. This
// file holds what a path means: reading a location (path, query keys, percent
// escapes), path patterns with ":param" segments, the state a page is built
// from, the route table with the screen and arguments of every route, and the
// page transitions.
#include <QColor>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace quelso {

// A location as the router reads it.
struct Emplacement
{
    QString uri;    // path and query, normalised
    QString chemin; // the path, percent escapes kept, no trailing "/" (but "/")
    QList<QPair<QString, QString>> requete; // query keys and values, decoded

    static Emplacement lire(const QString &uri);
    // The first value of a query key, nothing when absent.
    std::optional<QString> valeur(const QString &cle) const;
};

// A path pattern: literal segments and ":name" segments.
class MotifDeChemin
{
public:
    explicit MotifDeChemin(const QString &motif = QString());
    // The decoded parameters when the (escaped) path matches, else nothing.
    std::optional<QVariantMap> correspondre(const QString &chemin) const;
    QString texte() const { return m_texte; }

private:
    QString m_texte;
    QStringList m_segments;
};

// What a page is built from.
class EtatDeRoute
{
    Q_GADGET
    QML_VALUE_TYPE(etatDeRoute)
    Q_PROPERTY(QString uri MEMBER uri)
    Q_PROPERTY(QString chemin MEMBER chemin)
    Q_PROPERTY(QString motif MEMBER motif)
    Q_PROPERTY(QVariantMap parametres MEMBER parametres)
    Q_PROPERTY(QVariantMap requete MEMBER requete)
    Q_PROPERTY(QVariant extra MEMBER extra)
    Q_PROPERTY(QString nom MEMBER nom)
    Q_PROPERTY(QString cle MEMBER cle)

public:
    QString uri;
    QString chemin;
    QString motif;          // the matched route's pattern, empty when none matched
    QVariantMap parametres; // path parameters, decoded
    QVariantMap requete;    // query keys, decoded
    QVariant extra;         // the object given with the navigation
    QString nom;            // the page's name: the location's path
    QString cle;            // the page's key
    bool operator==(const EtatDeRoute &) const = default;
};

// How a page comes in and goes away, and the box it slides on.
struct TransitionDePage
{
    int avantMs = 0;  // forward (opening) transition
    int retourMs = 0; // reverse (popped) transition
    QRgb fond = 0xFF0B0A0F;
    // Pages slide in from this fraction of their height below their place.
    static constexpr double decalageInitial = 0.008;

    static TransitionDePage coquille();
    static TransitionDePage chargement();
    static TransitionDePage lecteur();
    bool operator==(const TransitionDePage &) const = default;
};

// A screen's arguments, or why the page cannot be built.
struct ArgumentsDePage
{
    QVariantMap valeurs;
    std::optional<QString> erreur;
};

inline constexpr int horsDuShell = -1;
inline constexpr int nombreDeBranches = 6;

struct Route
{
    QString chemin;  // the pattern, as written
    int branche = horsDuShell; // the shell branch, or top level
    QString ecran;   // the screen built
    TransitionDePage transition;
    std::function<ArgumentsDePage(const EtatDeRoute &)> arguments;
    MotifDeChemin motif;
};

// Every route: the four top-level routes, then the shell's branches 0 to 5.
const QList<Route> &tableDesRoutes();
// The first route whose pattern matches the path, with its parameters.
struct RouteTrouvee
{
    int index = -1;
    QVariantMap parametres;
};
std::optional<RouteTrouvee> trouverRoute(const QString &chemin);
// The first route of a branch (where the branch starts).
QString cheminInitialDeBranche(int branche);

// A whole number as a path parameter or query value; nothing otherwise.
std::optional<qint64> lireEntier(const QString &texte);

// Where the screens of each route come from. A screen registers its QML file
// here; a screen that has not registered shows a placeholder naming its route.
class EcransDesRoutes
{
public:
    static void enregistrer(const QString &ecran, const QUrl &url);
    // Drops a registration: the route shows its own screen again, or the placeholder.
    static void oublier(const QString &ecran);
    static std::optional<QUrl> url(const QString &ecran);

    // The type of the record preview that "/movie/:pk" and "/series/:pk" accept
    // as extra; any other extra opens them without a preview.
    static void definirTypeDApercu(QMetaType type);
    static QMetaType typeDApercu();

    static QUrl pageProvisoire();
    static QUrl pageDErreur();
    static QUrl coquille();
};

} // namespace quelso
