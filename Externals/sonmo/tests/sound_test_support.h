// Helpers of the sound engine's tests: a temporary sandbox folder and files in it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "sound_writer/archive_writer.h"
#include "temp_sandbox.h"

namespace sonmo_test {

// A sandbox root in the test's temporary folder; files written under it.
class SoundSandbox {
public:
    SoundSandbox() : sandbox_("sonmo") {}
    const std::string& Root() const { return sandbox_.Root(); }
    std::string Path(const std::string& name) const { return Root() + "/" + name; }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        const std::string path = Path(name);
        sound_writer::WriteFile(path, bytes);
        return path;
    }
    std::string Write(const std::string& name, const std::string& text) const {
        return Write(name, std::vector<uint8_t>(text.begin(), text.end()));
    }

private:
    platform::testing::TempSandbox sandbox_;
};

inline std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Runs a shell command; its exit status.
inline int Run(const std::string& command) {
    return std::system(command.c_str());
}

}  // namespace sonmo_test
