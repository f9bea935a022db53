#pragma once
// The texts of the launch screen: the stage texts, the note under the
// progress line and the rows, in the active message set's language.
#include "app/composition_de_chargement.h"
#include "data/chargement/chargeur_du_lancement.h"
#include "l10n/gen/app_localizations.h"

#include <QList>
#include <QString>

namespace quelso {

QString texteEtape(const AppLocalizations &messages, EtapeDeChargement etape);
// An import stage given by its code; a code naming no stage reads as `connexion`.
QString texteEtapeImport(const AppLocalizations &messages, const QString &code);
QString libelleDeLigne(const AppLocalizations &messages, LigneDeChargement ligne);
// The note under the line: a notice, else the slow-step text, else the stage
// text with its counts or its mebibytes; then " · " and the source's name.
QString texteDuChargement(const AppLocalizations &messages, const EtatDuChargement &etat);
// The rows: none before the first progress; counts only on rows done.
QList<LigneAffichee> lignesAffichees(const AppLocalizations &messages, const EtatDuChargement &etat);

// What the launch screen shows for one state of the loader: its progress, the
// note once a progress is known, and the rows.
struct EcranDeChargement
{
    std::optional<double> progres;
    std::optional<QString> note;
    QList<LigneAffichee> lignes;
};
// The screen of a state. Under a row that names the current stage, the note
// keeps only the stage's progress and source (none when it has neither).
EcranDeChargement ecranDeChargement(const AppLocalizations &messages, const EtatDuChargement &etat);

} // namespace quelso
