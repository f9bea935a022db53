/*
 * Builds a person's two rails from the repository's linked works and words what the page prints
 * about them. DemandeCarriere::executer hands the background environment's repository to
 * calculerLaCarriere, which merges films with series once per role and returns the whole result by
 * value. The text helpers work from their arguments, so the page can call them without a
 * repository.
 */
#include "features/person/carriere.h"

#include "data/repo/repo.h"
#include "widgets/regles_fiche.h"
#include "l10n/gen/app_localizations.h"
#include "widgets/tetes.h"

#include <QStringList>
#include <QUrl>

namespace quelso {

namespace {

// The braces fill OeuvreDePersonne by position, so the values must follow its field order.
// Swapping two QString fields there, such as groupKey and titre, would still compile and mix them
// up here.
OeuvreDePersonne depuisFilm(const VodItem &f)
{
    return {f.year, true, f.backdrop, f.groupKey, f.rating, f.id, f.cleanName, f.icon};
}

OeuvreDePersonne depuisSerie(const SeriesItem &s)
{
    return {s.year, false, s.backdrop, s.groupKey, s.rating, s.id, s.cleanName, s.cover};
}

} // namespace

// Nothing is sorted here: the merge relies on both inputs arriving newest first. Films 2020 and
// undated with series 2021 and 2020 give series 2021, film 2020, series 2020, undated film.
std::vector<OeuvreDePersonne> fusionnerLesOeuvres(const OeuvresLiees &oeuvres)
{
    std::vector<OeuvreDePersonne> liste;
    liste.reserve(oeuvres.films.size() + oeuvres.series.size());
    std::size_t f = 0;
    std::size_t s = 0;
    while (f < oeuvres.films.size() && s < oeuvres.series.size()) {
        const qint64 anneeFilm = oeuvres.films[f].year.value_or(-1);
        const qint64 anneeSerie = oeuvres.series[s].year.value_or(-1);
        if (anneeSerie > anneeFilm)
            liste.push_back(depuisSerie(oeuvres.series[s++]));
        else
            liste.push_back(depuisFilm(oeuvres.films[f++]));
    }
    for (; f < oeuvres.films.size(); ++f)
        liste.push_back(depuisFilm(oeuvres.films[f]));
    for (; s < oeuvres.series.size(); ++s)
        liste.push_back(depuisSerie(oeuvres.series[s]));
    return liste;
}

Carriere calculerLaCarriere(Repo &repo, const QString &nom, std::optional<qint64> profileId)
{
    Carriere c;
    c.directed = fusionnerLesOeuvres(repo.worksOfPerson(nom, true));
    c.acted = fusionnerLesOeuvres(repo.worksOfPerson(nom, false));
    // The set counts a work once even when the person both directed it and played in it: 3
    // directed and 5 acted with 2 in common give 6. The prefix keeps a film and a series with the
    // same groupKey apart.
    QSet<QString> cles;
    for (const auto *liste : {&c.directed, &c.acted})
        for (const OeuvreDePersonne &o : *liste)
            cles.insert((o.film ? QStringLiteral("m:") : QStringLiteral("t:")) + o.groupKey);
    c.count = cles.size();
    c.photo = repo.personPhoto(nom);
    // Without a profile both sets stay empty, so no card shows as watched.
    if (profileId) {
        c.watchedFilms = repo.vusParGroupe(*profileId, true);
        c.watchedSeries = repo.seriesVuesGroupKeys(*profileId);
    }
    return c;
}

QString cleDeLaCarriere(const QString &nom, std::optional<qint64> profileId)
{
    return QStringLiteral("personne|") + nom + u'|'
           + (profileId ? QString::number(*profileId) : QStringLiteral("null"));
}

std::optional<QString> sousTitreDOeuvre(const OeuvreDePersonne &oeuvre, const QString &langue)
{
    // A language other than "en" takes the French wording and the French number format.
    const bool francais = langue != QStringLiteral("en");
    QStringList parties;
    if (const auto note = noteDansLaLangue(oeuvre.note, francais ? QStringLiteral("fr") : langue))
        parties << textes(francais).browseRating() + *note;
    if (oeuvre.annee)
        parties << QString::number(*oeuvre.annee);
    if (parties.isEmpty())
        return std::nullopt;
    return parties.join(QStringLiteral(" · "));
}

QString texteDuCompteDeTitres(qint64 compte, const QString &langue)
{
    const bool francais = langue != QStringLiteral("en");
    // The singular: French for 0 and 1, English for 1 alone.
    const QString n = TorvPageHead::nombre(francais ? QStringLiteral("fr") : QStringLiteral("en"), compte);
    return textes(francais).personTitleCount(compte, n);
}

QString rechercheDeLaPersonne(const QString &nom)
{
    // Encoding keeps characters such as "&" inside the q value: "A & B" becomes "A%20%26%20B". The
    // encoded bytes are plain ASCII, so fromLatin1 loses nothing.
    return QStringLiteral("/search?q=") + QString::fromLatin1(QUrl::toPercentEncoding(nom));
}

Carriere DemandeCarriere::executer(EnvironnementDeFond &env) const
{
    return calculerLaCarriere(env.repo, nom, profileId);
}

} // namespace quelso
