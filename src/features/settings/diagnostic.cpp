/*
 * Turns a parsed log summary into the verdict, facts and masked lines of the diagnostics page, and
 * supplies the values of the general and about pages. The free functions build their text from a
 * summary, a context and a language and keep no state. The page object drives the reading: it
 * collects the strings to mask, has the log's lines read on a worker, then builds the summary back
 * in its own thread. Its getters compute from that summary on demand, so whatever alters it or the
 * paging must emit `change`. The general page's object keeps no copy of the preferences and reads
 * them at each call.
 */
#include "features/settings/diagnostic.h"

#include "app/conteneur_de_l_application.h"
#include "app/reglages_interface.h"
#include "app/televiseur.h"
#include "core/isolat_ponctuel.h"
#include "core/journal.h"
#include "core/journal_defilement.h"
#include "core/l10n.h"
#include "core/prefs.h"
#include "core/version.h"
#include "data/etat/entrees.h"
#include "data/repo/repo.h"
#include "data/synchro/sync_service.h"
#include "l10n/gen/app_localizations.h"
#include "l10n/localisation.h"
#include "platform/coffre_secret.h"
#include "platform/systeme.h"
#include "player/moteur_mpv.h"

#include <QFutureWatcher>
#include <QUrl>

namespace quelso {

namespace {

QString nombre(qint64 n, bool fr)
{
    return l10n::formaterNombre(n, fr ? QStringLiteral("fr") : QStringLiteral("en"));
}

// Zero becomes the word for none; other counts are plain digits and do not go through nombre().
QString compte(qint64 n, bool fr)
{
    return n == 0 ? textes(fr).settingsDiagnosticNone() : QString::number(n);
}

// Gives the host alone, without port, path or query. A missing, empty or invalid address gives an
// empty string, which the caller's `garder` drops.
QString hoteDe(const std::optional<QString> &adresse)
{
    if (!adresse || adresse->isEmpty())
        return {};
    const QUrl url(*adresse, QUrl::StrictMode);
    return url.isValid() ? url.host() : QString();
}

} // namespace

QString texteVerdict(VerdictDiagnostic v, bool fr)
{
    const AppLocalizations &m = textes(fr);
    // No default case, so the compiler can warn when the enum gains a value; whatever leaves the
    // switch gets the quiet verdict.
    switch (v) {
    case VerdictDiagnostic::gels:
        return m.settingsDiagnosticFreezes();
    case VerdictDiagnostic::saccades:
        return m.settingsDiagnosticStutter();
    case VerdictDiagnostic::rienASignaler:
        break;
    }
    return m.settingsDiagnosticNothingToReport();
}

// Gives zero, one or two parts, slow frames first. One and several have separate messages because
// the singular ones take no count. An empty list means nothing to tell, and the caller writes the
// word for none.
QStringList fluidite(const ResumeJournal &r, bool fr)
{
    const AppLocalizations &mots = textes(fr);
    QStringList parts;
    if (const qint64 n = r.nombreImagesLentes; n > 0)
        parts << (n == 1 ? mots.settingsDiagnosticOneSlowFrame()
                         : mots.settingsDiagnosticSlowFrames(QString::number(n)));
    if (const qint64 m = r.nombreDefilements; m > 0) {
        // Two fixed decimals: 1.5 is written 1.50.
        const QString w = QString::number(r.pireDefilement, 'f', 2);
        if (m == 1)
            parts << mots.settingsDiagnosticOneStutter(w);
        else
            parts << mots.settingsDiagnosticStutters(QString::number(m), w);
    }
    return parts;
}

QString libelleFluidite(const ResumeJournal &r, bool fr, const MesureDefilement &mesure)
{
    const AppLocalizations &m = textes(fr);
    QString l = m.settingsDiagnosticSmoothness();
    // Slow frames settle the label alone: the last gesture's page and side are added only when the
    // log has none. The majority decides, and a tie goes to drawing: 2 drawing frames out of 5
    // give 4 < 5, so building; 2 out of 4 give 4 < 4, so drawing.
    if (r.nombreImagesLentes > 0)
        return l + u" · "
               + (2 * r.nombreImagesDessin < r.nombreImagesLentes ? m.settingsDiagnosticBuilding()
                                                                  : m.settingsDiagnosticDrawing());
    if (const auto &page = mesure.pageDuDernierGeste())
        l += u" · " + *page;
    // The page and the side are separate optionals, so the label may carry either, both or
    // neither.
    if (const auto &camp = mesure.campDuDernierGeste()) {
        switch (*camp) {
        case CampDefilement::construction:
            l += u" · " + m.settingsDiagnosticBuilding();
            break;
        case CampDefilement::dessin:
            l += u" · " + m.settingsDiagnosticDrawing();
            break;
        case CampDefilement::horsImage:
            l += u" · " + m.settingsDiagnosticOutsideFrames();
            break;
        }
    }
    return l;
}

QString detailDernierGeste(bool fr, const MesureDefilement &mesure)
{
    const AppLocalizations &m = textes(fr);
    // With neither a report nor a judgement, the text still tells gestures that were seen but gave
    // no result from no gesture at all.
    if (mesure.dernierRapportCourt().isEmpty() && !mesure.dernierJugement()) {
        if (const int n = mesure.gestesVus(); n > 0)
            return m.settingsDiagnosticGesturesTooShort(QString::number(n));
        return m.settingsDiagnosticNoGesture();
    }
    QString d;
    // The age comes from the wall clock, which can be set back after the gesture; the floor at
    // zero keeps a negative duration out of the text.
    if (const auto &quand = mesure.dernierJugement())
        d += dureeCourte(std::max<qint64>(0, quand->msecsTo(QDateTime::currentDateTime()))) + u" · ";
    return m.settingsDiagnosticLastGesture(d + mesure.dernierRapportCourt(fr));
}

// The same seven facts come out in the same order whatever the counts: a quiet log changes the
// values and the warning flags, not the number of rows.
QList<FaitDiagnostic> faitsDiagnostic(const ResumeJournal &r, const ContexteDiagnostic &c,
                                      const MesureDefilement &mesure)
{
    const bool fr = c.francais;
    const AppLocalizations &m = textes(fr);
    QList<FaitDiagnostic> faits;
    // This answers for the living-room display in both wordings, including the one saying that a
    // television was detected.
    const QString oui = c.salon ? m.settingsDiagnosticYes() : m.settingsDiagnosticNo();
    faits << FaitDiagnostic{m.settingsDiagnosticDevice(), u"QUELSO " + versionComplete() + u" · " + motDuSysteme(),
                            c.television ? m.settingsDiagnosticTelevisionDetected(oui)
                                         : m.settingsDiagnosticLivingRoomDisplay(oui),
                            false};

    const QString gels = r.nombreGels > 0
                             ? m.settingsDiagnosticFreezesWorst(QString::number(r.nombreGels), dureeCourte(r.pireGelMs))
                             : compte(r.nombreGels, fr);
    // Machine sleeps only add a line under the fact; the warning depends on the freezes alone.
    std::optional<QString> ecartes;
    if (r.nombreEcartes > 0)
        ecartes = m.settingsDiagnosticMachineSleeps(QString::number(r.nombreEcartes));
    faits << FaitDiagnostic{m.settingsDiagnosticInterfaceFreezes(), gels, ecartes, r.nombreGels > 0};

    const QStringList parts = fluidite(r, fr);
    faits << FaitDiagnostic{libelleFluidite(r, fr, mesure),
                            parts.isEmpty() ? m.settingsDiagnosticNone() : parts.join(u" · "),
                            detailDernierGeste(fr, mesure), r.nombreImagesLentes > 0 || r.nombreDefilements > 0};

    // The nature of the worst read is optional in the summary, hence the question mark when it is
    // absent.
    const QString lentes = r.nombreLecturesLentes > 0
                               ? m.settingsDiagnosticSlowReadsWorst(
                                     QString::number(r.nombreLecturesLentes), dureeCourte(r.pireLectureMs),
                                     r.natureLectureLente.value_or(QStringLiteral("?")))
                               : compte(r.nombreLecturesLentes, fr);
    faits << FaitDiagnostic{m.settingsDiagnosticSlowReads(), lentes, std::nullopt, r.nombreLecturesLentes > 0};

    // Either count is enough to show both, but only abandons raise the warning: 3 faults and 0
    // abandons give the full text without an alert.
    QString video = m.settingsDiagnosticNone();
    if (r.nombrePannes > 0 || r.nombreAbandons > 0)
        video = m.settingsDiagnosticPlaybackFaults(QString::number(r.nombrePannes), QString::number(r.nombreAbandons));
    faits << FaitDiagnostic{m.settingsDiagnosticVideoPlayback(), video, std::nullopt, r.nombreAbandons > 0};

    faits << FaitDiagnostic{m.settingsDiagnosticSyncFailures(), compte(r.nombreEchecs, fr), std::nullopt,
                            r.nombreEchecs > 0};

    QString couvre = m.settingsDiagnosticNoLog();
    if (c.avecJournal)
        couvre = m.settingsDiagnosticLogExtent(QString::number(r.demarrages), nombre(r.lignes, fr));
    // This detail depends only on what was buffered before the log was installed, so it is filled
    // in even when there is no log.
    const QString detail = c.retenuesAvantInstallation > 0
                               ? m.settingsDiagnosticBufferedBeforeInstall(
                                     QString::number(c.retenuesAvantInstallation),
                                     QString::number(c.perduesAvantInstallation))
                               : m.settingsDiagnosticCoveredFromStart();
    faits << FaitDiagnostic{m.settingsDiagnosticLogCoverage(), couvre, detail, false};
    return faits;
}

// The last permitted start leaves a full page in view. With 30 lines and a page of 12 the limit is
// 18: from 15, a move of 12 gives 27, held to 18, and from 5, a move of -12 gives -7, held to 0. A
// list no longer than a page stays at 0, and since the limit is never negative, the bounds given
// to clamp stay in order.
int debutApres(int debut, int delta, int nombreDeLignes, int page)
{
    const int max = nombreDeLignes > page ? nombreDeLignes - page : 0;
    return std::clamp(debut + delta, 0, max);
}

// Numbers the visible lines within the whole session although the summary may keep only part of
// them: those not kept are counted as coming before. With 500 session lines, 200 kept and a start
// of 188, the offset is 300 and the text says 489 to 500 of 500. With no line kept, both ends are
// 0.
QString positionDuBloc(const ResumeJournal &r, int debut, bool fr, int page)
{
    const qint64 n = r.lignesDeLaSession.size();
    const qint64 o = r.lignesSession - n;
    const qint64 finVue = std::min<qint64>(debut + page, n);
    const qint64 a = n == 0 ? 0 : debut + o + 1;
    const qint64 b = n == 0 ? 0 : o + finVue;
    return textes(fr).settingsDiagnosticLinesPosition(QString::number(a), QString::number(b),
                                                      QString::number(r.lignesSession));
}

// Hosts and credentials go into separate lists because the masker takes them apart. Each group is
// read in its own try block, so a failure in one keeps what the others collected.
SecretsDuJournal secretsDuJournal(Conteneur &k)
{
    SecretsDuJournal s;
    const auto garder = [](QStringList &liste, const QString &v) {
        if (!v.isEmpty())
            liste << v;
    };
    try {
        for (const Source &src : k.lire(repoProvider).sources()) {
            garder(s.chaines, hoteDe(src.server));
            garder(s.chaines, hoteDe(src.m3uUrl));
            // A user name is a credential: shown as the fixed token, never hashed.
            garder(s.identifiants, src.username.value_or(QString()));
            garder(s.identifiants, src.password.value_or(QString()));
        }
    } catch (...) {
        torvJournal(QStringLiteral("diagnostic: liste des sources illisible"));
    }
    try {
        for (const Profile &p : k.lire(repoProvider).profiles())
            garder(s.identifiants, p.pin.value_or(QString()));
    } catch (...) {
    }
    try {
        // As the sync service holds it: the secure store is never asked from here.
        if (auto *sync = dynamic_cast<SyncService *>(&k.lire(syncProvider)))
            if (const auto jeton = sync->jetonEnMemoire())
                garder(s.identifiants, *jeton);
    } catch (...) {
    }
    return s;
}

// ---- The diagnostics page's state

EtatDuDiagnostic::EtatDuDiagnostic(QObject *parent) : QObject(parent)
{
    // No translated text is stored, so telling the page to read the getters again is enough to
    // change language.
    connect(L10n::instance(), &L10n::langueChangee, this, &EtatDuDiagnostic::change);
}

EtatDuDiagnostic::~EtatDuDiagnostic()
{
    *m_vivant = false;
}

// The secrets are collected here, before the worker starts, so the worker receives only the path
// and does not touch the container. The previous summary stays in place until the new one is
// ready.
void EtatDuDiagnostic::relire()
{
    m_lecture = true;
    emit change();
    SecretsDuJournal secrets;
    if (Conteneur *k = conteneurCourant(); k && !k->estDispose())
        secrets = secretsDuJournal(*k);
    const std::optional<QString> chemin = cheminJournal();
    // Each call takes a number and only the latest may publish. If a second call comes before the
    // first ends, the counter is 2 and result 1 is dropped, whichever finishes first.
    const int numero = ++m_lectures;
    // Owned by the page and connected with it as context: if the page goes, the callback no longer
    // runs.
    auto *veilleur = new QFutureWatcher<std::optional<QStringList>>(this);
    connect(veilleur, &QFutureWatcherBase::finished, this,
            [this, veilleur, numero, chemin, secrets = std::move(secrets)] {
                // Done before the number is compared, so the watcher of a superseded reading is
                // released too.
                veilleur->deleteLater();
                if (numero != m_lectures)
                    return;
                std::optional<QStringList> lignes;
                try {
                    // result() rethrows what the worker threw. A failure then ends like an absent
                    // log, with an empty summary, and the page still leaves its reading state.
                    lignes = veilleur->result();
                } catch (...) {
                }
                const MasqueJournal masque(secrets.chaines, secrets.identifiants);
                m_resume = lignes ? ResumeJournal::lire(*lignes, masque) : ResumeJournal{};
                m_lecture = false;
                const int n = int(m_resume->lignesDeLaSession.size());
                // Opens on the newest lines: 30 lines start at 18, the same limit as debutApres()
                // gives for a page of 12.
                m_debut = n > 12 ? n - 12 : 0;
                // `change` goes first, so the getters are already refreshed for whoever answers
                // `lu`.
                emit change();
                emit lu();
            });
    // Set after the connection, so that a future that finishes quickly cannot have its signal
    // missed.
    veilleur->setFuture(
        lancerIsolatPonctuel(QStringLiteral("journal"), [chemin] { return ResumeJournal::lignesDuFichier(chemin); }));
}

void EtatDuDiagnostic::defiler(int delta)
{
    if (!m_resume)
        return;
    // At either end the clamped start equals the present one, and no signal is sent.
    const int nouveau = debutApres(m_debut, delta, int(m_resume->lignesDeLaSession.size()));
    if (nouveau == m_debut)
        return;
    m_debut = nouveau;
    emit change();
}

QString EtatDuDiagnostic::verdict() const
{
    return m_resume ? texteVerdict(verdictDiagnostic(*m_resume), L10n::instance()->francais()) : QString();
}

int EtatDuDiagnostic::niveau() const
{
    // The enum's numeric values reach QML as they are, so reordering its members would change the
    // levels documented in the header.
    return m_resume ? int(verdictDiagnostic(*m_resume)) : 0;
}

QList<FaitDiagnostic> EtatDuDiagnostic::faits() const
{
    if (!m_resume)
        return {};
    // The summary dates from the last reading, but the context and the gesture measure are taken
    // afresh at each call.
    ContexteDiagnostic c;
    c.francais = L10n::instance()->francais();
    c.television = Televiseur::estTelevision();
    c.salon = ReglagesInterface::instance()->salon();
    c.avecJournal = cheminJournal().has_value();
    const RapportDInstallation rapport = rapportDInstallation();
    c.retenuesAvantInstallation = rapport.retenuesAvantInstallation;
    c.perduesAvantInstallation = rapport.perduesAvantInstallation;
    return faitsDiagnostic(*m_resume, c, mesureDefilement());
}

QStringList EtatDuDiagnostic::lignesVisibles() const
{
    if (!m_resume)
        return {};
    // Masking is applied to the lines asked for; the 12 must match the default page of
    // debutApres() and positionDuBloc(), or the position text would disagree with the list.
    return m_resume->lignesMasquees(m_debut, 12);
}

QString EtatDuDiagnostic::position() const
{
    return m_resume ? positionDuBloc(*m_resume, m_debut, L10n::instance()->francais()) : QString();
}

// ---- General and about pages

QString langueAffichee(const QString &s)
{
    // A stored value other than these two is shown as an empty string, so an unknown one is not
    // passed to the page.
    return s == QLatin1String("fr") || s == QLatin1String("en") ? s : QString();
}

QString salonAffiche(const QString &s)
{
    return s == QLatin1String("on") || s == QLatin1String("off") ? s : QStringLiteral("auto");
}

QString texteAPropos(bool fr)
{
    return textes(fr).settingsAboutText(QString(MoteurMpv::kNom));
}

EtatDesReglagesGeneraux::EtatDesReglagesGeneraux(QObject *parent)
    : QObject(parent), m_conteneur(conteneurCourant())
{
    connect(L10n::instance(), &L10n::langueChangee, this, &EtatDesReglagesGeneraux::change);
    // choisirLangue() and choisirSalon() emit nothing themselves; the page relies on this listener
    // to hear of a changed preference.
    if (m_conteneur && !m_conteneur->estDispose())
        m_ecoute = m_conteneur->ecouter(prefsVersionProvider, [this](const int &, const int &) { emit change(); });
}

EtatDesReglagesGeneraux::~EtatDesReglagesGeneraux()
{
    // The order matters: the pointer is compared with the current container before it is
    // dereferenced, since the one kept may already be destroyed.
    if (m_ecoute && m_conteneur && conteneurCourant() == m_conteneur && !m_conteneur->estDispose())
        m_conteneur->oublierEcoute(*m_ecoute);
}

QString EtatDesReglagesGeneraux::langue() const
{
    return m_conteneur ? langueAffichee(m_conteneur->lire(prefsProvider).appLanguage()) : QString();
}

QString EtatDesReglagesGeneraux::salon() const
{
    return m_conteneur ? salonAffiche(m_conteneur->lire(prefsProvider).salon()) : QStringLiteral("auto");
}

QString EtatDesReglagesGeneraux::aPropos() const
{
    return texteAPropos(L10n::instance()->francais());
}

void EtatDesReglagesGeneraux::choisirLangue(const QString &valeur)
{
    // The value is written as received; langueAffichee() sorts out unknown ones when it is read
    // back.
    if (m_conteneur)
        m_conteneur->lire(prefsProvider).set(QStringLiteral("pref.app_language"), valeur);
}

void EtatDesReglagesGeneraux::choisirSalon(const QString &valeur)
{
    if (m_conteneur)
        m_conteneur->lire(prefsProvider).set(QStringLiteral("pref.salon"), valeur);
}

} // namespace quelso
