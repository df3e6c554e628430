// The framework's text output: printf-style console lines stripped of colour
// markup, the optional log file in the caches folder, and the functional-test
// reports (one-line JSON objects on standard output) with the frame-time ring
// and the memory figures they carry.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "kqf/lock.h"

namespace kqf {

// A local calendar time, filled from the system clock.
struct LocalTime {
    int32_t year = 0;       // four digits
    int32_t dayOfYear = 0;  // 0 to 365
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t millisecond = 0;  // always 0
    int32_t month = 0;        // 0 = January to 11
    int32_t day = 0;          // day of the month, 1 to 31
    int32_t weekDay = 0;      // 0 = Sunday

    static LocalTime Now();
};

// The log file "log.txt" in the caches folder. The host owns the one instance;
// constructing it keeps the previous launch's log as "log.txt.old". Nothing is
// written unless both the file-logging switch and `enabled` are on.
class LogFile {
public:
    // Paths under the application bundle's folder (bundle + "/../Library/Caches/log.txt").
    LogFile();
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    const std::string& GetPath() const { return path_; }
    const std::string& GetOldPath() const { return oldPath_; }
    void SetEnabled(bool enabled);
    bool IsEnabled() const;

    // The log file the console writes to: the last one constructed, or null.
    static LogFile* GetInstance();

private:
    friend class Console;

    std::string path_;
    std::string oldPath_;
    mutable Mutex mutex_;
    bool enabled_ = false;
};

// Console output. Everything is off until the game's initialisation switches it
// on; messages printed before then are dropped. Print may be called from any thread.
class Console {
public:
    static void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static void Println(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // A line of the start-up's own bookkeeping (the delegate's steps, the
    // screens found): printed as Println prints only once SetDetailLines is
    // on, so that a healthy start stays short. Off by default.
    static void Detail(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static bool SetDetailLines(bool enabled);

    // Each answers the previous value.
    static bool SetEnabled(bool enabled);
    static bool IsEnabled();
    static bool SetFileLogging(bool enabled);
    static bool SetTimestampSuppression(bool suppress);

    // The stream console text goes to (the host's output stream; standard
    // output by default). Answers the previous stream.
    static FILE* SetOutputStream(FILE* stream);

    // Appends to the log file when it is enabled; serialised by its mutex.
    static void AppendToLogFile(LogFile& file, const char* text);
    // Writes "[y/mm/dd@hh:mm:ss] " (last digit of the year, month from 0) to the log file.
    static void WriteTimestamp();
};

// One pending line of the host's per-frame log line list.
struct LogLine {
    std::string text;
};

// The host's per-frame list of log lines, emptied by the framework step.
class LogLineList {
public:
    LogLineList();

    void Add(std::string text);
    void Clear();
    const std::vector<LogLine>& GetLines() const { return lines_; }

private:
    std::vector<LogLine> lines_;
};

// The ring of the last ten frame durations that feeds the reports' "fps".
class FrameTimes {
public:
    // Records the time since the previous call (the framework step calls it once a frame).
    static void Tick();
    static void Tick(int64_t nowMs);
    // 1000 / the average recorded duration, 0 when nothing useful is recorded.
    static int32_t GetFps();
    static void Reset();
};

// Memory figures of the process and of the disk that holds the home folder.
struct TaskMemory {
    uint64_t residentBytes = 0;
    uint64_t virtualBytes = 0;
    uint64_t freeBytes = 0;
    uint64_t usedBytes = 0;
    uint64_t diskFreeBytes = 0;
    uint64_t diskTotalBytes = 0;
};
TaskMemory GetTaskMemory();

// Receives the paths the macro player hands over in functional-test mode. The
// default hook ignores them.
class TestHook {
public:
    virtual ~TestHook() = default;
    virtual void OnPath(const char* path);
};
// Installs a hook (null restores the default) and answers the previous one.
TestHook* SetTestHook(TestHook* hook);
TestHook& GetTestHook();

void SetFunctionalTest(bool enabled);
bool IsFunctionalTest();
// A functional test that cannot run as asked (its macro cannot be read) is
// marked failed; the process then ends with a failure status.
void SetFunctionalTestFailed(bool failed);
bool IsFunctionalTestFailed();

using JsonPairs = std::vector<std::pair<std::string, std::string>>;

// Adds a member to a one-line JSON object text: an empty (or unterminated)
// text starts a new object, otherwise the member goes before the final "}".
// Keys and texts are escaped. Answers 0, or -1 (object unchanged) when the
// value cannot be formatted.
int AddMember(std::string& object, const std::string& key, const std::string& value);
int AddMember(std::string& object, const std::string& key, const char* value);
int AddMember(std::string& object, const std::string& key, int64_t value);
int AddMember(std::string& object, const std::string& key, uint64_t value);
int AddMember(std::string& object, const std::string& key, const JsonPairs& value);

// In functional-test mode prints "#ios_device_testing {...}" with the tag, the
// time, the frame rate, memory figures, session facts and the custom pairs.
void WriteTestReport(const char* tag, const JsonPairs& custom = {});
// In functional-test mode prints the end-of-test marker.
void WriteTestTerminate();

}  // namespace kqf
