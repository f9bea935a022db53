#include "data/demandes/demandes_pages.h"

namespace quelso {

QString fileDeGrille(QStringView grille, const RequeteGrille &requete)
{
    return requete.offset == 0 ? grille.toString() : grille + QStringLiteral(".suite");
}

DonneesPageFilms DemandePageFilms::executer(EnvironnementDeFond &) const { travailAVenir("DemandePageFilms"); }
DonneesPageSeries DemandePageSeries::executer(EnvironnementDeFond &) const { travailAVenir("DemandePageSeries"); }
PageDeGrille<VodItem> DemandeGrilleFilms::executer(EnvironnementDeFond &) const
{
    travailAVenir("DemandeGrilleFilms");
}
PageDeGrille<SeriesItem> DemandeGrilleSeries::executer(EnvironnementDeFond &) const
{
    travailAVenir("DemandeGrilleSeries");
}
NotesBayesiennes DemandeNotesBayesiennes::executer(EnvironnementDeFond &) const
{
    travailAVenir("DemandeNotesBayesiennes");
}
QHash<QString, QString> DemandeAffichesNeuves::executer(EnvironnementDeFond &) const
{
    travailAVenir("DemandeAffichesNeuves");
}

} // namespace quelso
