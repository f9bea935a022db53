import QtQuick
import Quelso

// The synopsis of the lower hero block: three lines at most, ending with an
// ellipsis; tappable (click cursor) when an action is given, which the pages
// give only when the text is cut. Its height never depends on the text.
//   ResumeFiche { texte: synopsis; cotes: c; action: deborde ? ouvrir : null }
Item {
    id: resume

    property string texte
    property var cotes: KitDeFiche.cotesConstantes()
    property var action: null
    readonly property real s: cotes.echelle

    implicitHeight: ReglesPleinCadre.hauteurDuResume(cotes)

    Text {
        objectName: "texteDuResume"
        anchors.fill: parent
        visible: resume.texte !== ""
        // Provider text: always plain, never markup.
        textFormat: Text.PlainText
        text: resume.texte
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        maximumLineCount: 3
        elide: Text.ElideRight
        color: "#D9D5E3"
        font.family: "Outfit"
        font.pixelSize: 12.8 * resume.s
        // Line height as a multiple of the size, as the metrics count it.
        lineHeightMode: Text.FixedHeight
        lineHeight: 12.8 * resume.s * 1.6
        horizontalAlignment: resume.cotes.compacte ? Text.AlignHCenter : Text.AlignLeft
    }
    MouseArea {
        anchors.fill: parent
        enabled: resume.action !== null
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: if (resume.action) resume.action()
    }
}
