import QtQuick
import Quelso

// The window-buttons corner: a 1 px rim down the left and along the bottom
// (rounded at the bottom-left), and minimise, maximise or restore, close.
Item {
    id: coin

    property EtatDuCadreFenetre cadre

    objectName: "coinDesBoutons"
    width: 138
    height: 32

    BordDuCoin {
        anchors.fill: parent
    }

    Row {
        BoutonDuCoin {
            objectName: "boutonReduire"
            forme: GlypheDuCoin.Minimiser
            infobulle: L10n.messages.windowMinimize
            infobulleActive: true
            fenetreFocalisee: coin.cadre.fenetreFocalisee
            margeGauche: 1
            margeBas: 1
            premier: true
            onAction: coin.cadre.minimiser()
        }
        BoutonDuCoin {
            objectName: "boutonAgrandir"
            forme: coin.cadre.maximisee ? GlypheDuCoin.Restaurer : GlypheDuCoin.Agrandir
            infobulle: coin.cadre.maximisee ? L10n.messages.windowRestore : L10n.messages.windowMaximize
            // The native frame shows its own hint over this button, when there is one.
            infobulleActive: coin.cadre.canalManquant
            fenetreFocalisee: coin.cadre.fenetreFocalisee
            margeBas: 1
            survolNatif: coin.cadre.survolNatif
            appuiNatif: coin.cadre.appuiNatif
            onAction: coin.cadre.basculerAgrandissement()
        }
        BoutonDuCoin {
            objectName: "boutonFermer"
            forme: GlypheDuCoin.Fermer
            infobulle: L10n.messages.commonClose
            infobulleActive: true
            fenetreFocalisee: coin.cadre.fenetreFocalisee
            rouge: true
            onAction: coin.cadre.fermer()
        }
    }
}
