import QtQuick
import Quelso

// "/movies": the catalogue tab of the films.
BrowseScaffold {
    genre: "films"
}
