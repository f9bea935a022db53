#pragma once
// The catalogue page state's services as a test gives them: the view and the
// import flag it sets, the titles handed for metadata kept, the notes asked
// of a real worker when the test gives one (else no notes).
#include "data/fond/demande_de_fond.h"
#include "features/browse/browse_scaffold_state.h"
#include "features/browse/lecteur_de_grille_sur_le_fond.h"

#include <QStringList>

#include <utility>
#include <vector>

namespace quelso::test {

class ServicesDuParcoursFactices final : public ServicesDuParcours {
public:
    void notesBayesiennes(const QString &itemType, const QStringList &cles,
                          std::function<void(std::optional<NotesBayesiennes>)> suite) override
    {
        notesDemandees.emplace_back(itemType, cles);
        if (!travailleurDesNotes) {
            suite(std::nullopt);
            return;
        }
        demanderNotesBayesiennes(*travailleurDesNotes, ContexteDeFond{}, itemType, cles, std::move(suite));
    }
    void enrichir(std::vector<DemandeDeMetadonnees> liste) override { enrichis.push_back(std::move(liste)); }
    bool importEnCours() override { return import; }
    VueDuParcours vue() override { return vueCourante; }

    VueDuParcours vueCourante;
    bool import = false;
    // The worker the notes are asked of; none: no notes.
    ExecuteurDeFond *travailleurDesNotes = nullptr;
    std::vector<std::pair<QString, QStringList>> notesDemandees;
    std::vector<std::vector<DemandeDeMetadonnees>> enrichis;
};

} // namespace quelso::test
