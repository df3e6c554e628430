// The process-wide host object: it owns the framework's services (property
// map, the console's per-frame log lines and log file, the file system, the
// input part, the event manager) and the process arguments. The process entry
// creates it before the platform's application loop starts; it lives until
// the process ends.
#pragma once

#include <cstdint>
#include <cstdio>

#include "kqf/console.h"
#include "kqf/event.h"
#include "kqf/kqf_file_system.h"
#include "kqf/lock.h"
#include "kqf/platform.h"
#include "kqf/property_map.h"

namespace kqf {

class App;

class Host {
public:
    // Builds the members in declaration order and becomes the process-wide
    // host. The process entry uses Create; tests build their own.
    Host();
    virtual ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Creates the platform's host and stores the arguments, once per process;
    // later calls change nothing.
    static void Create(int argc, char** argv);
    // The host, or null before one exists.
    static Host* GetInstance();

    PropertyMap& GetPropertyMap() { return mProperties; }
    LogLineList& GetLogLines() { return mLogLines; }
    FileSystem& GetFileSystem() { return mFileSystem; }
    Platform& GetPlatform() { return mPlatform; }
    EventManager& GetEventManager() { return mEvents; }
    LogFile& GetLogFile() { return mLogFile; }

    App* GetApp() const { return mApp; }
    void SetApp(App* app) { mApp = app; }

    int32_t GetArgc() const { return mArgc; }
    char** GetArgv() const { return mArgv; }
    void SetArguments(int32_t argc, char** argv) {
        mArgc = argc;
        mArgv = argv;
    }

    SpinLock& GetLock() { return mLock; }
    FILE* GetOutputStream() const { return mOutput; }

private:
    PropertyMap mProperties;
    LogLineList mLogLines;
    FileSystem mFileSystem;
    Platform mPlatform;
    EventManager mEvents;
    LogFile mLogFile;
    App* mApp = nullptr;
    int32_t mArgc = 0;
    char** mArgv = nullptr;
    SpinLock mLock;
    FILE* mOutput = stdout;
};

// The delegate class name handed to the platform's application loop.
inline constexpr const char* kGameDelegateClassName = "VELD2_GameDelegate";

// Creates the host when needed and runs the platform's application loop with
// the game's delegate class; answers the loop's result.
int RunApplication(int argc, char** argv);

}  // namespace kqf
