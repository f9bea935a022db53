import QtQuick
import Quelso

// "Bonjour" / "Good morning" by day, "Bonsoir" / "Good evening" from 18:00,
// in the style given by the caller (its font and colour).
Text {
    id: salutation

    textFormat: Text.PlainText
    text: vivante.soir ? L10n.messages.shellGreetingEvening
                       : L10n.messages.shellGreetingMorning

    SalutationVivante { id: vivante; objectName: "salutationVivante" }
}
