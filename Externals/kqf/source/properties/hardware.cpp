// The hardware facts of the property map. The device reads them by their BSD
// hardware ids; here the platform's host facts and sysconf answer the same
// ids, and an id nothing answers keeps its zero value, as a failed query does.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kqf/property_map.h"
#include "kqf/thread.h"
#include "platform/device.h"

namespace kqf {
namespace {

// One row per fact: the id selects the case in ReadInteger or ReadText, and the type selects both
// the reader and the setter used when the map is filled.
struct HardwareKey {
    const char* key;
    int32_t id;
    int32_t type;
};

// Ids 14, 19, 21 and 26 have no case in ReadInteger, so their keys are still published, with the
// value 0. A new row needs a matching case there or in ReadText to carry anything else.
constexpr HardwareKey kHardwareKeys[] = {
    {"hw.machine", 1, kPropertyString},      {"hw.model", 2, kPropertyString},
    {"hw.ncpu", 3, kPropertyInt32},          {"hw.byteOrder", 4, kPropertyInt32},
    {"hw.physMem", 5, kPropertyInt32},       {"hw.userMem", 6, kPropertyInt32},
    {"hw.pageSize", 7, kPropertyInt32},      {"hw.machineArch", 12, kPropertyString},
    {"hw.vectorUnit", 13, kPropertyInt32},   {"hw.busFreq", 14, kPropertyInt32},
    {"hw.cpuFreq", 15, kPropertyInt32},      {"hw.cacheLine", 16, kPropertyInt32},
    {"hw.l1iCacheSize", 17, kPropertyInt32}, {"hw.l1dCacheSize", 18, kPropertyInt32},
    {"hw.l2settings", 19, kPropertyInt32},   {"hw.l2cacheSize", 20, kPropertyInt32},
    {"hw.l3settings", 21, kPropertyInt32},   {"hw.l3cacheSize", 22, kPropertyInt32},
    {"hw.tbFreq", 23, kPropertyInt32},       {"hw.memSize", 24, kPropertyInt64},
    {"hw.availCpu", 25, kPropertyInt32},     {"hw.maxId", 26, kPropertyInt32},
};

// sysconf returns -1 for a name it rejects or a value it cannot determine, so any result that is
// not positive becomes 0.
int64_t Sysconf(int name) {
    const long value = ::sysconf(name);
    return value > 0 ? static_cast<int64_t>(value) : 0;
}

// The 32-bit ids report at most what a signed 32-bit value holds.
int32_t Clamp32(int64_t value) {
    // 8 GiB (8589934592) becomes 2147483647, and a negative input becomes 0.
    return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value < 0 ? 0 : value);
}

int64_t PhysicalMemory() {
    return static_cast<int64_t>(platform::hardware::TotalMemory());
}

int64_t ReadInteger(int32_t id) {
    switch (id) {
        case 3:
            return platform::hardware::CoreCount();
        case 4:
            // These are the BSD byte order constants, written as decimal numbers.
            return __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 1234 : 4321;
        case 5:
            return Clamp32(PhysicalMemory());
        case 6:  // no memory is wired away from user space on this host
            return Clamp32(PhysicalMemory());
        case 7:
            return static_cast<int64_t>(platform::hardware::PageSize());
        case 13:
#if defined(__SSE2__) || defined(__ARM_NEON)
            return 1;
#else
            return 0;
#endif
        case 15:
            return Clamp32(static_cast<int64_t>(platform::hardware::CpuFrequency()));
        case 16:
            return Sysconf(_SC_LEVEL1_DCACHE_LINESIZE);
        case 17:
            return Sysconf(_SC_LEVEL1_ICACHE_SIZE);
        case 18:
            return Sysconf(_SC_LEVEL1_DCACHE_SIZE);
        case 20:
            return Sysconf(_SC_LEVEL2_CACHE_SIZE);
        case 22:
            return Sysconf(_SC_LEVEL3_CACHE_SIZE);
        case 23:
            return Clamp32(GetTicksPerSecond());
        case 24:
            // Not clamped, unlike ids 5 and 6: the row for id 24 is typed as a 64-bit integer, so
            // the full size fits.
            return PhysicalMemory();
        case 25:
            return Sysconf(_SC_NPROCESSORS_ONLN);
        default:
            return 0;
    }
}

// An id without a case leaves the buffer untouched, so the caller has to clear it first. Longer
// names are cut to size - 1 characters and stay terminated.
void ReadText(int32_t id, char* buffer, size_t size) {
    switch (id) {
        case 1:
        case 12:
            std::snprintf(buffer, size, "%s", platform::hardware::MachineName().c_str());
            break;
        case 2:
            std::snprintf(buffer, size, "%s", platform::hardware::ModelName().c_str());
            break;
        default:
            break;
    }
}

}  // namespace

// Passes flags 0 for each key, so on a fresh map none of these entries is persistent and filling
// it never triggers a save.
void PropertyMap::FillHardwareProperties() {
    for (const HardwareKey& hw : kHardwareKeys) {
        if (hw.type == kPropertyString) {
            char text[1024] = {};
            ReadText(hw.id, text, sizeof text);
            SetString(hw.key, static_cast<const char*>(text), 0);
        } else if (hw.type == kPropertyInt64) {
            const int64_t value = ReadInteger(hw.id);
            SetInt64(hw.key, &value, 0);
        } else {
            // The second clamp matters for cases that return an unclamped 64-bit number, such as
            // the page size and the cache sizes.
            const int32_t value = Clamp32(ReadInteger(hw.id));
            SetInt32(hw.key, &value, 0);
        }
    }
}

}  // namespace kqf
