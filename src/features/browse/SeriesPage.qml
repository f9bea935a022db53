import QtQuick
import Quelso

// "/series": the catalogue tab of the series.
BrowseScaffold {
    genre: "series"
}
