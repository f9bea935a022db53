/*
 * Brings one playlist, from the web or from the local disk, into a source's rows. The bytes pass
 * through the body guard into a temporary copy and are digested on the way. If the digest shows
 * the same content as last time, parsing and writing are skipped and only the comfort passes run.
 * Otherwise the kept digest is forgotten, the copy is read back into the parser, title labels are
 * learned, the shrink guard is consulted and the rows are rewritten before those same passes.
 */
#include "data/import/m3u_import.h"

#include "core/db.h"
#include "core/http_client.h"
#include "core/journal.h"
#include "core/sql.h"
#include "data/etiquettes.h"
#include "data/import/atelier_d_import.h"
#include "data/import/ecriture_du_catalogue.h"
#include "data/import/ecriture_liste_m3u.h"
#include "data/import/etape_import.h"
#include "data/import/garde_corps.h"
#include "data/import/passes_de_confort.h"
#include "data/models.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>
#include <QUrl>

#include <chrono>
#include <functional>
#include <thread>

namespace quelso {

namespace {

using namespace std::chrono_literals;

constexpr qint64 kMorceauDeFichier = 1 << 16;

bool estAdresseWeb(const QString &adresse)
{
    return adresse.startsWith(u"http://", Qt::CaseInsensitive) || adresse.startsWith(u"https://", Qt::CaseInsensitive);
}

QString ligneDeRefus(qint64 ko, const QString &refus)
{
    return QStringLiteral("import: la reponse M3U est REFUSEE en route apres %1 Ko (%2) - catalogue conserve, "
                          "connexion coupee")
        .arg(QString::number(ko), refus);
}

// Streams the playlist into `puits` behind the body guard.
void lireLaListe(const Source &source, const QString &adresse, Etape &etape,
                 const std::function<void(QByteArrayView)> &puits)
{
    GardeDuCorps garde = GardeDuCorps::pourListe();
    if (estAdresseWeb(adresse)) {
        OptionsHttp options;
        options.delaiConnexion = 20s;
        options.delaiReception = 60s;
        options.entetes = {
            {QByteArrayLiteral("User-Agent"), source.userAgent.value_or(kAgentUtilisateurParDefaut).toUtf8()}};
        const ClientHttp client(options);
        RequeteHttp requete = RequeteHttp::get(adresse);
        requete.decodage = DecodageHttp::octets;
        requete.jeton = etape.jeton();
        requete.surProgression = etape.surOctets();
        FluxHttp flux = client.ouvrir(requete);
        lireCorpsSousGarde(flux, garde, puits, &ligneDeRefus);
        return;
    }
    // A playlist on this machine: a path or a file address.
    const QUrl url(adresse);
    // A plain path has no file scheme and is used as it stands; a file address is converted first,
    // which turns %20 back into a space.
    QFile fichier(url.isLocalFile() ? url.toLocalFile() : adresse);
    if (!fichier.open(QIODevice::ReadOnly))
        throw ErreurEtat(QStringLiteral("liste M3U locale illisible (") + fichier.errorString() + u')');
    const qint64 total = fichier.size();
    lireCorpsSousGarde(
        [&]() -> std::optional<QByteArray> {
            QByteArray morceau = fichier.read(kMorceauDeFichier);
            if (morceau.isEmpty()) {
                // An empty read means either the end of the file or a failure; only the error
                // state tells them apart, and without this test a disk error would pass for a
                // complete, shorter playlist.
                if (fichier.error() != QFileDevice::NoError)
                    throw ErreurEtat(QStringLiteral("liste M3U locale illisible (") + fichier.errorString() + u')');
                return std::nullopt;
            }
            etape.octets(fichier.pos(), total);
            return morceau;
        },
        [&fichier] { fichier.close(); }, garde, puits, &ligneDeRefus);
}

// The playlist's bytes set aside in a temporary file as they arrive, with
// their digest: an unchanged playlist is recognised before a line of it is
// read, and the playlist is still never held whole in memory. The file goes
// beside the catalogue when it has a file (a temp folder may live in
// memory); there, a copy an earlier run could not delete goes first, the
// imports of a catalogue being one at a time.
class ListeRecue {
public:
    explicit ListeRecue(const std::optional<QString> &catalogue)
        : copie_((catalogue ? QFileInfo(*catalogue).absolutePath() : QDir::tempPath()) + QStringLiteral("/")
                 + kModele + QStringLiteral(".m3u"))
    {
        if (catalogue) {
            // Runs before open() creates this run's own file, which would otherwise match the
            // pattern too. The part of kModele before its first X gives quelso-liste-*.m3u, and a
            // file that cannot be removed is simply passed over.
            QDir ici = QFileInfo(*catalogue).absoluteDir();
            for (const QString &reste :
                 ici.entryList({kModele.left(kModele.indexOf(u'X')) + QStringLiteral("*.m3u")}, QDir::Files))
                ici.remove(reste);
        }
        // The file exists on disk only from here on; QTemporaryFile deletes it when this object
        // goes, whether the import ends normally or by an exception.
        if (!copie_.open())
            throw ErreurEtat(QStringLiteral("copie de la liste M3U impossible (") + copie_.errorString() + u')');
    }
    void ajouter(QByteArrayView morceau)
    {
        somme_.addData(morceau);
        octets_ += morceau.size();
        // A short write, on a full disk for instance, throws, so that the copy is not read back as
        // if it held all that was digested.
        if (copie_.write(morceau.data(), morceau.size()) != morceau.size())
            throw ErreurEtat(QStringLiteral("copie de la liste M3U impossible (") + copie_.errorString() + u')');
    }
    qint64 octets() const { return octets_; }
    QByteArray empreinte() const { return somme_.result(); }
    // The bytes again, in order, into `lecteur`.
    void relire(LecteurM3u &lecteur)
    {
        if (!copie_.flush() || !copie_.seek(0))
            throw ErreurEtat(QStringLiteral("copie de la liste M3U illisible (") + copie_.errorString() + u')');
        qint64 relus = 0;
        for (QByteArray morceau = copie_.read(kMorceauDeFichier); !morceau.isEmpty();
             morceau = copie_.read(kMorceauDeFichier)) {
            relus += morceau.size();
            lecteur.ajouter(morceau);
        }
        // read() returns nothing both at the end and on failure, so the totals decide: with 150000
        // bytes received and 131072 read back, this throws before the caller takes any entry from
        // the parser.
        if (relus != octets_)
            throw ErreurEtat(QStringLiteral("copie de la liste M3U illisible (") + copie_.errorString() + u')');
    }

private:
    // Qt replaces the X run with a unique part at open(). The text before it is also what the
    // constructor's cleanup looks for: after a rename, leftovers under the former name would no
    // longer be collected.
    static inline const QString kModele = QStringLiteral("quelso-liste-XXXXXX");
    QTemporaryFile copie_;
    QCryptographicHash somme_{QCryptographicHash::Sha1};
    qint64 octets_ = 0;
};

// The form of the rows this import writes from a playlist (raised when they
// change for the same bytes), part of the kept digest.
constexpr QByteArrayView kFormeDesLignesM3u = "m3u 1";

// The refusal of a playlist that shrinks the catalogue too much.
[[noreturn]] void refuserLeRetrecissement(qint64 entrees, qint64 avant)
{
    if (entrees > 0)
        throw RefusDImport(QStringLiteral("La liste M3U ne contient que %1 entrées pour %2 déjà en base : le catalogue "
                                          "est conservé et rien n'a été effacé. Réessayez — si le fournisseur a "
                                          "vraiment réduit son offre, le prochain import le confirmera et sera accepté.")
                               .arg(entrees)
                               .arg(avant));
    throw RefusDImport(QStringLiteral("La liste M3U porte son en-tête mais aucune entrée, alors que le catalogue en "
                                      "compte %1 : ce n'est pas un abonnement vide, c'est une réponse incomplète. Le "
                                      "catalogue est conservé et rien n'a été effacé.")
                           .arg(avant));
}




} // namespace

void importM3u(TorvDb &db, const Source &source, const RapportDEtape &stage, Etape &etape, const AtelierDImport &atelier)
{
    const qint64 id = source.id;
    const QString adresse = source.m3uUrl.value_or(QString()).trimmed();
    if (adresse.isEmpty())
        throw ErreurEtat(QStringLiteral("source M3U ") + QString::number(id) + QStringLiteral(" sans adresse de liste"));

    etape.poserTexte(QStringLiteral("telechargement de la liste M3U"));
    stage(QStringLiteral("liste"), 0);
    ListeRecue recue(db.chemin());
    lireLaListe(source, adresse, etape, [&recue](QByteArrayView morceau) { recue.ajouter(morceau); });
    // Refused before any digest is compared or kept, so an empty body cannot become the content
    // that later imports are matched against.
    if (recue.octets() == 0)
        throw RefusDImport(QStringLiteral("Liste M3U vide."));

    Connexion &c = db.connexion();
    if (dejaEcrites(c, id, empreinteDeLImport(c, recue.empreinte(), kFormeDesLignesM3u))) {
        // The same bytes as the last import, which ended whole, under the same
        // labels, and nothing written in place since: its rows stand as this
        // one would write them.
        torvJournal(QStringLiteral("import: liste M3U identique a celle du dernier import (")
                    + QString::number(recue.octets()) + QStringLiteral(" octets) - rien a lire ni a ecrire"));
        // This branch never reaches the learning step below, so the labels stored earlier are
        // loaded in its place.
        chargerEtiquettesMemorisees(c);
        stage(QStringLiteral("ecriture"),
              compterLignes(db, id,
                            {QStringLiteral("live_channels"), QStringLiteral("vod"), QStringLiteral("episodes")}));
        // The order matters: this call starts fresh notes, and counts given before it would be
        // lost. The explicit zeros matter too, because the passes take a kind without a count as
        // changed.
        noterCatalogueAvantImport(c, id);
        for (const QString &genre : {QStringLiteral("chaines"), QStringLiteral("films"), QStringLiteral("series")})
            noterEcrituresDuCatalogue(genre, 0);
        const auto trous = atelier.nouveauxTrous();
        atelier.passesDeConfort(db, etape, id, *trous);
        garderLEmpreinte(c, id, recue.empreinte(), kFormeDesLignesM3u);
        return;
    }
    // From here until the end no digest is kept for the source: if the parser, the guard or the
    // write throws, the same bytes go through the full path next time.
    oublierLEmpreinte(c, id);

    etape.poserTexte(QStringLiteral("analyse de la liste M3U"));
    stage(QStringLiteral("lecture"), 0);
    LecteurM3u lecteur;
    recue.relire(lecteur);
    lecteur.finir();
    EntreesM3u entrees = lecteur.prendreEntrees();
    const qint64 nombre = qint64(entrees.size());
    stage(QStringLiteral("lecture"), nombre);

    // Tested before labels are learned and rows are counted, so a block page served in place of a
    // playlist influences neither.
    if (!lecteur.ressembleAUneListe()) {
        const QStringList secrets = secretsDeLaSource(source);
        torvJournal(QStringLiteral("import: la reponse M3U n est PAS une playlist (") + QString::number(lecteur.octets())
                    + QStringLiteral(" octets, debut: \"") + debutDeReponseEtrangere(lecteur.debut(), secrets)
                    + QStringLiteral("\") - catalogue conserve"));
        throw RefusDImport(QStringLiteral("Le serveur n'a pas renvoyé une playlist M3U (abonnement expiré, maintenance "
                                          "ou page de blocage). Le catalogue est conservé."));
    }

    {
        // Gathers what the labels are learned from, leaving live channels out. Titles keep their
        // repeats, whereas groups are listed once in order of first appearance: films B and C,
        // both in group X, give titles B, C and the single group X. An entry without a group still
        // contributes its title.
        QStringList titres;
        QStringList groupes;
        QSet<QString> groupesVus;
        for (const M3uEntry &e : entrees) {
            if (kindDeM3u(e.url) == M3uKind::live)
                continue;
            titres.append(e.name);
            if (e.group && !e.group->isEmpty() && !groupesVus.contains(*e.group)) {
                groupesVus.insert(*e.group);
                groupes.append(*e.group);
            }
        }
        memoriserEtiquettes(db.connexion(), apprendreEtiquettes(groupes, titres));
    }

    etape.poserTexte(QStringLiteral("garde-fou du catalogue M3U"));
    // A series of ten episodes counts as ten, since episodes rather than series are counted, which
    // makes the figure comparable with the number of playlist entries.
    const qint64 avant = compterLignes(
        db, id, {QStringLiteral("live_channels"), QStringLiteral("vod"), QStringLiteral("episodes")});
    // refuserLeRetrecissement never returns, so the write below is reached only when the guard has
    // agreed.
    if (!effacementAutorise(db, avant, QStringLiteral("catalogue m3u source ") + QString::number(id), nombre,
                            [&etape] { etape.confirmerRetrecissement(); }, nombre > 0))
        refuserLeRetrecissement(nombre, avant);

    etape.poserTexte(QStringLiteral("ecriture du catalogue M3U"));
    std::this_thread::yield();
    stage(QStringLiteral("ecriture"), nombre);
    ecrireCatalogueM3u(db, id, entrees);
    // Written: the comfort passes read the catalogue, not the playlist.
    entrees = EntreesM3u();

    const auto trous = atelier.nouveauxTrous();
    atelier.passesDeConfort(db, etape, id, *trous);
    // Kept only once the write and the passes have returned; a digest stored earlier could vouch
    // for rows that were never written.
    garderLEmpreinte(c, id, recue.empreinte(), kFormeDesLignesM3u);
}

} // namespace quelso
