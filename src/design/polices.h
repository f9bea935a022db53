#pragma once
// The fonts shipped with the program: the "Outfit" family (SIL Open Font
// License, see design/fonts/OFL.txt), made the default font, and the rounded
// icon glyphs "Material Icons Round" (Apache License 2.0, see
// design/fonts/LICENSE-material-icons.txt), drawn by their names.
//
// Start-up registers the launch screen's faces before its first frame and the
// others right after it; each file is registered once per run.
#include <QString>

namespace quelso {

// The family every text of the program is set in.
inline const QString familleDuTheme = QStringLiteral("Outfit");

// Registers the faces the launch screen draws and measures (Outfit 400 and
// 600) and makes the family the default font. Returns the number of font
// files registered by this call.
int enregistrerPolicesDuLancement();

// Registers every font file not registered yet. Returns the number of font
// files registered by this call (0 on later calls).
int enregistrerPolices();

} // namespace quelso
