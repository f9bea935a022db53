import QtQuick
import Quelso

// Covers the gate while the home screen gets ready: the launch composition
// with the entering progress.
CompositionDeChargement {
    property real progresDuVoile: 0

    objectName: "voileEntree"
    progres: progresDuVoile
    note: L10n.messages.gatePreparing
    lignes: []
    salon: TorvSalon.salon
}
