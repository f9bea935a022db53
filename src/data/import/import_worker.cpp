/*
 * Runs one import on a worker thread and turns what it reports into Qt signals on the interface
 * thread. `importSource` starts `pointDEntreeImport`, which calls `runImport`: count the rows,
 * write through the atelier, count again, stamp the date, report the end. Messages travel through
 * a shared port to `recevoir`, which closes it at the first end message. A stop goes the other way
 * through the shared `ControleDImport`: `annuler` asks, and once the grace is over
 * `avancerAnnulation` either waits for a writing worker or cuts a fetching one.
 */
#include "data/import/import_worker.h"

#include "core/db.h"
#include "core/masque_des_secrets.h"
#include "core/isolat_ponctuel.h"
#include "core/journal.h"
#include "core/net.h"
#include "data/import/atelier_d_import.h"
#include "data/import/listes_xtream.h"
#include "data/projection/projection_interne.h"
#include "data/models.h"

#include <QFileInfo>
#include <QPointer>

#include <mutex>
#include <thread>

namespace quelso {

// ---------------------------------------------------------------------------
// Events

ImportProgress ImportProgress::etape(QString code, qint64 count)
{
    ImportProgress p;
    p.stage = std::move(code);
    p.count = count;
    return p;
}

ImportProgress ImportProgress::octets(qint64 received, std::optional<qint64> total)
{
    ImportProgress p;
    p.received = received;
    p.total = total;
    return p;
}

// Built once, at the first call, which C++ makes correct even if several threads call together;
// callers share one constant object.
const ImportProgress &ImportProgress::fini()
{
    static const ImportProgress constante = [] {
        ImportProgress p;
        p.stage = QStringLiteral("fini");
        p.done = true;
        return p;
    }();
    return constante;
}

const ImportProgress &ImportProgress::annule()
{
    static const ImportProgress constante = [] {
        ImportProgress p;
        p.stage = QStringLiteral("annule");
        p.done = true;
        p.cancelled = true;
        return p;
    }();
    return constante;
}

ImportProgress ImportProgress::erreur(std::optional<QString> texte)
{
    ImportProgress p;
    p.stage = QStringLiteral("erreur");
    p.done = true;
    p.error = std::move(texte);
    return p;
}

// `avancerAnnulation` relies on this list: a writing stage whose code is absent from it would be
// taken for a fetch and cut after the grace.
bool etapeQuiEcrit(const QString &code) { return code == u"ecriture" || code == u"confort"; }

// ---------------------------------------------------------------------------
// Worker side

namespace {

const QString kAucunTitre =
    QStringLiteral("Votre fournisseur n'a renvoyé aucun titre : abonnement expiré ou incident chez lui. Rien n'a été "
                   "modifié, QUELSO réessaiera.");

// The same list serves the counts before and after, so that they compare, and its order matters:
// `runImport` pairs each name with the count at the same index.
QStringList tablesComptees(const Source &source)
{
    if (source.kind == SourceKind::xtream)
        return {QStringLiteral("live_channels"), QStringLiteral("vod"), QStringLiteral("series")};
    return {QStringLiteral("live_channels"), QStringLiteral("vod"), QStringLiteral("episodes")};
}

void runImport(const QString &cheminBase, const Source &source, const EnvoiDImport &envoi,
               const std::shared_ptr<ControleDImport> &controle, const AtelierDImport &atelier)
{
    TorvHttpOverrides::installer();
    installerJournal(QFileInfo(cheminBase).absolutePath());
    poserLieuSql(QStringLiteral("torv-import"));
    // Declared before `points`, which is given its connection: locals are destroyed in reverse
    // order, so the connection outlives it.
    std::unique_ptr<TorvDb> db = ouvrirBaseDeTravail(cheminBase);
    lierLesEcrituresAuControle(*db, *controle);
    // The write-ahead log is checkpointed by the import's long writers only
    // when it grows large, and once more after the import said it ended: the
    // launch screen does not wait for the copy back into the catalogue.
    projection_interne::PointsDeControleDiffere points(db->connexion());

    Etape etape(envoi, controle);
    const RapportDEtape stage = etape.rapport();
    const QStringList tables = tablesComptees(source);
    const QString numero = QString::number(source.id);

    auto arrete = [&] {
        torvJournal(QStringLiteral("import: ARRETE a l etape \"") + etape.texte() + QStringLiteral("\" (source ")
                    + numero + QStringLiteral(")"));
        envoi(MessageImport::annule());
    };
    auto echec = [&](const std::exception &e) {
        journaliserEchecImport(etape.texte(), e);
        envoi(MessageImport::erreur(texteDeLErreur(e)));
    };

    // Handlers are tried in order, so the precise types stand before `std::exception`; a stop is
    // then reported as a stop and not as a failure.
    try {
        // Taken before the atelier writes anything: it is the reference for the shrink test below.
        const qint64 avant = compterLignes(*db, source.id, tables);
        if (source.kind == SourceKind::xtream)
            importerXtream(*db, source, stage, etape, atelier);
        else
            atelier.importerM3u(*db, source, stage, etape);

        etape.poserTexte(QStringLiteral("verification du catalogue ecrit"));
        // What the writers wrote must be committed before it is counted: a
        // transaction still open here would be rolled back when the
        // connection closes, after the import said it succeeded, and would
        // take with it what it wrote and the import date.
        if (!db->connexion().autocommit()) {
            torvJournal(QStringLiteral("import: transaction LAISSEE OUVERTE apres l ecriture (source ") + numero
                        + QStringLiteral(") - annulee, rien de ce qu elle contenait n est garde"));
            // The throw lands in the `std::exception` handler below, so the date is never stamped
            // on this path.
            annulerSansMasquer(db->connexion(), QStringLiteral("import"));
            throw ErreurEtat(QStringLiteral("ecriture du catalogue inachevee : transaction laissee ouverte"));
        }
        const QList<qint64> parTable = compterLignesParTable(*db, source.id, tables);
        qint64 apres = 0;
        for (const qint64 n : parTable)
            apres += n;
        const QString nonRafraichie = QStringLiteral(" - date d import NON rafraichie, la reprise automatique reste ouverte");
        // This also covers a first import, where `avant` is 0 and the shrink test cannot apply.
        if (apres == 0) {
            torvJournal(QStringLiteral("import: AUCUNE ligne de catalogue pour la source ") + numero
                        + QStringLiteral(" (") + QString::number(avant) + QStringLiteral(" avant)") + nonRafraichie);
            envoi(MessageImport::erreur(kAucunTitre));
            return;
        }
        // Refuses a catalogue that fell below half. With 1000 rows before, 499 gives 998 < 1000
        // and is refused, while 500 passes. Doubling `apres` avoids the rounding of a division: 2
        // rows out of 5 are refused (4 < 5), though 5 / 2 would give 2 and let them through. The
        // rows are already committed and stay; only the date is withheld.
        if (avant > 0 && 2 * apres < avant && !etape.retrecissementConfirme()) {
            QStringList detail;
            for (qsizetype i = 0; i < tables.size(); ++i)
                detail.append(tables.at(i) + u' ' + QString::number(parTable.at(i)));
            torvJournal(QStringLiteral("import: ") + QString::number(apres)
                        + QStringLiteral(" ligne(s) de catalogue en base pour ") + QString::number(avant)
                        + QStringLiteral(" avant (") + detail.join(QStringLiteral(", ")) + u')' + nonRafraichie);
            envoi(MessageImport::erreur(QStringLiteral("L'import a laissé %1 élément(s) au catalogue alors qu'il en "
                                                       "contenait %2. La date d'import n'a pas été rafraîchie : "
                                                       "QUELSO réessaiera.")
                                            .arg(apres)
                                            .arg(avant)));
            return;
        }
        etape.poserTexte(QStringLiteral("horodatage de l import"));
        // Whole seconds, written last so that only an import that passed both counts gets a new
        // date.
        const qint64 maintenant = maintenantLocal().toMSecsSinceEpoch() / 1000;
        db->connexion().executer(QStringLiteral("UPDATE sources SET last_import_at = ? WHERE id = ?;"),
                                 {ValeurSql(maintenant), ValeurSql(source.id)});
        // No row changed means the source was removed while its import ran; that must fail before
        // the end event announces a success.
        if (db->connexion().changements() != 1 || !db->connexion().autocommit())
            throw ErreurEtat(QStringLiteral("date d import non inscrite (source ") + numero
                             + QStringLiteral(" introuvable ou transaction ouverte)"));
        envoi(MessageImport::fini());
        // The end has already been sent. Should this throw, a second end message follows, which
        // `recevoir` drops because the first one closed the port.
        const qint64 ms = points.dernierPoint();
        torvJournal(QStringLiteral("import: journal de la base reporte dans le catalogue apres la fin, en ")
                    + QString::number(ms) + QStringLiteral(" ms"));
    } catch (const ImportAnnule &) {
        arrete();
    } catch (const ErreurHttp &e) {
        // A transfer cut because the interface stopped the import is that stop.
        if (e.genre() == GenreErreurHttp::cancel && etape.arretDemande())
            arrete();
        else
            echec(e);
    } catch (const std::exception &e) {
        // Whatever failed after the exit interrupted the worker is that stop.
        if (controle->interrompu())
            arrete();
        else
            echec(e);
    } catch (...) {
        // `echec` needs a `std::exception` to take a text from, so an unknown throw is given one.
        echec(ErreurEtat(QStringLiteral("echec de nature inconnue")));
    }
}

// Body of the worker thread. Its handlers catch what `runImport` throws outside its own `try`,
// such as a catalogue that cannot be opened, so that the interface still receives an end message.
void pointDEntreeImport(const QString &cheminBase, const Source &source, const std::shared_ptr<PortDeMessages<MessageImport>> &port,
                        const std::shared_ptr<ControleDImport> &controle, const AtelierDImport &atelier)
{
    // Every line this thread logs and every failure text it sends is masked.
    const QStringList secrets = secretsDeLaSource(source);
    const SecretsDuFil secretsDuFil(secrets);
    // The port is held by shared pointer: a message sent after the `ImportEnCours` is destroyed
    // still finds a living port.
    const EnvoiDImport envoi = [port, secrets](MessageImport message) {
        if (message.texte)
            message.texte = masquerSecrets(std::move(*message.texte), secrets);
        port->envoyer(std::move(message));
    };
    // Sent before any stage: until it arrives the interface has no `pilotage_`, and `envoyerStop`
    // does nothing.
    envoi(MessageImport::pilotage(controle));
    try {
        runImport(cheminBase, source, envoi, controle, atelier);
    } catch (const ImportAnnule &) {
        envoi(MessageImport::annule());
    } catch (const std::exception &e) {
        envoi(MessageImport::erreur(texteDeLErreur(e)));
    } catch (...) {
        envoi(MessageImport::erreur(std::nullopt));
    }
}

} // namespace

// A thread that cannot start is reported as an error event, not thrown, so the caller handles it
// like any other failed import. `poignee_` then stays null, which is why its users test it.
std::unique_ptr<ImportEnCours> importSource(const QString &cheminBase, const Source &source,
                                            std::shared_ptr<const AtelierDImport> atelier)
{
    // The constructor is private and open to this friend only, so `std::make_unique` cannot call
    // it.
    std::unique_ptr<ImportEnCours> import(new ImportEnCours);
    // The thread receives copies of the path and the source and a share of the port, never the
    // `ImportEnCours` itself, which may be destroyed while the thread still runs.
    std::shared_ptr<PortDeMessages<MessageImport>> port = import->port_;
    auto controle = std::make_shared<ControleDImport>();
    try {
        // Kept by the process until it ends: the exit stops it and waits for it.
        import->finDuFil_ = lancerIsolatPonctuel(QStringLiteral("torv-import"), [cheminBase, source, port, controle,
                                                                              atelier = std::move(atelier)] {
            pointDEntreeImport(cheminBase, source, port, controle, *atelier);
        });
        import->poignee_ = controle;
    } catch (const std::exception &e) {
        port->envoyer(MessageImport::erreur(texteDeLErreur(e)));
    }
    return import;
}

// ---------------------------------------------------------------------------
// Interface side

ImportEnCours::ImportEnCours()
    : port_(std::make_shared<PortDeMessages<MessageImport>>(this, [this](MessageImport m) { recevoir(std::move(m)); })),
      delais_(this, kAttentePilotageMs, kGraceMs)
{
}

// Detaches first, since the port's callback holds `this`. A stop still pending is then finished;
// otherwise the promise's destructor would cancel the caller's future. The worker is not asked to
// stop here.
ImportEnCours::~ImportEnCours()
{
    port_->detacher();
    if (annulationTraitee_ && annulation_ != Annulation::traitee)
        annulationTraitee_->finish();
}

bool ImportEnCours::ferme() const { return port_->ferme(); }

void ImportEnCours::interrompre()
{
    // Uses `poignee_`, set as soon as the thread is launched, because `pilotage_` waits for a
    // message that the event loop may not have delivered yet.
    if (poignee_)
        poignee_->interrompre();
}

void ImportEnCours::recevoir(MessageImport message)
{
    // Drops what was still on its way when a stop closed the stream, and anything sent after a
    // first end message.
    if (port_->ferme())
        return;
    switch (message.genre) {
    case MessageImport::Genre::pilotage:
        if (!pilotage_) {
            pilotage_ = message.controle;
            delais_.pilotageArrive();
        }
        return;
    case MessageImport::Genre::stage:
        // Stored before the signal, so that a slot calling `annuler` or `derniereEtape` already
        // sees this stage.
        derniereEtape_ = message.code;
        emit progres(ImportProgress::etape(message.code, message.nombre));
        return;
    case MessageImport::Genre::octets:
        emit progres(ImportProgress::octets(message.recus, message.total));
        return;
    case MessageImport::Genre::done:
    case MessageImport::Genre::annule:
    case MessageImport::Genre::error:
        break;
    }
    // Closed and marked as ended before any signal, so that slots find `ferme` and `termine` true.
    port_->fermer();
    termine_ = true;
    // The end of the stream also ends a stop that was waiting for it.
    if (annulation_ != Annulation::aucune && annulation_ != Annulation::traitee)
        finirAnnulation();
    const ImportProgress evenement = message.genre == MessageImport::Genre::done ? ImportProgress::fini()
        : message.genre == MessageImport::Genre::annule                         ? ImportProgress::annule()
                                                                                : ImportProgress::erreur(message.texte);
    // A slot may delete this object while handling the end event. `evenement` is a local copy and
    // `vivant` becomes null, so no member is touched afterwards.
    QPointer<ImportEnCours> vivant(this);
    emit progres(evenement);
    if (vivant)
        emit fluxFerme();
}

QFuture<void> ImportEnCours::annuler()
{
    // The future returned here is already finished even when the first stop is still pending: only
    // the first call's future tells when the stop has been handled.
    if (annulation_ != Annulation::aucune)
        return QtFuture::makeReadyFuture();
    torvJournal(QStringLiteral("import: ARRET demande par l utilisateur"));
    annulationTraitee_ = std::make_unique<QPromise<void>>();
    annulationTraitee_->start();
    QFuture<void> futur = annulationTraitee_->future();
    annulation_ = Annulation::enCours;
    // Started before the `termine_` test, so that `finirAnnulation` also stops these delays when
    // the import is already over.
    delais_.demarrer(bool(pilotage_), [this] { envoyerStop(); }, [this] { avancerAnnulation(); });
    if (termine_)
        finirAnnulation(); // already over: nothing to stop
    return futur;
}

// Without the control nothing is sent, and `avancerAnnulation` later cuts the worker through
// `poignee_`.
void ImportEnCours::envoyerStop()
{
    if (pilotage_)
        pilotage_->arreter();
}

void ImportEnCours::avancerAnnulation()
{
    // A delay that fires after the stop was settled changes nothing.
    if (annulation_ != Annulation::enCours)
        return;
    if (termine_) {
        finirAnnulation();
        return;
    }
    if (etapeQuiEcrit(derniereEtape_)) {
        torvJournal(QStringLiteral("import: arret demande trop tard (etape ") + derniereEtape_
                    + QStringLiteral(") - l isolat ecrit, il finit de lui-meme"));
        // From here only an end message completes the stop, through `recevoir`; the caller's
        // future stays pending until then.
        annulation_ = Annulation::attenteFin;
        return;
    }
    // Still fetching after the grace: cut its transfer so that it unwinds now.
    // It writes nothing from here on, since every stage report now stops it.
    if (poignee_) {
        poignee_->tuer();
        torvJournal(QStringLiteral("import: isolat TUE apres le delai de grace"));
    }
    // The stop is settled before the signal, because a slot of `fluxFerme` may delete this object.
    finirAnnulation();
    fermerLeFlux();
}

// Ends the stream without an end event: `ferme` becomes true while `termine` stays false.
void ImportEnCours::fermerLeFlux()
{
    port_->fermer();
    emit fluxFerme();
}

// Callers check the state first, so the promise is finished once. The state changes before
// `finish`, which may run a continuation at once.
void ImportEnCours::finirAnnulation()
{
    annulation_ = Annulation::traitee;
    delais_.arreter();
    if (annulationTraitee_)
        annulationTraitee_->finish();
}

} // namespace quelso
