#include "data/demandes/demandes_direct.h"

#include <algorithm>

namespace quelso {

namespace {

std::optional<Source> parmi(const std::vector<Source> &sources, qint64 id)
{
    const auto trouvee = std::find_if(sources.begin(), sources.end(), [id](const Source &s) { return s.id == id; });
    if (trouvee == sources.end())
        return std::nullopt;
    return *trouvee;
}

} // namespace

QString cleDuDirect(const QString &epgId, qint64 sourceId) { return QString::number(sourceId) + u'|' + epgId.toLower(); }

std::pair<QDateTime, QDateTime> fenetreDuGuide(const QDateTime &maintenant)
{
    const QDateTime avant = maintenant.addSecs(-3600).toLocalTime();
    const QTime heure = avant.time();
    // Stepping back within the hour rather than rebuilding a local time from
    // its fields keeps the right instant in the hour repeated when clocks go back.
    const qint64 exces = (qint64{heure.minute() % 30} * 60 + heure.second()) * 1000 + heure.msec();
    return {avant.addMSecs(-exces), maintenant.addSecs(43'200).toLocalTime()};
}

DonneesGuide DonneesGuide::avecEtat(const DonneesGuide &plusRecent) const
{
    DonneesGuide g = *this;
    g.sourceActive = plusRecent.sourceActive;
    g.source = plusRecent.source;
    g.etat = plusRecent.etat;
    g.sources = plusRecent.sources;
    g.extension = plusRecent.extension;
    return g;
}

std::optional<Source> DonneesGuide::sourceDe(qint64 id) const { return parmi(sources, id); }
std::optional<Source> DonneesChaines::sourceDe(qint64 id) const { return parmi(sources, id); }

QString DemandeGuide::file() const
{
    return fileDuGeste(prechargement, avecListes ? QStringLiteral("guide.listes") : QStringLiteral("guide.etat"));
}

DonneesGuide DemandeGuide::executer(EnvironnementDeFond &) const { travailAVenir("DemandeGuide"); }
DonneesChaines DemandeChaines::executer(EnvironnementDeFond &) const { travailAVenir("DemandeChaines"); }
QHash<QString, MaintenantEtEnsuite> DemandeAntennes::executer(EnvironnementDeFond &) const
{
    travailAVenir("DemandeAntennes");
}
QHash<QString, std::vector<EpgEntry>> DemandeProgrammesDuGuide::executer(EnvironnementDeFond &) const
{
    travailAVenir("DemandeProgrammesDuGuide");
}

} // namespace quelso
