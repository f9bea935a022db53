#pragma once
// The reading half of an Xtream import: greets the panel, records its time
// zone, and fetches the category and stream lists with their stage reports.
// The writing half is the atelier's (atelier_d_import.h).
#include "data/import/etape_import.h"
#include "data/import/liste_json.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>

namespace quelso {

class AtelierDImport;
class TorvDb;
struct Source;

// The members of a panel entry that the writers read, by list: only those
// are kept of each channel, film and series entry.
extern const QStringList kChampsDesChaines;
extern const QStringList kChampsDesFilms;
extern const QStringList kChampsDesSeries;

// What the panel gave, in the order it was fetched.
struct ListesXtream {
    QJsonObject poigneeDeMain;
    QList<QJsonObject> categoriesDirect;
    QList<QJsonObject> categoriesFilms;
    QList<QJsonObject> categoriesSeries;
    EntreesDuPanel chaines;
    EntreesDuPanel films;
    EntreesDuPanel series;
    // Answers the client did not understand: while this is 0, every list was a list.
    int incomprises = 0;
    // The actions of those answers ("get_live_streams"...).
    QStringList actionsIncomprises;
    // A digest of the six lists' bytes, as they came.
    QByteArray empreinte;

    bool comprise(const QString &action) const { return !actionsIncomprises.contains(action); }
};

// Steps "poignee de main avec le panel" to "liste des series". Throws on a
// refused login, an unreachable panel or a failing list; nothing is written
// but the source's time-zone offset.
ListesXtream chargerListesXtream(TorvDb &db, const Source &source, const RapportDEtape &stage, Etape &etape);

// The body of an Xtream import: the lists, then the atelier's writer.
void importerXtream(TorvDb &db, const Source &source, const RapportDEtape &stage, Etape &etape,
                    const AtelierDImport &atelier);

} // namespace quelso
