import QtQuick
import Quelso

// A card of the new episodes rail: the resume card's frame without play
// badge, remove button or progress, and "S02 · E05" under the title.
ResumeCard {
    property string saison
    property string episode

    avecReprise: false
    sousTitre: [saison, episode].filter(function(t) { return t !== "" }).join(" · ")
}
