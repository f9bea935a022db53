#pragma once
// The writing half of an Xtream import: learns the provider's title labels
// from what the panel gave, checks that the answer does not wipe out much of
// the catalogue, then refreshes the catalogue in place: categories and live
// channels in one short switch that keeps the row ids of the channels still
// listed, films and series row by row while the write lock breathes, and
// finally the comfort passes.
#include "core/erreur.h"
#include "core/colonnes_du_catalogue.h"
#include "core/valeur_sql.h"
#include "data/import/etape_import.h"
#include "data/import/listes_xtream.h"

#include <QByteArrayView>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace quelso {

class AtelierDImport;
class Connexion;
class TorvDb;
struct Source;

// Steps "apprentissage des etiquettes" to the comfort passes of an Xtream
// import (what `AtelierDuCatalogue::ecrireXtream` runs); the breather and the
// passes come from `atelier`. Throws on refusal or failure; what breaths
// committed before a failure stays.
void ecrireXtream(TorvDb &db, const Source &source, const RapportDEtape &stage, Etape &etape, ListesXtream &&listes,
                  const AtelierDImport &atelier);

// A live channel as the panel lists it, and as the base holds it; `k` is the
// matching key: a new and an old row with the same stream id and `k` are the
// same channel.
struct ChaineNouvelle {
    QString streamId;
    std::optional<QString> catId;
    // The channel table's columns the panel fills, in table order
    // (`colonnesDesChaines`).
    std::vector<ValeurSql> valeurs;
    qint64 k = 0;
    bool sansNom = false; // listed without a name: its name is "Chaîne <stream id>"
};
struct ChaineAncienne {
    qint64 id = 0;
    QString streamId;
    std::optional<QString> catId;
    qint64 k = 0;
};

// The channel table's columns a panel entry fills (name, logo, cat_id,
// epg_id, archive, num), in table order.
const std::vector<const ColonneDuCatalogue *> &colonnesDesChaines();
// The channel of a panel entry; nothing without `stream_id`. A channel
// without a name is named "Chaîne <stream id>".
std::optional<ChaineNouvelle> chaineDuPanel(const EntreeDuPanel &entree);

// Pairs new and old channels: same stream and category first, then same
// stream, each group in order; paired rows get their pair number, unpaired
// ones distinct negative numbers.
void rapprocherChaines(std::vector<ChaineNouvelle> &nouvelles, std::vector<ChaineAncienne> &anciennes);

// What the channel switch did.
struct BilanChaines {
    qint64 lignes = 0;     // channel rows the panel gave
    qint64 categories = 0;
    qint64 gardees = 0;
    qint64 misesAJour = 0;
    qint64 ajoutees = 0;
    qint64 retirees = 0;
    qint64 sansNom = 0;    // named by their stream id
};

// Categories and live channels of a source in one immediate transaction; all
// matching is done before it opens. Unchanged channels are not written.
BilanChaines basculerChainesXtream(TorvDb &db, qint64 sourceId, const EntreesDuPanel &chaines,
                                   const QList<QJsonObject> &categoriesDirect,
                                   const QList<QJsonObject> &categoriesSeries,
                                   const QList<QJsonObject> &categoriesFilms);

// The present values (text rule) of `cle` over the entries, in order.
QStringList champTexte(const QList<QJsonObject> &entrees, const QString &cle);
QStringList champTexte(const EntreesDuPanel &entrees, const QString &cle);

} // namespace quelso
