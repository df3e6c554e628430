// The application's sandbox on this machine: one root folder that holds the
// bundle, Documents, Library (with Caches) and tmp, as the device lays them out.
#pragma once

#include <string>

namespace platform {

// Chooses the sandbox root (created when missing). Until it is set, the root is
// "$TMPDIR/veld2-sandbox" (or /tmp/veld2-sandbox).
void SetSandboxRoot(const std::string& root);
const std::string& SandboxRoot();

// Folders under the root, without a trailing slash; each is created on first use.
std::string BundlePath();     // <root>/VELD2.app
std::string HomePath();       // <root>
std::string DocumentsPath();  // <root>/Documents
std::string LibraryPath();    // <root>/Library
std::string CachesPath();     // <root>/Library/Caches
std::string TemporaryPath();  // <root>/tmp

}  // namespace platform
