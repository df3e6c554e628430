// One scratch folder per fuzz process for the files a target writes and
// reads back, reused by every input and removed when the process ends.
// It lies in memory (/dev/shm) where the system has one: the savers under
// test sync every file they write, and on a disk those syncs, not the code,
// took most of each input's time. Elsewhere it lies under TMPDIR (or /tmp).
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace kq_fuzz {

inline const std::string& ScratchFolder(const char* name) {
    static const std::string* folder = [name] {
        std::error_code error;
        std::string base = "/dev/shm";
        if (!std::filesystem::is_directory(base, error) || access(base.c_str(), W_OK) != 0) {
            const char* tmp = std::getenv("TMPDIR");
            base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
        }
        auto* path = new std::string(base + "/" + name + "_" + std::to_string(getpid()));
        std::filesystem::remove_all(*path, error);
        if (!std::filesystem::create_directories(*path, error))
            std::abort();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(ScratchFolder(""), ignored);
        });
        return path;
    }();
    return *folder;
}

}  // namespace kq_fuzz
