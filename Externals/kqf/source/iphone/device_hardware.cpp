#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kqf/console.h"
#include "kqf/device.h"
#include "platform/device.h"
#include "platform/reachability.h"
#include "platform/screen.h"

namespace {

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

bool EndsWith(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// The largest receive buffer a socket may ask for, as the host allows it.
uint64_t MaxSocketBuffer() {
    FILE* file = std::fopen("/proc/sys/net/core/rmem_max", "r");
    if (file == nullptr) {
        return 0;
    }
    unsigned long long value = 0;
    const bool ok = std::fscanf(file, "%llu", &value) == 1;
    std::fclose(file);
    return ok ? static_cast<uint64_t>(value) : 0;
}

void FormatMac(const uint8_t mac[6], char* out, size_t size) {
    std::snprintf(out, size, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3],
                  mac[4], mac[5]);
}

}  // namespace

UIDeviceHardware::UIDeviceHardware() {
    getCpuInfo();
}

const UIDeviceHardware::HostBasicInfo& UIDeviceHardware::getCpuInfo() {
    if (!mHaveHostInfo) {
        const int32_t cores = ::platform::hardware::CoreCount();
        const uint64_t memory = ::platform::hardware::TotalMemory();
        mHostInfo.maxCpus = cores;
        mHostInfo.availCpus = cores;
        mHostInfo.memorySize = memory > 0x80000000ull ? 0x80000000u : static_cast<uint32_t>(memory);
        mHostInfo.physicalCpu = cores;
        mHostInfo.physicalCpuMax = cores;
        mHostInfo.logicalCpu = cores;
        mHostInfo.logicalCpuMax = cores;
        mHostInfo.maxMem = memory;
        mHaveHostInfo = true;
    }
    return mHostInfo;
}

std::string UIDeviceHardware::getSysInfoByName(const char* name) {
    if (name == nullptr) {
        return std::string();
    }
    if (std::strcmp(name, "hw.machine") == 0) {
        return ::platform::hardware::MachineName();
    }
    if (std::strcmp(name, "hw.model") == 0) {
        return ::platform::hardware::ModelName();
    }
    return std::string();
}

std::string UIDeviceHardware::platform() {
    return getSysInfoByName("hw.machine");
}

std::string UIDeviceHardware::hwmodel() {
    return getSysInfoByName("hw.model");
}

uint64_t UIDeviceHardware::getSysInfo(int32_t id) {
    switch (id) {
        case kMaxSocketBuffer:
            return MaxSocketBuffer();
        case kCoreCount:
            return static_cast<uint64_t>(::platform::hardware::CoreCount());
        case kPhysicalMemory:
        case kUserMemory:  // nothing is wired away from user space on this host
            return ::platform::hardware::TotalMemory();
        case kCpuFrequency:
            return ::platform::hardware::CpuFrequency();
        case kBusFrequency:  // not reported by this host
        default:
            return 0;
    }
}

uint64_t UIDeviceHardware::cpuFrequency() {
    return getSysInfo(kCpuFrequency);
}
uint64_t UIDeviceHardware::busFrequency() {
    return getSysInfo(kBusFrequency);
}
uint64_t UIDeviceHardware::totalMemory() {
    return getSysInfo(kPhysicalMemory);
}
uint64_t UIDeviceHardware::userMemory() {
    return getSysInfo(kUserMemory);
}
uint64_t UIDeviceHardware::coreNumber() {
    return getSysInfo(kCoreCount);
}
uint64_t UIDeviceHardware::maxSocketBufferSize() {
    return getSysInfo(kMaxSocketBuffer);
}

uint64_t UIDeviceHardware::freeMemory() {
    return ::platform::hardware::FreeMemory();
}

uint64_t UIDeviceHardware::totalDiskSpace() {
    uint64_t total = 0, free = 0;
    ::platform::hardware::DiskSpace(total, free);
    return total;
}

uint64_t UIDeviceHardware::freeDiskSpace() {
    uint64_t total = 0, free = 0;
    ::platform::hardware::DiskSpace(total, free);
    return free;
}

int32_t UIDeviceHardware::PlatformTypeOf(const std::string& machine, float mainScreenWidthPoints) {
    struct Rule {
        const char* text;
        bool exact;
        int32_t type;
    };
    // First match wins.
    static const Rule kRules[] = {
        {"iFPGA", true, 21},   {"iPhone1,1", true, 4},  {"iPhone1,2", true, 5},
        {"iPhone2", false, 6}, {"iPhone3", false, 7},   {"iPhone4", false, 8},
        {"iPod1", false, 9},   {"iPod2", false, 10},    {"iPod3", false, 11},
        {"iPod4", false, 12},  {"iPad1", false, 13},    {"iPad2", false, 14},
        {"iPad3", false, 15},  {"AppleTV2", false, 16}, {"iPhone", false, 18},
        {"iPod", false, 19},   {"iPad", false, 20},
    };
    for (const Rule& rule : kRules) {
        if (rule.exact ? machine == rule.text : StartsWith(machine, rule.text)) {
            return rule.type;
        }
    }
    if (EndsWith(machine, "86") || machine == "x86_64") {
        return mainScreenWidthPoints < 768.0f ? 2 : 3;
    }
    return 0;
}

const char* UIDeviceHardware::PlatformStringOf(int32_t type) {
    switch (type) {
        case 1:
        case 2:
            return "iPhone Simulator";
        case 3:
            return "iPad Simulator";
        case 4:
            return "iPhone 1G";
        case 5:
            return "iPhone 3G";
        case 6:
            return "iPhone 3GS";
        case 7:
            return "iPhone 4";
        case 8:
            return "iPhone 5";
        case 9:
            return "iPod touch 1G";
        case 10:
            return "iPod touch 2G";
        case 11:
            return "iPod touch 3G";
        case 12:
            return "iPod touch 4G";
        case 13:
            return "iPad 1G";
        case 14:
            return "iPad 2G";
        case 15:
            return "iPad 3G";
        case 16:
            return "Apple TV 2G";
        case 17:
            return "Unknown Apple TV";
        case 18:
            return "Unknown iPhone";
        case 19:
            return "Unknown iPod";
        case 20:
            return "Unknown iPad";
        case 21:
            return "iFPGA";
        default:
            return "Unknown iOS device";
    }
}

int32_t UIDeviceHardware::platformType() {
    return PlatformTypeOf(platform(), ::platform::Screen::Main().Bounds().width);
}

std::string UIDeviceHardware::platformString() {
    return PlatformStringOf(platformType());
}

std::optional<std::string> UIDeviceHardware::macaddress() {
    uint8_t mac[6];
    if (!::platform::hardware::WifiMacAddress(mac)) {
        kqf::Console::Print("Error: if_nametoindex error\n");
        return std::nullopt;
    }
    char text[18];
    FormatMac(mac, text, sizeof text);
    return std::string(text);
}

bool GetBuildUuid(char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) {
        return false;
    }
    buffer[0] = '\0';
    uint8_t uuid[16];
    if (!::platform::hardware::BuildUuid(uuid)) {
        return false;
    }
    char text[33];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(text + 2 * i, 3, "%02x", uuid[i]);
    }
    std::snprintf(buffer, size, "%s", text);
    return true;
}

bool GetWifiMacAddress(char* buffer, size_t size) {
    constexpr size_t kMacTextSize = 18;
    if (buffer == nullptr || size < kMacTextSize) {
        return false;
    }
    uint8_t mac[6];
    if (!::platform::hardware::WifiMacAddress(mac)) {
        return false;
    }
    FormatMac(mac, buffer, size);
    return true;
}

std::string GetWifiSsid() {
    return ::platform::CurrentWifiSsid();
}

void GetDiskSizes(uint64_t& total, uint64_t& free) {
    ::platform::hardware::DiskSpace(total, free);
}
