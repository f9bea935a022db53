#pragma once
// The fonts shipped with the program, registered once at start: the "Outfit"
// family (SIL Open Font License, see design/fonts/OFL.txt), made the default
// font, and the rounded icon glyphs "Material Icons Round" (Apache License 2.0,
// see design/fonts/LICENSE-material-icons.txt), drawn by their names.
namespace quelso {

// Returns the number of font files registered (0 on later calls).
int enregistrerPolices();

} // namespace quelso
