/*
 * Turns records, people and outside addresses into routes, memory keys and links, and hands them
 * to the router, the record memory or the link opener. A record's route and its preload meet
 * through the key number: `pkDe` reads back what `routeDuFilm` and `routeDeLaSerie` wrote, and
 * `cleDeFiche` joins it to the profile active at that moment. The coroutines take their arguments
 * by value, so the QML methods at the end can drop the task and let it run on.
 */
#include "widgets/ouverture_des_fiches.h"

#include "app/conteneur_de_l_application.h"
#include "app/couches.h"
#include "app/poussee_attendue.h"
#include "app/router.h"
#include "app/routes.h"
#include "data/etat/entrees.h"
#include "data/etat/memoires.h"
#include "l10n/gen/app_localizations.h"
#include "l10n/localisation.h"
#include "platform/ouvreur_de_liens_gui.h"

#include <QPointer>
#include <QQuickItem>

#include <exception>

namespace quelso {

namespace {

// Asked again on each call, so a key follows the profile of the moment; without an active profile
// the key is built with none.
std::optional<qint64> profilActif(Conteneur &conteneur)
{
    const auto &profil = conteneur.lire(activeProfileProvider);
    return profil ? std::optional<qint64>(profil->id) : std::nullopt;
}

// The preview type is what the record routes accept as extra.
const bool kApercuDeclare = [] {
    EcransDesRoutes::definirTypeDApercu(QMetaType::fromType<ApercuFiche>());
    return true;
}();

// Two ways to be gone: the item was destroyed, which empties the QPointer, or it left its window.
bool aLEcran(const QPointer<QQuickItem> &contexte)
{
    return contexte && contexte->window();
}

} // namespace

std::optional<qint64> pkDe(const QString &route, QStringView prefixe)
{
    if (!route.startsWith(prefixe))
        return std::nullopt;
    QStringView reste = QStringView(route).mid(prefixe.size());
    // "/movie/42?x=1" leaves "42" here; "/movie/42/x" keeps its slash and fails the digit test
    // below.
    if (const qsizetype q = reste.indexOf(u'?'); q >= 0)
        reste = reste.left(q);
    if (reste.isEmpty())
        return std::nullopt;
    // `toLongLong` by itself would take a sign or surrounding blanks, so digits are checked first
    // and only overflow is left for it to refuse: 9223372036854775808 gives nothing.
    for (const QChar c : reste)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    bool ok = false;
    const qint64 pk = reste.toLongLong(&ok);
    return ok ? std::optional<qint64>(pk) : std::nullopt;
}

QString cleFilm(Conteneur &conteneur, qint64 pk)
{
    return cleDeFiche(u"film", pk, profilActif(conteneur), std::nullopt);
}

QString cleSerie(Conteneur &conteneur, qint64 pk)
{
    return cleDeFiche(u"serie", pk, profilActif(conteneur), std::nullopt);
}

QString routeDuFilm(qint64 pk) { return kPrefixeFilm.toString() + QString::number(pk); }
QString routeDeLaSerie(qint64 pk) { return kPrefixeSerie.toString() + QString::number(pk); }

QString cheminDeLaPersonne(const QString &nom)
{
    // As a URI component: letters, digits and - _ . ! ~ * ' ( ) stay as they are.
    return QStringLiteral("/person/") + QString::fromLatin1(QUrl::toPercentEncoding(nom, QByteArrayLiteral("!*'()")));
}

QVariant extraDApercu(const ApercuFiche &apercu)
{
    (void)kApercuDeclare;
    return QVariant::fromValue(apercu);
}

QCoro::Task<> ouvrirFicheFilm(QQuickItem *contexte, VodItem film)
{
    auto tache = ouvrirFicheParRoute(contexte, routeDuFilm(film.id), extraDApercu(ApercuFiche::film(film)));
    co_await tache;
}

QCoro::Task<> ouvrirFicheSerie(QQuickItem *contexte, SeriesItem serie)
{
    auto tache = ouvrirFicheParRoute(contexte, routeDeLaSerie(serie.id), extraDApercu(ApercuFiche::serie(serie)));
    co_await tache;
}

QCoro::Task<> ouvrirFicheParRoute(QQuickItem *contexte, QString route, QVariant extra)
{
    (void)contexte;
    (void)kApercuDeclare;
    auto attente = pousserEtAttendre(std::move(route), std::move(extra));
    co_await attente;
}

void prechargerFicheFilmParPk(Conteneur &conteneur, qint64 pk)
{
    MemoireFiches &memoire = conteneur.lire(memoireFichesProvider);
    // Read once, so the key and the request carry the same profile.
    const auto profil = profilActif(conteneur);
    memoire.precharger(cleDeFiche(u"film", pk, profil, std::nullopt),
                       DemandeFicheFilm{.pk = pk, .versionPk = std::nullopt, .profileId = profil, .prechargement = true});
}

void prechargerFicheSerieParPk(Conteneur &conteneur, qint64 pk)
{
    MemoireFiches &memoire = conteneur.lire(memoireFichesProvider);
    const auto profil = profilActif(conteneur);
    memoire.precharger(cleDeFiche(u"serie", pk, profil, std::nullopt),
                       DemandeFicheSerie{.pk = pk, .versionPk = std::nullopt, .profileId = profil, .prechargement = true});
}

void prechargerFicheFilm(Conteneur &conteneur, const VodItem &film) { prechargerFicheFilmParPk(conteneur, film.id); }
// Escapes ! * ' ( ) as well, which `cheminDeLaPersonne` leaves alone: an apostrophe goes out as
// %27. Both forms decode to the same name.
void ouvrirLaPersonne(const QString &nom)
{
    TorvRouteur::instance()->push(QStringLiteral("/person/") + QString::fromLatin1(QUrl::toPercentEncoding(nom)));
}

void prechargerFicheSerie(Conteneur &conteneur, const SeriesItem &serie) { prechargerFicheSerieParPk(conteneur, serie.id); }

// A film is tried first, then a series; "/movie/abc" has a known prefix but no key, so neither
// preload is sent.
void prechargerFicheParRoute(Conteneur &conteneur, const QString &route)
{
    if (const auto pk = pkDe(route, kPrefixeFilm))
        prechargerFicheFilmParPk(conteneur, *pk);
    else if (const auto pk = pkDe(route, kPrefixeSerie))
        prechargerFicheSerieParPk(conteneur, *pk);
}

std::optional<QUrl> adresseDuLienExterne(const QString &texte)
{
    const QUrl url(QStringLiteral("https://www.") + texte, QUrl::StrictMode);
    // The host is "www." and the text's own host name: "www." alone is none.
    const QString hote = url.host();
    if (!url.isValid() || url.isRelative() || url.scheme() != QLatin1String("https") || hote.size() <= 4
        || hote.endsWith(u'.') || !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

QString lienDeBandeAnnonce(const QString &cleVideo)
{
    return kHoteDesBandesAnnonces.toString() + QStringLiteral("/watch?v=")
           + QString::fromLatin1(QUrl::toPercentEncoding(cleVideo));
}

QCoro::Task<> ouvrirLienExterne(QQuickItem *contexte, QString texte)
{
    QPointer<QQuickItem> lieu = contexte;
    bool ouvert = false;
    try {
        // A text that makes no address leaves `ouvert` false, and an exception caught below sets
        // it so: both end in the same message.
        if (const auto url = adresseDuLienExterne(texte))
            ouvert = OuvreurDeLiens::courant().ouvrir(*url);
    } catch (const std::exception &) {
        ouvert = false;
    }
    if (!ouvert) {
        if (aLEcran(lieu))
            torvMessage(lieu, L10n::of().detailLinkCannotOpen(texte));
    }
    // Nothing is awaited above, so the work is done when the call returns; this line is what makes
    // the function a coroutine.
    co_return;
}

// ---- QML

OuvertureDesFiches::OuvertureDesFiches(QObject *parent)
    : QObject(parent)
{
}

void OuvertureDesFiches::ouvrirParRoute(QQuickItem *contexte, const QString &route, const QVariant &extra)
{
    // Runs on by itself until the page is popped.
    auto tache = ouvrirFicheParRoute(contexte, route, extra);
}

void OuvertureDesFiches::prechargerParRoute(const QString &route)
{
    if (Conteneur *conteneur = conteneurCourant(); conteneur && !conteneur->estDispose())
        prechargerFicheParRoute(*conteneur, route);
}

void OuvertureDesFiches::ouvrirLien(QQuickItem *contexte, const QString &texte)
{
    auto tache = ouvrirLienExterne(contexte, texte);
}

void OuvertureDesFiches::ouvrirBandeAnnonce(QQuickItem *contexte, const QString &cleVideo)
{
    auto tache = ouvrirLienExterne(contexte, lienDeBandeAnnonce(cleVideo));
}

} // namespace quelso
