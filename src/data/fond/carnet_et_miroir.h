#pragma once
// Wires the deferred-write reads and the interface mirror into the background
// executors: requests then run over the pending viewing writes, worker
// connections count their changes to the mirrored tables, and the snapshots
// they send back reach the interface handle's mirror. Called once at start,
// before any executor runs a request.
namespace quelso {

void installerCarnetEtMiroir();

} // namespace quelso
