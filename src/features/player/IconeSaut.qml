import QtQuick
import Quelso

// The seek icon: a circular arrow with the step inside, in a square of `taille`.
//   IconeSaut { pas: 10; enAvant: true; taille: 18 * k; couleur: "#F4F2F8"; libelle: "Avancer de 10 s" }
ToileDeSaut {
    id: icone

    property real taille: 24
    property string libelle

    width: taille
    height: taille
    police: "Outfit"
    Accessible.role: Accessible.Graphic
    Accessible.name: libelle
    Accessible.ignored: libelle === ""
}
