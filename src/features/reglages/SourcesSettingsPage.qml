import QtQuick
import Quelso

// "/settings/sources": the sources of the catalogue.
SettingsSubPage {
    objectName: "SourcesSettingsPage"
    title: "Sources"
    route: "/settings/sources"
}
