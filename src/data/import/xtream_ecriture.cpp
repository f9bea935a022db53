#include "data/import/xtream_ecriture.h"

#include "core/db.h"
#include "core/horloge.h"
#include "core/journal.h"
#include "core/sql.h"
#include "data/etiquettes.h"
#include "data/import/atelier_d_import.h"
#include "data/import/ecriture_du_catalogue.h"
#include "data/import/ecriture_films_xtream.h"
#include "data/import/ecriture_series_xtream.h"
#include "data/import/etape_import.h"
#include "data/import/garde_effacement.h"
#include "data/import/lecture_xtream.h"
#include "data/import/memoire_des_entrees.h"
#include "data/import/passes_de_confort.h"
#include "data/import/touches_du_catalogue.h"
#include "data/import/xtream_client.h"
#include "data/models.h"
#include "data/naming.h"
#include "data/projection/memoire_catalogue.h"
#include "data/renormalize.h"

#include <QCryptographicHash>
#include <QHash>

#include <algorithm>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

namespace quelso {

namespace {

template <class Entree>
std::optional<QString> texte(const Entree &entree, const QString &cle)
{
    return XtreamClient::asStr(entree.value(cle));
}

template <class Entrees>
QStringList champTexteDe(const Entrees &entrees, const QString &cle)
{
    QStringList out;
    out.reserve(entrees.size());
    for (const auto &e : entrees)
        if (std::optional<QString> v = texte(e, cle))
            out.append(std::move(*v));
    return out;
}

// The new channels' table holds the panel's values of `colonnesDesChaines`.
QString colonnesDeImpLive()
{
    QStringList colonnes;
    for (const ColonneDuCatalogue *col : colonnesDesChaines())
        colonnes << col->nom.toString() + (col->nom == u"name" ? QStringLiteral(" TEXT NOT NULL") : QString());
    return colonnes.join(QStringLiteral(", "));
}

void preparerTablesTemporaires(Connexion &c)
{
    c.executer(QStringLiteral(
                   "CREATE TEMP TABLE IF NOT EXISTS imp_categories(kind TEXT NOT NULL, cat_id TEXT NOT NULL, "
                   "name TEXT NOT NULL, sort INTEGER NOT NULL, PRIMARY KEY (kind, cat_id));"
                   "CREATE TEMP TABLE IF NOT EXISTS imp_live(stream_id TEXT NOT NULL, ")
               + colonnesDeImpLive()
               + QStringLiteral(", k INTEGER NOT NULL);"
                                "CREATE INDEX IF NOT EXISTS temp.imp_live_cle ON imp_live(stream_id, k);"
                                "CREATE TEMP TABLE IF NOT EXISTS imp_live_ancien(id INTEGER PRIMARY KEY, stream_id TEXT "
                                "NOT NULL, k INTEGER NOT NULL);"
                                "CREATE INDEX IF NOT EXISTS temp.imp_live_ancien_cle ON imp_live_ancien(stream_id, k);"
                                "DELETE FROM temp.imp_categories;"
                                "DELETE FROM temp.imp_live;"
                                "DELETE FROM temp.imp_live_ancien;"));
}

void supprimerTablesTemporaires(Connexion &c)
{
    try {
        c.executer(QStringLiteral("DROP TABLE IF EXISTS temp.imp_categories;"
                                  "DROP TABLE IF EXISTS temp.imp_live;"
                                  "DROP TABLE IF EXISTS temp.imp_live_ancien;"));
    } catch (const std::exception &e) {
        // They go with the connection anyway.
        torvJournal(QStringLiteral("import: tables de bascule non supprimees (") + texteDeLErreur(e)
                    + QStringLiteral(")"));
    }
}

// Groups row positions by key, keys in order of first appearance.
template <class T, class Cle>
std::pair<QStringList, QHash<QString, std::vector<std::size_t>>> grouper(const std::vector<T> &lignes,
                                                                         const std::vector<bool> &paire, Cle cle)
{
    QStringList ordre;
    QHash<QString, std::vector<std::size_t>> groupes;
    for (std::size_t i = 0; i < lignes.size(); ++i) {
        if (paire[i])
            continue;
        const QString c = cle(lignes[i]);
        auto it = groupes.find(c);
        if (it == groupes.end()) {
            ordre.append(c);
            it = groupes.insert(c, {});
        }
        it->push_back(i);
    }
    return {ordre, groupes};
}

[[noreturn]] void refuser(qint64 recus, qint64 avant, int incomprises)
{
    if (incomprises == 0)
        throw RefusDImport(
            QStringLiteral("Le panel ne rend que %1 éléments pour %2 déjà en base : le catalogue est conservé et rien "
                           "n'a été effacé. Réessayez — si le fournisseur a vraiment réduit son offre, le prochain "
                           "import le confirmera et sera accepté.")
                .arg(recus)
                .arg(avant));
    throw RefusDImport(QStringLiteral("%1 des listes du panel sont revenues illisibles (page d'erreur, corps tronqué ou "
                                      "format inattendu) : le catalogue est conservé et rien n'a été effacé. Vérifiez "
                                      "que l'abonnement est toujours actif.")
                           .arg(incomprises));
}

// One kind of rows that a panel's answer may shrink, guarded on its own: a
// list that was not understood never deletes its kind, and a short one goes
// through the deletion guard with its own count and its own memory, whatever
// the other lists did.
struct GenreGarde {
    QString libelle;   // "chaines xtream source 1"
    QString compte;    // counts the stored rows, the source id bound
    qint64 recus = 0;
    bool comprise = true;
};

// Asks the guard of every kind (each remembers its own refusals); when one
// refuses, nothing is written and the import is refused.
void garderChaqueGenre(TorvDb &db, qint64 sourceId, const std::vector<GenreGarde> &genres,
                       const std::function<void()> &surConfirmation)
{
    qint64 recus = 0;
    qint64 avant = 0;
    int illisibles = 0;
    QStringList gardes;
    for (const GenreGarde &g : genres) {
        const std::optional<ValeurSql> n = db.connexion().valeur(g.compte, {sourceId});
        const qint64 enBase = n ? n->entier() : 0;
        if (effacementAutorise(db, enBase, g.libelle, g.recus, surConfirmation, g.comprise))
            continue;
        recus += g.recus;
        avant += enBase;
        if (!g.comprise)
            ++illisibles;
        gardes.append(g.libelle + QStringLiteral(" (") + QString::number(enBase)
                      + (g.comprise ? QStringLiteral(" en base, reponse trop courte)")
                                    : QStringLiteral(" en base, reponse NON COMPRISE)")));
    }
    if (gardes.isEmpty())
        return;
    torvJournal(QStringLiteral("import: catalogue GARDE en l etat, rien n est ecrit - ") + gardes.join(QStringLiteral(", ")));
    refuser(recus, avant, illisibles);
}

// Learning is a function of the category names and titles alone: the last
// result of this process is kept with a digest of what it was learned from,
// and an import that brings the same lists again takes it back. Titles go
// into the digest as the lists hold them, undecoded: equal bytes are equal
// values, so equal digests are equal titles.
// What learning read in the titles is kept for the source with its rows
// (list "titres" of the entries' memory, under `forme`): the next import
// reads only the titles that changed.
const QString kListeDesTitres = QStringLiteral("titres");

QByteArray lecturesGardees(Connexion &c, qint64 sourceId, const QString &forme)
{
    try {
        const std::optional<ValeurSql> v =
            c.valeur(QStringLiteral("SELECT entrees FROM empreintes_des_entrees WHERE source_id = ? AND liste = ? "
                                    "AND forme = ?;"),
                     {sourceId, kListeDesTitres, forme});
        return v && v->type() == ValeurSql::Type::Blob ? v->blob() : QByteArray();
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("import: lectures des titres illisibles (") + texteDeLErreur(e) + u')');
        return {};
    }
}

EtiquettesApprises apprendreOuReprendre(const ListesXtream &listes, const QByteArray &lectures,
                                        QByteArray &lecturesNeuves)
{
    static std::mutex verrou;
    static std::optional<std::tuple<QByteArray, EtiquettesApprises, QByteArray>> derniere;
    const QString nom = QStringLiteral("name");
    const QString nomDeCategorie = QStringLiteral("category_name");
    QStringList categories = champTexte(listes.categoriesFilms, nomDeCategorie);
    categories.append(champTexte(listes.categoriesSeries, nomDeCategorie));

    QCryptographicHash somme(QCryptographicHash::Sha1);
    QByteArray tampon;
    tampon.reserve(1 << 16);
    const auto ajouter = [&](const void *octets, qint64 n) {
        tampon.append(static_cast<const char *>(octets), n);
        if (tampon.size() >= (1 << 16)) {
            somme.addData(tampon);
            tampon.clear();
        }
    };
    const auto ajouterTaille = [&](qint64 n) { ajouter(&n, sizeof n); };
    ajouterTaille(categories.size());
    for (const QString &t : std::as_const(categories)) {
        ajouterTaille(t.size());
        ajouter(t.constData(), t.size() * qint64(sizeof(QChar)));
    }
    for (const EntreesDuPanel *liste : {&listes.films, &listes.series}) {
        ajouterTaille(liste->size());
        for (const EntreeDuPanel e : *liste) {
            // An absent title is no bytes; a present one is at least its type.
            const QByteArrayView titre = e.octetsDe(nom);
            ajouterTaille(titre.size());
            ajouter(titre.data(), titre.size());
        }
    }
    somme.addData(tampon);
    const QByteArray empreinte = somme.result();
    {
        const std::lock_guard garde(verrou);
        if (derniere && std::get<0>(*derniere) == empreinte) {
            torvJournal(QStringLiteral("import: etiquettes reprises - titres et categories inchanges"));
            lecturesNeuves = std::get<2>(*derniere);
            return std::get<1>(*derniere);
        }
    }
    QStringList titres = champTexte(listes.films, nom);
    titres.append(champTexte(listes.series, nom));
    const Chrono chrono;
    qsizetype reprises = 0;
    EtiquettesApprises apprises = apprendreEtiquettes(categories, titres, lectures, &lecturesNeuves, &reprises);
    torvJournal(QStringLiteral("import: etiquettes apprises en ") + QString::number(chrono.ecouleMs())
                + QStringLiteral(" ms - ") + QString::number(titres.size() - reprises)
                + QStringLiteral(" titres lus, ") + QString::number(reprises)
                + QStringLiteral(" repris de l import precedent"));
    const std::lock_guard garde(verrou);
    derniere.emplace(empreinte, apprises, lecturesNeuves);
    return apprises;
}

// This writer's own form of the rows, raised when the rows it writes for the
// same lists change.
constexpr int kFormeDesLignes = 2;

qint64 categoriesLisibles(const QList<QJsonObject> &categories)
{
    qint64 n = 0;
    for (const QJsonObject &c : categories)
        if (texte(c, QStringLiteral("category_id")) && texte(c, QStringLiteral("category_name")))
            ++n;
    return n;
}

} // namespace

QStringList champTexte(const QList<QJsonObject> &entrees, const QString &cle) { return champTexteDe(entrees, cle); }

QStringList champTexte(const EntreesDuPanel &entrees, const QString &cle)
{
    // Decoded side by side: a large panel's titles are most of what comes
    // before label learning.
    std::map<std::size_t, QStringList> parTranche;
    std::mutex verrou;
    enTranches(std::size_t(entrees.size()), [&](std::size_t debut, std::size_t fin) {
        QStringList t;
        t.reserve(qsizetype(fin - debut));
        for (std::size_t i = debut; i < fin; ++i)
            if (std::optional<QString> v = texte(entrees.at(qsizetype(i)), cle))
                t.append(std::move(*v));
        const std::lock_guard garde(verrou);
        parTranche.emplace(debut, std::move(t));
    });
    QStringList textes;
    textes.reserve(entrees.size());
    for (auto &[debut, t] : parTranche)
        textes.append(std::move(t));
    return textes;
}

const std::vector<const ColonneDuCatalogue *> &colonnesDesChaines()
{
    static const std::vector<const ColonneDuCatalogue *> lues = [] {
        std::vector<const ColonneDuCatalogue *> l;
        for (const ColonneDuCatalogue *c : tableDesChaines().avecLesRoles({RoleDeColonne::entree}))
            if (c->xtream != LectureXtream::aucune)
                l.push_back(c);
        return l;
    }();
    return lues;
}

std::optional<ChaineNouvelle> chaineDuPanel(const EntreeDuPanel &entree)
{
    std::optional<QString> streamId = texte(entree, QStringLiteral("stream_id"));
    if (!streamId)
        return std::nullopt;
    const std::optional<QString> nom = texte(entree, QStringLiteral("name"));
    ChaineNouvelle c;
    c.sansNom = !nom;
    c.catId = texte(entree, QStringLiteral("category_id"));
    c.valeurs.reserve(colonnesDesChaines().size());
    for (const ColonneDuCatalogue *col : colonnesDesChaines())
        c.valeurs.push_back(lireXtream(*col, entree, nom.value_or(QString()), NormalizedTitle{}));
    c.streamId = std::move(*streamId);
    return c;
}

void rapprocherChaines(std::vector<ChaineNouvelle> &nouvelles, std::vector<ChaineAncienne> &anciennes)
{
    std::vector<bool> nouvellePaire(nouvelles.size(), false);
    std::vector<bool> anciennePaire(anciennes.size(), false);
    qint64 paires = 0;
    const auto passe = [&](auto cleNouvelle, auto cleAncienne) {
        const auto [ordre, groupesNouveaux] = grouper(nouvelles, nouvellePaire, cleNouvelle);
        const auto [ordreAncien, groupesAnciens] = grouper(anciennes, anciennePaire, cleAncienne);
        Q_UNUSED(ordreAncien);
        for (const QString &cle : ordre) {
            const auto anciens = groupesAnciens.constFind(cle);
            if (anciens == groupesAnciens.cend())
                continue;
            const std::vector<std::size_t> &neufs = groupesNouveaux[cle];
            for (std::size_t r = 0; r < std::min(neufs.size(), anciens->size()); ++r) {
                nouvelles[neufs[r]].k = paires;
                anciennes[(*anciens)[r]].k = paires;
                nouvellePaire[neufs[r]] = true;
                anciennePaire[(*anciens)[r]] = true;
                ++paires;
            }
        }
    };
    const QChar nul(u'\0');
    passe([&](const ChaineNouvelle &c) -> QString { return c.streamId + nul + c.catId.value_or(QString()); },
          [&](const ChaineAncienne &c) -> QString { return c.streamId + nul + c.catId.value_or(QString()); });
    passe([](const ChaineNouvelle &c) -> QString { return c.streamId; },
          [](const ChaineAncienne &c) -> QString { return c.streamId; });

    qint64 seul = -1;
    for (std::size_t i = 0; i < nouvelles.size(); ++i)
        if (!nouvellePaire[i])
            nouvelles[i].k = seul--;
    for (std::size_t i = 0; i < anciennes.size(); ++i) {
        if (!anciennePaire[i])
            anciennes[i].k = seul--;
        anciennes[i].catId.reset();
    }
}

BilanChaines basculerChainesXtream(TorvDb &db, qint64 sourceId, const EntreesDuPanel &chaines,
                                   const QList<QJsonObject> &categoriesDirect,
                                   const QList<QJsonObject> &categoriesSeries,
                                   const QList<QJsonObject> &categoriesFilms)
{
    Connexion &c = db.connexion();
    preparerTablesTemporaires(c);
    BilanChaines bilan;
    try {
        std::vector<ValeurSql> categories;
        const std::pair<const char16_t *, const QList<QJsonObject> *> genres[] = {
            {u"live", &categoriesDirect}, {u"vod", &categoriesFilms}, {u"series", &categoriesSeries}};
        for (const auto &[genre, liste] : genres) {
            for (qsizetype i = 0; i < liste->size(); ++i) {
                const std::optional<QString> id = texte(liste->at(i), QStringLiteral("category_id"));
                const std::optional<QString> nom = texte(liste->at(i), QStringLiteral("category_name"));
                if (!id || !nom)
                    continue;
                categories.insert(categories.end(), {QString::fromUtf16(genre), *id, *nom, ValeurSql(i)});
            }
        }
        insererEnTempParLots(c, QStringLiteral("INSERT OR REPLACE INTO temp.imp_categories(kind, cat_id, name, sort)"),
                             4, categories);

        std::vector<ChaineNouvelle> nouvelles;
        nouvelles.reserve(std::size_t(chaines.size()));
        for (const EntreeDuPanel e : chaines)
            if (std::optional<ChaineNouvelle> n = chaineDuPanel(e)) {
                bilan.sansNom += n->sansNom ? 1 : 0;
                nouvelles.push_back(std::move(*n));
            }
        std::vector<ChaineAncienne> anciennes;
        {
            Instruction lecture = c.preparer(
                QStringLiteral("SELECT id, stream_id, cat_id FROM live_channels WHERE source_id = ? ORDER BY id;"));
            lecture.lier(1, sourceId);
            while (lecture.pas()) {
                const ValeurSql flux = lecture.colonne(1);
                const ValeurSql categorie = lecture.colonne(2);
                anciennes.push_back({lecture.colonne(0).entier(),
                                     flux.type() == ValeurSql::Type::Texte ? flux.texte() : QString(),
                                     categorie.type() == ValeurSql::Type::Texte ? categorie.texteOuRien()
                                                                                 : std::nullopt,
                                     0});
            }
        }
        rapprocherChaines(nouvelles, anciennes);
        bilan.lignes = qint64(nouvelles.size());

        const std::vector<const ColonneDuCatalogue *> &colonnes = colonnesDesChaines();
        QStringList noms;
        for (const ColonneDuCatalogue *col : colonnes)
            noms << col->nom.toString();
        const int largeur = int(colonnes.size()) + 2;
        std::vector<ValeurSql> lignes;
        lignes.reserve(nouvelles.size() * std::size_t(largeur));
        for (ChaineNouvelle &n : nouvelles) {
            lignes.push_back(std::move(n.streamId));
            std::move(n.valeurs.begin(), n.valeurs.end(), std::back_inserter(lignes));
            lignes.push_back(n.k);
        }
        nouvelles.clear();
        insererEnTempParLots(c,
                             QStringLiteral("INSERT INTO temp.imp_live(stream_id, ") + noms.join(QStringLiteral(", "))
                                 + QStringLiteral(", k)"),
                             largeur, lignes);
        lignes.clear();
        for (const ChaineAncienne &a : anciennes)
            lignes.insert(lignes.end(), {a.id, a.streamId, a.k});
        insererEnTempParLots(c, QStringLiteral("INSERT INTO temp.imp_live_ancien(id, stream_id, k)"), 3, lignes);
        lignes.clear();
        const qint64 nombreAnciennes = qint64(anciennes.size());
        anciennes.clear();

        // The derived columns the file has: kept while what they are worked
        // out from stays, as the search pass would work them out otherwise.
        const ColonnesEcrites ecrites = colonnesEcrites(c, tableDesChaines(), Lecteur::xtream);
        QStringList affectations;
        QStringList differences;
        QStringList valeursNeuves;
        for (const QString &nom : noms) {
            affectations << nom + QStringLiteral(" = n.") + nom;
            differences << QStringLiteral("c.") + nom + QStringLiteral(" IS NOT n.") + nom;
            valeursNeuves << QStringLiteral("n.") + nom;
        }
        QStringList derivees;
        for (const ColonneDuCatalogue *d : ecrites.derivees) {
            QStringList memes;
            for (const QString &source : sourcesDeLaRegle(d->regle))
                memes << QStringLiteral("c.") + source + QStringLiteral(" IS n.") + source;
            const QString nom = d->nom.toString();
            affectations << nom + QStringLiteral(" = CASE WHEN ") + memes.join(QStringLiteral(" AND "))
                                + QStringLiteral(" THEN c.") + nom + QStringLiteral(" ELSE ")
                                + expressionDerivee(d->regle, QStringLiteral("n")) + QStringLiteral(" END");
            derivees << nom;
            valeursNeuves << expressionDerivee(d->regle, QStringLiteral("n"));
        }

        ouvrirEcritureImport(db);
        const Chrono chrono;
        try {
            c.executer(QStringLiteral("DELETE FROM categories WHERE source_id = ?;"), {sourceId});
            c.executer(QStringLiteral("INSERT INTO categories(source_id, kind, cat_id, name, sort) "
                                      "SELECT ?, kind, cat_id, name, sort FROM temp.imp_categories;"),
                       {sourceId});
            bilan.categories = c.changements();
            c.executer(QStringLiteral("DELETE FROM live_channels WHERE source_id = ? AND id IN ("
                                      "SELECT a.id FROM temp.imp_live_ancien a WHERE NOT EXISTS ("
                                      "SELECT 1 FROM temp.imp_live n WHERE n.stream_id = a.stream_id AND n.k = a.k));"),
                       {sourceId});
            bilan.retirees = c.changements();
            c.executer(QStringLiteral("UPDATE live_channels AS c SET ") + affectations.join(QStringLiteral(", "))
                           + QStringLiteral(" FROM temp.imp_live_ancien a JOIN temp.imp_live n "
                                            "ON n.stream_id = a.stream_id AND n.k = a.k "
                                            "WHERE c.id = a.id AND c.source_id = ? AND (")
                           + differences.join(QStringLiteral(" OR ")) + QStringLiteral(");"),
                       {sourceId});
            bilan.misesAJour = c.changements();
            if (bilan.misesAJour > 0)
                MemoireCatalogue::marquerEcritureEnPlace(c);
            // The search column goes in with the row, as the search pass
            // would work it out.
            c.executer(QStringLiteral("INSERT INTO live_channels(source_id, stream_id, ")
                           + (noms + derivees).join(QStringLiteral(", ")) + QStringLiteral(") SELECT ?, n.stream_id, ")
                           + valeursNeuves.join(QStringLiteral(", "))
                           + QStringLiteral(" FROM temp.imp_live n WHERE NOT EXISTS ("
                                            "SELECT 1 FROM temp.imp_live_ancien a WHERE a.stream_id = n.stream_id "
                                            "AND a.k = n.k) ORDER BY n.rowid;"),
                       {sourceId});
            bilan.ajoutees = c.changements();
            c.executer(QStringLiteral("COMMIT;"));
        } catch (...) {
            annulerImportSansMasquer(db);
            throw;
        }
        bilan.gardees = nombreAnciennes - bilan.retirees;
        torvJournal(QStringLiteral("import: chaines basculees en ") + QString::number(chrono.ecouleMs())
                    + QStringLiteral(" ms (") + QString::number(bilan.lignes) + QStringLiteral(" lignes, ")
                    + QString::number(bilan.categories) + QStringLiteral(" categories) - identifiants gardes : ")
                    + QString::number(bilan.gardees) + QStringLiteral(", mises a jour ")
                    + QString::number(bilan.misesAJour) + QStringLiteral(", ajoutees ")
                    + QString::number(bilan.ajoutees) + QStringLiteral(", retirees ")
                    + QString::number(bilan.retirees) + QStringLiteral(", sans nom (titre de remplacement) ")
                    + QString::number(bilan.sansNom));
    } catch (...) {
        supprimerTablesTemporaires(c);
        throw;
    }
    supprimerTablesTemporaires(c);
    return bilan;
}

void ecrireXtream(TorvDb &db, const Source &source, const RapportDEtape &stage, Etape &etape, ListesXtream &&listes,
                  const AtelierDImport &atelier)
{
    Connexion &c = db.connexion();
    const qint64 id = source.id;
    const QString numero = QString::number(id);
    const std::function<void()> surConfirmation = [&etape] { etape.confirmerRetrecissement(); };

    // The digest of what this import writes from, before anything moves.
    const QByteArray forme = QByteArray::number(kFormeDesLignes);
    const QString empreinte = empreinteDeLImport(c, listes.empreinte, forme);
    const bool deja = TorvDb::serieIdentifiantUnique(c) && dejaEcrites(c, id, empreinte);

    // What is there before the first write, for the comfort passes to see
    // what moved.
    noterCatalogueAvantImport(c, id);

    if (deja) {
        // The same answers as the last import, which ended whole, and nothing
        // written in place since: its rows stand as this one would write them.
        torvJournal(QStringLiteral("import: listes identiques a celles du dernier import - rien a ecrire"));
        chargerEtiquettesMemorisees(c);
        avancerLaSequenceDesSeries(c, seriesEcrivables(listes.series));
        stage(QStringLiteral("ecriture"), listes.chaines.size() + listes.films.size() + listes.series.size());
        for (const QString &genre : {QStringLiteral("chaines"), QStringLiteral("films"), QStringLiteral("series")})
            noterEcrituresDuCatalogue(genre, 0);
        listes.chaines.clear();
        listes.films.clear();
        listes.series.clear();
        const auto trous = atelier.nouveauxTrous();
        atelier.passesDeConfort(db, etape, id, *trous);
        garderLEmpreinte(c, id, listes.empreinte, forme);
        return;
    }
    oublierLEmpreinte(c, id);

    etape.poserTexte(QStringLiteral("apprentissage des etiquettes"));
    const QByteArray formeDesTitres = QByteArray("titres ") + forme;
    QByteArray lectures;
    memoriserEtiquettes(c, apprendreOuReprendre(
                               listes, lecturesGardees(c, id, empreinteDeLImport(c, {}, formeDesTitres)), lectures));

    std::this_thread::yield();
    const qint64 nombreChaines = listes.chaines.size();
    const qint64 nombreFilms = listes.films.size();
    const qint64 nombreSeries = listes.series.size();
    stage(QStringLiteral("ecriture"), nombreChaines + nombreFilms + nombreSeries);

    const bool enPlace = TorvDb::serieIdentifiantUnique(c);
    if (!enPlace)
        torvJournal(QStringLiteral("import: idx_series_unique ABSENT - series effacees/reinserees (les episodes deja "
                                   "charges seront perdus)"));

    etape.poserTexte(QStringLiteral("garde-fou du catalogue"));
    {
        const QString source = QStringLiteral(" xtream source ") + numero;
        const auto compte = [](const QString &table) -> QString {
            return QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE source_id = ?;");
        };
        const auto categories = [](const char *genre) -> QString {
            return QStringLiteral("SELECT COUNT(*) FROM categories WHERE source_id = ? AND kind = '%1';")
                .arg(QLatin1String(genre));
        };
        std::vector<GenreGarde> genres{
            {QStringLiteral("chaines") + source, compte(QStringLiteral("live_channels")), nombreChaines,
             listes.comprise(QStringLiteral("get_live_streams"))},
            {QStringLiteral("films") + source, compte(QStringLiteral("vod")), nombreFilms,
             listes.comprise(QStringLiteral("get_vod_streams"))},
            {QStringLiteral("categories des chaines") + source, categories("live"),
             categoriesLisibles(listes.categoriesDirect), listes.comprise(QStringLiteral("get_live_categories"))},
            {QStringLiteral("categories des films") + source, categories("vod"),
             categoriesLisibles(listes.categoriesFilms), listes.comprise(QStringLiteral("get_vod_categories"))},
            {QStringLiteral("categories des series") + source, categories("series"),
             categoriesLisibles(listes.categoriesSeries), listes.comprise(QStringLiteral("get_series_categories"))},
        };
        // Series written in place delete what the panel no longer lists under
        // their own guard, after the upserts; a list not understood is kept here.
        const bool seriesComprises = listes.comprise(QStringLiteral("get_series"));
        if (!enPlace || !seriesComprises)
            genres.push_back({QStringLiteral("series") + source, compte(QStringLiteral("series")), nombreSeries,
                              seriesComprises});
        garderChaqueGenre(db, id, genres, surConfirmation);
    }

    // What the last import kept of the entries behind the rows, read before
    // the writes, which leave it stale until this import keeps its own. A
    // row known by its entry is not read back: it is used only while the
    // writes' touches are noted, for the passes to bring up to date what
    // such a row's key depends on (an adoption of its yearless title).
    const QString formeDesEntrees = empreinteDeLImport(c, {}, QByteArray(QByteArray("entrees ") + forme));
    std::optional<MemoireDesEntrees> memoireDesFilms;
    std::optional<MemoireDesEntrees> memoireDesSeries;
    if (touchesNotees(c)) {
        memoireDesFilms = MemoireDesEntrees::lire(c, id, QStringLiteral("films"), formeDesEntrees);
        memoireDesSeries = MemoireDesEntrees::lire(c, id, QStringLiteral("series"), formeDesEntrees);
    }
    oublierLesEntrees(c, id);

    const auto trous = atelier.nouveauxTrous();
    agrandirCacheDEcriture(db);

    // A source with no rows yet is written out of the readers' sight, into
    // tables whose indexes are built once its rows are in.
    std::optional<RemplissageNeuf> neuf;
    if (sourceSansLignes(c, id)) {
        ouvrirEcritureImport(db);
        try {
            neuf.emplace(c, id, QStringList{QStringLiteral("vod"), QStringLiteral("series")});
            c.executer(QStringLiteral("COMMIT;"));
        } catch (...) {
            annulerImportSansMasquer(db);
            throw;
        }
    }
    const auto abandonner = [&] {
        annulerImportSansMasquer(db);
        if (neuf)
            neuf->abandonner(c);
    };

    etape.poserTexte(QStringLiteral("ecriture des categories et des chaines"));
    BilanChaines chaines;
    try {
        chaines = basculerChainesXtream(db, id, listes.chaines, listes.categoriesDirect, listes.categoriesSeries,
                                        listes.categoriesFilms);
    } catch (...) {
        if (neuf)
            neuf->abandonner(c);
        throw;
    }
    noterEcrituresDuCatalogue(QStringLiteral("chaines"), chaines.misesAJour + chaines.ajoutees + chaines.retirees);
    listes.chaines.clear();
    trous->trou();

    etape.poserTexte(QStringLiteral("lecture des films en base"));
    std::optional<PlanFilms> lu;
    try {
        lu.emplace(planifierFilmsXtream(c, id, listes.films, std::move(memoireDesFilms)));
    } catch (...) {
        if (neuf)
            neuf->abandonner(c);
        throw;
    }
    PlanFilms &plan = *lu;

    etape.poserTexte(QStringLiteral("ecriture des films"));
    ouvrirEcritureImport(db);
    try {
        RespirationVerrou respiration(c, *trous);
        clearCatalog(db, id, false, false, !enPlace);
        // Without the unique index every series was deleted just now.
        if (!enPlace)
            noterEcrituresDuCatalogue(QStringLiteral("series"), -1);
        const qint64 films = appliquerPlanFilms(c, id, plan, listes.films, respiration);
        const qint64 datees = poserNouveauteBrute(db, QStringLiteral("vod"), id);
        noterEcrituresDuCatalogue(QStringLiteral("films"), datees < 0 ? -1 : films + datees);
        respiration.valider(QStringLiteral("ecriture des films"));
        if (plan.nouveaute)
            noterNouveauteEcrite(QStringLiteral("vod"));
    } catch (...) {
        abandonner();
        throw;
    }
    listes.films.clear();
    // What served the films' write alone (the titles cleaned ahead, the
    // novelty worked out with them, the rows to write) goes with the list:
    // the series, the index builds and the passes run without it.
    plan.miseAJour = {};
    plan.ajouts = {};
    plan.retraits = {};
    plan.titres = {};
    plan.datesDOeuvre = {};
    plan.adoptes = {};
    plan.nouveaute.reset();
    trous->trou();

    // The films' entries are kept with the series' (below), packed here
    // while the lock is free; the keys and rows they come from go.
    const QByteArray entreesDesFilms = entreesEnOctets(entreesEcrites(plan));
    plan.cles = {};
    plan.ids = {};

    etape.poserTexte(QStringLiteral("ecriture des series"));
    nettoyerLesTitresDesSeries(listes.series, memoireDesSeries ? &*memoireDesSeries : nullptr);
    // Series written into a table of no other series are grouped before
    // they are written, as the films of a new source.
    PlanDAdoption adoptees;
    adoptees.vod = std::move(plan.adoptions);
    const bool seriesRegroupees =
        c.valeur(QStringLiteral("SELECT EXISTS (SELECT 1 FROM series);"))->entier() == 0;
    if (seriesRegroupees)
        adoptees.series = adoptionsDesSeries(listes.series);
    // A new source's series alone in their table, grouped before they are
    // written: their novelty dates and first sights go in with them, as the
    // films', and the novelty pass has nothing left to do for them.
    std::optional<NouveauteDesSeries> nouveauteDesSeries;
    if (neuf && enPlace && seriesRegroupees && !premieresVuesStockees(c, id, QStringLiteral("series")))
        nouveauteDesSeries = nouveauteDesSeriesNeuves(listes.series, adoptees.series, maintenantEnS());
    ouvrirEcritureImport(db);
    try {
        RespirationVerrou respiration(c, *trous);
        std::vector<EntreeEcrite> seriesEcrites;
        const qint64 series = ecrireSeriesXtreamEnRespirant(db, id, listes.series, enPlace, respiration, surConfirmation,
                                                            std::move(memoireDesSeries), &seriesEcrites,
                                                            adoptees.series,
                                                            nouveauteDesSeries ? &*nouveauteDesSeries : nullptr);
        const qint64 datees = poserNouveauteBrute(db, QStringLiteral("series"), id);
        noterEcrituresDuCatalogue(QStringLiteral("series"), datees < 0 ? -1 : series + datees);
        // A first write that failed left its source out of sight: this one,
        // whole, shows it.
        if (!neuf)
            leverLeRemplissage(c, id);
        // Kept in the step's last transaction, on their own: the films'
        // entries alone are some megabytes, and their write would otherwise
        // hold the lock on top of the last series rows. They were dropped
        // before the writes, so an import stopped before this commit leaves
        // none, and the next one reads its rows back.
        respiration.souffler();
        garderLesEntrees(c, id, QStringLiteral("films"), formeDesEntrees, entreesDesFilms);
        if (enPlace)
            garderLesEntrees(c, id, QStringLiteral("series"), formeDesEntrees, std::move(seriesEcrites));
        respiration.valider(QStringLiteral("ecriture des series"));
        if (nouveauteDesSeries && nouveauteDesSeries->ecrite)
            noterNouveauteEcrite(QStringLiteral("series"));
    } catch (...) {
        abandonner();
        throw;
    }
    nouveauteDesSeries.reset();
    listes.series.clear();
    // The readings depend on the titles alone: kept in a statement of their
    // own, out of the rows' transactions.
    try {
        c.executer(QStringLiteral("INSERT OR REPLACE INTO empreintes_des_entrees(source_id, liste, forme, entrees) "
                                  "VALUES (?, ?, ?, ?);"),
                   {id, kListeDesTitres, empreinteDeLImport(c, {}, formeDesTitres), ValeurSql(lectures)});
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("import: lectures des titres non gardees (") + texteDeLErreur(e) + u')');
    }
    // Every row of the film and series tables is this import's, written with
    // its search and saga columns, and so is each of its channels.
    if (neuf && neuf->toutesVides() && toutesLesDerivees(c, tableDesFilms())
        && toutesLesDerivees(c, tableDesSeries()) && toutesLesDerivees(c, tableDesChaines()))
        noterColonnesDeRechercheEcrites();
    if (neuf) {
        etape.poserTexte(QStringLiteral("index du premier remplissage"));
        try {
            neuf->finir(c, *trous);
        } catch (...) {
            neuf->abandonner(c);
            throw;
        }
    }
    deplacerLesUsagersDesCles(c, adoptees, *trous);
    if (plan.regroupes)
        noterRegroupementEcrit(QStringLiteral("vod"));
    if (seriesRegroupees)
        noterRegroupementEcrit(QStringLiteral("series"));

    atelier.passesDeConfort(db, etape, id, *trous);
    garderLEmpreinte(c, id, listes.empreinte, forme);
}

} // namespace quelso
