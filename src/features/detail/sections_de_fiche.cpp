/*
 * Turns a work's metadata into the two lists shown low on a record page: people and labelled
 * facts. The crew is gathered first because its names serve twice, as cards and as the value of a
 * details cell. Ordering, language lists and the making of cells are left to the rule functions;
 * the code here picks the wording for a film or a series and turns absent texts into "". Nothing
 * is kept between calls.
 */
#include "features/detail/sections_de_fiche.h"

#include "features/detail/regles_sections.h"
#include "l10n/gen/app_localizations.h"

namespace quelso {

namespace {
bool plein(const std::optional<QString> &texte) { return texte && !texte->isEmpty(); }
QString ou(const std::optional<QString> &texte) { return texte.value_or(QString()); }
} // namespace

SectionsDeLOeuvre sectionsDeLOeuvre(bool francais, bool serie, const TmdbInfo &info,
                                    const QList<LibelleDeVersion> &libelles, const PistesMemorisees &pistes)
{
    SectionsDeLOeuvre s;
    const QString roleDeLEquipe = serie ? textes(francais).detailCreatedBy()
                                        : textes(francais).detailDirector();
    QList<Personne> equipe;
    QStringList nomsDeLEquipe;
    for (const TmdbCastMember &m : info.realisation) {
        equipe.append({m.name, tmdbImageUrl(m.profilePath, u"w185"), roleDeLEquipe});
        nomsDeLEquipe.append(m.name);
    }
    // The single director name stands in when the metadata has no crew list. It comes without a
    // portrait, and filling both lists keeps the card and the details cell in agreement.
    if (equipe.isEmpty() && plein(info.director)) {
        equipe.append({*info.director, std::nullopt, roleDeLEquipe});
        nomsDeLEquipe.append(*info.director);
    }
    QList<Personne> distribution;
    for (const TmdbCastMember &m : info.cast)
        distribution.append({m.name, tmdbImageUrl(m.profilePath, u"w185"), m.character});
    for (const Personne &p : distributionRangee(equipe, distribution))
        s.personnes.append({p.nom, ou(p.photo), ou(p.role)});

    // The list wins over the single field: an empty list with country "France" gives one entry.
    QStringList pays = info.pays;
    if (pays.isEmpty() && plein(info.country))
        pays.append(*info.country);
    LibellesDeDetails mots;
    mots.langueOriginale = textes(francais).detailOriginalLanguage();
    mots.pays = textes(francais).detailCountry();
    mots.qualite = textes(francais).detailQuality();
    // The same text is the role on the crew cards, so both places agree.
    mots.realisation = roleDeLEquipe;
    mots.scenario = textes(francais).detailWriting();
    mots.sortie = serie ? textes(francais).detailFirstAired()
                        : textes(francais).detailReleaseDate();
    mots.sousTitres = textes(francais).detailSubtitles();
    const LanguesDesVersions langues = languesDesVersions(libelles);
    const QStringList audio = languesAudio(francais, langues, info.origLang, pistes.audio, pistes.sousTitres);
    const QStringList sousTitres = languesSousTitres(francais, langues, pistes.audio, pistes.sousTitres);
    for (const CelluleDeDetails &c :
         cellulesDeDetails(audio, info.origLang, mots, pays, qualiteDesVersions(libelles).mentions(), nomsDeLEquipe,
                           info.scenario,
                           moisEtAnnee(francais ? QStringLiteral("fr") : QStringLiteral("en"), info.releaseDate),
                           sousTitres))
        s.cellules.append({c.libelle, c.valeur});
    return s;
}

} // namespace quelso
