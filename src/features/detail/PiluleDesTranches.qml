import QtQuick
import Quelso

// The pill that opens another range of episodes ("Épisodes 11–20"): a
// show-more pill pointing down.
//   PiluleDesTranches { cotes: c; libelle: "Épisodes 11–20"; action: ouvrirLaTranche }
PiluleAfficherPlus {
    versLeHaut: false
}
