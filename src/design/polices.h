#pragma once
// The "Outfit" family shipped with the program (SIL Open Font License, see
// design/fonts/OFL.txt), registered once at start and made the default font.
namespace quelso {

// Returns the number of font files registered (0 on later calls).
int enregistrerPolices();

} // namespace quelso
