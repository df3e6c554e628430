#include "platform/bundle.h"

#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace platform {
namespace {

std::mutex g_rootMutex;
std::string g_root;

// mkdir -p: every missing folder on the way is created.
void MakeFolders(const std::string& path, mode_t mode) {
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            ::mkdir(path.substr(0, i).c_str(), mode);
        }
    }
}

std::string WorkingDirectory() {
    std::vector<char> buffer(PATH_MAX);
    return ::getcwd(buffer.data(), buffer.size()) != nullptr ? std::string(buffer.data())
                                                             : std::string();
}

std::string Absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') {
        return path;
    }
    std::string cwd = WorkingDirectory();
    return cwd.empty() ? path : cwd + "/" + path;
}

SandboxChoice Refused(const std::string& path, const std::string& why) {
    return SandboxChoice{std::string(), "sandbox \"" + path + "\" " + why};
}

// The user's home folder: $HOME, else the password database's entry.
std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return home;
    }
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    return std::string();
}

// Creates `path` and its missing parents with mode 0700; the error names the
// folder that could not be made.
bool MakePrivateFolders(const std::string& path, std::string& error) {
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i != path.size() && path[i] != '/') {
            continue;
        }
        const std::string part = path.substr(0, i);
        if (::mkdir(part.c_str(), 0700) == 0 || errno == EEXIST) {
            continue;
        }
        const int reason = errno;
        struct stat info {};
        if (::stat(part.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            continue;  // there already, though mkdir said otherwise (a read-only parent)
        }
        error = "cannot be created: " + part + ": " + std::strerror(reason);
        return false;
    }
    return true;
}

std::string Under(const char* name) {
    std::string path = SandboxRoot() + "/" + name;
    MakeFolders(path, 0755);
    return path;
}

}  // namespace

SandboxChoice ChooseSandbox(const std::string& path) {
    if (path.empty()) {
        return Refused(path, "is an empty name");
    }
    std::vector<char> resolved(PATH_MAX);
    if (::realpath(path.c_str(), resolved.data()) == nullptr) {
        return Refused(path, errno == ENOENT ? std::string("does not exist")
                                             : std::string(std::strerror(errno)));
    }
    const std::string root = resolved.data();
    struct stat info {};
    if (::stat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return Refused(path, "is not a folder");
    }
    if (::access(root.c_str(), W_OK | X_OK) != 0) {
        return Refused(path, "is not writable");
    }
    return SandboxChoice{root, std::string()};
}

SandboxChoice DefaultSandbox() {
    std::string dataHome;
    // The data-folder convention ignores a relative $XDG_DATA_HOME.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        dataHome = xdg;
    } else if (std::string home = HomeFolder(); !home.empty()) {
        dataHome = home + "/.local/share";
    } else {
        return SandboxChoice{std::string(),
                             "no default sandbox: neither $XDG_DATA_HOME nor a home folder is set"};
    }
    while (dataHome.size() > 1 && dataHome.back() == '/') {
        dataHome.pop_back();
    }
    const std::string root = dataHome + "/veld2";
    std::string error;
    if (!MakePrivateFolders(root, error)) {
        return Refused(root, error);
    }
    // lstat: a link here could be swapped for another folder between this check and a write.
    struct stat info {};
    if (::lstat(root.c_str(), &info) != 0) {
        return Refused(root, std::string("cannot be examined: ") + std::strerror(errno));
    }
    if (S_ISLNK(info.st_mode)) {
        return Refused(root, "is a link; use --sandbox to choose another folder");
    }
    if (!S_ISDIR(info.st_mode)) {
        return Refused(root, "is not a folder");
    }
    if (info.st_uid != ::geteuid()) {
        return Refused(root, "belongs to another user");
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return Refused(root, "is writable by other users");
    }
    return SandboxChoice{root, std::string()};
}

void SetSandboxRoot(const std::string& root) {
    std::lock_guard<std::mutex> lock(g_rootMutex);
    g_root = Absolute(root);
    while (g_root.size() > 1 && g_root.back() == '/') {
        g_root.pop_back();
    }
    MakeFolders(g_root, 0700);
}

const std::string& SandboxRoot() {
    std::lock_guard<std::mutex> lock(g_rootMutex);
    if (g_root.empty()) {
        SandboxChoice choice = DefaultSandbox();
        if (!choice.Ok()) {
            // Writing anywhere else would bring back the shared folder this replaces.
            std::fprintf(stderr, "[platform] %s\n", choice.error.c_str());
            std::exit(1);
        }
        g_root = choice.root;
    }
    return g_root;
}

std::string BundlePath() {
    return Under("VELD2.app");
}
std::string HomePath() {
    return SandboxRoot();
}
std::string DocumentsPath() {
    return Under("Documents");
}
std::string LibraryPath() {
    return Under("Library");
}
std::string CachesPath() {
    return Under("Library/Caches");
}
std::string TemporaryPath() {
    return Under("tmp");
}

}  // namespace platform
