#include "features/player/intro_de_la_page.h"

#include "core/regex_ecma.h"

#include <cmath>

namespace quelso {

namespace {

const RegexEcma &motifDIntro()
{
    static const RegexEcma motif(
        u"intro|opening|générique|generique|op\\b|ouverture|recap|précédemment|previously", OptionsEcma{.casse = true});
    return motif;
}

double auMillieme(double secondes) { return std::round(secondes * 1000) / 1000; }

} // namespace

QString cleDeFinDIntro(qint64 serieId) { return u"intro_end:" + QString::number(serieId); }

QString texteDeFinDIntro(double secondes)
{
    // QString::number never uses the locale: "83.5", never "83,5".
    return QString::number(secondes, 'f', 1);
}

std::optional<double> lireFinDIntro(const std::optional<QString> &texte)
{
    if (!texte)
        return std::nullopt;
    bool ok = false;
    const double v = texte->trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<double> _introChapterEnd(double position, const QList<Chapitre> &chapitres, double duree)
{
    if (chapitres.isEmpty())
        return std::nullopt;
    qsizetype i = -1;
    for (qsizetype j = 0; j < chapitres.size() && chapitres[j].time <= position; ++j)
        i = j;
    if (i < 0)
        return std::nullopt;
    const bool dernier = i == chapitres.size() - 1;
    const double fin = dernier ? duree : chapitres[i + 1].time;
    if (!(fin > position))
        return std::nullopt;
    const bool intro = motifDIntro().trouve(chapitres[i].title.value_or(QString()))
                       || (i <= 1 && !dernier && fin < 360);
    return intro ? std::optional<double>(auMillieme(fin)) : std::nullopt;
}

std::optional<double> _introJumpTarget(double position, const SourcesDIntro &s)
{
    if (s.finApprise && *s.finApprise > 0 && position < *s.finApprise)
        return auMillieme(*s.finApprise);
    if (s.sauts && s.sauts->opStart && s.sauts->opEnd) {
        const double debut = *s.sauts->opStart;
        const double fin = *s.sauts->opEnd;
        if (debut >= 0 && fin > debut && position >= debut - 10 && position < fin)
            return auMillieme(fin);
    }
    return _introChapterEnd(position, s.chapitres, s.duree);
}

bool _passerIntroVisible(qint64 position, double duree, bool episode, bool erreur, bool introEcartee,
                         bool suivantConnu, std::optional<double> debutDeCarte, bool cibleConnue)
{
    if (!episode || erreur || introEcartee)
        return false;
    const bool zoneDeCarte = suivantConnu && debutDeCarte && static_cast<double>(position) >= *debutDeCarte;
    return passerLIntroALEcran(duree, zoneDeCarte, cibleConnue, static_cast<double>(position));
}

Invite _inviteALEcran(bool episode, bool erreur, const std::optional<CarteDeSuite> &carte, bool passerIntro)
{
    if (!episode || erreur)
        return Invite::aucune;
    if (carte)
        return carte->aLaFin ? Invite::finDEpisode : Invite::suite;
    return passerIntro ? Invite::passerIntro : Invite::aucune;
}

ReperesBarre _reperesBarre(double duree, bool direct, const std::optional<TempsDeSaut> &sauts,
                           std::optional<double> finApprise, std::optional<double> generiqueS)
{
    if (!(duree > 0) || direct)
        return ReperesBarre::aucun();
    ReperesBarre r;
    r.duree = duree;
    if (sauts && sauts->opStart && sauts->opEnd && *sauts->opStart >= 0 && *sauts->opEnd > *sauts->opStart)
        r.intro = std::make_pair(*sauts->opStart, *sauts->opEnd);
    else if (finApprise && *finApprise > 0 && *finApprise < duree)
        r.intro = std::make_pair(0.0, *finApprise);
    r.generique = generiqueS;
    return r;
}

} // namespace quelso
