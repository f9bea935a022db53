#pragma once
// Puts the naming rules behind the SQL functions torv_fold and torv_saga of
// every catalogue connection. Called once at start, before any connection opens.

namespace quelso {

void installerReglesSqlDeNommage();

} // namespace quelso
