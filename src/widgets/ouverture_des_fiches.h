#pragma once
// How every screen opens a film or series record page, or warms the record
// memory before the viewer gets there, and how an outside address (a
// trailer) is opened in the system browser. Opening only pushes a route; the
// record pages look first in `MemoireFiches`, under the key that preloading
// fills (no version, the active profile), so that a record preloaded while the
// viewer rested on a card shows at once. Nothing here keeps state; all of it
// runs on the interface thread.
#include "data/demandes/demandes_fiches.h"
#include "data/etat/conteneur.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQuickItem;

namespace quelso {

inline constexpr QStringView kPrefixeFilm = u"/movie/";
inline constexpr QStringView kPrefixeSerie = u"/series/";

// The record key after `prefixe` in a route ("/movie/42?x=1" gives 42): the
// query part is ignored; only plain decimal digits count (no sign, no blank),
// and a key that does not fit in 64 bits is absent like any other non-key.
std::optional<qint64> pkDe(const QString &route, QStringView prefixe);

// The record-memory keys of the active profile of `conteneur`, without version.
QString cleFilm(Conteneur &conteneur, qint64 pk);
QString cleSerie(Conteneur &conteneur, qint64 pk);

// The routes of a record, and the preview a record page draws before its record arrives.
QString routeDuFilm(qint64 pk);
QString routeDeLaSerie(qint64 pk);
// The path of a person's page: "/person/" and the name encoded as a URI component.
QString cheminDeLaPersonne(const QString &nom);
QVariant extraDApercu(const ApercuFiche &apercu);

// Push the record's route with its preview; complete when that page is popped.
QCoro::Task<> ouvrirFicheFilm(QQuickItem *contexte, VodItem film);
QCoro::Task<> ouvrirFicheSerie(QQuickItem *contexte, SeriesItem serie);
// Pushes `route` as it stands, with `extra` as it stands (absent: no preview).
QCoro::Task<> ouvrirFicheParRoute(QQuickItem *contexte, QString route, QVariant extra = {});

// Pushes the page of a cast member: "/person/" and the whole name
// percent-encoded ("/", "?" and "#" included), which the route decodes once.
void ouvrirLaPersonne(const QString &nom);

// Sends the preload of a record unless it is kept or already on its way. The
// answer is kept by the record memory; nobody waits for it.
void prechargerFicheFilm(Conteneur &conteneur, const VodItem &film);
void prechargerFicheSerie(Conteneur &conteneur, const SeriesItem &serie);
void prechargerFicheFilmParPk(Conteneur &conteneur, qint64 pk);
void prechargerFicheSerieParPk(Conteneur &conteneur, qint64 pk);
// The film or series a record route names; any other route does nothing.
void prechargerFicheParRoute(Conteneur &conteneur, const QString &route);

// The address "https://www." followed by `texte` (a host without its "www"
// label, then a path), when it reads as an absolute https address with a
// host and no user part; nothing otherwise.
std::optional<QUrl> adresseDuLienExterne(const QString &texte);
// Opens that address through the program's link opener. When it cannot (the
// text does not make such an address, or the platform refused it) and
// `contexte` is still on screen, the message bar says so with `texte` (never
// the full address). Nothing escapes.
QCoro::Task<> ouvrirLienExterne(QQuickItem *contexte, QString texte);

// The outside video site where trailers are watched (its host without "www").
inline constexpr QStringView kHoteDesBandesAnnonces = u"youtube.com";
// What `ouvrirLienExterne` is given for a trailer: the site's watch path with
// the video key percent-encoded as the "v" value.
QString lienDeBandeAnnonce(const QString &cleVideo);

// The same for QML: record routes, preloads and outside links, over the
// container of the run.
class OuvertureDesFiches : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit OuvertureDesFiches(QObject *parent = nullptr);

    Q_INVOKABLE void ouvrirParRoute(QQuickItem *contexte, const QString &route, const QVariant &extra = {});
    Q_INVOKABLE void prechargerParRoute(const QString &route);
    Q_INVOKABLE void ouvrirLien(QQuickItem *contexte, const QString &texte);
    Q_INVOKABLE void ouvrirBandeAnnonce(QQuickItem *contexte, const QString &cleVideo);
};

} // namespace quelso
