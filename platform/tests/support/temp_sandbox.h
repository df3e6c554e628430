// A fresh sandbox root for one test: a new temporary folder becomes the
// platform's sandbox root; on destruction the working directory (which the
// framework file system moves into the bundle) is restored and the folder
// removed. Shared by the test programs of every library.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/bundle.h"

namespace platform::testing {

class TempSandbox {
public:
    explicit TempSandbox(const char* prefix) {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd) != nullptr) {
            cwd_ = cwd;
        }
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            root_ = pattern;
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
