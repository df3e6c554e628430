// Functional-test mode: machine-readable report lines on standard output for
// the test harness, the frame-time ring behind their frame rate and the
// memory figures they carry.
#include <atomic>
#include <cinttypes>
#include <cstdio>

#include "kqf/console.h"
#include "kqf/property_map.h"
#include "kqf/thread.h"
#include "platform/device.h"

namespace kqf {
namespace {

std::atomic<bool> g_functionalTest{false};
std::atomic<bool> g_functionalTestFailed{false};
TestHook g_defaultHook;
// Null means that g_defaultHook is in effect.
std::atomic<TestHook*> g_hook{nullptr};

// The frame-time ring belongs to the frame thread.
struct FrameRing {
    bool hasLast = false;  // the clock starts at 0, so 0 cannot mean "no frame yet"
    int64_t last = 0;
    int64_t durations[10] = {};
    // Counts recorded durations, not ticks, and selects the slot to write: after 12 durations the
    // next goes into slot 2, replacing the oldest.
    uint64_t total = 0;
} g_frames;

// Quotes a text for JSON: quotes, backslashes and control characters are
// escaped so that session facts and tags can never break the report line.
std::string Quote(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                // The cast keeps bytes from 0x80 up, as in UTF-8 text, out of this branch; as a
                // signed char they would be negative and test below 0x20.
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

// Keeps the object closed after every call by turning its final brace into a comma: {"a":1} plus b
// and 2 becomes {"a":1,"b":2}. Text that does not end in a brace is discarded and a new object
// begun. The value is inserted as it stands, so it must already be valid JSON.
int AddFormatted(std::string& object, const std::string& key, const std::string& value) {
    if (object.empty() || object.back() != '}') {
        object = "{";
    } else {
        object.back() = ',';
    }
    object += Quote(key);
    object += ':';
    object += value;
    object += '}';
    return 0;
}

}  // namespace

void TestHook::OnPath(const char*) {}

// Returns the previous hook and takes no ownership, so a hook must stay alive while it is
// installed.
TestHook* SetTestHook(TestHook* hook) {
    return g_hook.exchange(hook);
}

TestHook& GetTestHook() {
    TestHook* hook = g_hook.load();
    return hook != nullptr ? *hook : g_defaultHook;
}

void SetFunctionalTest(bool enabled) {
    g_functionalTest.store(enabled);
}
bool IsFunctionalTest() {
    return g_functionalTest.load();
}

// RunApplication reads this after the application returns and turns an exit code of 0 into 1.
void SetFunctionalTestFailed(bool failed) {
    g_functionalTestFailed.store(failed);
}
bool IsFunctionalTestFailed() {
    return g_functionalTestFailed.load();
}

int AddMember(std::string& object, const std::string& key, const std::string& value) {
    return AddFormatted(object, key, Quote(value));
}

int AddMember(std::string& object, const std::string& key, const char* value) {
    // A std::string cannot be built from null, so the object is left untouched and -1 reported.
    if (value == nullptr) {
        return -1;
    }
    return AddFormatted(object, key, Quote(value));
}

int AddMember(std::string& object, const std::string& key, int64_t value) {
    return AddFormatted(object, key, std::to_string(value));
}

int AddMember(std::string& object, const std::string& key, uint64_t value) {
    return AddFormatted(object, key, std::to_string(value));
}

int AddMember(std::string& object, const std::string& key, const JsonPairs& value) {
    // Starts as an empty string rather than "{}", which AddFormatted would turn into an object
    // with a leading comma.
    std::string nested;
    for (const auto& [k, v] : value) {
        AddMember(nested, k, v);
    }
    return AddFormatted(object, key, nested.empty() ? std::string("{}") : nested);
}

void FrameTimes::Tick() {
    Tick(GetMilliseconds());
}

void FrameTimes::Tick(int64_t nowMs) {
    // The first tick has nothing to measure from and only sets the starting time.
    if (g_frames.hasLast) {
        g_frames.durations[g_frames.total % 10] = nowMs - g_frames.last;
        ++g_frames.total;
    }
    g_frames.last = nowMs;
    g_frames.hasLast = true;
}

int32_t FrameTimes::GetFps() {
    // Until ten durations exist only the filled slots count; the unused ones are zero and would
    // raise the rate.
    const int64_t count = g_frames.total < 10 ? static_cast<int64_t>(g_frames.total) : 10;
    int64_t sum = 0;
    for (int64_t i = 0; i < count; ++i) {
        sum += g_frames.durations[i];
    }
    // Covers an empty ring, an average under 1 ms and a clock that ran backwards.
    if (count == 0 || sum < count) {
        return 0;
    }
    const int64_t average = sum / count;
    // Both divisions round down: ten frames totalling 166 ms average 16 ms, giving 62. An average
    // above 1000 ms gives 0.
    return average != 0 ? static_cast<int32_t>(1000 / average) : 0;
}

void FrameTimes::Reset() {
    // Clearing hasLast as well means that the time between a reset and the next tick is not
    // recorded as a frame.
    g_frames = FrameRing{};
}

TaskMemory GetTaskMemory() {
    TaskMemory memory;
    platform::hardware::ProcessMemory(memory.residentBytes, memory.virtualBytes);
    const uint64_t total = platform::hardware::TotalMemory();
    memory.freeBytes = platform::hardware::FreeMemory();
    // Total and free memory come from separate calls; the test keeps the unsigned subtraction from
    // wrapping to a huge number.
    memory.usedBytes = total > memory.freeBytes ? total - memory.freeBytes : 0;
    platform::hardware::DiskSpace(memory.diskTotalBytes, memory.diskFreeBytes);
    return memory;
}

void WriteTestReport(const char* tag, const JsonPairs& custom) {
    if (!IsFunctionalTest()) {
        return;
    }
    std::string object;
    // A null tag becomes empty text so that the member is still written.
    AddMember(object, "tag", tag != nullptr ? tag : "");
    const LocalTime t = LocalTime::Now();
    char stamp[64];
    // LocalTime counts months from 0, hence the added 1.
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month + 1, t.day,
                  t.hour, t.minute, t.second);
    AddMember(object, "timestamp", stamp);
    // The cast selects an overload; a plain int32_t would be ambiguous between the int64_t and
    // uint64_t versions.
    AddMember(object, "fps", static_cast<int64_t>(FrameTimes::GetFps()));
    const TaskMemory memory = GetTaskMemory();
    // Shifting by 10 turns bytes into units of 1024, so 4096 bytes are reported as 4.
    AddMember(object, "taskResidentSize", memory.residentBytes >> 10);
    AddMember(object, "taskVirtualSize", memory.virtualBytes >> 10);
    AddMember(object, "freeMemory", memory.freeBytes >> 10);
    AddMember(object, "usedMemory", memory.usedBytes >> 10);
    static constexpr const char* kFacts[] = {
        "session.launchUid", "build.uuid",           "device.name",
        "device.machine",    "device.systemVersion", "game.name",
        "game.version",      "build.uuid",           "session.launchUid",
    };
    const PropertyMap* properties = GetPropertyMap();
    for (const char* key : kFacts) {
        // Without a property map each key still appears, with empty text.
        AddMember(object, key,
                  properties != nullptr ? properties->GetStringRef(key) : std::string());
    }
    if (!custom.empty()) {
        AddMember(object, "custom", custom);
    }
    // Written straight to standard output: Console would strip the braced object as markup and
    // prints nothing while disabled.
    std::printf("#ios_device_testing %s\n\n", object.c_str());
    std::fflush(stdout);
}

void WriteTestTerminate() {
    if (!IsFunctionalTest()) {
        return;
    }
    std::printf("#ios_device_testing_terminate \n\n");
    // Flushes at once, because standard output may be fully buffered when it is not a terminal.
    std::fflush(stdout);
}

}  // namespace kqf
