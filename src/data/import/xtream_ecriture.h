#pragma once
// The writing half of an Xtream import: learns the provider's title labels
// from what the panel gave, checks that the answer does not wipe out much of
// the catalogue, then refreshes the catalogue in place: categories and live
// channels in one short switch that keeps the row ids of the channels still
// listed, films and series row by row while the write lock breathes, and
// finally the comfort passes.
#include "core/erreur.h"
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

class Connexion;
class TorvDb;
struct Source;

// Steps "apprentissage des etiquettes" to the comfort passes of an Xtream
// import (the hook `ecrireXtream` of the import worker). Throws on refusal or
// failure; what breaths committed before a failure stays.
void ecrireXtream(TorvDb &db, const Source &source, const RapportDEtape &stage, Etape &etape, ListesXtream &&listes);

// A live channel as the panel lists it, and as the base holds it; `k` is the
// matching key: a new and an old row with the same stream id and `k` are the
// same channel.
struct ChaineNouvelle {
    QString streamId;
    QString name;
    std::optional<QString> logo;
    std::optional<QString> catId;
    std::optional<QString> epgId;
    qint64 archive = 0;
    std::optional<qint64> num;
    qint64 k = 0;
    bool sansNom = false; // listed without a name: `name` is "Chaîne <stream id>"
};
struct ChaineAncienne {
    qint64 id = 0;
    QString streamId;
    std::optional<QString> catId;
    qint64 k = 0;
};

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

// Inserts `valeurs` (rows of `colonnes` values, flattened) with as many rows
// per statement as SQLite's 999 parameters allow. `prefixe` is the statement
// up to " VALUES".
void insererEnTempParLots(Connexion &connexion, const QString &prefixe, int colonnes,
                          const std::vector<ValeurSql> &valeurs);
// The same for rows made one at a time: `remplir(ligne, valeurs)` appends
// the `colonnes` values of row `ligne` (0 to `lignes` - 1). Only one
// statement's values are held at once. `apres`, when given, runs after each
// statement (a writer that breathes between them).
void insererParLots(Connexion &connexion, const QString &prefixe, int colonnes, std::size_t lignes,
                    const std::function<void(std::size_t ligne, std::vector<ValeurSql> &valeurs)> &remplir,
                    const std::function<void()> &apres = {});

// The present values (text rule) of `cle` over the entries, in order.
QStringList champTexte(const QList<QJsonObject> &entrees, const QString &cle);
QStringList champTexte(const EntreesDuPanel &entrees, const QString &cle);

// What lets the next import of a source recognise the same lists without
// reading them: a digest of the lists' bytes, of the stored title labels and
// rules, and of `forme` (the writer's kind and the version of the rows it
// writes), kept per source in `kv` ("memo.import.<id>") by the last import
// that ended whole. Any write in place elsewhere in the catalogue drops it
// (`MemoireCatalogue::marquerEcritureEnPlace`), as does deleting the source.
QString empreinteDeLImport(Connexion &connexion, QByteArrayView empreinteDesListes, QByteArrayView forme);
// True when the last import of the source ended whole on the same digest, no
// comfort pass is owed and the source still has rows: its rows are what this
// import would write.
bool dejaEcrites(Connexion &connexion, qint64 sourceId, const QString &empreinte);
// After the comfort passes: keeps the digest, unless a pass is owed.
void garderLEmpreinte(Connexion &connexion, qint64 sourceId, QByteArrayView empreinteDesListes, QByteArrayView forme);
// Before an import writes: its rows are no longer those of the kept digest.
void oublierLEmpreinte(Connexion &connexion, qint64 sourceId);

// Installs this writer and the deletion guard behind the import hooks. Called
// once at start.
void installerEcritureXtream();

} // namespace quelso
