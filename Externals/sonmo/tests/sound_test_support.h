// Helpers of the sound engine's tests: a temporary sandbox folder and files in it.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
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

// What `run` writes to stderr, the engine threads' lines included.
template <typename Run>
std::string CapturedStderr(Run run) {
    testing::internal::CaptureStderr();
    run();
    return testing::internal::GetCapturedStderr();
}

// Runs a shell command; its exit status.
inline int Run(const std::string& command) {
    return std::system(command.c_str());
}

}  // namespace sonmo_test

namespace sonmo_test {

// Little-endian 16-bit samples of a raw file (an independent decoder's output).
inline std::vector<int16_t> ReadShorts(const std::string& path) {
    std::vector<uint8_t> bytes;
    sound_writer::ReadFile(path, &bytes);
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
    return samples;
}

// RMS of the difference in dBFS (-inf when equal); the lengths must match.
inline double DifferenceDbfs(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    double sum = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const double d = (static_cast<double>(a[i]) - b[i]) / 32768.0;
        sum += d * d;
    }
    const double rms = a.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(a.size()));
    return rms == 0.0 ? -1000.0 : 20.0 * std::log10(rms);
}

}  // namespace sonmo_test
