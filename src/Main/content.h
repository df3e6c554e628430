// Content the game cannot run without (its archives, scene files, shaders):
// when a piece fails to load, the user gets one line naming the file and the
// reason, the run stops after the frame at hand and the process exits with
// kContentExitStatus, instead of a blank picture and a status that says all
// went well. Whatever game runs under the program mounts and loads through
// these, from the main thread, once the engine device exists.
#pragma once

#include <mutex>
#include <string>

#include "vertix/logger.h"

namespace vertix::io {
class CFileSystem;
}

namespace veld2 {

constexpr int kContentExitStatus = 3;

// Prints "veld2: cannot load FILE: REASON" on standard error, marks the run as
// failed and asks the application loop to end. Only the first failure of a
// run is reported: later ones usually follow from it.
void ReportContentFailure(const std::string& file, const std::string& reason);
// Whether a failure was reported in this process.
bool ContentFailed();

// While it lives, passes every engine message on to the logger installed
// before it and keeps the text of the first error, so that a load that fails
// can say why in the engine's own words. Lives on the stack of one thread; the
// engine may log to it from any thread.
class EngineErrorCapture final : public vertix::ILogger {
public:
    EngineErrorCapture();
    ~EngineErrorCapture() override;
    EngineErrorCapture(const EngineErrorCapture&) = delete;
    EngineErrorCapture& operator=(const EngineErrorCapture&) = delete;

    // The first error logged since construction; empty for none.
    std::string FirstError() const;

    int32_t getLogLevel() const override;
    void setLogLevel(int32_t level) override;
    void log(const char* text, int32_t level) override;
    void log(const char* text, const char* hint, int32_t level) override;
    void log(const wchar_t* text, int32_t level) override;
    void log(const wchar_t* text, const wchar_t* hint, int32_t level) override;
    void logf(int32_t level, const char* format, va_list args) override;

private:
    void Record(int32_t level, const char* text);

    vertix::ILogger* mPrevious;
    mutable std::mutex mMutex;
    std::string mFirstError;
};

// Mounts the zip archive `name` (looked up like any engine file: the bundle's
// folder) into the engine's file system. Empty when it is mounted whole;
// otherwise why it is missing or damaged.
std::string MountContentArchive(vertix::io::CFileSystem* fileSystem, const char* name);

}  // namespace veld2
