// Temporary folders for tests, shared by the test programs of every library.
// They are made under $TMPDIR, which the build points into the build folder
// (kq_tests sets it for every test), so that nothing lands in the shared /tmp.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/bundle.h"

namespace platform::testing {

// A new, empty folder "<temporary directory>/<prefix>-XXXXXX" (mode 0700);
// empty when it could not be made. The caller removes it.
inline std::string MakeTempFolder(const char* prefix) {
    std::error_code error;
    // The build folder may have been cleaned since it was configured.
    if (const char* tmpdir = ::getenv("TMPDIR"); tmpdir != nullptr && *tmpdir != '\0') {
        std::filesystem::create_directories(tmpdir, error);
    }
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) {
        return std::string();
    }
    std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
    return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

// A fresh sandbox root for one test: a new temporary folder becomes the
// platform's sandbox root; on destruction the working directory (which the
// framework file system moves into the bundle) is restored and the folder
// removed.
class TempSandbox {
public:
    explicit TempSandbox(const char* prefix) {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd) != nullptr) {
            cwd_ = cwd;
        }
        root_ = MakeTempFolder(prefix);
        if (!root_.empty()) {
            SetSandboxRoot(root_);
        }
    }
    ~TempSandbox() {
        if (!cwd_.empty() && ::chdir(cwd_.c_str()) != 0) {
            cwd_.clear();
        }
        std::error_code ignored;
        if (!root_.empty()) {
            std::filesystem::remove_all(root_, ignored);
        }
    }
    TempSandbox(const TempSandbox&) = delete;
    TempSandbox& operator=(const TempSandbox&) = delete;

    // False when the folder could not be made or the working directory read.
    bool Ok() const { return !root_.empty() && !cwd_.empty(); }
    const std::string& Root() const { return root_; }

private:
    std::string cwd_;
    std::string root_;
};

}  // namespace platform::testing
