// The application's sandbox on this machine: one root folder that holds the
// bundle, Documents, Library (with Caches) and tmp, as the device lays them out.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// A sandbox folder checked for use: its absolute path, or why it is refused.
struct SandboxChoice {
    std::string root;   // empty when refused
    std::string error;  // empty when usable
    bool Ok() const { return error.empty(); }
};

// The longest sandbox path the game takes, in bytes. The device's paths are
// at most 1024 bytes with their end, and the game names files as deep as
// 128 bytes inside its sandbox (the bundle's are 70 at most): from a longer
// root it would open none of them.
inline constexpr size_t kMaxSandboxPath = 1024 - 1 - 128;

// Checks a sandbox folder that the user named. A relative path is made
// absolute now, against the current working directory, because the framework
// later moves into the bundle. The folder must exist, be a folder and be
// writable by this user.
SandboxChoice ChooseSandbox(const std::string& path);

// The sandbox used when none is named: "veld2" in the user's data folder
// ($XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share),
// created with mode 0700, missing parents too. It is refused when it is a link
// or not a folder, belongs to another user, or its group or others may write
// to it: another local user could then plant settings in it, or links that
// the program's saves would follow.
SandboxChoice DefaultSandbox();

// Sets the sandbox root (created when missing; a relative path is taken from
// the current working directory). Until it is set, the root is DefaultSandbox();
// when that is refused, the process ends with the reason.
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
