/*
 * Turns the load and the player data into what the timeline edge shows. _contenuRive splits on the
 * kind of load: a live one goes to contenuDuDirect with the programme found in the entries, any
 * other gets its clocks and overline here. ProgrammeDeLaPage builds on programmeEnCours: when that
 * reports an ended programme, one request goes out and its answer returns through the reply
 * callback with the load's key. Only that class keeps state from one call to the next.
 */
#include "features/player/rive_de_la_page.h"

#include "l10n/gen/app_localizations.h"
#include "widgets/chaines.h"

#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace quelso {

std::optional<QString> _surtitreDuFilm(const PlayLoad &charge, const DonneesDuLecteur *donnees)
{
    if (charge.itemKey.isEmpty())
        return std::nullopt;
    QStringList parts;
    if (donnees && donnees->film && donnees->film->year.value_or(0) >= 1)
        parts << QString::number(*donnees->film->year);
    if (donnees && donnees->infoFilm && !donnees->infoFilm->genres.isEmpty())
        parts << donnees->infoFilm->genres.first();
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" · "));
}

std::optional<PlaceDansLaSerie> _placeDansLaSerie(const PlayLoad &charge, const std::optional<Episode> &enCours)
{
    if (enCours)
        return PlaceDansLaSerie{static_cast<int>(enCours->season), static_cast<int>(enCours->episode)};
    // The zeros are skipped but one digit must remain: "S01 · E02" gives 1 and 2, and "S00" still
    // gives 0.
    static const QRegularExpression marque(QStringLiteral("S0*(\\d+) · E0*(\\d+)"));
    const QRegularExpressionMatch m = marque.match(charge.subtitle.value_or(QString()));
    if (!m.hasMatch())
        return std::nullopt;
    bool okS = false;
    bool okE = false;
    const int saison = m.captured(1).toInt(&okS);
    const int episode = m.captured(2).toInt(&okE);
    // toInt fails on digits too large for an int; such a subtitle counts as giving no place.
    if (!okS || !okE)
        return std::nullopt;
    return PlaceDansLaSerie{saison, episode};
}

std::optional<QString> _depuis(bool francais, std::optional<qint64> depuisMs, qint64 maintenantMs)
{
    if (!depuisMs)
        return std::nullopt;
    // Truncated, so 179,999 ms gives 2. A start later than now gives zero or less, hence no text.
    const qint64 minutes = (maintenantMs - *depuisMs) / 60000;
    if (minutes < 1)
        return std::nullopt;
    return textes(francais).playerFor1Min().arg(minutes);
}

ContenuRive _contenuRive(const EntreesDeLaRive &e)
{
    const PlayLoad &charge = e.charge;
    if (charge.isLive) {
        const Channel *chaine = e.donnees && e.donnees->chaine ? &*e.donnees->chaine : nullptr;
        QString nom = nettoyerNomDeChaine(chaine ? chaine->name : charge.title);
        // When cleaning leaves nothing, the load's title is taken uncleaned, even if the name came
        // from the channel.
        if (nom.isEmpty())
            nom = charge.title;
        std::optional<int> numero;
        if (charge.channelId && chaine && chaine->num)
            numero = static_cast<int>(*chaine->num);
        return contenuDuDirect(e.francais, e.depuis, e.maintenant, nom, numero, e.programme);
    }
    ContenuRive c;
    // Without a known duration all three times stay unset, the elapsed one included.
    if (e.duree > 0) {
        c.temps = horlogeDuLecteur(e.position);
        c.duree = horlogeDuLecteur(e.duree);
        // A position past the end would give a negative remainder, so it is clamped to 0. The
        // floor then drops the fraction: 10.4 s into 100 s leaves 89.
        const double reste = std::clamp(e.duree - e.position, 0.0, e.duree);
        c.reste = texteDuReste(e.francais, static_cast<qint64>(std::floor(reste)));
    }
    c.titre = charge.title;
    if (charge.itemType == u"episode")
        c.surtitre = e.place ? surtitreDEpisode(e.francais, *e.place, e.titrePropre.value_or(QString()))
                             : charge.subtitle;
    else
        c.surtitre = _surtitreDuFilm(charge, e.donnees);
    return c;
}

std::optional<ProgrammeDirect> programmeEnCours(const PlayLoad &charge, const DonneesDuLecteur *donnees,
                                                const QDateTime &maintenant, bool *aRedemander)
{
    if (aRedemander)
        *aRedemander = false;
    if (!charge.isLive || !charge.channelId || !donnees || !donnees->chaine || !donnees->programme)
        return std::nullopt;
    const EpgEntry &p = *donnees->programme;
    // The end is exclusive: a programme that stops exactly at `maintenant` has ended and is to be
    // asked for again.
    if (p.stop > maintenant)
        return ProgrammeDirect{p.title, p.start, p.stop};
    if (aRedemander)
        *aRedemander = true;
    return std::nullopt;
}

std::vector<ChaineVoisine> _voisines(const std::vector<Channel> &soeurs, const PlayLoad &charge)
{
    std::vector<ChaineVoisine> v;
    v.reserve(soeurs.size());
    for (const Channel &c : soeurs)
        v.push_back({c.num ? QString::number(*c.num) + QStringLiteral(" · ") + c.name : c.name,
                     charge.channelId && c.id == *charge.channelId});
    return v;
}

std::optional<QString> _chapitreVise(const QList<Chapitre> &chapitres, double x)
{
    const Chapitre *dernier = nullptr;
    for (const Chapitre &c : chapitres)
        if (c.time <= x && (!dernier || c.time >= dernier->time))
            dernier = &c;
    // An untitled chapter gives none; the title of the one before it is not used instead.
    if (!dernier || !dernier->title)
        return std::nullopt;
    const QString t = dernier->title->trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

ProgrammeDeLaPage::ProgrammeDeLaPage(QObject *contexte, Demande demande, Reponse reponse)
    : contexte_(contexte), demande_(std::move(demande)), reponse_(std::move(reponse))
{
}

std::optional<ProgrammeDirect> ProgrammeDeLaPage::_programmeDuDirect(const PlayLoad &charge,
                                                                     const DonneesDuLecteur *donnees,
                                                                     const QDateTime &maintenant)
{
    bool aRedemander = false;
    std::optional<ProgrammeDirect> p = programmeEnCours(charge, donnees, maintenant, &aRedemander);
    // The flag is raised only after `donnees` and its channel were found present, so both can be
    // dereferenced here.
    if (aRedemander)
        _redemanderLeProgramme(*donnees->chaine, cleDuLecteur(charge));
    return p;
}

void ProgrammeDeLaPage::_redemanderLeProgramme(const Channel &chaine, const QString &cle)
{
    // The view may read the programme many times while one request is in flight; those calls are
    // dropped here. The flag falls when the answer is delivered or the future is cancelled.
    if (*enVol_ || !demande_)
        return;
    *enVol_ = true;
    ++envoyees_;
    QFuture<std::optional<EpgEntry>> futur =
        demande_(DemandeProgrammeDuDirect{chaine.epgId.value_or(QString()), chaine.sourceId});
    // The answer is applied at a later turn of the loop, never inside this
    // call: the edge asks for the programme while the view reads its values.
    futur
        .then(contexte_,
              [contexte = contexte_, enVol = enVol_, vivant = vivant_, reponse = reponse_, cle](std::optional<EpgEntry> p) {
                  // The callbacks copy the shared flags and the reply instead of capturing `this`,
                  // so they can still run once this object is destroyed.
                  QMetaObject::invokeMethod(
                      contexte,
                      [enVol, vivant, reponse, cle, p] {
                          *enVol = false;
                          // The flag is already down, so a request made from within the reply is
                          // not dropped. After the destructor has run, the answer is discarded.
                          if (*vivant && reponse)
                              reponse(cle, p);
                      },
                      Qt::QueuedConnection);
              })
        .onCanceled(contexte_, [enVol = enVol_] { *enVol = false; });
}

} // namespace quelso
