/*
 * Runs catalogue and guide imports as coroutines on the interface thread, which wait for workers
 * and publish their progress as an ImportState. start() opens sealed credentials, waits for the
 * previous worker, then relays the new one's events; on success suites() installs the labels and
 * raises the catalogue version. demarrerGuide() does the same for the guide, after an import or on
 * demand. Disposal, an interruption or a cancel can come during a wait, so the flags are tested
 * again after it. `courant_` tells which import may still change the state, while `dernierFil_`
 * keeps two workers from writing together.
 */
#include "data/etat/controleur_import.h"

#include "core/horloge.h"
#include "platform/instrument.h"
#include "core/journal.h"
#include "core/minuteries.h"
#include "core/ouvreur_secrets.h"
#include "core/regex_ecma.h"
#include "data/etiquettes.h"
#include "data/fond/demandes_kv.h"
#include "data/identifiants_scelles.h"
#include "data/naming.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QUrl>

namespace quelso {

const Changeable<ImportState> importStateProvider{"importStateProvider", ImportState{}};

namespace {

// Any scheme://… run up to a blank or a quote.
const RegexEcma &motifAdresse()
{
    static const RegexEcma motif(u"[A-Za-z][A-Za-z0-9+.-]*://[^\\s\"'<>]+");
    return motif;
}

QString secondesMaintenant() { return QString::number(QDateTime::currentSecsSinceEpoch()); }

} // namespace

// Addresses are cut down first, then the login and password are blanked in the whole text, because
// an error message may quote them outside an address. With the password "ab12", "login ab12
// refused" becomes "login *** refused".
QString masquerPourLaSource(const QString &texte, const Source &source)
{
    QString sortie;
    qsizetype depuis = 0;
    for (;;) {
        const CorrespondanceEcma c = motifAdresse().chercher(texte, depuis);
        if (!c)
            break;
        sortie += QStringView(texte).sliced(depuis, c.debut() - depuis);
        const QUrl url(c.texte());
        // Only scheme and host are kept: login, port, path and query are dropped. An address
        // without a readable host is blanked whole.
        if (url.isValid() && !url.host().isEmpty())
            sortie += url.scheme() + QStringLiteral("://") + url.host();
        else
            sortie += QStringLiteral("***");
        // The pattern takes at least one character after "://", so each turn moves forward and the
        // loop ends.
        depuis = c.fin();
    }
    sortie += QStringView(texte).sliced(depuis);
    // A secret of one character would blank the text; such logins do not exist.
    for (const std::optional<QString> &secret : {source.password, source.username})
        if (secret && secret->size() >= 2)
            sortie.replace(*secret, QStringLiteral("***"));
    return sortie;
}

QString hoteDeLaSource(const Source &source)
{
    const std::optional<QString> adresse = source.server ? source.server : source.m3uUrl;
    if (!adresse)
        return QStringLiteral("?");
    const QUrl url(*adresse);
    // An address without a readable host gives "?" and not its own text, which may carry
    // credentials and would end up in the log.
    return url.isValid() && !url.host().isEmpty() ? url.host() : QStringLiteral("?");
}

ImportController &controleurDImport(Conteneur &conteneur)
{
    // The cast is not checked: importProvider must hold an ImportController, not another class put
    // in with remplacer().
    return static_cast<ImportController &>(conteneur.lire(importProvider));
}

ImportController::ImportController(Conteneur &conteneur) : conteneur_(conteneur) {}

ImportController::~ImportController() = default;

void ImportController::disposer()
{
    interrompreLesTravaux();
    // From here the container is no longer written to; coroutines still waiting can finish, and
    // their last states stay in `etat_` alone.
    dispose_ = true;
}

void ImportController::interrompreLesTravaux()
{
    if (interrompu_)
        return;
    interrompu_ = true;
    // Their transactions roll back: the catalogue and the guide stay as they
    // were, and the next start imports again what was not finished.
    if (enMarche_ && !enMarche_->finDuFil().isFinished()) {
        torvJournal(QStringLiteral("import: ARRET a la sortie (etape %1)").arg(enMarche_->derniereEtape()));
        enMarche_->interrompre();
    }
    if (guideCourant_) {
        torvJournal(QStringLiteral("guide: ARRET a la sortie (phase %1)").arg(guideCourant_->phase()));
        guideCourant_->interrompre();
    }
}

void ImportController::poserEtat(ImportState etat)
{
    etat_ = std::move(etat);
    if (!dispose_)
        conteneur_.poser(importStateProvider, etat_);
}

// A count and not a flag, because works overlap: from 0, an import makes 1 and its guide, started
// before the labels are in, makes 2. The lower value comes back as each one ends.
void ImportController::travauxLourds(int delta)
{
    if (dispose_)
        return;
    conteneur_.poser(travauxLourdsProvider, conteneur_.lire(travauxLourdsProvider) + delta);
}

void ImportController::monterLeCatalogue(bool deFond)
{
    if (dispose_)
        return;
    if (deFond)
        monterDeFond(conteneur_);
    else
        conteneur_.monter(catalogVersionProvider);
}

QString ImportController::cheminBase()
{
    return QDir(conteneur_.lire(dbDirProvider)).filePath(QStringLiteral("torv.sqlite"));
}

QCoro::Task<> ImportController::start(Source source, bool deFond, bool guideEnSuite)
{
    // A call during a running import is dropped, not queued.
    if (etat_.running || dispose_ || interrompu_)
        co_return;
    if (identifiantsScelles(source)) {
        // Read before the key came, its credentials may still be sealed:
        // opened now, once the key is known (or its keyring found locked).
        auto ouverture = avecLesIdentifiants(std::move(source), QStringLiteral("l import"));
        source = co_await std::move(ouverture);
        // Tested again because `running` is not set yet during the wait, so another start may have
        // gone ahead.
        if (etat_.running || dispose_ || interrompu_)
            co_return;
    }
    if (identifiantsScelles(source)) {
        // Sent as they are, they would fail or empty the catalogue. Nothing
        // is touched until the keyring opens.
        const QString texte = ouvreurDeSecrets()->verrouille()
                                  ? QStringLiteral("trousseau verrouille : deverrouillez-le pour mettre a jour cette source")
                                  : QStringLiteral("la cle des identifiants n est pas encore la : reessayez dans un instant");
        torvJournal(QStringLiteral("import: source %1 non importee - %2").arg(source.id).arg(texte));
        poserEtat(ImportState{.error = texte, .sourceId = source.id});
        co_return;
    }
    // The import's end may come after the container let go of us.
    const std::shared_ptr<ImportController> garde = shared_from_this();
    const qint64 id = source.id;
    const quint64 depart = ++departs_;
    // While this start waits for the previous worker, annuler() finds no import to stop and can
    // only raise the count. With 3 noted here and 4 found after the wait, no worker is launched.
    const quint64 annulations = annulations_;
    // Set before the waits below, so that a second start is turned away meanwhile.
    poserEtat(ImportState{.running = true, .stage = QStringLiteral("connexion"), .sourceId = id});
    torvJournal(QStringLiteral("import: debut (source %1, type %2, hote %3)")
                    .arg(id)
                    .arg(nomDe(source.kind), hoteDeLaSource(source)));
    const Chrono chrono;
    TravailLourd lourd(QStringLiteral("import"));
    travauxLourds(+1);

    // A cancelled worker may still be unwinding: two workers must never
    // write the same catalogue together.
    if (dernierFil_ && !dernierFil_->isFinished()) {
        QFuture<void> precedent = *dernierFil_;
        co_await precedent;
    }

    std::unique_ptr<ImportEnCours> handle;
    if (!dispose_ && !interrompu_ && annulations_ == annulations)
        handle = importSource(cheminBase(), source, atelier_);
    if (handle) {
        ImportEnCours *h = handle.get();
        courant_ = h;
        // annuler() clears `courant_` but not this pointer, so that an exit can still interrupt a
        // cancelled worker that is unwinding.
        enMarche_ = h;
        guideEnSuite_ = guideEnSuite;
        dernierFil_ = h->finDuFil();
        const Declencheur fin;
        // Captured by reference by both handlers; it lives in this coroutine's frame, which waits
        // on `fin` while they run.
        bool issue = false;
        // True after a cancel or once a newer import has taken over: events of this one must then
        // leave the state alone.
        const auto remplace = [this, h] { return courant_ != h; };

        connect(h, &ImportEnCours::progres, this, [=, this, &issue](const ImportProgress &e) {
            if (e.done && e.cancelled) {
                // No state is set here: annuler() cleared it before asking the worker to stop, and
                // a newer start may own it by now.
                issue = true;
                torvJournal(QStringLiteral("import: ARRET confirme par l isolat (source %1)").arg(id));
                fin.declencher();
                return;
            }
            if (e.done && e.error) {
                issue = true;
                // Masked once, before both the log and the state shown on screen.
                const QString texte = masquerPourLaSource(*e.error, source);
                torvJournal(QStringLiteral("import: ECHEC signale a l interface (source %1) : %2").arg(id).arg(texte));
                if (!remplace())
                    poserEtat(ImportState{.error = texte, .sourceId = id});
                fin.declencher();
                return;
            }
            if (e.done) {
                issue = true;
                if (!remplace())
                    poserEtat(ImportState{});
                // `fin` is not triggered here but at the end of suites(), so start() goes on
                // counting as heavy work until the follow-ups are done. They run even if a cancel
                // came too late, since the catalogue did change.
                suivre(deFond, fin);
                // The guide starts at once, before the labels are installed.
                if (guideEnSuite_ && !remplace())
                    lancerGuideEnFond(source, deFond);
                return;
            }
            if (remplace())
                return;
            // A report without bytes replaces the whole state and so drops the byte counts. One
            // with bytes completes the current state, keeping its stage and count, and cannot
            // bring back a state that has ended.
            if (!e.received) {
                poserEtat(ImportState{.running = true, .stage = e.stage, .count = e.count, .sourceId = id});
            } else if (etat_.running) {
                ImportState suivant = etat_;
                suivant.bytesReceived = e.received;
                suivant.bytesTotal = e.total;
                poserEtat(std::move(suivant));
            }
        });
        connect(h, &ImportEnCours::fluxFerme, this, [=, this, &issue] {
            if (!issue) {
                torvJournal(QStringLiteral("import: flux ferme sans issue (source %1) - arret impose").arg(id));
                // Without this, a worker that closes with no outcome would leave start() waiting
                // on `fin` for good.
                fin.declencher();
            }
            // A later start owns the state, even for the same source.
            if (departs_ == depart && etat_.running && etat_.sourceId == id && (!courant_ || courant_ == h))
                poserEtat(ImportState{});
        });
        co_await fin;
        if (courant_ == h)
            courant_ = nullptr;
    }
    lourd.finir();
    travauxLourds(-1);
    torvJournal(QStringLiteral("import: fin (%1ms)").arg(chrono.ecouleMs()));
}

void ImportController::suivre(bool deFond, Declencheur fin)
{
    // Dropping the task does not stop the coroutine: a QCoro task starts at once and runs on
    // without its handle. The end is told through `fin`.
    auto tache = suites(deFond, fin);
    Q_UNUSED(tache);
}

QCoro::Task<> ImportController::suites(bool deFond, Declencheur fin)
{
    const std::shared_ptr<ImportController> garde = shared_from_this();
    // Two levels: the outer one is empty when no answer came, the inner one when the answer holds
    // no labels. Labels are installed only when both are filled.
    std::optional<std::optional<QString>> etiquettes;
    if (!dispose_) {
        try {
            // Records read before the import may belong to works that changed.
            conteneur_.lire(tmdbProvider).invalidateMemo();
        } catch (const std::exception &e) {
            torvJournal(QStringLiteral("import: memo tmdb non vide (%1)").arg(QString::fromUtf8(e.what())));
        }
        try {
            ExecuteurDeFond &fond = conteneur_.lire(executeurDeFondProvider);
            QFuture<std::optional<std::optional<QString>>> reponse = fond.demander(
                DemandeSuitesDeLImport{}, contexteDeFond(conteneur_.lire(repoProvider), conteneur_.lire(catalogVersionProvider)));
            etiquettes = co_await reponse;
        } catch (const std::exception &e) {
            torvJournal(QStringLiteral("import: suites impossibles (%1)").arg(QString::fromUtf8(e.what())));
        }
    }
    if (etiquettes && *etiquettes)
        installerEtiquettesApprises(EtiquettesApprises::depuisKv(**etiquettes));
    // Raised after the labels are installed, so that screens reading again find the new ones. It
    // is raised even if the follow-ups failed, because the import itself succeeded.
    monterLeCatalogue(deFond);
    fin.declencher();
}

QCoro::Task<> ImportController::annuler()
{
    poserEtat(ImportState{});
    // Counted before looking for a current import, since a start still waiting for the previous
    // worker has none.
    ++annulations_;
    ImportEnCours *h = courant_;
    if (!h)
        co_return;
    // Cleared before the wait, so that events still coming from this worker count as replaced. `h`
    // is not used after the wait either, as start() may have released the import by then.
    courant_ = nullptr;
    QFuture<void> arret = h->annuler();
    co_await arret;
}

void ImportController::laisserFinirAvecSonGuide()
{
    if (!courant_)
        return;
    // The success handler reads this flag when the import ends, so it can be set while the import
    // is running.
    guideEnSuite_ = true;
    torvJournal(QStringLiteral("import: laisse finir en fond, avec son guide"));
}

void ImportController::lancerGuideEnFond(const Source &source, bool deFond)
{
    auto tache = demarrerGuide(source, deFond, {});
    Q_UNUSED(tache);
}

QCoro::Task<ResultatDuGuide> ImportController::rafraichirGuide(Source source,
                                                               std::function<void(const ProgresGuide &)> progres)
{
    // A refresh asked for on its own raises the catalogue version by the background path, like a
    // background import.
    auto tache = demarrerGuide(std::move(source), true, std::move(progres));
    co_return co_await tache;
}

QCoro::Task<bool> ImportController::annulerGuide()
{
    GuideEnCours *g = guideCourant_;
    if (!g)
        co_return true;
    // Set before the request, so that the end of the guide can tell a requested stop from one
    // caused by an exit. With no guide running the answer is simply true.
    arretDuGuideDemande_ = true;
    QFuture<bool> reponse = g->annuler();
    co_return co_await reponse;
}

void ImportController::daterLaTentative(qint64 sourceId)
{
    if (dispose_)
        return;
    try {
        ExecuteurDeFond &fond = conteneur_.lire(executeurDeFondProvider);
        // One key per source: source 12 is dated under "epg_essai_ts.12". The write goes to the
        // background worker and its result is not waited for.
        auto envoi = fond.demander(
            DemandeEcrireKv{.cle = QStringLiteral("epg_essai_ts.") + QString::number(sourceId), .valeur = secondesMaintenant()},
            contexteDeFond(conteneur_.lire(repoProvider), conteneur_.lire(catalogVersionProvider)));
        Q_UNUSED(envoi);
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("guide: tentative non datee (%1)").arg(QString::fromUtf8(e.what())));
    }
}

// The outcome is told by `issue`: "ok", "annule", "absent" when there is no guide to launch, or
// "erreur". Worker failures are turned into a result, so callers do not have to catch them.
QCoro::Task<ResultatDuGuide> ImportController::demarrerGuide(Source source, bool deFond,
                                                             std::function<void(const ProgresGuide &)> progres)
{
    if (dispose_ || interrompu_)
        co_return ResultatDuGuide{.issue = QStringLiteral("erreur")};
    const std::shared_ptr<ImportController> garde = shared_from_this();
    if (identifiantsScelles(source)) {
        // Listed before the key came: opened now, or left alone while they
        // cannot be (the guide's address carries them).
        auto ouverture = avecLesIdentifiants(std::move(source), QStringLiteral("le guide"));
        source = co_await std::move(ouverture);
        if (dispose_ || interrompu_)
            co_return ResultatDuGuide{.issue = QStringLiteral("erreur")};
        if (identifiantsScelles(source)) {
            torvJournal(QStringLiteral("guide: source %1 sans guide - identifiants encore scelles").arg(source.id));
            co_return ResultatDuGuide{.erreur = QStringLiteral("identifiants encore scelles"),
                                      .issue = QStringLiteral("erreur")};
        }
    }
    const std::unique_ptr<GuideEnCours> guide = lancerGuide(cheminBase(), source, conteneur_.lire(tempDirProvider));
    if (!guide)
        co_return ResultatDuGuide{.issue = QStringLiteral("absent")};
    GuideEnCours *g = guide.get();
    torvJournal(QStringLiteral("guide: import du guide TV"));
    // Borrowed from the `guide` held by this coroutine, hence given back at the end, unless
    // another guide has taken the place.
    guideCourant_ = g;
    arretDuGuideDemande_ = false;
    QMetaObject::Connection suivi;
    if (progres)
        suivi = connect(g, &GuideEnCours::progres, this, [progres](const ProgresGuide &p) { progres(p); });
    const Chrono chrono;
    TravailLourd lourd(QStringLiteral("guide"));
    travauxLourds(+1);

    ResultatDuGuide resultat;
    try {
        QFuture<qint64> fin = g->fin();
        const qint64 programmes = co_await fin;
        // The guide may finish after disposal, when the container can no longer be used; the calls
        // further down make the same test themselves.
        if (!dispose_) {
            TorvDb &db = conteneur_.lire(torvDbProvider);
            // A success removes the error left by an earlier attempt.
            db.supprimerKv(QStringLiteral("epg_error"));
            db.setKv(QStringLiteral("epg_ok_ts"), secondesMaintenant());
        }
        daterLaTentative(source.id);
        torvJournal(QStringLiteral("guide: fin (%1ms)").arg(chrono.ecouleMs()));
        monterLeCatalogue(deFond);
        resultat = ResultatDuGuide{.issue = QStringLiteral("ok"), .programmes = programmes};
    } catch (const GuideAnnule &) {
        // A requested stop is dated like a finished or failed attempt. A stop at exit is not, so
        // it leaves no trace of a try.
        const bool demande = guideCourant_ == g && arretDuGuideDemande_;
        torvJournal(QStringLiteral("guide: arrete (%1ms) - ancien guide conserve%2")
                        .arg(chrono.ecouleMs())
                        .arg(demande ? QStringLiteral(" (plafond, tentative datee)") : QString()));
        if (demande)
            daterLaTentative(source.id);
        resultat = ResultatDuGuide{.issue = QStringLiteral("annule")};
    } catch (const Erreur &e) {
        const QString texte = masquerPourLaSource(e.message(), source);
        torvJournal(QStringLiteral("guide: ECHEC (%1ms) - %2 : %3").arg(chrono.ecouleMs()).arg(e.type(), texte));
        // What is stored is one of two fixed codes, not the message: unreadable guide, or download
        // for every other `Erreur`.
        if (!dispose_)
            conteneur_.lire(torvDbProvider)
                .setKv(QStringLiteral("epg_error"), dynamic_cast<const GuideIllisible *>(&e) ? kEpgErreurIllisible
                                                                                              : kEpgErreurTelechargement);
        daterLaTentative(source.id);
        resultat = ResultatDuGuide{.erreur = texte, .issue = QStringLiteral("erreur")};
    } catch (const std::exception &e) {
        const QString texte = masquerPourLaSource(QString::fromUtf8(e.what()), source);
        torvJournal(QStringLiteral("guide: ECHEC (%1ms) - std::exception : %2").arg(chrono.ecouleMs()).arg(texte));
        daterLaTentative(source.id);
        resultat = ResultatDuGuide{.erreur = texte, .issue = QStringLiteral("erreur")};
    }
    lourd.finir();
    travauxLourds(-1);
    if (guideCourant_ == g)
        guideCourant_ = nullptr;
    if (suivi)
        disconnect(suivi);
    co_return resultat;
}

} // namespace quelso
