// Content the game cannot run without (its archives, scene files, shaders):
// when a piece fails to load, the user gets one line naming the file and the
// reason, the run stops after the frame at hand and the process exits with
// kContentExitStatus, instead of a blank picture and a status that says all
// went well. The game mounts and loads through these, from the main thread,
// once the engine device exists; the program reads ContentFailed() for its
// exit status.
#pragma once

#include <string>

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

// While it lives, every engine message still reaches the logger installed
// before it, and the text of the first error is kept, so that a load that
// fails can say why in the engine's own words. Made and read on one thread
// (scopes may nest: an inner one shares the outer one's record); the engine
// may log from any thread meanwhile.
class EngineErrorCapture {
public:
    EngineErrorCapture();
    ~EngineErrorCapture();
    EngineErrorCapture(const EngineErrorCapture&) = delete;
    EngineErrorCapture& operator=(const EngineErrorCapture&) = delete;

    // The first error logged since the outermost scope began; empty for none.
    std::string FirstError() const;
};

// Mounts the zip archive `name` (looked up like any engine file: the bundle's
// folder) into the engine's file system. Empty when it is mounted whole;
// otherwise why it is missing or damaged.
std::string MountContentArchive(vertix::io::CFileSystem* fileSystem, const char* name);

// Whether an archive whose file has the base name `name` is mounted.
bool IsArchiveMounted(vertix::io::CFileSystem* fileSystem, const char* name);

// Checks that the zip archive `name` (looked up like any engine file) can be
// read at all: empty when its directory gives at least one entry; otherwise
// why not (it is missing, cannot be opened, is empty or has no directory the
// engine can read, in the engine's words). Entries the directory refuses one
// by one are left to the readers of the archive's members.
std::string CheckContentZip(vertix::io::CFileSystem* fileSystem, const char* name);

// Checks the PAK archive `name` (looked up like any engine file) before it is
// mounted: empty when it is absent (the game's list names archives a build
// may leave out) or whole; otherwise why it cannot be used (it cannot be
// opened, it is empty or no PAK archive, its directory or an entry lies
// outside the file).
std::string CheckContentPak(vertix::io::CFileSystem* fileSystem, const char* name);

}  // namespace veld2
