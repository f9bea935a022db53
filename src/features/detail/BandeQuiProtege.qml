import QtQuick

// A band over the content that wins every tap made on it (the tap does
// nothing) while drags and the wheel still scroll what lies under it;
// inactive, it ignores the pointer. The band sits above the scrolling content
// rather than inside it, so a drag that starts here moves `cible` itself.
MouseArea {
    id: bande

    property bool active: true
    property Flickable cible: null

    property real _departY: 0
    property real _departContenu: 0
    property bool _glisse: false
    property real _vitesse: 0
    property real _dernierY: 0
    property double _dernierT: 0

    enabled: active
    acceptedButtons: Qt.AllButtons
    preventStealing: true
    // The wheel goes on to the content.
    onWheel: (roue) => roue.accepted = false

    function _borne(y) {
        if (!cible)
            return y
        const haut = cible.originY
        const bas = Math.max(haut, cible.originY + cible.contentHeight - cible.height)
        return Math.min(bas, Math.max(haut, y))
    }

    onPressed: (souris) => {
        _departY = souris.y
        _dernierY = souris.y
        _dernierT = Date.now()
        _vitesse = 0
        _departContenu = cible ? cible.contentY : 0
        _glisse = false
    }
    onPositionChanged: (souris) => {
        if (!cible)
            return
        if (!_glisse && Math.abs(souris.y - _departY) < Qt.styleHints.startDragDistance)
            return
        _glisse = true
        cible.contentY = _borne(_departContenu - (souris.y - _departY))
        const t = Date.now()
        if (t > _dernierT)
            _vitesse = (souris.y - _dernierY) * 1000 / (t - _dernierT)
        _dernierY = souris.y
        _dernierT = t
    }
    onReleased: {
        if (_glisse && cible && Date.now() - _dernierT < 50 && Math.abs(_vitesse) > 50)
            cible.flick(0, _vitesse)
        _glisse = false
    }
    onCanceled: _glisse = false
}
