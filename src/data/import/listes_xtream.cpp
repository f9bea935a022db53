#include "data/import/listes_xtream.h"

#include "core/db.h"
#include "core/journal.h"
#include "data/import/atelier_d_import.h"
#include "data/import/lecture_xtream.h"
#include "data/import/xtream_client.h"
#include "data/models.h"

namespace quelso {

// The rest of each entry (direct addresses, custom ids, cast, trailers...) is
// dropped as the list is decoded, so that a 200,000-film list is held without it.
const QStringList kChampsDesChaines = membresLus(tableDesChaines());
const QStringList kChampsDesFilms = membresLus(tableDesFilms());
const QStringList kChampsDesSeries = membresLus(tableDesSeries());

ListesXtream chargerListesXtream(TorvDb &db, const Source &source, const RapportDEtape &stage, Etape &etape)
{
    if (!source.server || !source.username || !source.password)
        throw ErreurEtat(QStringLiteral("source Xtream %1 incomplete : adresse, identifiant ou mot de passe manquant")
                             .arg(source.id));
    OptionsXtream options;
    options.userAgent = source.userAgent;
    options.surOctets = etape.surOctets();
    options.jeton = etape.jeton();
    XtreamClient client(*source.server, *source.username, *source.password, std::move(options));
    ListesXtream listes;

    etape.poserTexte(QStringLiteral("poignee de main avec le panel"));
    stage(QStringLiteral("connexion"), 0);
    listes.poigneeDeMain = client.handshake();

    etape.poserTexte(QStringLiteral("fuseau horaire du panel"));
    try {
        if (const std::optional<int> minutes = XtreamClient::panelTzOffsetMin(listes.poigneeDeMain)) {
            db.connexion().executer(QStringLiteral("UPDATE sources SET tz_offset_min = ? WHERE id = ?;"),
                                    {ValeurSql(*minutes), ValeurSql(source.id)});
            torvJournal(QStringLiteral("import: fuseau du panel ") + QString::number(*minutes)
                        + QStringLiteral(" min"));
        } else {
            torvJournal(QStringLiteral("import: fuseau du panel inconnu - colonne inchangee"));
        }
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("import: fuseau du panel illisible (") + texteDeLErreur(e)
                    + QStringLiteral(") - colonne inchangee"));
    }

    etape.poserTexte(QStringLiteral("categories du panel"));
    stage(QStringLiteral("connexion"), 0);
    listes.categoriesDirect = client.liveCategories();
    listes.categoriesFilms = client.vodCategories();
    listes.categoriesSeries = client.seriesCategories();

    etape.poserTexte(QStringLiteral("liste des chaines"));
    stage(QStringLiteral("chaines"), 0);
    listes.chaines = client.liveStreams(kChampsDesChaines);
    stage(QStringLiteral("chaines"), listes.chaines.size());

    etape.poserTexte(QStringLiteral("liste des films"));
    stage(QStringLiteral("films"), 0);
    listes.films = client.vodStreams(kChampsDesFilms);
    stage(QStringLiteral("films"), listes.films.size());

    etape.poserTexte(QStringLiteral("liste des series"));
    stage(QStringLiteral("series"), 0);
    listes.series = client.seriesList(kChampsDesSeries);
    stage(QStringLiteral("series"), listes.series.size());

    listes.incomprises = client.incomprises();
    listes.actionsIncomprises = client.actionsIncomprises();
    listes.empreinte = client.empreinteDesListes();
    return listes;
}

void importerXtream(TorvDb &db, const Source &source, const RapportDEtape &stage, Etape &etape,
                    const AtelierDImport &atelier)
{
    ListesXtream listes = chargerListesXtream(db, source, stage, etape);
    atelier.ecrireXtream(db, source, stage, etape, std::move(listes));
}

} // namespace quelso
