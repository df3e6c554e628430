// The web views' and URL connections' loads through the HTTP library: each
// load runs on a connection of one library instance, watched by a thread of
// its own until it ends, and answers through the load hook. The project's CA
// file (setting "http.caFile", else the library's default) verifies every
// peer. Main thread.
#pragma once

namespace promo {

// Installs the hook; the library starts with the first load.
void InstallHttpWebLoader();
// Removes the hook and waits for the loads in flight.
void UninstallHttpWebLoader();

}  // namespace promo
