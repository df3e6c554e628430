/*
 * Decides whether a sandbox can be played from and whether this process may have it. CheckBundle
 * reports the first problem it meets, and LockSandbox holds an flock on a file in the sandbox,
 * with the owner's process id as its text.
 */
#include "bundle_check.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace veld2 {

const char* const* RequiredBundleFiles() {
    static const char* const kFiles[] = {"text.pak", "gamedata.pak", "meshes.pak", nullptr};
    return kFiles;
}

BundleProblem CheckBundle(const std::string& sandbox) {
    namespace fs = std::filesystem;
    const fs::path bundle = fs::path(sandbox) / "VELD2.app";
    std::error_code error;
    // With an error_code these calls don't throw; a missing path just counts as no directory.
    bool empty = !fs::is_directory(bundle, error);
    if (!empty) {
        empty = fs::directory_iterator(bundle, error) == fs::directory_iterator();
    }
    if (empty) {
        BundleProblem problem;
        problem.noBundle = true;
        problem.reason = "the sandbox " + sandbox + " holds no game: its bundle belongs in " +
                         bundle.string() +
                         " (the build makes one in build/sandbox/VELD2.app; run with --sandbox "
                         "build/sandbox, or copy it there)";
        return problem;
    }
    for (const char* const* name = RequiredBundleFiles(); *name != nullptr; ++name) {
        const fs::path file = bundle / *name;
        if (!fs::exists(file, error)) {
            return BundleProblem{*name, "no such file in the bundle " + bundle.string()};
        }
        if (!fs::is_regular_file(file, error)) {
            return BundleProblem{*name, "it is not a file"};
        }
    }
    return {};
}

std::string LockSandbox(const std::string& sandbox) {
    const std::string path = sandbox + "/.veld2.lock";
    // O_CLOEXEC keeps the descriptor, and with it the lock, from passing to programs this one
    // executes. O_NOFOLLOW refuses a symbolic link under the lock's name.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return "cannot lock the sandbox " + sandbox + ": " + std::strerror(errno);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved at once, since pread and close may overwrite errno.
        const int error = errno;
        char owner[32] = {};
        const ssize_t got = ::pread(fd, owner, sizeof owner - 1, 0);
        ::close(fd);
        if (error != EWOULDBLOCK) {
            return "cannot lock the sandbox " + sandbox + ": " + std::strerror(error);
        }
        std::string who = got > 0 ? std::string(owner, static_cast<size_t>(got)) : std::string();
        while (!who.empty() && (who.back() == '\n' || who.back() == ' ')) {
            who.pop_back();
        }
        return "the sandbox " + sandbox + " is in use by another veld2" +
               (who.empty() ? std::string() : " (process " + who + ")") +
               "; give this one its own --sandbox";
    }
    // The holder's process id, for the line another program prints.
    const std::string pid = std::to_string(::getpid()) + "\n";
    // Emptied first: "99\n" written over "12345\n" would leave "99\n45\n". A failed write costs
    // only the process id in the other program's message, not the lock.
    if (::ftruncate(fd, 0) == 0) {
        (void)!::pwrite(fd, pid.data(), pid.size(), 0);
    }
    return {};  // the descriptor stays open, and locked, for the whole run
}

}  // namespace veld2
