import QtQuick
import Quelso

// The rating star: the filled soft-cornered star in soft text colour.
IconeRonde {
    nom: "star"
    couleur: TorvPalette.texteDoux
}
