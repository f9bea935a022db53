/*
 * Turns a loading state into display text without keeping any state of its own. The screen builder
 * makes the rows first, because whether a row covers the current stage decides how much the note
 * has to say. The note is then either the full sentence, with a notice ahead of the slow text and
 * the slow text ahead of the stage, or just the progress and source. Both forms take their counts
 * from the same helper, so they format numbers alike.
 */
#include "app/textes_du_chargement.h"

#include "app/nom_de_source.h"
#include "core/l10n.h"
#include "data/chargement/plan_de_chargement.h"

namespace quelso {

namespace {

constexpr qint64 mebioctet = 1'048'576;

QString avis(const AppLocalizations &m, AvisDeChargement a, const std::optional<QDateTime> &date)
{
    // The dated message is a prefix: the day and month, formatted for the locale, are appended
    // directly, so the translation has to carry its own trailing space. Without a date the
    // self-contained message is used instead.
    const auto date_ = [&](const QString &prefixe, const QString &simple) -> QString {
        if (!date)
            return simple;
        return prefixe + l10n::formaterDate(*date, QStringLiteral("MMMMd"), m.localeName());
    };
    switch (a) {
    case AvisDeChargement::horsLigne:
        return date_(m.launchNoticeOfflineDated(), m.launchNoticeOffline());
    case AvisDeChargement::injoignable:
        return date_(m.launchNoticeUnreachableDated(), m.launchNoticeUnreachable());
    case AvisDeChargement::rienRecu:
        return date_(m.launchNoticeNothingReceivedDated(), m.launchNoticeNothingReceived());
    case AvisDeChargement::reporte:
        return m.launchNoticePostponed();
    case AvisDeChargement::attenteDuReseau:
        return m.launchNoticeWaitingNetwork();
    case AvisDeChargement::adresseIntrouvable:
        return date_(m.launchNoticeNotFoundDated(), m.launchNoticeNotFound());
    case AvisDeChargement::attenteDeLAdresse:
        return m.launchNoticeRetrying();
    case AvisDeChargement::reparerLaSource:
        return m.launchNoticeOpeningSource();
    case AvisDeChargement::trousseauVerrouille:
        return m.loadNoticeKeyringLocked();
    }
    // Reached only by a value outside the cases above; the switch has no default, so a new notice
    // needs its own case or it shows as empty text.
    return {};
}

// What the stage has done so far: its counts, else the mebibytes received
// from 1 MiB on; empty when it tells neither.
QString avancement(const AppLocalizations &m, const EtatDuChargement &etat)
{
    const QString langue = m.localeName();
    // A total of zero counts as unknown and falls through to the bytes, so "0 / 0" is never shown.
    if (etat.fait && etat.total && *etat.total > 0)
        return l10n::formaterNombre(*etat.fait, langue) + QStringLiteral(" / ") + l10n::formaterNombre(*etat.total, langue);
    // Integer division drops the fraction: 5,767,168 bytes (5.5 MiB) reads as 5. The threshold
    // keeps a start below 1 MiB from showing as 0.
    if (etat.octets && *etat.octets >= mebioctet)
        return l10n::formaterNombre(*etat.octets / mebioctet, langue) + m.launchMegabytes();
    return {};
}

} // namespace

QString texteEtape(const AppLocalizations &m, EtapeDeChargement etape)
{
    switch (etape) {
    case EtapeDeChargement::synchro: return m.launchStageSynchro();
    case EtapeDeChargement::connexion: return m.launchStageConnexion();
    case EtapeDeChargement::chaines: return m.launchStageChaines();
    case EtapeDeChargement::films: return m.launchStageFilms();
    case EtapeDeChargement::series: return m.launchStageSeries();
    case EtapeDeChargement::liste: return m.launchStageListe();
    case EtapeDeChargement::lecture: return m.launchStageLecture();
    case EtapeDeChargement::ecriture: return m.launchStageEcriture();
    case EtapeDeChargement::confort: return m.launchStageConfort();
    case EtapeDeChargement::guide: return m.launchStageGuide();
    case EtapeDeChargement::accueil: return m.launchStageAccueil();
    }
    return m.launchStageConnexion();
}

QString texteEtapeImport(const AppLocalizations &m, const QString &code)
{
    return texteEtape(m, etapeDuCode(code));
}

QString libelleDeLigne(const AppLocalizations &m, LigneDeChargement ligne)
{
    switch (ligne) {
    case LigneDeChargement::synchro: return m.launchRowSynchro();
    case LigneDeChargement::chaines: return m.launchRowChaines();
    case LigneDeChargement::liste: return m.launchRowListe();
    case LigneDeChargement::films: return m.launchRowFilms();
    case LigneDeChargement::series: return m.launchRowSeries();
    case LigneDeChargement::catalogue: return m.launchRowCatalogue();
    case LigneDeChargement::guide: return m.launchRowGuide();
    case LigneDeChargement::accueil: return m.launchRowAccueil();
    }
    return {};
}

QString texteDuChargement(const AppLocalizations &m, const EtatDuChargement &etat)
{
    QString texte;
    // The first match wins, so a notice hides both the slow text and the counts. The source name
    // below is added in all three cases.
    if (etat.avis) {
        texte = avis(m, *etat.avis, etat.dateCatalogue);
    } else if (etat.lent) {
        texte = etat.etape == EtapeDeChargement::guide ? m.launchSlowGuide() : m.launchSlowProvider();
    } else {
        texte = texteEtape(m, etat.etape);
        if (const QString fait = avancement(m, etat); !fait.isEmpty())
            texte += QLatin1Char(' ') + fait;
    }
    if (etat.source)
        texte += QStringLiteral(" · ") + nomAfficheDeSource(*etat.source, m.localeName() == u"fr");
    return texte;
}

QList<LigneAffichee> lignesAffichees(const AppLocalizations &m, const EtatDuChargement &etat)
{
    QList<LigneAffichee> lignes;
    // Both conditions matter: the progress is dereferenced just below, and a state without rows
    // has nothing to lay out.
    if (!etat.progres || etat.lignes.isEmpty())
        return lignes;
    // Progress of 1 or more is passed as the finished flag, alongside the current stage. The
    // result is read by index, so it must follow the order of `etat.lignes`.
    const QList<EtatDeLigne> etats = etatsDesLignes(etat.lignes, etat.etape, *etat.progres >= 1);
    const QString langue = m.localeName();
    for (qsizetype i = 0; i < etat.lignes.size(); ++i) {
        const LigneDeChargement ligne = etat.lignes[i];
        // `value` with a default makes a row without a matching state read as still to come
        // instead of reading past the end of the list.
        LigneAffichee a{libelleDeLigne(m, ligne), etats.value(i, EtatDeLigne::aVenir), std::nullopt};
        // A finished row missing from `comptes` keeps no count, which stays distinct from a real
        // count of zero.
        if (a.etat == EtatDeLigne::faite && etat.comptes.contains(ligne))
            a.compte = l10n::formaterNombre(etat.comptes.value(ligne), langue);
        lignes.append(a);
    }
    return lignes;
}

EcranDeChargement ecranDeChargement(const AppLocalizations &m, const EtatDuChargement &etat)
{
    EcranDeChargement ecran;
    ecran.progres = etat.progres;
    ecran.lignes = lignesAffichees(m, etat);
    // Without progress the note stays unset, even when a notice is present.
    if (!etat.progres)
        return ecran;
    // The row in progress already names the stage ("Films" over "Chargement
    // des films…"): the note then says only what the row does not, how far
    // the stage is and from which source, or nothing.
    const bool rangeeDeLEtape = !ecran.lignes.isEmpty() && etat.lignes.contains(ligneDe(etat.etape));
    // A notice or slow text is never implied by a row, so it needs the full sentence, as does a
    // stage whose row is not in the list.
    if (etat.avis || etat.lent || !rangeeDeLEtape) {
        ecran.note = texteDuChargement(m, etat);
        return ecran;
    }
    QStringList parts;
    if (const QString fait = avancement(m, etat); !fait.isEmpty())
        parts << fait;
    if (etat.source)
        parts << nomAfficheDeSource(*etat.source, m.localeName() == u"fr");
    // With 1200 of 5000 done and a source, this gives the two counts, " · " and the name; with one
    // part there is no separator, and with none the note stays unset rather than empty.
    if (!parts.isEmpty())
        ecran.note = parts.join(QStringLiteral(" · "));
    return ecran;
}

} // namespace quelso
